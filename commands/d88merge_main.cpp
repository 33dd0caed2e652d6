/*
 * Starts RunD88Merge and returns its exit code; Windows goes through RunWithWideArguments.
 */
#include "commands/d88merge.h"
#include "platform/platform.h"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    return RunWithWideArguments(argc, argv, RunD88Merge);
}
#else
int main(int argc, char* argv[]) {
    return RunD88Merge(argc, argv);
}
#endif
