/**
 * @file lv_linux_drm.h
 * Linux DRM/KMS display driver (dumb buffers, RGB565).
 */
#ifndef LV_LINUX_DRM_H
#define LV_LINUX_DRM_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "../../../display/lv_display.h"

/**
 * Create a display for the DRM driver. It has no output and a resolution of 0 x 0 until
 * lv_linux_drm_set_file opens a card. The first field of its driver data is the card's
 * file descriptor (-1 while no card is open).
 */
lv_display_t * lv_linux_drm_create(void);

/**
 * Open a DRM card, pick a connector (connector_id -1: the first connected one), use its preferred
 * mode and show the display there. When the card cannot be used the display stays without output
 * (or, with LV_HEADLESS_SNAPSHOT_DIR set, becomes a headless display writing PNG snapshots).
 */
void lv_linux_drm_set_file(lv_display_t * disp, const char * file, int64_t connector_id);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_LINUX_DRM_H*/
