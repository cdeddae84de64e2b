/* The hand-over calls of libdrm on the test card (FakeDrm.h), preloaded into brisel by the
 * process tests and into both display programs by tools/run-demo.sh. A program without a card
 * (the headless display hands the calls descriptor -1) stands for one description of the test
 * card, opened when the program starts, as a program opens its card: the first program started
 * is master. The card file is named by FAKE_DRM_CARD, else it is "fake-drm-card0" in the folder
 * of FAKE_DRM_LOG; one that cannot be opened leaves the program without a card, as libdrm finds a
 * program whose display has none. FAKE_DRM_KERNEL (a version such as "5.4", "6.1", "6.6.9" or
 * "6.7"), when set, gives the card that kernel's rules; a card never given one keeps the
 * strictest. Every call is appended to the file named by FAKE_DRM_LOG: "<call> <fd> [<magic>]",
 * followed by " failed: <errno name>" when it fails. */
#define _GNU_SOURCE
#include "FakeDrm.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

typedef unsigned int drm_magic_t;

static int card_fd = -1;
static struct stat card_stat;

/* Leaves errno as the call set it. */
static void record(const char * call, int fd, const char * argument, int failure)
{
    const int saved = errno;
    const char * path = getenv("FAKE_DRM_LOG");
    FILE * f = path == NULL ? NULL : fopen(path, "a");
    if(f == NULL) {
        errno = saved;
        return;
    }
    fprintf(f, "%s %d%s%s", call, fd, argument[0] != '\0' ? " " : "", argument);
    if(failure != 0) fprintf(f, " failed: %s", strerrorname_np(failure));
    fputc('\n', f);
    fclose(f);
    errno = saved;
}

__attribute__((constructor)) static void open_card(void)
{
    char path[4096];
    const char * card = getenv("FAKE_DRM_CARD");
    const char * log = getenv("FAKE_DRM_LOG");
    if(card == NULL && log != NULL) {
        const char * slash = strrchr(log, '/');
        const int folder = slash == NULL ? 1 : (int)(slash - log);
        snprintf(path, sizeof path, "%.*s/fake-drm-card0", folder, slash == NULL ? "." : log);
        card = path;
    }
    if(card == NULL) return;
    const int kernel = fake_drm_kernel_of_version(getenv("FAKE_DRM_KERNEL"));
    if(kernel >= 0) (void)fake_drm_set_kernel(card, (enum fake_drm_kernel)kernel);
    card_fd = fake_drm_open(card);
    if(card_fd >= 0 && fstat(card_fd, &card_stat) != 0) card_fd = -1;
}

/* The description a call acts on: fd itself when it is open on the card, else the program's. */
static int description(int fd)
{
    struct stat st;
    if(fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == card_stat.st_dev && st.st_ino == card_stat.st_ino) return fd;
    if(card_fd < 0) errno = EBADF;
    return card_fd;
}

int drmGetMagic(int fd, drm_magic_t * magic)
{
    const int result = fake_drm_get_magic(description(fd), magic);
    record("getMagic", fd, "", -result);
    return result;
}

int drmAuthMagic(int fd, drm_magic_t magic)
{
    char argument[16];
    snprintf(argument, sizeof argument, "%u", magic);
    const int result = fake_drm_auth_magic(description(fd), magic);
    record("auth", fd, argument, -result);
    return result;
}

int drmDropMaster(int fd)
{
    const int result = fake_drm_drop_master(description(fd));
    record("drop", fd, "", result != 0 ? errno : 0);
    return result;
}

int drmSetMaster(int fd)
{
    const int result = fake_drm_set_master(description(fd));
    record("setMaster", fd, "", result != 0 ? errno : 0);
    return result;
}

int drmIsMaster(int fd)
{
    return fake_drm_is_master(description(fd));
}
