/**
 * @file lv_timer.c
 * Timers run by lv_timer_handler, the newest first: a display's refresh, made after the library's
 * animation timer, draws what the animations showed at the previous call before they move on,
 * and an input device made after its display is read before the display draws.
 */
#include "../core/lv_obj_private.h"

#define G LV_GLOBAL

void lv_timer_core_init(void)
{
    G->timers = NULL;
    G->timer_cnt = 0;
    G->timer_enabled = true;
    G->timer_run = false;
}

void lv_timer_core_deinit(void)
{
    while(G->timer_cnt > 0) lv_timer_delete(G->timers[G->timer_cnt - 1]);
}

lv_timer_t * lv_timer_create_basic(void)
{
    return lv_timer_create(NULL, LV_DEF_REFR_PERIOD, NULL);
}

lv_timer_t * lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void * user_data)
{
    lv_timer_t * t = calloc(1, sizeof(*t));
    if(t == NULL) return NULL;
    t->period = period;
    t->timer_cb = timer_xcb;
    t->repeat_count = -1;
    t->last_run = lv_tick_get();
    t->user_data = user_data;
    t->auto_delete = 1;
    if(!lv_ptr_array_insert((void ***)&G->timers, &G->timer_cnt, 0, t)) {
        free(t);
        return NULL;
    }
    G->timer_created = true;
    return t;
}

void lv_timer_delete(lv_timer_t * timer)
{
    if(timer == NULL) return;
    if(lv_ptr_array_remove((void ***)&G->timers, &G->timer_cnt, timer)) {
        free(timer);
        G->timer_deleted = true;
    }
}

void lv_timer_pause(lv_timer_t * timer) { timer->paused = 1; }

void lv_timer_resume(lv_timer_t * timer)
{
    timer->paused = 0;
}

void lv_timer_set_cb(lv_timer_t * timer, lv_timer_cb_t timer_cb) { timer->timer_cb = timer_cb; }

void lv_timer_set_period(lv_timer_t * timer, uint32_t period) { timer->period = period; }

void lv_timer_ready(lv_timer_t * timer) { timer->last_run = lv_tick_get() - timer->period - 1; }

void lv_timer_set_repeat_count(lv_timer_t * timer, int32_t repeat_count) { timer->repeat_count = repeat_count; }

void lv_timer_set_auto_delete(lv_timer_t * timer, bool auto_delete) { timer->auto_delete = auto_delete; }

void lv_timer_set_user_data(lv_timer_t * timer, void * user_data) { timer->user_data = user_data; }

void lv_timer_reset(lv_timer_t * timer) { timer->last_run = lv_tick_get(); }

void lv_timer_enable(bool en) { G->timer_enabled = en; }

uint32_t lv_timer_get_idle(void) { return G->timer_idle_last; }

void * lv_timer_get_user_data(lv_timer_t * timer) { return timer->user_data; }

bool lv_timer_get_paused(lv_timer_t * timer) { return timer->paused; }

lv_timer_t * lv_timer_get_next(lv_timer_t * timer)
{
    if(timer == NULL) return G->timer_cnt ? G->timers[0] : NULL;
    int32_t idx = lv_ptr_array_index((void * const *)G->timers, G->timer_cnt, timer);
    if(idx < 0 || (uint32_t)idx + 1 >= G->timer_cnt) return NULL;
    return G->timers[idx + 1];
}

static uint32_t time_remaining(lv_timer_t * t)
{
    uint32_t elp = lv_tick_elaps(t->last_run);
    return elp >= t->period ? 0 : t->period - elp;
}

/* Runs one due timer; a timer whose repeat count ran out is deleted or paused. */
static void timer_exec(lv_timer_t * t)
{
    t->last_run = lv_tick_get();
    if(t->repeat_count > 0) t->repeat_count--;
    G->timer_act = t;
    if(t->timer_cb) t->timer_cb(t);
    G->timer_act = NULL;
    /* The callback may have deleted the timer. */
    if(lv_ptr_array_index((void * const *)G->timers, G->timer_cnt, t) >= 0 && t->repeat_count == 0) {
        if(t->auto_delete) lv_timer_delete(t);
        else t->paused = 1;
    }
}

uint32_t lv_timer_handler(void)
{
    if(!G->inited || !G->timer_enabled || G->timer_run) return 1;
    G->timer_run = true;

    /* Each due timer runs once. The list may change under a callback: then start again from the
     * beginning; the timers that already ran are no longer due. */
    lv_timer_t ** ran = NULL;
    uint32_t ran_cnt = 0;
    bool restart;
    do {
        restart = false;
        for(uint32_t i = 0; i < G->timer_cnt; i++) {
            lv_timer_t * t = G->timers[i];
            if(lv_ptr_array_index((void * const *)ran, ran_cnt, t) >= 0) continue;
            G->timer_deleted = false;
            G->timer_created = false;
            if(time_remaining(t) != 0 || t->paused || t->repeat_count == 0) continue;
            lv_ptr_array_add((void ***)&ran, &ran_cnt, t);
            timer_exec(t);
            if(G->timer_created || G->timer_deleted) {
                restart = true;
                break;
            }
        }
    } while(restart);
    free(ran);

    uint32_t next = LV_NO_TIMER_READY;
    for(uint32_t i = 0; i < G->timer_cnt; i++) {
        lv_timer_t * t = G->timers[i];
        if(t->paused) continue;
        uint32_t r = time_remaining(t);
        if(r < next) next = r;
    }
    G->timer_run = false;
    return next;
}

uint32_t lv_timer_get_time_until_next(void)
{
    uint32_t next = LV_NO_TIMER_READY;
    for(uint32_t i = 0; i < G->timer_cnt; i++) {
        if(G->timers[i]->paused) continue;
        uint32_t r = time_remaining(G->timers[i]);
        if(r < next) next = r;
    }
    return next;
}

uint32_t lv_timer_handler_run_in_period(uint32_t period)
{
    static uint32_t last_tick = 0;
    if(lv_tick_elaps(last_tick) >= period) {
        last_tick = lv_tick_get();
        return lv_timer_handler();
    }
    return 1;
}

void lv_timer_periodic_handler(void)
{
    lv_timer_handler();
}

void lv_timer_handler_set_resume_cb(lv_timer_handler_resume_cb_t cb, void * data)
{
    LV_UNUSED(cb);
    LV_UNUSED(data);
}
