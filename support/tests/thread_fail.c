/* A preloaded library that makes one thread start of a process fail, as the C library's own
 * pthread_create fails when the process is out of threads or memory for a stack: the call number
 * QVN_THREAD_FAIL_AT (counted from 1 over the whole process; 0 or unset: none) returns EAGAIN and
 * starts nothing. Every other call goes to the C library.
 *
 * With QVN_THREAD_FAIL_REPORT naming a file, each call appends one line "<number> started <object>"
 * or "<number> failed <object>" to it before it returns, so that a test can count the starts a
 * program makes up to a point and see that the call it asked to fail was made. A started thread
 * writes its line itself before its start routine runs, and the call waits for that: a thread may
 * run, and show that it did, before its creator's call returns, and the report then already
 * counts it. <object> is the file name of the executable or library that holds the thread's start
 * routine (libstdc++ for a std::thread), so that a test can tell the starts of the program's own
 * code from those a library makes by itself. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static atomic_ulong calls;

/* One report line, "<number> <what> <object>\n", for the report file `path`. */
struct Line {
    const char* path;  /* NULL: no report is asked for */
    char text[512];
    int length;
};

static void makeLine(struct Line* line, unsigned long number, const char* what, void* (*start)(void*)) {
    line->path = getenv("QVN_THREAD_FAIL_REPORT");
    line->length = 0;
    if (line->path == NULL || *line->path == '\0') {
        line->path = NULL;
        return;
    }
    Dl_info info;
    const char* object = "?";
    if (dladdr((void*)start, &info) != 0 && info.dli_fname != NULL && *info.dli_fname != '\0') {
        const char* slash = strrchr(info.dli_fname, '/');
        object = slash != NULL ? slash + 1 : info.dli_fname;
    }
    int length = snprintf(line->text, sizeof line->text, "%lu %s %s\n", number, what, object);
    if (length < 0) length = 0;
    if ((size_t)length >= sizeof line->text) {  /* a long file name: cut, the line still ends */
        length = (int)sizeof line->text - 1;
        line->text[length - 1] = '\n';
    }
    line->length = length;
}

static void writeLine(const struct Line* line) {
    if (line->path == NULL || line->length == 0) return;
    const int fd = open(line->path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line->text, (size_t)line->length);
    (void)written;
    close(fd);
}

/* A start as the new thread sees it; its creator keeps it alive until `written` is posted. */
struct Start {
    void* (*start)(void*);
    void* arg;
    struct Line line;
    sem_t written;
};

static void* startReported(void* p) {
    struct Start* s = p;
    void* (*start)(void*) = s->start;
    void* arg = s->arg;
    /* No call here takes a lock the creator may hold (dladdr, which takes the loader's, ran on its
     * side). */
    writeLine(&s->line);
    sem_post(&s->written);
    return start(arg);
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
    struct Start s;
    if (at != NULL && strtoul(at, NULL, 10) == number) {
        makeLine(&s.line, number, "failed", start);
        writeLine(&s.line);
        return EAGAIN;
    }
    makeLine(&s.line, number, "started", start);
    if (s.line.path == NULL) return create(thread, attr, start, arg);
    s.start = start;
    s.arg = arg;
    sem_init(&s.written, 0, 0);
    const int result = create(thread, attr, startReported, &s);
    if (result == 0) {
        while (sem_wait(&s.written) != 0) {
            /* interrupted by a signal */
        }
    } else {
        makeLine(&s.line, number, "failed", start);
        writeLine(&s.line);
    }
    sem_destroy(&s.written);
    return result;
}
