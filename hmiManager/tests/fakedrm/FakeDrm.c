/* The test card: see FakeDrm.h. Master is a write lock on byte 0 of the card file, held by the
 * open file description that is master; the magic m of a description is a write lock on byte
 * kMagicBase + m held by that description. A description opened through fake_drm_open has an
 * identity i, a write lock on byte kIdBase + i; its "has been master" mark is a lock on byte
 * kWasMasterBase + i, and its opener (process and thread) is stored at kOpenerAt + 8 i in the
 * file. Open-file-description locks conflict between descriptions (also of one process) and end
 * with the description, so the marks need no cleaning up. The kernel rule is the file's byte 0. */
#define _GNU_SOURCE
#include "FakeDrm.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum {
    kMasterByte = 0,
    kMagicBase = 4096,
    kMagicLimit = 4096,
    kIdBase = 8192,
    kIdLimit = 4096,
    kWasMasterBase = 12288,
    kRuleAt = 0,
    kOpenerAt = 64,
};

/* F_UNLCK when nobody but (for a lock of fd itself) fd holds the byte, else the held type. */
static int lock_seen_from(int fd, off_t byte)
{
    struct flock lock = {0};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if(fcntl(fd, F_OFD_GETLK, &lock) != 0) return -1;
    return lock.l_type;
}

static int set_lock(int fd, off_t byte, short type)
{
    struct flock lock = {0};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock);
}

/* A new description of the file fd refers to: it sees the locks of fd as someone else's. */
static int reopen(int fd)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return open(path, O_RDONLY | O_CLOEXEC);
}

/* 1 when the description of fd holds the byte, 0 when not, -1 and errno on error. Read from the
 * locks the kernel lists for that description, in one go: asking first whether another holds the
 * byte and then whether anyone does could take the lock of a description that got it in between
 * for its own. */
static int holds(int fd, off_t byte)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    FILE * info = fopen(path, "re");
    if(info == NULL) return -1;
    char line[256];
    int held = 0;
    while(!held && fgets(line, sizeof line, info) != NULL) {
        /* lock:\t1: OFDLCK ADVISORY  WRITE -1 fe:00:10952822 4096 4096 (the last: a number or EOF) */
        long long start = 0;
        char end[32];
        if(sscanf(line, "lock: %*d: OFDLCK %*s %*s %*s %*s %lld %31s", &start, end) != 2) continue;
        held = byte >= start && (strcmp(end, "EOF") == 0 || byte <= atoll(end));
    }
    fclose(info);
    return held;
}

static int is_card(int fd)
{
    struct stat st;
    if(fstat(fd, &st) != 0) return 0;
    if(!S_ISREG(st.st_mode)) {
        errno = ENOTTY;
        return 0;
    }
    return 1;
}

/* The identity of the description of fd: > 0, 0 when it has none (not opened through
 * fake_drm_open), -1 and errno on error. */
static int identity(int fd)
{
    for(int id = 1; id < kIdLimit; ++id) {
        const int held = holds(fd, kIdBase + (off_t)id);
        if(held < 0) return -1;
        if(held) return id;
    }
    return 0;
}

struct opener {
    int32_t process;
    int32_t thread;
};

static int capable_sys_admin(void)
{
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
    if(syscall(SYS_capget, &header, data) != 0) return 0;
    return (data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective & CAP_TO_MASK(CAP_SYS_ADMIN)) != 0;
}

static int kernel_of(int fd)
{
    unsigned char rule = FAKE_DRM_KERNEL_BEFORE_5_8;
    if(pread(fd, &rule, 1, kRuleAt) != 1 || rule > FAKE_DRM_KERNEL_6_7) return FAKE_DRM_KERNEL_BEFORE_5_8;
    return rule;
}

/* Whether the caller may set or drop master on the description of fd: 1, 0 (EACCES), -1. */
static int permitted(int fd)
{
    if(capable_sys_admin()) return 1;
    const int kernel = kernel_of(fd);
    if(kernel == FAKE_DRM_KERNEL_BEFORE_5_8) return 0;
    const int id = identity(fd);
    if(id <= 0) return id;
    const int was_master = holds(fd, kWasMasterBase + (off_t)id);
    if(was_master <= 0) return was_master;
    struct opener who = {0, 0};
    if(pread(fd, &who, sizeof who, kOpenerAt + (off_t)id * (off_t)sizeof who) != (ssize_t)sizeof who) return 0;
    const pid_t process = getpid();
    const pid_t thread = (pid_t)syscall(SYS_gettid);
    switch(kernel) {
        case FAKE_DRM_KERNEL_5_8:
            return who.process == process && who.thread == thread;
        case FAKE_DRM_KERNEL_6_4:
            /* The description keeps its opener's process; the caller's own thread is compared
             * with it, which only the main thread matches. */
            return who.process == thread;
        default:
            return who.process == process;
    }
}

/* Refuses, as the kernel's permission check does, before anything else. */
static int check_permission(int fd)
{
    const int allowed = permitted(fd);
    if(allowed < 0) return -1;
    if(!allowed) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

/* Master for the description of fd, marked as having been master; 0, or -1 and errno. */
static int become_master(int fd)
{
    if(set_lock(fd, kMasterByte, F_WRLCK) != 0) return -1;
    const int id = identity(fd);
    if(id > 0) (void)set_lock(fd, kWasMasterBase + (off_t)id, F_WRLCK);
    return 0;
}

/* One decimal part of a version at *text, which moves past it; -1 when there is none. */
static long version_part(const char ** text)
{
    if(**text < '0' || **text > '9') return -1;
    char * end = NULL;
    const long part = strtol(*text, &end, 10);
    *text = end;
    return part;
}

int fake_drm_kernel_of_version(const char * version)
{
    if(version == NULL) return -1;
    long parts[3] = {0, 0, 0};
    const char * at = version;
    for(int i = 0; i < 3; ++i) {
        if(i > 0) {
            if(*at != '.') break;
            ++at;
        }
        parts[i] = version_part(&at);
        if(parts[i] < 0) return -1;
    }
    if(*at != '\0' && *at != '-' && *at != '+') return -1;
    const long major = parts[0];
    const long minor = parts[1];
    const long patch = parts[2];
    if(major < 5 || (major == 5 && minor < 8)) return FAKE_DRM_KERNEL_BEFORE_5_8;
    if(major < 6 || (major == 6 && minor < 4)) return FAKE_DRM_KERNEL_5_8;
    /* The thread-group rule of 6.7 went into the 6.6 releases from 6.6.9 on. */
    if(major == 6 && (minor < 6 || (minor == 6 && patch < 9))) return FAKE_DRM_KERNEL_6_4;
    return FAKE_DRM_KERNEL_6_7;
}

int fake_drm_set_kernel(const char * card, enum fake_drm_kernel kernel)
{
    const int fd = open(card, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if(fd < 0) return -1;
    (void)fchmod(fd, 0666);
    const unsigned char rule = (unsigned char)kernel;
    const int result = pwrite(fd, &rule, 1, kRuleAt) == 1 ? 0 : -1;
    const int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

int fake_drm_open(const char * card)
{
    const int fd = open(card, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if(fd < 0) return -1;
    (void)fchmod(fd, 0666);
    for(int id = 1; id < kIdLimit; ++id) {
        if(set_lock(fd, kIdBase + (off_t)id, F_WRLCK) == 0) {
            const struct opener who = {(int32_t)getpid(), (int32_t)syscall(SYS_gettid)};
            if(pwrite(fd, &who, sizeof who, kOpenerAt + (off_t)id * (off_t)sizeof who) != (ssize_t)sizeof who) break;
            /* A description opened on a card without master becomes master. */
            (void)become_master(fd);
            return fd;
        }
        if(errno != EAGAIN && errno != EACCES) break;
    }
    const int saved = errno;
    close(fd);
    errno = saved != 0 ? saved : ENOSPC;
    return -1;
}

int fake_drm_get_magic(int fd, unsigned int * magic)
{
    if(!is_card(fd)) return -errno;
    for(unsigned int m = 1; m < kMagicLimit; ++m) {
        const int held = holds(fd, kMagicBase + (off_t)m);
        if(held < 0) return -errno;
        if(held) {
            *magic = m;
            return 0;
        }
    }
    for(unsigned int m = 1; m < kMagicLimit; ++m) {
        if(set_lock(fd, kMagicBase + (off_t)m, F_WRLCK) == 0) {
            *magic = m;
            return 0;
        }
        if(errno != EAGAIN && errno != EACCES) return -errno;
    }
    errno = ENOSPC;
    return -ENOSPC;
}

int fake_drm_is_master(int fd)
{
    /* Magic 0 is never valid, so a master is refused it with EINVAL; anything but the refusal
     * for want of master (EACCES) counts as master, a bad descriptor included. */
    return fake_drm_auth_magic(fd, 0) != -EACCES;
}

int fake_drm_auth_magic(int fd, unsigned int magic)
{
    if(!is_card(fd)) return -errno;
    const int master = holds(fd, kMasterByte);
    if(master < 0) return -errno;
    if(!master) {
        errno = EACCES;
        return -EACCES;
    }
    if(magic == 0 || magic >= kMagicLimit) {
        errno = EINVAL;
        return -EINVAL;
    }
    const int other = reopen(fd);
    if(other < 0) return -errno;
    const int seen = lock_seen_from(other, kMagicBase + (off_t)magic);
    close(other);
    if(seen == F_UNLCK) {
        errno = EINVAL;
        return -EINVAL;
    }
    return 0;
}

int fake_drm_set_master(int fd)
{
    if(!is_card(fd)) return -1;
    if(check_permission(fd) != 0) return -1;
    const int master = holds(fd, kMasterByte);
    if(master < 0) return -1;
    if(master) return 0;
    if(become_master(fd) != 0) {
        if(errno == EAGAIN || errno == EACCES) errno = kernel_of(fd) == FAKE_DRM_KERNEL_BEFORE_5_8 ? EINVAL : EBUSY;
        return -1;
    }
    return 0;
}

int fake_drm_drop_master(int fd)
{
    if(!is_card(fd)) return -1;
    if(check_permission(fd) != 0) return -1;
    const int master = holds(fd, kMasterByte);
    if(master < 0) return -1;
    if(!master) {
        errno = EINVAL;
        return -1;
    }
    return set_lock(fd, kMasterByte, F_UNLCK);
}

int fake_drm_card_has_master(const char * card)
{
    const int fd = open(card, O_RDONLY | O_CLOEXEC);
    if(fd < 0) return -1;
    const int seen = lock_seen_from(fd, kMasterByte);
    const int saved = errno;
    close(fd);
    errno = saved;
    if(seen < 0) return -1;
    return seen != F_UNLCK;
}
