// The window test program (needs a display: Xvfb). Without a display it
// starts no application and runs only the tests that need none: the
// decoders and mark-up engines (scripts/sanitize.sh runs them that way).
#include "wxtestmain.h"

int main(int argc, char** argv) {
    return qvtest::RunWxTests(argc, argv, true);
}
