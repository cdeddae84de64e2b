/* The test card: see FakeDrm.h. Master is a write lock on byte 0 of the card file, held by the
 * open file description that is master; the magic m of a description is a write lock on byte
 * kMagicBase + m held by that description. Open-file-description locks conflict between
 * descriptions (also of one process) and end with the description, so nothing here keeps state
 * of its own. */
#define _GNU_SOURCE
#include "FakeDrm.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMasterByte = 0, kMagicBase = 4096, kMagicLimit = 4096 };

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

/* 1 when the description of fd holds the byte, 0 when not, -1 and errno on error. */
static int holds(int fd, off_t byte)
{
    const int own = lock_seen_from(fd, byte);
    if(own < 0) return -1;
    if(own != F_UNLCK) return 0; /* another description holds it */
    const int other = reopen(fd);
    if(other < 0) return -1;
    const int seen = lock_seen_from(other, byte);
    const int saved = errno;
    close(other);
    errno = saved;
    if(seen < 0) return -1;
    return seen != F_UNLCK;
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

int fake_drm_open(const char * card)
{
    const int fd = open(card, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if(fd < 0) return -1;
    (void)fchmod(fd, 0666);
    /* The first opener of a card without master becomes master. */
    (void)set_lock(fd, kMasterByte, F_WRLCK);
    return fd;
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
    return is_card(fd) && holds(fd, kMasterByte) == 1;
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
    const int master = holds(fd, kMasterByte);
    if(master < 0) return -1;
    if(master) return 0;
    if(set_lock(fd, kMasterByte, F_WRLCK) != 0) {
        if(errno == EAGAIN || errno == EACCES) errno = EBUSY;
        return -1;
    }
    return 0;
}

int fake_drm_drop_master(int fd)
{
    if(!is_card(fd)) return -1;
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
