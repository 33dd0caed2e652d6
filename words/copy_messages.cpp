/*
 * Puts the outcome of a copy into words on standard error and into an exit status.
 * ReportCopyResult switches on the failure: the two outcomes where the output was written go
 * through WarnOfWhatChanged and return at once, while the others print their message and share the
 * return at the end. A write refused before any copy goes through PrintWalkChange, which takes its
 * wording from WalkChangeWords. Nothing here keeps state or touches a file.
 */
#include "words/copy_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "words/messages.h"

namespace {

// What a written copy did not keep of the file it replaced.
void WarnOfWhatChanged(const char* program, const CopyResult& result, const CopySession& session,
                       const std::string& out) {
    // The group is named along with the owner when neither was kept.
    if (!result.kept.owner) {
        std::fprintf(stderr, "%s: warning: %s has a new owner%s: the old could not be kept\n",
                     program, out.c_str(), result.kept.group ? "" : " and group");
    }
    if (result.kept.modeError != 0) {
        std::fprintf(stderr, "%s: warning: the mode of %s could not be set: %s\n", program,
                     out.c_str(), ErrorText(result.kept.modeError, "mode not supported"));
    }
    if (result.kept.attributesError != 0) {
        std::fprintf(stderr,
                     "%s: warning: an extended attribute of %s (an ACL is one) could not be kept: "
                     "%s\n",
                     program, out.c_str(), ErrorText(result.kept.attributesError, "not supported"));
    }
    // The count includes the name that was just replaced, so one is taken off: 3 links give "2
    // other names, which still name", 2 links give "1 other name, which still names". The other
    // names still lead to the old contents because only this one was given the new file.
    if (session.existing.links > 1) {
        const std::int64_t others = session.existing.links - 1;
        std::fprintf(stderr,
                     "%s: warning: %s has %lld other name%s, which still name%s the old file\n",
                     program, out.c_str(), static_cast<long long>(others), others == 1 ? "" : "s",
                     others == 1 ? "s" : "");
    }
}

}  // namespace

// This only prints. The caller must itself hold back the write, since the message already says
// that nothing is written.
void PrintWalkChange(const char* program, const std::string& what, const WalkChange& change) {
    std::fprintf(stderr, "%s: %s would change %s; nothing is written\n", program, what.c_str(),
                 WalkChangeWords(change).c_str());
}

int ReportCopyResult(const char* program, const CopyResult& result, const CopySession& session,
                     const char* input, const char* output) {
    // A result that names its own input wins over the caller's, so that with several inputs the
    // message names the one concerned. Both converted names are kept in strings here because the
    // c_str() pointers below must stay valid while they are printed.
    const std::string in = ForConsole(result.input.empty() ? input : result.input.c_str());
    const std::string out = ForConsole(output);
    switch (result.failure) {
        case CopyFailure::kNone:
            WarnOfWhatChanged(program, result, session, out);
            return 0;
        // The new file is already in place, so what it lost is reported as for a full success
        // before the sync error.
        case CopyFailure::kFolderSync:
            WarnOfWhatChanged(program, result, session, out);
            std::fprintf(stderr, "%s: %s was written, but its folder could not be synced: %s\n",
                         program, out.c_str(), ErrorText(result.error, "sync failed"));
            return kExitWrittenNotSynced;
        case CopyFailure::kInput:
            PrintCannotOpen(program, input, result.error, "read failed");
            break;
        case CopyFailure::kInputRead:
            PrintCannotRead(program, result.input.empty() ? input : result.input.c_str(),
                            result.error);
            break;
        case CopyFailure::kOutput:
        case CopyFailure::kOutputKind: {
            // Both failures share one message; the kind only picks the words handed to ErrorText
            // beside the error number.
            const bool kind = result.failure == CopyFailure::kOutputKind;
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, out.c_str(),
                         ErrorText(result.error, kind ? "not a regular file" : "write failed"));
            break;
        }
        case CopyFailure::kBusy:
            std::fprintf(stderr, "%s: %s is being written by another process\n", program,
                         out.c_str());
            break;
        case CopyFailure::kLock:
            // The lock has a path of its own, so both names are shown. The temporary string from
            // ForConsole lives until the whole call ends, which keeps its c_str() valid.
            std::fprintf(stderr, "%s: cannot lock %s: %s: %s\n", program, out.c_str(),
                         ForConsole(session.lock.path.c_str()).c_str(),
                         ErrorText(result.error, "not a regular file"));
            break;
        case CopyFailure::kCopyRead:
            std::fprintf(stderr, "%s: cannot read the new %s: %s\n", program, out.c_str(),
                         ErrorText(result.error, "read failed"));
            break;
        case CopyFailure::kInputChanged:
            std::fprintf(stderr, "%s: %s changed while it was read\n", program, in.c_str());
            break;
        case CopyFailure::kReadBack:
            std::fprintf(stderr, "%s: %s did not read back as written\n", program, out.c_str());
            break;
    }
    // Reached by each case that breaks out of the switch; the outcomes that wrote the output have
    // returned above.
    return 1;
}

void ReportSplitCutShort(const char* program, const std::vector<std::string>& written,
                         const std::vector<std::string>& notWritten) {
    // Joins the names with a comma and a space, which go in only once there is text before them:
    // "a" and "b" give "a, b", and an empty list gives an empty string.
    const auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ", ") + ForConsole(name.c_str());
        return text;
    };
    std::fprintf(stderr, "%s: the split stopped part-way: written: %s; not written: %s\n", program,
                 list(written).c_str(), list(notWritten).c_str());
}

std::string WalkChangeWords(const WalkChange& change) {
    // A negative track marks a change to the image's header rather than to one track's walk. Image
    // 0 with track 5 gives "the walk of image 0 track 5".
    if (change.track < 0) return "the header of image " + std::to_string(change.image);
    return "the walk of image " + std::to_string(change.image) + " track " +
           std::to_string(change.track);
}
