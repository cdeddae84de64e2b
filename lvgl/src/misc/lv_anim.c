/**
 * @file lv_anim.c
 * Animations, advanced by one timer at the refresh period.
 */
#include "../core/lv_obj_private.h"

#define G LV_GLOBAL
#define ANIM_RESOLUTION 1024
#define ANIM_RES_SHIFT 10

static uint8_t anim_run_round;
static uint32_t anim_last_timer_run;

static void anim_timer_cb(lv_timer_t * t);

void lv_anim_core_init(void)
{
    G->anims = NULL;
    G->anim_cnt = 0;
    anim_last_timer_run = lv_tick_get();
    G->anim_timer = lv_timer_create(anim_timer_cb, LV_DEF_REFR_PERIOD, NULL);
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

static void anim_free(lv_anim_t * a)
{
    if(a->deleted_cb) a->deleted_cb(a);
    free(a);
}

static void anim_apply(lv_anim_t * a, int32_t v)
{
    a->current_value = v;
    if(a->exec_cb) a->exec_cb(a->var, v);
    if(a->custom_exec_cb) a->custom_exec_cb(a, v);
}

lv_anim_t * lv_anim_start(const lv_anim_t * a)
{
    if(a->exec_cb != NULL) lv_anim_delete(a->var, a->exec_cb);
    lv_anim_t * n = malloc(sizeof(*n));
    if(n == NULL) return NULL;
    *n = *a;
    if(a->var == a) n->var = n;
    n->run_round = anim_run_round;
    n->last_timer_run = lv_tick_get();
    if(n->get_value_cb) {
        int32_t v_ofs = n->get_value_cb(n);
        n->start_value += v_ofs;
        n->end_value += v_ofs;
    }
    n->current_value = n->start_value;
    if(!lv_ptr_array_add((void ***)&G->anims, &G->anim_cnt, n)) {
        free(n);
        return NULL;
    }
    G->anim_list_changed = true;
    if(G->anim_cnt == 1) anim_last_timer_run = lv_tick_get();
    if(n->early_apply) anim_apply(n, n->start_value);
    return n;
}

uint32_t lv_anim_get_playtime(const lv_anim_t * a)
{
    if(a->repeat_cnt == LV_ANIM_REPEAT_INFINITE) return LV_ANIM_PLAYTIME_INFINITE;
    uint32_t one = (uint32_t)a->duration + a->playback_delay + a->playback_duration;
    uint32_t total = one * a->repeat_cnt + (a->repeat_cnt ? a->repeat_delay * (a->repeat_cnt - 1) : 0);
    return total + lv_anim_get_delay(a);
}

bool lv_anim_delete(void * var, lv_anim_exec_xcb_t exec_cb)
{
    bool del = false;
    for(uint32_t i = 0; i < G->anim_cnt;) {
        lv_anim_t * a = G->anims[i];
        if((var == NULL || a->var == var) && (exec_cb == NULL || a->exec_cb == exec_cb)) {
            lv_ptr_array_remove((void ***)&G->anims, &G->anim_cnt, a);
            anim_free(a);
            G->anim_list_changed = true;
            del = true;
        }
        else {
            i++;
        }
    }
    return del;
}

void lv_anim_delete_all(void)
{
    while(G->anim_cnt > 0) {
        lv_anim_t * a = G->anims[G->anim_cnt - 1];
        lv_ptr_array_remove((void ***)&G->anims, &G->anim_cnt, a);
        anim_free(a);
    }
    G->anim_list_changed = true;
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

uint32_t lv_anim_speed_clamped(uint32_t speed, uint32_t min_time, uint32_t max_time)
{
    if(speed > 10000) speed = 10000;
    if(min_time > 10000) min_time = 10000;
    if(max_time > 10000) max_time = 10000;
    /* Marked by the top bit so that it is never taken for a plain duration. */
    return 0x80000000u | ((max_time / 10) << 20) | ((min_time / 10) << 10) | speed;
}

/* Duration of an animation whose "duration" was given as a speed by lv_anim_speed_clamped. */
static int32_t resolve_speed(int32_t duration, int32_t start, int32_t end)
{
    if(((uint32_t)duration & 0x80000000u) == 0) return duration;
    uint32_t d = (uint32_t)duration;
    uint32_t speed = d & 0x3FF;
    uint32_t min_time = ((d >> 10) & 0x3FF) * 10;
    uint32_t max_time = ((d >> 20) & 0x3FF) * 10;
    if(speed == 0) return (int32_t)max_time;
    uint32_t t = (uint32_t)LV_ABS(end - start) * 1000 / speed;
    if(t < min_time) t = min_time;
    if(t > max_time) t = max_time;
    return (int32_t)t;
}

static void anim_completed(lv_anim_t * a)
{
    /* Playback first, then repeats. */
    if(a->playback_now == 0 && a->playback_duration != 0) {
        a->playback_now = 1;
        a->act_time = -(int32_t)a->playback_delay;
        int32_t tmp = a->start_value;
        a->start_value = a->end_value;
        a->end_value = tmp;
        a->duration = (int32_t)a->playback_duration;
        return;
    }
    if(a->playback_now) {
        a->playback_now = 0;
        int32_t tmp = a->start_value;
        a->start_value = a->end_value;
        a->end_value = tmp;
    }
    if(a->repeat_cnt != LV_ANIM_REPEAT_INFINITE && a->repeat_cnt > 0) a->repeat_cnt--;
    if(a->repeat_cnt == 0) {
        lv_ptr_array_remove((void ***)&G->anims, &G->anim_cnt, a);
        G->anim_list_changed = true;
        if(a->completed_cb) a->completed_cb(a);
        anim_free(a);
        return;
    }
    a->act_time = -(int32_t)a->repeat_delay;
}

static void anim_timer_cb(lv_timer_t * t)
{
    LV_UNUSED(t);
    uint32_t elaps = lv_tick_elaps(anim_last_timer_run);
    anim_run_round = (uint8_t)!anim_run_round;

    bool again;
    do {
        again = false;
        G->anim_list_changed = false;
        for(uint32_t i = 0; i < G->anim_cnt; i++) {
            lv_anim_t * a = G->anims[i];
            if(a->run_round == anim_run_round) continue;
            a->run_round = anim_run_round;
            int32_t new_act_time = a->act_time + (int32_t)elaps;
            if(!a->start_cb_called && a->act_time <= 0 && new_act_time >= 0) {
                a->start_cb_called = 1;
                if(a->start_cb) a->start_cb(a);
                if(G->anim_list_changed) {
                    a->act_time = new_act_time;
                    again = true;
                    break;
                }
            }
            a->act_time = new_act_time;
            if(a->act_time >= 0) {
                int32_t duration = resolve_speed(a->duration, a->start_value, a->end_value);
                a->duration = duration;
                if(a->act_time > duration) a->act_time = duration;
                int32_t v = a->path_cb ? a->path_cb(a) : lv_anim_path_linear(a);
                if(v != a->current_value) anim_apply(a, v);
                if(!G->anim_list_changed && a->act_time >= duration) anim_completed(a);
            }
            if(G->anim_list_changed) {
                again = true;
                break;
            }
        }
    } while(again);
    anim_last_timer_run = lv_tick_get();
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

/* The classic easing curves: control values u1, u2 at a third and two thirds of the time. */
static int32_t bezier3(int32_t t, int32_t u0, int32_t u1, int32_t u2, int32_t u3)
{
    (void)u0;
    (void)u3;
    return lv_cubic_bezier(t, 341, u1, 683, u2);
}

int32_t lv_anim_path_ease_in(const lv_anim_t * a)
{
    int32_t t = anim_map(a->act_time, 0, a->duration, 0, ANIM_RESOLUTION);
    return anim_step_value(a, bezier3(t, 0, 50, 100, 1024));
}

int32_t lv_anim_path_ease_out(const lv_anim_t * a)
{
    int32_t t = anim_map(a->act_time, 0, a->duration, 0, ANIM_RESOLUTION);
    return anim_step_value(a, bezier3(t, 0, 900, 950, 1024));
}

int32_t lv_anim_path_ease_in_out(const lv_anim_t * a)
{
    int32_t t = anim_map(a->act_time, 0, a->duration, 0, ANIM_RESOLUTION);
    return anim_step_value(a, bezier3(t, 0, 50, 952, 1024));
}

int32_t lv_anim_path_overshoot(const lv_anim_t * a)
{
    int32_t t = anim_map(a->act_time, 0, a->duration, 0, ANIM_RESOLUTION);
    return anim_step_value(a, bezier3(t, 0, 1000, 1300, 1024));
}

int32_t lv_anim_path_bounce(const lv_anim_t * a)
{
    return lv_anim_path_ease_out(a);
}

int32_t lv_anim_path_step(const lv_anim_t * a)
{
    return a->act_time >= a->duration ? a->end_value : a->start_value;
}
