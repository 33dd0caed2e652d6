/*
 * Runs RunD88Diff, on Windows through RunWithWideArguments, and returns its exit code.
 */
#include "tool/d88diff.h"
#include "tool/platform.h"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    return RunWithWideArguments(argc, argv, RunD88Diff);
}
#else
int main(int argc, char* argv[]) {
    return RunD88Diff(argc, argv);
}
#endif
