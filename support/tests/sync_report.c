/* A preloaded library that reports every successful fdatasync and fsync of a process, so that a
 * test can see which data reached the medium, when and from where: with QVN_SYNC_REPORT naming a
 * file, each such call appends one line "<thread> <path> <size>" to it before it returns, where
 * <thread> is "main" for the process's first thread (the one that runs main, exit and the exit
 * handlers) and "other" for any other, <path> is the synced file and <size> its size at the sync.
 * The calls themselves go to the C library unchanged. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

typedef int (*SyncFn)(int);

static void report(int fd) {
    const char* path = getenv("QVN_SYNC_REPORT");
    if (path == NULL || *path == '\0') return;
    char link[64];
    char target[400];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    target[n] = '\0';
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    const int main = syscall(SYS_gettid) == getpid();
    char line[512];
    const int length = snprintf(line, sizeof line, "%s %s %lld\n", main ? "main" : "other", target, (long long)st.st_size);
    if (length <= 0 || (size_t)length >= sizeof line) return;
    const int out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) return;
    const ssize_t written = write(out, line, (size_t)length);
    (void)written;
    close(out);
}

static int call(const char* name, _Atomic(SyncFn)* next, int fd) {
    SyncFn sync = atomic_load(next);
    if (sync == NULL) {
        sync = (SyncFn)dlsym(RTLD_NEXT, name);
        atomic_store(next, sync);
    }
    const int result = sync(fd);
    if (result == 0) report(fd);
    return result;
}

EXPORT int fdatasync(int fd) {
    static _Atomic(SyncFn) next;
    return call("fdatasync", &next, fd);
}

EXPORT int fsync(int fd) {
    static _Atomic(SyncFn) next;
    return call("fsync", &next, fd);
}
