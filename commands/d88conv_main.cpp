/*
 * Enters RunD88Conv through wmain on Windows and through main elsewhere, returning an exit code.
 */
#include "commands/d88conv.h"
#include "platform/platform.h"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    return RunWithWideArguments(argc, argv, RunD88Conv);
}
#else
int main(int argc, char* argv[]) {
    return RunD88Conv(argc, argv);
}
#endif
