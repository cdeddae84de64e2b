/* A DRM card for tests, with the kernel's rules for DRM master and authentication, shared by
 * every process that opens the same card file:
 * - master belongs to one open file description of the card at a time; the first description
 *   opened on a card without master becomes master;
 * - setting master fails with EBUSY while another description holds it, and succeeds at once
 *   for the holder itself;
 * - master is freed when its holder drops it, closes its last descriptor of that description,
 *   or ends (however it ends);
 * - authorising a magic needs master (EACCES) and a magic that a live description obtained on
 *   the same card (EINVAL otherwise, 0 included).
 * The card is a regular file; master and magics are open-file-description locks on it, so the
 * kernel frees them exactly when it would free the real ones. The calls return what libdrm's
 * return and set errno as they do. */
#ifndef QVN_FAKE_DRM_H
#define QVN_FAKE_DRM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the card file (created, mode 0666, when missing) as a program opens its card; -1 and
 * errno on failure. */
int fake_drm_open(const char * card);

int fake_drm_get_magic(int fd, unsigned int * magic); /* 0, or -errno */
int fake_drm_auth_magic(int fd, unsigned int magic);  /* 0, or -errno */
int fake_drm_set_master(int fd);                      /* 0, or -1 and errno */
int fake_drm_drop_master(int fd);                     /* 0, or -1 and errno */
int fake_drm_is_master(int fd);                       /* as drmIsMaster: 1 or 0 */

/* Whether any description of the card file holds master: 1, 0, or -1 and errno. */
int fake_drm_card_has_master(const char * card);

#ifdef __cplusplus
}
#endif

#endif
