/*
 * Hands the command line to QuorvelMain and returns its exit code.
 */
#include "mainwnd/app/quorvelapp.h"

int main(int argc, char** argv) {
    return QuorvelMain(argc, argv);
}
