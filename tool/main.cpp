/*
 * Passes the command line to RunD88Cut and returns its exit code.
 */
#include "tool/d88cut.h"

int main(int argc, char* argv[]) {
    return RunD88Cut(argc, argv);
}
