// The importer's test program. Without a display only the headless tests
// run: the thread sanitizer stage runs them so, since GTK's libraries are not
// instrumented.
#include "wxtestmain.h"

int main(int argc, char** argv) { return qvtest::RunWxTests(argc, argv, true); }
