#include "words/copy_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "words/messages.h"

bool RefuseUnwritableOutput(const char* program, const char* output, FileFacts* target) {
    if (!GetFileFacts(ReplacedPath(output).c_str(), target) || !target->exists || target->regular)
        return false;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, ForConsole(output).c_str(),
                 target->folder ? std::strerror(EISDIR) : "not a regular file");
    return true;
}

int ReportCopyResult(const char* program, const CopyResult& result, const char* input,
                     const char* output, bool inputChanged) {
    const std::string in = ForConsole(input);
    const std::string out = ForConsole(output);
    switch (result.failure) {
        case CopyFailure::kNone:
            return 0;
        case CopyFailure::kInput:
            PrintCannotOpen(program, input, result.error, "read failed");
            break;
        case CopyFailure::kOutput:
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, out.c_str(),
                         ErrorText(result.error, "write failed"));
            break;
        case CopyFailure::kOutputKind:
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, out.c_str(),
                         ErrorText(result.error, "not a regular file"));
            break;
        case CopyFailure::kInputChanged:
            std::fprintf(stderr, "%s: %s changed while it was read\n", program, in.c_str());
            break;
        case CopyFailure::kReadBack:
            if (inputChanged) {
                std::fprintf(stderr, "%s: %s changed while it was read\n", program, in.c_str());
            } else {
                std::fprintf(stderr, "%s: %s did not read back as written\n", program, out.c_str());
            }
            break;
    }
    return 1;
}
