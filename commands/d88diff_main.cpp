/*
 * Enters RunD88Diff through wmain on Windows and through main elsewhere, returning an exit code.
 */
#include "commands/d88diff.h"
#include "platform/platform.h"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    return RunWithWideArguments(argc, argv, RunD88Diff);
}
#else
int main(int argc, char* argv[]) {
    return RunD88Diff(argc, argv);
}
#endif
