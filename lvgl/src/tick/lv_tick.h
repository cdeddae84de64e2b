/**
 * @file lv_tick.h
 * The millisecond tick; lv_tick_inc may be called from another thread or an interrupt.
 */
#ifndef LV_TICK_H
#define LV_TICK_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../misc/lv_types.h"

typedef uint32_t (*lv_tick_get_cb_t)(void);
typedef void (*lv_delay_cb_t)(uint32_t ms);

void lv_tick_inc(uint32_t tick_period);
uint32_t lv_tick_get(void);
/** Milliseconds elapsed since @p prev_tick (wraps correctly). */
uint32_t lv_tick_elaps(uint32_t prev_tick);
void lv_delay_ms(uint32_t ms);
void lv_tick_set_cb(lv_tick_get_cb_t cb);
void lv_delay_set_cb(lv_delay_cb_t cb);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_TICK_H */
