/* A preloaded library that makes one thread start of a process fail, as the C library's own
 * pthread_create fails when the process is out of threads or memory for a stack: the call number
 * QVN_THREAD_FAIL_AT (counted from 1 over the whole process; 0 or unset: none) returns EAGAIN and
 * starts nothing. Every other call goes to the C library.
 *
 * With QVN_THREAD_FAIL_REPORT naming a file, each call appends one line "<number> started <object>"
 * or "<number> failed <object>" to it before it returns, so that a test can count the starts a
 * program makes up to a point and see that the call it asked to fail was made. <object> is the
 * file name of the executable or library that holds the thread's start routine (libstdc++ for a
 * std::thread), so that a test can tell the starts of the program's own code from those a
 * library makes by itself. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static atomic_ulong calls;

static void report(unsigned long number, const char* what, void* (*start)(void*)) {
    const char* path = getenv("QVN_THREAD_FAIL_REPORT");
    if (path == NULL || *path == '\0') return;
    Dl_info info;
    const char* object = "?";
    if (dladdr((void*)start, &info) != 0 && info.dli_fname != NULL && *info.dli_fname != '\0') {
        const char* slash = strrchr(info.dli_fname, '/');
        object = slash != NULL ? slash + 1 : info.dli_fname;
    }
    char line[512];
    int length = snprintf(line, sizeof line, "%lu %s %s\n", number, what, object);
    if (length < 0) return;
    if ((size_t)length >= sizeof line) {  /* a long file name: cut, the line still ends */
        length = (int)sizeof line - 1;
        line[length - 1] = '\n';
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line, (size_t)length);
    (void)written;
    close(fd);
}

EXPORT int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static _Atomic(CreateFn) next;
    CreateFn create = atomic_load(&next);
    if (create == NULL) {
        create = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
        atomic_store(&next, create);
    }
    const unsigned long number = atomic_fetch_add(&calls, 1) + 1;
    const char* at = getenv("QVN_THREAD_FAIL_AT");
    if (at != NULL && strtoul(at, NULL, 10) == number) {
        report(number, "failed", start);
        return EAGAIN;
    }
    const int result = create(thread, attr, start, arg);
    report(number, result == 0 ? "started" : "failed", start);
    return result;
}
