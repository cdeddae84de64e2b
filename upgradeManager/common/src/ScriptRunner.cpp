#include "ScriptRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace qvn::zavi {

namespace {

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

struct ProcessEntry {
    pid_t pid;
    pid_t parent;
    bool zombie;
};

// Every process of the system with its parent, read from /proc.
std::vector<ProcessEntry> processTable() {
    std::vector<ProcessEntry> table;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return table;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || end == entry->d_name || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[512];
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0) continue;
        text[n] = '\0';
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const char* close = std::strrchr(text, ')');
        char state = 0;
        long parent = 0;
        if (close == nullptr || std::sscanf(close + 1, " %c %ld", &state, &parent) != 2) continue;
        table.push_back(ProcessEntry{static_cast<pid_t>(pid), static_cast<pid_t>(parent), state == 'Z'});
    }
    closedir(dir);
    return table;
}

// Leaders of the runs going on in this process, whose trees belong to their own runs.
std::mutex activeMutex;
std::set<pid_t> activeLeaders;
std::atomic<bool> anyRunStarted{false};

void becomeSubreaper() {
    static std::once_flag once;
    std::call_once(once, [] { prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

}  // namespace

std::size_t signalDescendants(pid_t leader, int sig) {
    // Without any run there is nothing to look for (and the process table is not read).
    if (!anyRunStarted.load()) return 0;
    // The tree is taken before anything is signalled: a parent that ends at once would otherwise
    // leave its children to whoever adopts them before they are found.
    const pid_t self = getpid();
    const std::vector<ProcessEntry> table = processTable();
    // The program itself and every orphan adopted here that is not the leader of another run.
    std::vector<pid_t> tree;
    if (leader > 0) tree.push_back(leader);
    {
        std::lock_guard<std::mutex> lock(activeMutex);
        for (const ProcessEntry& p : table) {
            if (p.parent == self && p.pid != leader && activeLeaders.count(p.pid) == 0) tree.push_back(p.pid);
        }
    }
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const ProcessEntry& p : table) {
            if (p.parent == tree[i]) tree.push_back(p.pid);
        }
    }
    const auto inTree = [&tree](pid_t pid) { return std::find(tree.begin(), tree.end(), pid) != tree.end(); };
    if (leader > 0) ::kill(-leader, sig);
    std::size_t alive = 0;
    for (const ProcessEntry& p : table) {
        if (p.pid == leader || p.zombie || !inTree(p.pid)) continue;
        ::kill(p.pid, sig);
        ++alive;
    }
    // Orphans adopted here that have ended are reaped, so that none is left as a zombie; one just
    // sent SIGKILL ends at once.
    for (const ProcessEntry& p : table) {
        if (p.parent == self && p.pid != leader && inTree(p.pid)) waitpid(p.pid, nullptr, sig == SIGKILL ? 0 : WNOHANG);
    }
    return alive;
}

ScriptProcess::ScriptProcess(std::string path, std::chrono::milliseconds killGrace, RunLock runLock)
    : path_(std::move(path)), killGrace_(killGrace), runLock_(std::move(runLock)) {}

int ScriptProcess::takeRunLock(ScriptResult& result) {
    if (runLock_.path.empty()) return -1;
    int fd;
    do {
        fd = open(runLock_.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.lockError = errno;
        return -1;
    }
    const auto tryLock = [fd] {
        int rc;
        do {
            rc = flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        return rc == 0 ? 0 : errno;
    };
    int error = tryLock();
    if (error == EWOULDBLOCK) {
        if (runLock_.onLockBusy) runLock_.onLockBusy();
        std::unique_lock<std::mutex> lock(mutex_);
        while (error == EWOULDBLOCK) {
            if (changed_.wait_for(lock, runLock_.poll, [this] { return cancelled_; })) {
                result.cancelled = true;
                break;
            }
            error = tryLock();
        }
    }
    if (result.cancelled || error != 0) {
        if (!result.cancelled) result.lockError = error;
        close(fd);
        return -1;
    }
    return fd;
}

void ScriptProcess::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

void ScriptProcess::kill() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    // The leader is not reaped before group_ is cleared, so the group id is still ours.
    if (group_ > 0) signalAll(group_, SIGKILL);
    changed_.notify_all();
}

std::size_t ScriptProcess::signalAll(pid_t pid, int sig) {
    return signalDescendants(pid, sig);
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
    becomeSubreaper();

    std::vector<std::string> args;
    if (runByShell(path_)) args.emplace_back("/bin/sh");
    args.push_back(path_);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char pathEnv[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char langEnv[] = "LC_ALL=C";
    char* envp[] = {pathEnv, langEnv, nullptr};

    // The child reports a failed exec through this pipe, which a successful exec closes: an exit
    // status of 127 is then always the program's own.
    const int lockFd = takeRunLock(result);
    if (result.cancelled) return result;
    // Closed when run() returns; the program's own copy keeps the lock for as long as it lives.
    struct LockHolder {
        int fd;
        ~LockHolder() {
            if (fd >= 0) close(fd);
        }
    } lockHolder{lockFd};

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }

    pid_t pid = -1;
    {
        // Under the lock, so that a cancel either comes first (nothing starts) or finds the group.
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_) {
            close(report[0]);
            close(report[1]);
            result.cancelled = true;
            return result;
        }
        anyRunStarted = true;
        // Held from before the program exists until it counts as a run's: a sweep that finds it
        // in the process table waits for that here instead of taking it for an orphan.
        std::lock_guard<std::mutex> active(activeMutex);
        pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec: the daemon has other threads.
            setpgid(0, 0);
            struct sigaction dflt {};
            dflt.sa_handler = SIG_DFL;
            sigemptyset(&dflt.sa_mask);
            for (int sig = 1; sig < NSIG; ++sig) {
                if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dflt, nullptr);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (lockFd >= 0) fcntl(lockFd, F_SETFD, 0);  // the program holds the lock too
            execve(argv[0], argv.data(), envp);
            const int error = errno;
            ssize_t written;
            do {
                written = write(report[1], &error, sizeof error);
            } while (written < 0 && errno == EINTR);
            _exit(127);
        }
        if (pid < 0) {
            result.error = errno;
            close(report[0]);
            close(report[1]);
            return result;
        }
        // Also from this side, in case the child has not moved to its group yet (fails harmlessly
        // once the child has run the program).
        setpgid(pid, pid);
        group_ = pid;
        activeLeaders.insert(pid);
    }
    close(report[1]);
    int execError = 0;
    ssize_t got;
    do {
        got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    result.started = got != static_cast<ssize_t>(sizeof execError);
    if (!result.started) result.error = execError;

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
        if (cancelled_ && result.started) {
            result.cancelled = true;
            if (!exited_) {
                signalAll(pid, SIGTERM);
                changed_.wait_for(lock, killGrace_, [this] { return exited_; });
            }
            // Also ends what the program left running, in its group or outside it.
            signalAll(pid, SIGKILL);
            changed_.wait(lock, [this] { return exited_; });
            for (int round = 0; round < 100 && signalAll(pid, SIGKILL) != 0; ++round) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                lock.lock();
            }
        } else {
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
        break;
    }
    {
        std::lock_guard<std::mutex> active(activeMutex);
        activeLeaders.erase(pid);
    }
    if (!result.started || result.error != 0) return result;

    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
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
