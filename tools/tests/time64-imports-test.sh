#!/usr/bin/env bash
# Fails when one of the given programs or libraries imports a C library call of the 32-bit
# time_t ABI (on a 32-bit target built with _TIME_BITS=64 every such call is the *64 variant):
# such a call ends in 2038 or hands the kernel a time it cannot hold.
# usage: time64-imports-test.sh <readelf> <file>...
set -euo pipefail
readelf="$1"
shift
calls='clock_gettime|clock_settime|clock_getres|clock_nanosleep|nanosleep|gettimeofday|settimeofday|time|stime|
localtime|localtime_r|gmtime|gmtime_r|mktime|timegm|timelocal|ctime|ctime_r|difftime|timespec_get|timespec_getres|
stat|fstat|lstat|fstatat|stat64|fstat64|lstat64|fstatat64|__xstat|__fxstat|__lxstat|__fxstatat|__xstat64|__fxstat64|
__lxstat64|__fxstatat64|statx|futimens|utimensat|utimes|futimes|lutimes|futimesat|utime|select|pselect|ppoll|
mq_timedreceive|mq_timedsend|sem_timedwait|sem_clockwait|pthread_cond_timedwait|pthread_cond_clockwait|
pthread_mutex_timedlock|pthread_mutex_clocklock|pthread_rwlock_timedrdlock|pthread_rwlock_timedwrlock|
pthread_rwlock_clockrdlock|pthread_rwlock_clockwrlock|pthread_timedjoin_np|pthread_clockjoin_np|sigtimedwait|
timer_settime|timer_gettime|timerfd_settime|timerfd_gettime|getitimer|setitimer|getrusage|wait3|wait4|adjtime|
adjtimex|clock_adjtime|ntp_gettime|ntp_gettimex|recvmmsg|sched_rr_get_interval|semtimedop|io_getevents|
msgctl|semctl|shmctl|setsockopt|getsockopt|ioctl|fcntl|aio_suspend|cnd_timedwait|mtx_timedlock|thrd_sleep'
pattern="^($(printf '%s' "$calls" | tr -d '\n'))(@.*)?\$"
status=0
for file in "$@"; do
  found="$("$readelf" --dyn-syms --wide "$file" | awk '$7 == "UND" { print $8 }' | grep -E "$pattern" || true)"
  if [ -n "$found" ]; then
    echo "$file imports 32-bit time calls:" $found
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no 32-bit time calls imported by $# files"
exit "$status"
