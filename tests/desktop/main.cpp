// Test main of the desktop suite: the real programs, installed and built,
// driven on a desktop of their own; the test process only watches (a wx
// application for the screenshots and the display's size).
#include "wxtestmain.h"

int main(int argc, char** argv) {
    return qvtest::RunWxTests(argc, argv);
}
