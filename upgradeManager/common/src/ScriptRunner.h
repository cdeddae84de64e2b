#pragma once

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <functional>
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
    int error = 0;           // errno of a failed start (the program could not be executed) or wait
    bool cancelled = false;  // ended early (or never started) because the run was cancelled
    int lockError = 0;       // errno when the run lock could not be opened or taken (it ran without)

    bool succeeded() const { return started && !cancelled && exited && exitStatus == 0; }
};

// The lock that keeps runs of a program from overlapping (see ScriptProcess).
struct RunLock {
    std::string path;  // none when empty
    std::chrono::milliseconds poll{std::chrono::seconds(10)};
    std::function<void()> onLockBusy;
};

// One run of a program (no arguments) in a process group of its own, which cancel() ends from any
// thread: SIGTERM to the group and to every other descendant, SIGKILL to what is left of them
// after `killGrace`.
//
// The running process becomes a child subreaper, so that a descendant that leaves the program's
// process group or session (setsid) and loses its parent is adopted by this process instead of
// init: a cancel then still finds it among this process's descendants. Only the runs of this
// class start child processes here, so every adopted orphan is one of theirs.
//
// The child starts with an empty signal mask and every signal at its default disposition, so
// that it and its own children can be stopped even though the daemon's threads block SIGINT
// and SIGTERM, and with a minimal fixed environment instead of the daemon's. A file that is
// neither an executable image nor starts with "#!" is run by /bin/sh, as system() would.
//
// With a run lock (a file path), one run at a time across processes: before the program starts,
// the run takes an exclusive lock (flock) on that file, created when missing, and the program
// inherits the locked descriptor. The lock is held as long as the program or anything it started
// keeps that descriptor open, also when the process that started it is gone (killed, crashed). A
// run that finds the lock held calls `onLockBusy` once and tries again every `poll` until it gets
// the lock or is cancelled. A lock file that cannot be opened or locked for another reason
// does not keep the program from running (ScriptResult::lockError tells).
class ScriptProcess {
public:
    ScriptProcess(std::string path, std::chrono::milliseconds killGrace, RunLock runLock = RunLock());
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;

    // Runs the program and waits for it to end; at most once per object.
    ScriptResult run();
    // Ends the run (or keeps it from starting); returns at once.
    void cancel();
    // Ends the program's group at once with SIGKILL, for a process about to exit; returns at once.
    void kill();

private:
    // Takes the run lock: its descriptor, or -1 when the run goes on without it (`result` tells
    // why) or a cancel ended the wait (`result.cancelled`).
    int takeRunLock(ScriptResult& result);
    void waitForExit(pid_t pid);
    // Sends `sig` to the group and to every descendant of the program, including orphans that
    // this process adopted; returns how many processes it found. Called holding mutex_.
    std::size_t signalAll(pid_t pid, int sig);

    const std::string path_;
    const std::chrono::milliseconds killGrace_;
    const RunLock runLock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
    bool exited_ = false;
    pid_t group_ = 0;  // the running group, 0 once its leader is reaped
};

// Sends `sig` to the process group of `leader` (none when 0) and to every descendant of `leader`
// and of the orphans this process adopted, except the trees of other runs going on; returns how
// many of those processes (the leader not counted) were still alive. Orphans that have ended are
// reaped.
std::size_t signalDescendants(pid_t leader, int sig);

// Runs `path` and waits for it to end (not cancellable).
ScriptResult runScript(const std::string& path);

}  // namespace qvn::zavi
