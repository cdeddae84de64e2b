/* A DRM card for tests, with the kernel's rules for DRM master and authentication, shared by
 * every process that opens the same card file:
 * - master belongs to one open file description of the card at a time; a description opened on
 *   a card without master becomes master (no privilege needed);
 * - setting master fails while another description holds it (EINVAL before 5.8, EBUSY from
 *   5.8 on), and succeeds at once for the holder itself;
 * - master is freed when its holder drops it, closes its last descriptor of that description,
 *   or ends (however it ends);
 * - setting and dropping master are subject to the permission rule of the card's kernel (see
 *   fake_drm_kernel), checked before anything else: a caller with CAP_SYS_ADMIN in its
 *   effective set may always; otherwise EACCES, unless the rule lets the description's opener
 *   do it on a description that has been master before;
 * - authorising a magic needs master (EACCES) and a magic that a live description obtained on
 *   the same card (EINVAL otherwise, 0 included).
 * Its mode setting keeps the kernel's rules too:
 * - the card has one connector, connected, with one (preferred) mode of FAKE_DRM_PANEL_WIDTH x
 *   FAKE_DRM_PANEL_HEIGHT, one encoder and one CRTC, which drive the panel;
 * - dumb buffers and frame buffers belong to the open file description that made them: only it
 *   may use its dumb buffers' handles and remove its frame buffers (ENOENT for any other), and
 *   they go when it closes (however the program ends; a mapping of the card keeps the file, as
 *   the kernel's does); their ids are never handed out again on the card;
 * - setting the CRTC needs master (EACCES otherwise), whatever the kernel rule and the caller's
 *   capabilities; the frame buffer must exist (ENOENT) and be large enough for the mode (ENOSPC);
 * - a CRTC scanning out a frame buffer that was removed (by its file or with it) is off;
 * - master changing hands changes nothing on the CRTC.
 * The card is a regular file; master, magics, each description's identity and "has been master"
 * mark and its buffers are open-file-description locks on it, so the kernel frees them exactly
 * when it would free the real ones; the kernel rule, each description's opener, the buffers'
 * records, the CRTC and the pixels of the dumb buffers are stored in the file.
 * The calls return what libdrm's return and set errno as they do; fake_drm_is_master asks as
 * drmIsMaster does, so that a descriptor that is no card at all counts as master there too. */
#ifndef QVN_FAKE_DRM_H
#define QVN_FAKE_DRM_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Who may set or drop master without CAP_SYS_ADMIN, by the kernel's version, and how setting
 * master fails while another description holds it. */
enum fake_drm_kernel {
    /* Before 5.8: nobody; a busy card answers EINVAL. The rule of a card that was never given
     * one: the strictest. */
    FAKE_DRM_KERNEL_BEFORE_5_8 = 0,
    /* 5.8 to 6.3: on a description that has been master, the very thread that opened it. From
     * here on a busy card answers EBUSY. */
    FAKE_DRM_KERNEL_5_8 = 1,
    /* 6.4 to 6.6.8: on such a description, the main thread of the process that opened it. */
    FAKE_DRM_KERNEL_6_4 = 2,
    /* 6.6.9 and the later 6.6 releases, and 6.7 on: on such a description, any thread of the
     * process that opened it. */
    FAKE_DRM_KERNEL_6_7 = 3,
};

/* Sets the kernel rule of the card file (created, mode 0666, when missing); 0, or -1 and errno. */
int fake_drm_set_kernel(const char * card, enum fake_drm_kernel kernel);

/* The rule of a kernel version: major[.minor[.patch]], a missing part being 0, optionally
 * followed by a suffix starting with '-' or '+' as in a release name ("5.4", "6.6.8",
 * "6.6.9-rt", "6.12"); -1 when the text is not a version. */
int fake_drm_kernel_of_version(const char * version);

/* Opens the card file (created, mode 0666, when missing) as a program opens its card: the
 * calling thread is the description's opener. -1 and errno on failure. */
int fake_drm_open(const char * card);

int fake_drm_get_magic(int fd, unsigned int * magic); /* 0, or -errno */
int fake_drm_auth_magic(int fd, unsigned int magic);  /* 0, or -errno */
int fake_drm_set_master(int fd);                      /* 0, or -1 and errno */
int fake_drm_drop_master(int fd);                     /* 0, or -1 and errno */
/* As drmIsMaster: 0 only when authorising magic 0 is refused for want of master (EACCES), so
 * 1 also for a descriptor that is not open on a card. */
int fake_drm_is_master(int fd);

/* Whether any description of the card file holds master: 1, 0, or -1 and errno. */
int fake_drm_card_has_master(const char * card);

/* The card's panel, its one connector, encoder and CRTC. */
enum {
    FAKE_DRM_PANEL_WIDTH = 160,
    FAKE_DRM_PANEL_HEIGHT = 100,
    FAKE_DRM_CONNECTOR = 31,
    FAKE_DRM_ENCODER = 41,
    FAKE_DRM_CRTC = 51,
};

/* Whether fd is open on a card (a regular file); 0 with errno ENOTTY or EBADF when not. */
int fake_drm_is_card(int fd);

/* Dumb buffers: handle, row length in bytes (longer than width times the pixel size, as a card's
 * may be) and size; the pixels' place in the card file for mapping; removal. 0, or -1 and errno
 * (EINVAL for a size of 0 or more than 32 bits a pixel, ENOMEM when too large, ENOENT for a
 * handle that is not the file's own). */
int fake_drm_create_dumb(int fd, uint32_t width, uint32_t height, uint32_t bpp, uint32_t * handle, uint32_t * pitch,
                         uint64_t * size);
int fake_drm_map_dumb(int fd, uint32_t handle, uint64_t * offset);
int fake_drm_destroy_dumb(int fd, uint32_t handle);

/* A frame buffer on one of the file's dumb buffers (depth and bits a pixel 16/16, 24/32 or 32/32);
 * its removal. 0, or -1 and errno. */
int fake_drm_add_fb(int fd, uint32_t width, uint32_t height, uint8_t depth, uint8_t bpp, uint32_t pitch,
                    uint32_t handle, uint32_t * fb);
int fake_drm_rm_fb(int fd, uint32_t fb);

/* Sets the CRTC to scan out fb on the connectors with a mode of width x height from (x, y);
 * fb 0 switches it off. 0, or -1 and errno. */
int fake_drm_set_crtc(int fd, uint32_t crtc, uint32_t fb, uint32_t x, uint32_t y, const uint32_t * connectors,
                      int count, uint32_t width, uint32_t height);

/* What the panel shows, as far as a test can see it from outside. */
struct fake_drm_panel {
    int lit;              /* the CRTC scans out a frame buffer that exists */
    uint32_t fb;          /* that frame buffer, 0 when dark */
    pid_t owner;          /* the process that made it, 0 when dark */
    pid_t master;         /* the process whose file holds master, 0 when none does */
    uint32_t width;       /* the mode, 0 x 0 when dark */
    uint32_t height;
};

/* 0, or -1 and errno. */
int fake_drm_panel_state(const char * card, struct fake_drm_panel * panel);
/* The 16-bit pixel the panel shows at (x, y) of its mode: 0 to 65535, -1 when it is dark, the
 * point lies outside the mode or the frame buffer has another pixel size. */
long fake_drm_panel_pixel(const char * card, uint32_t x, uint32_t y);

/* Maps a dumb buffer at the offset fake_drm_map_dumb gave, as mmap on the card does (read and
 * write, shared); MAP_FAILED and errno on failure. */
void * fake_drm_map(size_t length, int fd, uint64_t offset);

#ifdef __cplusplus
}
#endif

#endif
