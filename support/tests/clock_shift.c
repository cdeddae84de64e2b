/* A preloaded library that moves the wall clock of a process (CLOCK_REALTIME and the calls
 * that read it) by QVN_CLOCK_SHIFT_SECONDS, for tests of times the machine has not reached.
 *
 * On a target with a 32-bit time_t, the C library has two entry points of each call: the 64-bit
 * one (__clock_gettime64, ...) used by programs built with _TIME_BITS=64, and the old 32-bit one
 * used by everything built without it, prebuilt libraries included. The 32-bit ones behave here
 * as the C library's own do once the time no longer fits: they fail with EOVERFLOW and leave the
 * result untouched (time() returns -1).
 *
 * The process may also set its clock while it runs: qvnClockShiftStep(seconds), looked up with
 * dlsym, moves it by that many seconds at once (negative: back), as the station's time service
 * setting the clock would.
 *
 * Absolute CLOCK_REALTIME deadlines handed to the kernel (mq_timedreceive, mq_timedsend) are
 * waited for as the kernel waits for them: until this process's clock reaches them, a step made
 * during the wait included (a clock set back an hour makes such a wait an hour longer). The wait
 * goes to the kernel in slices on the machine's clock, so that a step is seen within 10 ms. Waits
 * on other clocks (poll's timeout, the monotonic clock) are not touched: a step does not reach
 * them, on the station either.
 *
 * With QVN_CLOCK_SHIFT_STEP_FD naming an open file descriptor, its first 8 bytes hold further
 * seconds (int64) that the test may change while the process runs: the clock is then set forward
 * or back, as a wall clock is. The descriptor stays open for the programs the process starts.
 *
 * With QVN_CLOCK_SHIFT_COUNTS naming a file, the process appends at exit one line
 * "<mq_timedreceive calls> <mq_timedsend calls> <poll calls>".
 *
 * Built without _TIME_BITS=64 on purpose: time_t here is the target's native one. */
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

/* The C library's headers declare some pointers non-null that its calls still accept as null. */
#pragma GCC diagnostic ignored "-Wnonnull-compare"

static atomic_ulong receiveCalls;
static atomic_ulong sendCalls;
static atomic_ulong pollCalls;

static _Atomic int64_t shiftSeconds;
static pthread_once_t shiftRead = PTHREAD_ONCE_INIT;

static void readShift(void) {
    const char* text = getenv("QVN_CLOCK_SHIFT_SECONDS");
    atomic_store(&shiftSeconds, text != NULL ? strtoll(text, NULL, 10) : 0);
}

/* The test's step, mapped at load; until then (another library's initialiser reading the clock)
 * there is none. */
static int64_t* _Atomic step;

__attribute__((constructor)) static void mapStep(void) {
    const char* text = getenv("QVN_CLOCK_SHIFT_STEP_FD");
    if (text == NULL || *text == '\0') return;
    void* mapped = mmap(NULL, sizeof(int64_t), PROT_READ, MAP_SHARED, atoi(text), 0);
    if (mapped == MAP_FAILED) {
        static const char message[] = "clock_shift: QVN_CLOCK_SHIFT_STEP_FD cannot be mapped\n";
        ssize_t written = write(2, message, sizeof message - 1);
        (void)written;
        abort();
    }
    atomic_store(&step, (int64_t*)mapped);
}

/* Read on first use: other libraries' initialisers may read the clock before ours runs. */
static int64_t shift(void) {
    pthread_once(&shiftRead, readShift);
    int64_t* const stepped = atomic_load(&step);
    return atomic_load(&shiftSeconds) + (stepped != NULL ? __atomic_load_n(stepped, __ATOMIC_ACQUIRE) : 0);
}

EXPORT void qvnClockShiftStep(int64_t seconds) {
    pthread_once(&shiftRead, readShift);
    atomic_fetch_add(&shiftSeconds, seconds);
}

__attribute__((destructor)) static void writeCounts(void) {
    const char* path = getenv("QVN_CLOCK_SHIFT_COUNTS");
    if (path == NULL || *path == '\0') return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[64];
    const int n = snprintf(line, sizeof line, "%lu %lu %lu\n", (unsigned long)atomic_load(&receiveCalls),
                           (unsigned long)atomic_load(&sendCalls), (unsigned long)atomic_load(&pollCalls));
    if (n > 0) {
        ssize_t written = write(fd, line, (size_t)n);
        (void)written;
    }
    close(fd);
}

/* The next definition of `name` (the C library's), looked up once into `slot`. */
static void* next(void* _Atomic* slot, const char* name) {
    void* f = atomic_load(slot);
    if (f != NULL) return f;
    f = dlsym(RTLD_NEXT, name);
    atomic_store(slot, f);
    if (f == NULL) {
        static const char message[] = "clock_shift: a C library call is missing\n";
        ssize_t written = write(2, message, sizeof message - 1);
        (void)written;
        abort();
    }
    return f;
}

static int isWallClock(clockid_t clock) { return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE; }

#define NANOS 1000000000LL
/* How often a wait for a wall-clock deadline looks whether the clock was set meanwhile. */
#define SLICE_NANOS 10000000LL

/* The times the kernel is handed, and the C library's calls that take them: on a 32-bit target
 * their 64-bit entry points, to which the 32-bit ones lead here. */
#if __TIMESIZE == 32
/* The 64-bit layouts of the C library on a 32-bit target (little-endian ARM). */
struct Timespec64 {
    int64_t tv_sec;
    int32_t tv_nsec;
    int32_t padding;
};
struct Timeval64 {
    int64_t tv_sec;
    int64_t tv_usec;
};

typedef struct Timespec64 KernelTimespec;
#define CLOCK_GETTIME_CALL "__clock_gettime64"
#define MQ_TIMEDRECEIVE_CALL "__mq_timedreceive_time64"
#define MQ_TIMEDSEND_CALL "__mq_timedsend_time64"
#else
typedef struct timespec KernelTimespec;
#define CLOCK_GETTIME_CALL "clock_gettime"
#define MQ_TIMEDRECEIVE_CALL "mq_timedreceive"
#define MQ_TIMEDSEND_CALL "mq_timedsend"
#endif

typedef int (*ClockGettimeCall)(clockid_t, KernelTimespec*);
typedef ssize_t (*MqTimedreceiveCall)(mqd_t, char*, size_t, unsigned*, const KernelTimespec*);
typedef int (*MqTimedsendCall)(mqd_t, const char*, size_t, unsigned, const KernelTimespec*);

/* The machine's wall clock, unshifted. */
static int64_t machineNanos(void) {
    static void* _Atomic slot;
    KernelTimespec now;
    ((ClockGettimeCall)next(&slot, CLOCK_GETTIME_CALL))(CLOCK_REALTIME, &now);
    return (int64_t)now.tv_sec * NANOS + now.tv_nsec;
}

static KernelTimespec kernelTimespecAt(int64_t nanos) {
    int64_t seconds = nanos / NANOS;
    int64_t rest = nanos % NANOS;
    if (rest < 0) {
        rest += NANOS;
        --seconds;
    }
    KernelTimespec ts;
    memset(&ts, 0, sizeof ts);
    ts.tv_sec = seconds;
    ts.tv_nsec = rest;
    return ts;
}

/* The machine-clock time up to which the kernel may wait, on its own clock, for a deadline of
 * this process's clock: the deadline as the clock is set now, or a slice from now when that is
 * sooner. */
static int64_t nextSliceEnd(int64_t deadlineNanos) {
    const int64_t onMachine = deadlineNanos - shift() * NANOS;
    const int64_t sliceEnd = machineNanos() + SLICE_NANOS;
    return onMachine < sliceEnd ? onMachine : sliceEnd;
}

/* Whether this process's clock has reached the deadline. */
static int reached(int64_t deadlineNanos) { return machineNanos() + shift() * NANOS >= deadlineNanos; }

/* A deadline the slices can follow in 64-bit nanoseconds; any other goes to the kernel as it is
 * (refused there when malformed). */
static int validDeadline(const KernelTimespec* deadline) {
    return deadline->tv_nsec >= 0 && deadline->tv_nsec < NANOS && deadline->tv_sec >= 0 &&
           (int64_t)deadline->tv_sec < INT64_MAX / NANOS - 1;
}

/* The timed queue calls, each waiting for its deadline of this process's clock in slices. */
static ssize_t timedReceive(mqd_t q, char* buffer, size_t length, unsigned* priority, const KernelTimespec* deadline) {
    static void* _Atomic slot;
    const MqTimedreceiveCall real = (MqTimedreceiveCall)next(&slot, MQ_TIMEDRECEIVE_CALL);
    atomic_fetch_add(&receiveCalls, 1);
    if (deadline == NULL || !validDeadline(deadline)) return real(q, buffer, length, priority, deadline);
    const int64_t until = (int64_t)deadline->tv_sec * NANOS + deadline->tv_nsec;
    for (;;) {
        const KernelTimespec slice = kernelTimespecAt(nextSliceEnd(until));
        const ssize_t got = real(q, buffer, length, priority, &slice);
        if (got >= 0 || errno != ETIMEDOUT || reached(until)) return got;
    }
}

static int timedSend(mqd_t q, const char* message, size_t length, unsigned priority, const KernelTimespec* deadline) {
    static void* _Atomic slot;
    const MqTimedsendCall real = (MqTimedsendCall)next(&slot, MQ_TIMEDSEND_CALL);
    atomic_fetch_add(&sendCalls, 1);
    if (deadline == NULL || !validDeadline(deadline)) return real(q, message, length, priority, deadline);
    const int64_t until = (int64_t)deadline->tv_sec * NANOS + deadline->tv_nsec;
    for (;;) {
        const KernelTimespec slice = kernelTimespecAt(nextSliceEnd(until));
        const int rc = real(q, message, length, priority, &slice);
        if (rc == 0 || errno != ETIMEDOUT || reached(until)) return rc;
    }
}

typedef int (*PollCall)(struct pollfd*, nfds_t, int);

EXPORT int poll(struct pollfd* fds, nfds_t count, int timeout) {
    static void* _Atomic slot;
    atomic_fetch_add(&pollCalls, 1);
    return ((PollCall)next(&slot, "poll"))(fds, count, timeout);
}

#if __TIMESIZE == 32

static int fitsTimeT(int64_t seconds) { return seconds >= INT32_MIN && seconds <= INT32_MAX; }

EXPORT int __clock_gettime64(clockid_t clock, struct Timespec64* ts) {
    static void* _Atomic slot;
    const ClockGettimeCall real = (ClockGettimeCall)next(&slot, "__clock_gettime64");
    const int rc = real(clock, ts);
    if (rc == 0 && isWallClock(clock)) ts->tv_sec += shift();
    return rc;
}

EXPORT int clock_gettime(clockid_t clock, struct timespec* ts) {
    struct Timespec64 wide;
    if (__clock_gettime64(clock, &wide) != 0) return -1;
    if (!fitsTimeT(wide.tv_sec)) {
        errno = EOVERFLOW;
        return -1;
    }
    ts->tv_sec = (time_t)wide.tv_sec;
    ts->tv_nsec = wide.tv_nsec;
    return 0;
}

EXPORT int __gettimeofday64(struct Timeval64* tv, void* zone) {
    (void)zone;
    struct Timespec64 now;
    if (__clock_gettime64(CLOCK_REALTIME, &now) != 0) return -1;
    if (tv != NULL) {
        tv->tv_sec = now.tv_sec;
        tv->tv_usec = now.tv_nsec / 1000;
    }
    return 0;
}

EXPORT int gettimeofday(struct timeval* tv, void* zone) {
    (void)zone;
    struct Timespec64 now;
    if (__clock_gettime64(CLOCK_REALTIME, &now) != 0) return -1;
    if (!fitsTimeT(now.tv_sec)) {
        errno = EOVERFLOW;
        return -1;
    }
    if (tv != NULL) {
        tv->tv_sec = (time_t)now.tv_sec;
        tv->tv_usec = now.tv_nsec / 1000;
    }
    return 0;
}

EXPORT int64_t __time64(int64_t* result) {
    struct Timespec64 now;
    if (__clock_gettime64(CLOCK_REALTIME, &now) != 0) return -1;
    if (result != NULL) *result = now.tv_sec;
    return now.tv_sec;
}

EXPORT time_t time(time_t* result) {
    const int64_t now = __time64(NULL);
    if (!fitsTimeT(now)) {
        errno = EOVERFLOW;
        return (time_t)-1;
    }
    if (result != NULL) *result = (time_t)now;
    return (time_t)now;
}

EXPORT int __timespec_get64(struct Timespec64* ts, int base) {
    if (base != TIME_UTC || __clock_gettime64(CLOCK_REALTIME, ts) != 0) return 0;
    return base;
}

EXPORT int timespec_get(struct timespec* ts, int base) {
    if (base != TIME_UTC || clock_gettime(CLOCK_REALTIME, ts) != 0) return 0;
    return base;
}

static struct Timespec64 widen(const struct timespec* ts) {
    struct Timespec64 wide = {ts->tv_sec, (int32_t)ts->tv_nsec, 0};
    return wide;
}

EXPORT ssize_t __mq_timedreceive_time64(mqd_t q, char* buffer, size_t length, unsigned* priority,
                                        const struct Timespec64* deadline) {
    return timedReceive(q, buffer, length, priority, deadline);
}

EXPORT int __mq_timedsend_time64(mqd_t q, const char* message, size_t length, unsigned priority,
                                 const struct Timespec64* deadline) {
    return timedSend(q, message, length, priority, deadline);
}

EXPORT ssize_t mq_timedreceive(mqd_t q, char* buffer, size_t length, unsigned* priority,
                               const struct timespec* deadline) {
    if (deadline == NULL) return __mq_timedreceive_time64(q, buffer, length, priority, NULL);
    const struct Timespec64 wide = widen(deadline);
    return __mq_timedreceive_time64(q, buffer, length, priority, &wide);
}

EXPORT int mq_timedsend(mqd_t q, const char* message, size_t length, unsigned priority,
                        const struct timespec* deadline) {
    if (deadline == NULL) return __mq_timedsend_time64(q, message, length, priority, NULL);
    const struct Timespec64 wide = widen(deadline);
    return __mq_timedsend_time64(q, message, length, priority, &wide);
}

#else /* a 64-bit time_t: one entry point of each call */

EXPORT int clock_gettime(clockid_t clock, struct timespec* ts) {
    static void* _Atomic slot;
    const ClockGettimeCall real = (ClockGettimeCall)next(&slot, "clock_gettime");
    const int rc = real(clock, ts);
    if (rc == 0 && isWallClock(clock)) ts->tv_sec += shift();
    return rc;
}

EXPORT int gettimeofday(struct timeval* tv, void* zone) {
    (void)zone;
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    if (tv != NULL) {
        tv->tv_sec = now.tv_sec;
        tv->tv_usec = now.tv_nsec / 1000;
    }
    return 0;
}

EXPORT time_t time(time_t* result) {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return (time_t)-1;
    if (result != NULL) *result = now.tv_sec;
    return now.tv_sec;
}

EXPORT int timespec_get(struct timespec* ts, int base) {
    if (base != TIME_UTC || clock_gettime(CLOCK_REALTIME, ts) != 0) return 0;
    return base;
}

EXPORT ssize_t mq_timedreceive(mqd_t q, char* buffer, size_t length, unsigned* priority,
                               const struct timespec* deadline) {
    return timedReceive(q, buffer, length, priority, deadline);
}

EXPORT int mq_timedsend(mqd_t q, const char* message, size_t length, unsigned priority,
                        const struct timespec* deadline) {
    return timedSend(q, message, length, priority, deadline);
}

#endif
