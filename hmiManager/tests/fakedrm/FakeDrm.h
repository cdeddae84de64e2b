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
 * The card is a regular file; master, magics and each description's identity and "has been
 * master" mark are open-file-description locks on it, so the kernel frees them exactly when it
 * would free the real ones; the kernel rule and each description's opener are stored in the file.
 * The calls return what libdrm's return and set errno as they do; fake_drm_is_master asks as
 * drmIsMaster does, so that a descriptor that is no card at all counts as master there too. */
#ifndef QVN_FAKE_DRM_H
#define QVN_FAKE_DRM_H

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

#ifdef __cplusplus
}
#endif

#endif
