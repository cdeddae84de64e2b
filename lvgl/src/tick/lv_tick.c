/**
 * @file lv_tick.c
 * The millisecond tick. It is advanced from a timer thread while the library runs on
 * another, so it is kept in an atomic.
 */
#include "../core/lv_obj_private.h"
#include <stdatomic.h>
#include <time.h>

static atomic_uint_fast32_t sys_time;

void lv_tick_inc(uint32_t tick_period)
{
    atomic_fetch_add_explicit(&sys_time, tick_period, memory_order_relaxed);
}

uint32_t lv_tick_get(void)
{
    if(LV_GLOBAL->tick_get_cb) return LV_GLOBAL->tick_get_cb();
    return (uint32_t)atomic_load_explicit(&sys_time, memory_order_relaxed);
}

uint32_t lv_tick_elaps(uint32_t prev_tick)
{
    return lv_tick_get() - prev_tick;
}

void lv_tick_set_cb(lv_tick_get_cb_t cb)
{
    LV_GLOBAL->tick_get_cb = cb;
}

void lv_delay_set_cb(lv_delay_cb_t cb)
{
    LV_GLOBAL->delay_cb = cb;
}

void lv_delay_ms(uint32_t ms)
{
    if(LV_GLOBAL->delay_cb) {
        LV_GLOBAL->delay_cb(ms);
        return;
    }
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    nanosleep(&ts, NULL);
}
