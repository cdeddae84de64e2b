#include "ScriptRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvn::zavi {

namespace {

// RAII holders so that every exit path releases the spawn objects.
struct SpawnAttr {
    posix_spawnattr_t attr;
    int rc;
    SpawnAttr() : rc(posix_spawnattr_init(&attr)) {}
    ~SpawnAttr() {
        if (rc == 0) posix_spawnattr_destroy(&attr);
    }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
};

int prepare(posix_spawnattr_t& attr) {
    sigset_t none;
    sigemptyset(&none);
    if (int rc = posix_spawnattr_setsigmask(&attr, &none)) return rc;

    // Reset every catchable signal; the daemon blocks or handles some of them and a child must
    // not inherit ignored dispositions either.
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (int rc = posix_spawnattr_setsigdefault(&attr, &all)) return rc;

    // A group of its own, so that the program and whatever it starts can be ended together.
    if (int rc = posix_spawnattr_setpgroup(&attr, 0)) return rc;

    return posix_spawnattr_setflags(
        &attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
}

// True for an executable file that the kernel would refuse with ENOEXEC: no "#!" line and no
// executable image. Like system()'s shell, such a file is run as a shell script.
bool runByShell(const std::string& path) {
    if (access(path.c_str(), X_OK) != 0) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    ssize_t n;
    do {
        n = read(fd, head, sizeof(head));
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) return false;
    const bool interpreter = n >= 2 && head[0] == '#' && head[1] == '!';
    const bool image = n == 4 && std::memcmp(head, "\177ELF", 4) == 0;
    return !interpreter && !image;
}

}  // namespace

ScriptProcess::ScriptProcess(std::string path, std::chrono::milliseconds killGrace)
    : path_(std::move(path)), killGrace_(killGrace) {}

void ScriptProcess::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

void ScriptProcess::kill() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    // The leader is not reaped before group_ is cleared, so the group id is still ours.
    if (group_ > 0) ::kill(-group_, SIGKILL);
    changed_.notify_all();
}

void ScriptProcess::waitForExit(pid_t pid) {
    // Waits without reaping: the leader's pid, and with it the group id, stays reserved until
    // run() has finished with the group.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    exited_ = true;
    changed_.notify_all();
}

ScriptResult ScriptProcess::run() {
    ScriptResult result;

    SpawnAttr attr;
    if (attr.rc != 0) {
        result.error = attr.rc;
        return result;
    }
    if (int rc = prepare(attr.attr)) {
        result.error = rc;
        return result;
    }

    std::vector<std::string> args;
    if (runByShell(path_)) args.emplace_back("/bin/sh");
    args.push_back(path_);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char pathEnv[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char langEnv[] = "LC_ALL=C";
    char* envp[] = {pathEnv, langEnv, nullptr};

    pid_t pid = -1;
    {
        // Under the lock, so that a cancel either comes first (nothing starts) or finds the group.
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_) {
            result.cancelled = true;
            return result;
        }
        if (int rc = posix_spawn(&pid, argv[0], nullptr, &attr.attr, argv.data(), envp)) {
            result.error = rc;
            return result;
        }
        // Also from this side, in case the spawn returned before the child moved to its group
        // (fails harmlessly once the child has run the program).
        setpgid(pid, pid);
        group_ = pid;
    }
    result.started = true;

    std::thread waiter;
    try {
        waiter = std::thread([this, pid] { waitForExit(pid); });
    } catch (const std::exception&) {
        // Without a waiter the run cannot be cancelled; it is waited for below all the same.
        waitForExit(pid);
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return exited_ || cancelled_; });
        if (!exited_) {
            result.cancelled = true;
            ::kill(-pid, SIGTERM);
            changed_.wait_for(lock, killGrace_, [this] { return exited_; });
            // Also ends what the program left running in its group.
            ::kill(-pid, SIGKILL);
            changed_.wait(lock, [this] { return exited_; });
        }
        group_ = 0;
    }
    if (waiter.joinable()) waiter.join();

    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        result.error = errno;
        return result;
    }

    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
        if (result.exitStatus == kCouldNotRunStatus) {
            // What a child that failed to execute the program reports.
            result.started = false;
        }
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ScriptResult runScript(const std::string& path) {
    ScriptProcess process(path, std::chrono::milliseconds(0));
    return process.run();
}

}  // namespace qvn::zavi
