// The window test program (needs a display: Xvfb).
#include "wxtestmain.h"

int main(int argc, char** argv) {
    return qvtest::RunWxTests(argc, argv);
}
