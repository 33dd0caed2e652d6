// The signal guard in process: a writer that a signal ends while it holds
// its target's lock leaves neither the lock file nor any of its new files.
#ifndef _WIN32

#include "files/signal_guard.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_replace.h"
#include "tests/support/files.h"

namespace {

// Runs make in a child that holds target's lock, then raises signal there.
// Returns minus the signal that ended the child, or the code it exited with
// when it could not lock or make what it was to make.
int SignalledWriter(const std::string& target, const std::function<bool()>& make, int signal) {
    const pid_t child = fork();
    if (child == 0) {
        TargetLock lock;
        int error = 0;
        if (LockTarget(target, &lock, &error) != LockOutcome::kLocked) _exit(10);
        if (!make()) _exit(11);
        raise(signal);
        _exit(12);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

bool Make(const std::string& target, NewFile* file) {
    Kept kept;
    int error = 0;
    return CreateBeside(target, FileFacts{}, "d88put", file, &kept, &error);
}

// As many new files as the guard holds beside the lock file.
bool MakeAll(const std::string& target, NewFile* files) {
    for (int i = 0; i + 1 < kMaxGuardedFiles; ++i) {
        if (!Make(target, &files[i])) return false;
    }
    return true;
}

TEST(SignalGuardTest, EveryNewFileAndTheLockAreRemoved) {
    ScratchDir dir;
    const std::string target = dir / "disk.d88";
    NewFile files[kMaxGuardedFiles];
    const struct {
        const char* what;
        int signal;
        std::function<bool()> make;
    } cases[] = {
        {"two new files", SIGTERM,
         [&] { return Make(target, &files[0]) && Make(target, &files[1]); }},
        // A file discarded gives its room to the next.
        {"one made after another was discarded", SIGINT,
         [&] {
             if (!MakeAll(target, files)) return false;
             Discard(&files[0]);
             return Make(target, &files[0]);
         }},
        // Past the guard's room a new file is refused, and none is left.
        {"as many as the guard holds, and one more", SIGHUP,
         [&] {
             if (!MakeAll(target, files)) return false;
             Kept kept;
             int error = 0;
             NewFile more;
             return !CreateBeside(target, FileFacts{}, "d88put", &more, &kept, &error) &&
                    error == EMFILE && more.path.empty();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SignalledWriter(target, c.make, c.signal), -c.signal);
        EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
        for (const std::string& name : ListDir(dir.path()))
            std::filesystem::remove(PathOf(dir / name));
    }
}

}  // namespace

#endif
