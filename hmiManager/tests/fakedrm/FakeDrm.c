/* The test card: see FakeDrm.h. Master is a write lock on byte 0 of the card file, held by the
 * open file description that is master; the magic m of a description is a write lock on byte
 * kMagicBase + m held by that description. A description opened through fake_drm_open has an
 * identity i, a write lock on byte kIdBase + i; its "has been master" mark is a lock on byte
 * kWasMasterBase + i, and its opener (process and thread) is stored at kOpenerAt + 8 i in the
 * file. Dumb buffer d and frame buffer f exist while their file holds byte kDumbBase + d and
 * kFbBase + f; their records lie at kDumbAt and kFbAt, the pixels of d at kPixelsAt + d
 * kDumbSpacing, the CRTC's record at kCrtcAt and the process that last became master at
 * kMasterProcessAt. Open-file-description locks conflict between descriptions (also of one
 * process) and end with the description, so the marks need no cleaning up. The kernel rule is
 * the file's byte 0. */
#define _GNU_SOURCE
#include "FakeDrm.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum {
    /* bytes locked */
    kMasterByte = 0,
    kMagicBase = 4096,
    kMagicLimit = 4096,
    kIdBase = 8192,
    kIdLimit = 4096,
    kWasMasterBase = 12288,
    kFbBase = 16384,
    kFbLimit = 4096,
    kDumbBase = 20480,
    kDumbLimit = 1024,
    kStateByte = 24576, /* guards the records of buffers, CRTC and master's process */
    /* bytes stored */
    kRuleAt = 0,
    kMasterProcessAt = 8,
    kCrtcAt = 16,
    kOpenerAt = 64,
    kFbAt = 65536,
    kDumbAt = 196608,
    /* a card's rows are often longer than the picture's */
    kPitchPad = 16,
};

static const off_t kPixelsAt = (off_t)1 << 20;
static const uint64_t kDumbSpacing = (uint64_t)1 << 22;

struct crtc_record {
    uint32_t fb;
    uint32_t connector;
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

struct fb_record {
    uint32_t used;
    int32_t process;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    uint32_t bpp;
    uint64_t pixels;
};

struct dumb_record {
    uint32_t used;
    uint32_t pitch;
    uint64_t size;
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

int fake_drm_is_card(int fd)
{
    struct stat st;
    if(fstat(fd, &st) != 0) return 0;
    if(!S_ISREG(st.st_mode)) {
        errno = ENOTTY;
        return 0;
    }
    return 1;
}

/* Whether any description of the card (fd's own included) holds the byte: 1, 0, -1 and errno. */
static int held_by_any(int fd, off_t byte)
{
    const int other = reopen(fd);
    if(other < 0) return -1;
    const int seen = lock_seen_from(other, byte);
    const int saved = errno;
    close(other);
    errno = saved;
    if(seen < 0) return -1;
    return seen != F_UNLCK;
}

/* Takes the lock of the card's records through a description of its own, so that threads
 * sharing a description exclude each other too; the guard to hand to release_state, -1 and
 * errno on failure. */
static int wait_state(int guard)
{
    struct flock lock = {0};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kStateByte;
    lock.l_len = 1;
    while(fcntl(guard, F_OFD_SETLKW, &lock) != 0) {
        if(errno != EINTR) {
            const int saved = errno;
            close(guard);
            errno = saved;
            return -1;
        }
    }
    return guard;
}

static int lock_state(int fd)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int guard = open(path, O_RDWR | O_CLOEXEC);
    return guard < 0 ? -1 : wait_state(guard);
}

static void release_state(int guard)
{
    const int saved = errno;
    close(guard);
    errno = saved;
}

/* A record at its place; one never written reads as zeros. */
static void read_record(int fd, off_t at, void * record, size_t size)
{
    memset(record, 0, size);
    (void)pread(fd, record, size, at);
}

static off_t fb_at(uint32_t fb)
{
    return kFbAt + (off_t)fb * (off_t)sizeof(struct fb_record);
}

static off_t dumb_at(uint32_t dumb)
{
    return kDumbAt + (off_t)dumb * (off_t)sizeof(struct dumb_record);
}

static off_t pixels_at(uint32_t dumb)
{
    return kPixelsAt + (off_t)dumb * (off_t)kDumbSpacing;
}

/* The first id below limit never handed out on the card, now held by the description of fd
 * (byte base + id) and marked used in its record (at record(id), whose first word is the mark);
 * called with the records' lock held. 0 and errno ENOSPC when all were used. */
static uint32_t take_fresh_id(int fd, off_t base, uint32_t limit, off_t (*record)(uint32_t))
{
    for(uint32_t id = 1; id < limit; ++id) {
        uint32_t used = 0;
        read_record(fd, record(id), &used, sizeof used);
        if(used != 0 || set_lock(fd, base + (off_t)id, F_WRLCK) != 0) continue;
        used = 1;
        if(pwrite(fd, &used, sizeof used, record(id)) != (ssize_t)sizeof used) {
            const int saved = errno;
            (void)set_lock(fd, base + (off_t)id, F_UNLCK);
            errno = saved;
            return 0;
        }
        return id;
    }
    errno = ENOSPC;
    return 0;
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

/* Master for the description of fd, marked as having been master, its process noted; 0, or -1
 * and errno. */
static int become_master(int fd)
{
    const int guard = lock_state(fd);
    if(guard < 0) return -1;
    if(set_lock(fd, kMasterByte, F_WRLCK) != 0) {
        release_state(guard);
        return -1;
    }
    const int id = identity(fd);
    if(id > 0) (void)set_lock(fd, kWasMasterBase + (off_t)id, F_WRLCK);
    const int32_t process = (int32_t)getpid();
    (void)pwrite(fd, &process, sizeof process, kMasterProcessAt);
    release_state(guard);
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
    if(!fake_drm_is_card(fd)) return -errno;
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
    if(!fake_drm_is_card(fd)) return -errno;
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
    if(!fake_drm_is_card(fd)) return -1;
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
    if(!fake_drm_is_card(fd)) return -1;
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

int fake_drm_create_dumb(int fd, uint32_t width, uint32_t height, uint32_t bpp, uint32_t * handle, uint32_t * pitch,
                         uint64_t * size)
{
    if(!fake_drm_is_card(fd)) return -1;
    if(width == 0 || height == 0 || bpp == 0 || bpp > 32) {
        errno = EINVAL;
        return -1;
    }
    const uint64_t row = ((uint64_t)width + kPitchPad) * ((bpp + 7u) / 8u);
    const uint64_t bytes = row * height;
    if(bytes > kDumbSpacing) {
        errno = ENOMEM;
        return -1;
    }
    const int guard = lock_state(fd);
    if(guard < 0) return -1;
    const uint32_t id = take_fresh_id(fd, kDumbBase, kDumbLimit, dumb_at);
    int result = -1;
    if(id != 0) {
        const struct dumb_record record = {1, (uint32_t)row, bytes};
        const char zero = 0;
        /* The file reaches past the pixels, which read as zeros until written. */
        if(pwrite(fd, &record, sizeof record, dumb_at(id)) == (ssize_t)sizeof record &&
           pwrite(fd, &zero, 1, pixels_at(id) + (off_t)bytes - 1) == 1) {
            *handle = id;
            *pitch = (uint32_t)row;
            *size = bytes;
            result = 0;
        } else {
            const int saved = errno;
            (void)set_lock(fd, kDumbBase + (off_t)id, F_UNLCK);
            errno = saved;
        }
    } else if(errno == ENOSPC) {
        errno = ENOMEM;
    }
    release_state(guard);
    return result;
}

/* Whether handle is a live dumb buffer of the description of fd: 0, or -1 and errno (ENOENT). */
static int own_dumb(int fd, uint32_t handle)
{
    if(handle == 0 || handle >= kDumbLimit) {
        errno = ENOENT;
        return -1;
    }
    const int held = holds(fd, kDumbBase + (off_t)handle);
    if(held < 0) return -1;
    if(!held) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

int fake_drm_map_dumb(int fd, uint32_t handle, uint64_t * offset)
{
    if(!fake_drm_is_card(fd) || own_dumb(fd, handle) != 0) return -1;
    *offset = (uint64_t)pixels_at(handle);
    return 0;
}

int fake_drm_destroy_dumb(int fd, uint32_t handle)
{
    if(!fake_drm_is_card(fd) || own_dumb(fd, handle) != 0) return -1;
    return set_lock(fd, kDumbBase + (off_t)handle, F_UNLCK);
}

int fake_drm_add_fb(int fd, uint32_t width, uint32_t height, uint8_t depth, uint8_t bpp, uint32_t pitch,
                    uint32_t handle, uint32_t * fb)
{
    if(!fake_drm_is_card(fd) || own_dumb(fd, handle) != 0) return -1;
    struct dumb_record dumb;
    read_record(fd, dumb_at(handle), &dumb, sizeof dumb);
    const int format = (depth == 16 && bpp == 16) || (depth == 24 && bpp == 32) || (depth == 32 && bpp == 32);
    if(!format || width == 0 || height == 0 || (uint64_t)pitch < (uint64_t)width * (bpp / 8u) ||
       (uint64_t)pitch * height > dumb.size) {
        errno = EINVAL;
        return -1;
    }
    const int guard = lock_state(fd);
    if(guard < 0) return -1;
    const uint32_t id = take_fresh_id(fd, kFbBase, kFbLimit, fb_at);
    int result = -1;
    if(id != 0) {
        const struct fb_record record = {1, (int32_t)getpid(), width, height, pitch, bpp, (uint64_t)pixels_at(handle)};
        if(pwrite(fd, &record, sizeof record, fb_at(id)) == (ssize_t)sizeof record) {
            *fb = id;
            result = 0;
        } else {
            const int saved = errno;
            (void)set_lock(fd, kFbBase + (off_t)id, F_UNLCK);
            errno = saved;
        }
    }
    release_state(guard);
    return result;
}

int fake_drm_rm_fb(int fd, uint32_t fb)
{
    if(!fake_drm_is_card(fd)) return -1;
    const int held = fb != 0 && fb < kFbLimit ? holds(fd, kFbBase + (off_t)fb) : 0;
    if(held < 0) return -1;
    if(!held) {
        errno = ENOENT;
        return -1;
    }
    return set_lock(fd, kFbBase + (off_t)fb, F_UNLCK);
}

int fake_drm_set_crtc(int fd, uint32_t crtc, uint32_t fb, uint32_t x, uint32_t y, const uint32_t * connectors,
                      int count, uint32_t width, uint32_t height)
{
    if(!fake_drm_is_card(fd)) return -1;
    /* As every call that needs master: refused before anything else is looked at. */
    const int master = holds(fd, kMasterByte);
    if(master < 0) return -1;
    if(!master) {
        errno = EACCES;
        return -1;
    }
    if(crtc != FAKE_DRM_CRTC) {
        errno = ENOENT;
        return -1;
    }
    struct crtc_record record = {0, 0, 0, 0, 0, 0};
    if(fb != 0) {
        const int alive = fb < kFbLimit ? held_by_any(fd, kFbBase + (off_t)fb) : 0;
        if(alive < 0) return -1;
        if(!alive) {
            errno = ENOENT;
            return -1;
        }
        if(count < 1 || connectors == NULL || width == 0 || height == 0) {
            errno = EINVAL;
            return -1;
        }
        for(int i = 0; i < count; ++i) {
            if(connectors[i] != FAKE_DRM_CONNECTOR) {
                errno = ENOENT;
                return -1;
            }
        }
        if(width != FAKE_DRM_PANEL_WIDTH || height != FAKE_DRM_PANEL_HEIGHT) {
            errno = EINVAL; /* not a mode of the connector */
            return -1;
        }
        struct fb_record buffer;
        read_record(fd, fb_at(fb), &buffer, sizeof buffer);
        if((uint64_t)x + width > buffer.width || (uint64_t)y + height > buffer.height) {
            errno = ENOSPC;
            return -1;
        }
        record = (struct crtc_record){fb, connectors[0], x, y, width, height};
    }
    const int guard = lock_state(fd);
    if(guard < 0) return -1;
    const int written = pwrite(fd, &record, sizeof record, kCrtcAt) == (ssize_t)sizeof record ? 0 : -1;
    release_state(guard);
    return written;
}

/* The panel as seen through guard, which holds the records' lock and no buffer or master. */
static void panel_of(int guard, struct fake_drm_panel * panel, struct crtc_record * crtc, struct fb_record * buffer)
{
    memset(panel, 0, sizeof *panel);
    read_record(guard, kCrtcAt, crtc, sizeof *crtc);
    read_record(guard, fb_at(crtc->fb), buffer, sizeof *buffer);
    if(crtc->fb != 0 && crtc->fb < kFbLimit && lock_seen_from(guard, kFbBase + (off_t)crtc->fb) != F_UNLCK) {
        panel->lit = 1;
        panel->fb = crtc->fb;
        panel->owner = buffer->process;
        panel->width = crtc->width;
        panel->height = crtc->height;
    }
    if(lock_seen_from(guard, kMasterByte) != F_UNLCK) {
        int32_t process = 0;
        read_record(guard, kMasterProcessAt, &process, sizeof process);
        panel->master = process;
    }
}

int fake_drm_panel_state(const char * card, struct fake_drm_panel * panel)
{
    const int fd = open(card, O_RDWR | O_CLOEXEC);
    if(fd < 0) return -1;
    const int guard = wait_state(fd);
    if(guard < 0) return -1;
    struct crtc_record crtc;
    struct fb_record buffer;
    panel_of(guard, panel, &crtc, &buffer);
    release_state(guard);
    return 0;
}

long fake_drm_panel_pixel(const char * card, uint32_t x, uint32_t y)
{
    const int fd = open(card, O_RDWR | O_CLOEXEC);
    if(fd < 0) return -1;
    const int guard = wait_state(fd);
    if(guard < 0) return -1;
    struct fake_drm_panel panel;
    struct crtc_record crtc;
    struct fb_record buffer;
    panel_of(guard, &panel, &crtc, &buffer);
    long pixel = -1;
    uint16_t value = 0;
    if(panel.lit && buffer.bpp == 16 && x < crtc.width && y < crtc.height &&
       pread(guard, &value, sizeof value,
             (off_t)buffer.pixels + (off_t)(crtc.y + y) * buffer.pitch + (off_t)(crtc.x + x) * 2) == (ssize_t)sizeof value) {
        pixel = value;
    }
    release_state(guard);
    return pixel;
}

void * fake_drm_map(size_t length, int fd, uint64_t offset)
{
    return mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)offset);
}
