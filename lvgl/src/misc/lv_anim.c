/**
 * @file lv_anim.c
 * Animations, advanced by one timer at the refresh period. Each animation counts its own time,
 * from when it was started or last advanced; the newest is advanced first. The timer sleeps while
 * no animation runs, so the first period of a new animation ends at the next handler call.
 */
#include "../core/lv_obj_private.h"

#include <inttypes.h>

#define G LV_GLOBAL
#define ANIM_RESOLUTION 1024
#define ANIM_RES_SHIFT 10

static uint8_t anim_run_round;

static void anim_timer_cb(lv_timer_t * t);

/* Tells a pass of the timer that the list changed under it; the timer sleeps while the list is empty. */
static void list_changed(void)
{
    G->anim_list_changed = true;
    if(G->anim_timer == NULL) return;
    if(G->anim_cnt == 0) lv_timer_pause(G->anim_timer);
    else lv_timer_resume(G->anim_timer);
}

void lv_anim_core_init(void)
{
    G->anims = NULL;
    G->anim_cnt = 0;
    G->anim_timer = lv_timer_create(anim_timer_cb, LV_DEF_REFR_PERIOD, NULL);
    /* No animation yet: the timer sleeps until the first one starts. */
    if(G->anim_timer) lv_timer_pause(G->anim_timer);
    G->anim_list_changed = false;
    anim_run_round = 0;
}

void lv_anim_core_deinit(void)
{
    lv_anim_delete_all();
    lv_timer_delete(G->anim_timer);
    G->anim_timer = NULL;
}

void lv_anim_init(lv_anim_t * a)
{
    memset(a, 0, sizeof(*a));
    a->duration = 500;
    a->start_value = 0;
    a->end_value = 100;
    a->repeat_cnt = 1;
    a->path_cb = lv_anim_path_linear;
    a->early_apply = 1;
}

/* Takes an animation out of the list and frees it; its completed_cb (when it ran to its end) and
 * its deleted_cb are told first, and see the list without it. */
static void anim_remove(lv_anim_t * a, bool completed)
{
    lv_ptr_array_remove((void ***)&G->anims, &G->anim_cnt, a);
    if(completed && a->completed_cb) a->completed_cb(a);
    if(a->deleted_cb) a->deleted_cb(a);
    free(a);
    list_changed();
}

/* An animation of the same variable and exec_cb that already runs, or already showed its start
 * value, gives way to `n`. A deleted_cb may change the list: the search then starts again. */
static void remove_concurrent(const lv_anim_t * n)
{
    if(n->exec_cb == NULL) return;
    uint32_t i = 0;
    while(i < G->anim_cnt) {
        lv_anim_t * a = G->anims[i];
        if(a != n && a->var == n->var && a->exec_cb == n->exec_cb && (a->act_time >= 0 || a->early_apply)) {
            anim_remove(a, false);
            i = 0;
        }
        else {
            i++;
        }
    }
}

/* A time given as a speed by lv_anim_speed_clamped (top bit set): the time to cover start..end at
 * that speed (in tens of units a second), kept between its least and greatest time. */
static uint32_t speed_to_time(uint32_t speed_or_time, int32_t start, int32_t end)
{
    if((speed_or_time & 0x80000000u) == 0) return speed_or_time;
    uint32_t speed = speed_or_time & 0x3FF;
    uint32_t min_time = ((speed_or_time >> 10) & 0x3FF) * 10;
    uint32_t max_time = ((speed_or_time >> 20) & 0x3FF) * 10;
    /* Below 5 units a second the speed is 0: never there, so as slow as allowed. */
    if(speed == 0) return max_time;
    uint32_t t = (uint32_t)LV_ABS(start - end) * 100 / speed;
    return LV_CLAMP(min_time, t, max_time);
}

static void resolve_times(lv_anim_t * a)
{
    a->duration = (int32_t)speed_to_time((uint32_t)a->duration, a->start_value, a->end_value);
    a->playback_duration = speed_to_time(a->playback_duration, a->start_value, a->end_value);
    a->playback_delay = speed_to_time(a->playback_delay, a->start_value, a->end_value);
    a->repeat_delay = speed_to_time(a->repeat_delay, a->start_value, a->end_value);
}

/* Relative values, the times and the replacement of a concurrent animation are settled when the
 * start value is shown: at once with early_apply, else when the delay is over. */
static void settle(lv_anim_t * a)
{
    if(a->get_value_cb) {
        int32_t v_ofs = a->get_value_cb(a);
        a->start_value += v_ofs;
        a->end_value += v_ofs;
    }
    resolve_times(a);
}

lv_anim_t * lv_anim_start(const lv_anim_t * a)
{
    lv_anim_t * n = malloc(sizeof(*n));
    if(n == NULL) return NULL;
    *n = *a;
    if(a->var == a) n->var = n;
    n->run_round = anim_run_round;
    n->last_timer_run = lv_tick_get();
    if(!lv_ptr_array_insert((void ***)&G->anims, &G->anim_cnt, 0, n)) {
        free(n);
        return NULL;
    }
    if(n->early_apply) {
        settle(n);
        remove_concurrent(n);
        /* The start value is shown, but not noted as the current one: the first period applies its
         * value whatever it is. */
        if(n->exec_cb) n->exec_cb(n->var, n->start_value);
        if(n->custom_exec_cb) n->custom_exec_cb(n, n->start_value);
    }
    list_changed();
    return n;
}

uint32_t lv_anim_get_playtime(const lv_anim_t * a)
{
    if(a->repeat_cnt == LV_ANIM_REPEAT_INFINITE) return LV_ANIM_PLAYTIME_INFINITE;
    uint32_t one = a->repeat_delay + (uint32_t)a->duration + a->playback_delay + a->playback_duration;
    return one * a->repeat_cnt;
}

bool lv_anim_delete(void * var, lv_anim_exec_xcb_t exec_cb)
{
    bool del = false;
    uint32_t i = 0;
    while(i < G->anim_cnt) {
        lv_anim_t * a = G->anims[i];
        if((var == NULL || a->var == var) && (exec_cb == NULL || a->exec_cb == exec_cb)) {
            anim_remove(a, false);
            del = true;
            i = 0;  /* the deleted_cb may have changed the list */
        }
        else {
            i++;
        }
    }
    return del;
}

/* No deleted_cb is told: this is the end of the library (or of all it animates). */
void lv_anim_delete_all(void)
{
    for(uint32_t i = 0; i < G->anim_cnt; i++) free(G->anims[i]);
    free(G->anims);
    G->anims = NULL;
    G->anim_cnt = 0;
    list_changed();
}

lv_anim_t * lv_anim_get(void * var, lv_anim_exec_xcb_t exec_cb)
{
    for(uint32_t i = 0; i < G->anim_cnt; i++) {
        lv_anim_t * a = G->anims[i];
        if(a->var == var && (a->exec_cb == exec_cb || exec_cb == NULL)) return a;
    }
    return NULL;
}

lv_timer_t * lv_anim_get_timer(void)
{
    return G->anim_timer;
}

uint16_t lv_anim_count_running(void)
{
    return (uint16_t)G->anim_cnt;
}

uint32_t lv_anim_speed(uint32_t speed)
{
    return lv_anim_speed_clamped(speed, 0, 10000);
}

/* Speed and times in tens (rounded), 10 bits each; above 10000 they are 10230, the most 10 bits hold. */
uint32_t lv_anim_speed_clamped(uint32_t speed, uint32_t min_time, uint32_t max_time)
{
    if(speed > 10000) {
        LV_LOG_WARN("speed is truncated to 10000 (was %" PRIu32 ")", speed);
        speed = 10230;
    }
    if(min_time > 10000) {
        LV_LOG_WARN("min_time is truncated to 10000 (was %" PRIu32 ")", min_time);
        min_time = 10230;
    }
    if(max_time > 10000) {
        LV_LOG_WARN("max_time is truncated to 10000 (was %" PRIu32 ")", max_time);
        max_time = 10230;
    }
    speed = (speed + 5) / 10;
    min_time = (min_time + 5) / 10;
    max_time = (max_time + 5) / 10;
    return 0x80000000u + (max_time << 20) + (min_time << 10) + speed;
}

/* The end of a run: playback, another repeat, or the end of the animation. */
static void anim_completed(lv_anim_t * a)
{
    /* A repeat is counted at the end of the forward run. */
    if(!a->playback_now && a->repeat_cnt > 0 && a->repeat_cnt != LV_ANIM_REPEAT_INFINITE) a->repeat_cnt--;
    if(a->repeat_cnt == 0 && (a->playback_duration == 0 || a->playback_now)) {
        anim_remove(a, true);
        return;
    }
    a->act_time = -(int32_t)a->repeat_delay;
    if(a->playback_duration != 0) {
        if(!a->playback_now) a->act_time = -(int32_t)a->playback_delay;
        a->playback_now = !a->playback_now;
        int32_t tmp = a->start_value;
        a->start_value = a->end_value;
        a->end_value = tmp;
        uint32_t d = (uint32_t)a->duration;
        a->duration = (int32_t)a->playback_duration;
        a->playback_duration = d;
    }
}

/* One period: every animation takes the time since its last period; one whose delay is over shows
 * its value on its path. When a callback changed the list the pass starts again from the newest;
 * the animations done in this pass only take the time passed since (none, on a held tick). */
static void anim_timer_cb(lv_timer_t * t)
{
    LV_UNUSED(t);
    anim_run_round = !anim_run_round;
    uint32_t i = 0;
    while(i < G->anim_cnt) {
        lv_anim_t * a = G->anims[i];
        a->act_time += (int32_t)lv_tick_elaps(a->last_timer_run);
        a->last_timer_run = lv_tick_get();
        G->anim_list_changed = false;
        if(a->run_round != anim_run_round) {
            a->run_round = anim_run_round;
            if(!a->start_cb_called && a->act_time >= 0) {
                if(a->early_apply) resolve_times(a);
                else settle(a);
                if(a->start_cb) a->start_cb(a);
                a->start_cb_called = 1;
                remove_concurrent(a);
            }
            if(a->act_time >= 0) {
                if(a->act_time > a->duration) a->act_time = a->duration;
                int32_t v = a->path_cb ? a->path_cb(a) : lv_anim_path_linear(a);
                if(v != a->current_value) {
                    a->current_value = v;
                    if(a->exec_cb) a->exec_cb(a->var, v);
                    if(!G->anim_list_changed && a->custom_exec_cb) a->custom_exec_cb(a, v);
                }
                if(!G->anim_list_changed && a->act_time >= a->duration) anim_completed(a);
            }
        }
        i = G->anim_list_changed ? 0 : i + 1;
    }
}

void lv_anim_refr_now(void)
{
    anim_timer_cb(NULL);
}

static int32_t anim_map(int32_t x, int32_t min_in, int32_t max_in, int32_t min_out, int32_t max_out)
{
    if(max_in <= min_in) return max_out;
    if(x >= max_in) return max_out;
    if(x <= min_in) return min_out;
    return (int32_t)(((int64_t)(x - min_in) * (max_out - min_out)) / (max_in - min_in) + min_out);
}

static int32_t anim_step_value(const lv_anim_t * a, int32_t step)
{
    int64_t v = ((int64_t)step * (a->end_value - a->start_value)) >> ANIM_RES_SHIFT;
    return (int32_t)v + a->start_value;
}

int32_t lv_anim_path_linear(const lv_anim_t * a)
{
    int32_t step = anim_map(a->act_time, 0, a->duration, 0, ANIM_RESOLUTION);
    return anim_step_value(a, step);
}

/* a*t^3 + b*t^2 + c*t in 1/1024 fixed point, truncating after each multiply. */
static int32_t cubic_poly(int32_t t, int32_t a, int32_t b, int32_t c)
{
    int32_t v = (a * t) >> ANIM_RES_SHIFT;
    v = ((v + b) * t) >> ANIM_RES_SHIFT;
    return ((v + c) * t) >> ANIM_RES_SHIFT;
}

int32_t lv_cubic_bezier(int32_t x, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if(x == 0 || x == ANIM_RESOLUTION) return x;
    /* Polynomial coefficients of the curve through (0,0), (x1,y1), (x2,y2), (1,1). */
    int32_t cx = 3 * x1, bx = 3 * (x2 - x1) - cx, ax = ANIM_RESOLUTION - cx - bx;
    int32_t cy = 3 * y1, by = 3 * (y2 - y1) - cy, ay = ANIM_RESOLUTION - cy - by;

    /* The curve's parameter t where its x equals x: a few Newton steps, then halving the interval. */
    int32_t t = x;
    for(int i = 0; i < 8; i++) {
        int32_t err = cubic_poly(t, ax, bx, cx) - x;
        if(err >= -1 && err <= 1) return cubic_poly(t, ay, by, cy);
        int32_t slope = (3 * ax * t) >> ANIM_RES_SHIFT;
        slope = ((slope + 2 * bx) * t) >> ANIM_RES_SHIFT;
        slope += cx;
        if(slope >= -1 && slope <= 1) break;
        int32_t step = (int32_t)(((int64_t)err * ANIM_RESOLUTION) / slope);
        if(step == 0) break;
        t -= step;
    }
    int32_t lo = 0, hi = ANIM_RESOLUTION;
    t = x;
    while(lo < hi) {
        int32_t xs = cubic_poly(t, ax, bx, cx);
        if(xs - x >= -1 && xs - x <= 1) break;
        if(x > xs) lo = t;
        else hi = t;
        t = (hi - lo) / 2 + lo;
        if(t == lo) break;
    }
    return cubic_poly(t, ay, by, cy);
}

/* The value at the time's point of the cubic bezier curve through (0,0), (x1,y1), (x2,y2), (1,1). */
static int32_t path_bezier(const lv_anim_t * a, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int32_t t = anim_map(a->act_time, 0, a->duration, 0, ANIM_RESOLUTION);
    return anim_step_value(a, lv_cubic_bezier(t, x1, y1, x2, y2));
}

/* Control points in 1/1024: 0.42 is 430, 0.58 is 593 (cut, not rounded). */
int32_t lv_anim_path_ease_in(const lv_anim_t * a)
{
    return path_bezier(a, 430, 0, 1024, 1024);
}

int32_t lv_anim_path_ease_out(const lv_anim_t * a)
{
    return path_bezier(a, 0, 0, 593, 1024);
}

int32_t lv_anim_path_ease_in_out(const lv_anim_t * a)
{
    return path_bezier(a, 430, 0, 593, 1024);
}

int32_t lv_anim_path_overshoot(const lv_anim_t * a)
{
    return path_bezier(a, 341, 0, 683, 1300);
}

/* A fall to the end value in the first 40 % of the time, then two bounces back, a twentieth and a
 * fortieth of the way high; each part eases by the same curve (from the end value's side). */
int32_t lv_anim_path_bounce(const lv_anim_t * a)
{
    int32_t t = anim_map(a->act_time, 0, a->duration, 0, ANIM_RESOLUTION);
    int32_t diff = a->end_value - a->start_value;
    if(t < 408) {
        t = (t * 2500) >> ANIM_RES_SHIFT;
    }
    else if(t < 614) {
        t = ANIM_RESOLUTION - (t - 408) * 5;
        diff /= 20;
    }
    else if(t < 819) {
        t = (t - 614) * 5;
        diff /= 20;
    }
    else if(t < 921) {
        t = ANIM_RESOLUTION - (t - 819) * 10;
        diff /= 40;
    }
    else {
        t = (t - 921) * 10;
        diff /= 40;
    }
    t = LV_CLAMP(0, t, ANIM_RESOLUTION);
    int32_t step = lv_cubic_bezier(t, 341, 800, 683, 500);
    return a->end_value - (int32_t)(((int64_t)step * diff) >> ANIM_RES_SHIFT);
}

int32_t lv_anim_path_step(const lv_anim_t * a)
{
    return a->act_time >= a->duration ? a->end_value : a->start_value;
}
