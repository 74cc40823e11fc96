// The window test program (needs a display: Xvfb).
#include "mainwnd/app/resourceids.h"
#include "wxtestmain.h"

int main(int argc, char** argv) {
    // The dialogs show the icons and texts the program has.
    RegisterProgramResources();
    return qvtest::RunWxTests(argc, argv);
}
