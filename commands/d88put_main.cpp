/*
 * Gives RunD88Put a process entry, wide on Windows, and returns its code.
 */
#include "commands/d88put.h"
#include "platform/platform.h"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    return RunWithWideArguments(argc, argv, RunD88Put);
}
#else
int main(int argc, char* argv[]) {
    return RunD88Put(argc, argv);
}
#endif
