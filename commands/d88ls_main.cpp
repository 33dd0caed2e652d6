/*
 * Enters RunD88ls through wmain on Windows and through main elsewhere.
 */
#include "commands/d88ls.h"
#include "platform/platform.h"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    return RunWithWideArguments(argc, argv, RunD88ls);
}
#else
int main(int argc, char* argv[]) {
    return RunD88ls(argc, argv);
}
#endif
