/**
 * @file lv_drivers.h
 * Display and input drivers.
 */
#ifndef LV_DRIVERS_H
#define LV_DRIVERS_H

#include "display/drm/lv_linux_drm.h"
#include "evdev/lv_evdev.h"
#include "headless/lv_headless.h"

#endif /*LV_DRIVERS_H*/
