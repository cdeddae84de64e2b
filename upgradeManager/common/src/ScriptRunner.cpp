#include "ScriptRunner.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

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

    return posix_spawnattr_setflags(&attr,
                                    static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

}  // namespace

ScriptResult runScript(const std::string& path) {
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

    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    char pathEnv[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char langEnv[] = "LC_ALL=C";
    char* envp[] = {pathEnv, langEnv, nullptr};

    pid_t pid = -1;
    if (int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr.attr, argv, envp)) {
        result.error = rc;
        return result;
    }
    result.started = true;

    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        result.error = errno;
        return result;
    }

    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace qvn::zavi
