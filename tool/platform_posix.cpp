// The platform edge where paths are bytes and consoles take them as they are.
#include <cstdio>

#include "tool/messages.h"
#include "tool/platform.h"

std::string ForConsole(const char* path) {
    return path;
}

void PrintOpenFailure() {
    std::fputs(kOpenFailureMessage, stderr);
}
