/*
 * Starts RunD88fs from the platform's entry point, on Windows from wide-character arguments.
 */
#include "commands/d88fs.h"
#include "platform/platform.h"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    return RunWithWideArguments(argc, argv, RunD88fs);
}
#else
int main(int argc, char* argv[]) {
    return RunD88fs(argc, argv);
}
#endif
