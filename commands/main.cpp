/*
 * Hands the command line to RunD88Cut, whose result ends the process.
 */
#include "commands/d88cut.h"
#include "platform/platform.h"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    return RunWithWideArguments(argc, argv, RunD88Cut);
}
#else
int main(int argc, char* argv[]) {
    return RunD88Cut(argc, argv);
}
#endif
