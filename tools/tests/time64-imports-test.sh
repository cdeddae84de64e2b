#!/usr/bin/env bash
# Fails when one of the given programs or libraries imports a call that works with a 32-bit
# time_t on the 32-bit target, where such a time ends at 2038-01-19 03:14:07 UTC:
# - a C library call of the 32-bit time_t ABI (with _TIME_BITS=64 every such call is the *64
#   variant): it ends in 2038 or hands the kernel a time it cannot hold;
# - an entry point of the prebuilt libstdc++, spdlog or fmt (Debian builds them with a 32-bit
#   time_t) that reads the wall clock, a file's status or a file's times with it: past 2038 the
#   clock reads nonsense, and the status of any file changed since then fails (EOVERFLOW), so
#   that such a file looks missing.
# It fails as well when it cannot read a file's dynamic symbols.
# usage: time64-imports-test.sh <readelf> <file>...
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
[ $# -ge 2 ] || { echo "time64-imports-test: readelf and at least one file (see --help)" >&2; exit 2; }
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
c_pattern="^($(printf '%s' "$calls" | tr -d '\n'))\$"

# The C++ entry points, by their demangled names. Found by following the calls inside the armhf
# builds of libstdc++ 12, spdlog 1.10 and fmt 9 from each exported function down to the C library's
# 32-bit clock_gettime (CLOCK_REALTIME), gettimeofday, time, stat, lstat, fstat and utimensat, and
# to system_clock::now(). Left out on purpose:
# - steady_clock::now() and the futex wait on the steady clock: the monotonic clock counts from
#   boot and fits 32 bits for 68 years;
# - __atomic_futex_unsigned_base::_M_futex_wait_until: every std::future wait imports it, and only
#   a wait_until on system_clock reads the clock through it (none here: waits use steady_clock);
# - spdlog's log_msg constructors (every SPDLOG_LOGGER_* call) and the pattern formatter's clock
#   reading for the elapsed-time flags: the loggers' distribution sink restamps every message from
#   our own clock before a formatter sees it (platform/logging/src/WallClockStamp.cpp);
# - spdlog's logger::err_handler_, which stamps the report of a failed log call itself.
cxx_entries='std::chrono::(_V2::)?system_clock::now
std::filesystem::(status|symlink_status|file_size|last_write_time|hard_link_count|equivalent|is_empty|copy|copy_file|copy_symlink|create_directory|create_directories|canonical|weakly_canonical|proximate|relative|permissions|read_symlink|temp_directory_path)
std::filesystem::(__cxx11::)?recursive_directory_iterator::(increment|operator\+\+)
std::__basic_file<char>::showmanyc
spdlog::details::os::(now|localtime|gmtime|filesize|path_exists|create_dir|remove_if_exists)
spdlog::details::file_helper::(open|reopen|size)
spdlog::sinks::basic_file_sink<[^(]*>::basic_file_sink
spdlog::sinks::rotating_file_sink<[^(]*>::[a-z_]+
spdlog::pattern_formatter::(format|get_time_)
fmt::v[0-9]+::file::size'
cxx_pattern="^($(printf '%s' "$cxx_entries" | paste -sd '|'))(\\[abi:cxx11\\])?\\("

if ! command -v c++filt >/dev/null; then
  echo "c++filt is missing (binutils)"
  exit 1
fi
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT

status=0
for file in "$@"; do
  # A warning counts too: the table it printed may be incomplete.
  if ! symbols="$("$readelf" --dyn-syms --wide "$file" 2>"$errors")" || [ -s "$errors" ]; then
    echo "$file: cannot read its dynamic symbols: $(cat "$errors")"
    status=1
    continue
  fi
  if [[ "$symbols" != *"Symbol table '.dynsym'"* ]]; then
    echo "$file: has no dynamic symbol table"
    status=1
    continue
  fi
  imports="$(printf '%s\n' "$symbols" | awk '$7 == "UND" && $8 != "" { sub(/@.*/, "", $8); print $8 }')"
  found="$(printf '%s\n' "$imports" | grep -E "$c_pattern" || true)"
  cxx="$(printf '%s\n' "$imports" | grep '^_Z' | c++filt | grep -E "$cxx_pattern" || true)"
  if [ -n "$found" ]; then
    echo "$file imports 32-bit time calls:" $found
    status=1
  fi
  if [ -n "$cxx" ]; then
    echo "$file imports library calls that use a 32-bit time inside:"
    printf '%s\n' "$cxx" | sed 's/^/  /'
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no 32-bit time calls imported by $# files"
exit "$status"
