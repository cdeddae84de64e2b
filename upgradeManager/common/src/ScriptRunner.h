#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace qvn::zavi {

// Outcome of one run of an external program.
struct ScriptResult {
    bool started = false;    // false when the program could not be run at all
    bool exited = false;     // true when it ended through exit() rather than a signal
    int exitStatus = -1;     // exit status when `exited`
    int signal = 0;          // terminating signal when it was killed
    int error = 0;           // errno of a failed start or wait; 0 with !started: exit status 127
    bool cancelled = false;  // ended early (or never started) because the run was cancelled

    bool succeeded() const { return started && !cancelled && exited && exitStatus == 0; }
};

// Exit status with which the spawned child reports that the program could not be executed
// (where the spawn itself cannot report it, for example under user-mode emulation).
constexpr int kCouldNotRunStatus = 127;

// One run of a program (no arguments) in a process group of its own, which cancel() ends from any
// thread: SIGTERM to the group, SIGKILL to what is left of it after `killGrace`.
//
// The child starts with an empty signal mask and every signal at its default disposition, so
// that it and its own children can be stopped even though the daemon's threads block SIGINT
// and SIGTERM, and with a minimal fixed environment instead of the daemon's. A file that is
// neither an executable image nor starts with "#!" is run by /bin/sh, as system() would.
class ScriptProcess {
public:
    ScriptProcess(std::string path, std::chrono::milliseconds killGrace);
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;

    // Runs the program and waits for it to end; at most once per object.
    ScriptResult run();
    // Ends the run (or keeps it from starting); returns at once.
    void cancel();
    // Ends the program's group at once with SIGKILL, for a process about to exit; returns at once.
    void kill();

private:
    void waitForExit(pid_t pid);

    const std::string path_;
    const std::chrono::milliseconds killGrace_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
    bool exited_ = false;
    pid_t group_ = 0;  // the running group, 0 once its leader is reaped
};

// Runs `path` and waits for it to end (not cancellable).
ScriptResult runScript(const std::string& path);

}  // namespace qvn::zavi
