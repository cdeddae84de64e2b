/**
 * @file lv_evdev.h
 * Linux evdev input driver.
 */
#ifndef LV_EVDEV_H
#define LV_EVDEV_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../../indev/lv_indev.h"

/**
 * Create an input device reading Linux input events from dev_path (non-blocking).
 * LV_INDEV_TYPE_KEYPAD: EV_KEY events become key presses (value 1) and releases (value 0), the
 * key code passed unchanged; auto-repeat events (value 2) are ignored.
 * @return the input device, or NULL when the path cannot be opened
 */
lv_indev_t * lv_evdev_create(lv_indev_type_t indev_type, const char * dev_path);

/** Close the device file and delete the input device. */
void lv_evdev_delete(lv_indev_t * indev);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_EVDEV_H*/
