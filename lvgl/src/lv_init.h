/**
 * @file lv_init.h
 * Library start-up and shut-down.
 */
#ifndef LV_INIT_H
#define LV_INIT_H

#ifdef __cplusplus
extern "C" {
#endif

#include "misc/lv_types.h"

void lv_init(void);
/** Deletes every display, input device, group, timer and animation and frees what the library holds. */
void lv_deinit(void);
bool lv_is_initialized(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_INIT_H */
