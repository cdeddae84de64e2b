/**
 * @file lv_bar.c
 * Bars. A new value can glide there over the main part's anim_duration: the indicator's ends
 * move in pixels, from where the old value's end lies to where the new one's lies.
 */
#include "../../core/lv_obj_private.h"

/* A glide of one end of the indicator (the value's or the start value's) from one value to another,
 * drawn at `progress` 256ths of the way between their pixel positions. */
#define GLIDE_START 0
#define GLIDE_END 256
#define GLIDE_NONE -1

typedef struct {
    lv_obj_t * bar;
    int32_t from;
    int32_t to;
    int32_t progress;  /**< GLIDE_START..GLIDE_END, GLIDE_NONE while the end rests at its value */
} bar_glide_t;

typedef struct {
    lv_obj_t obj;
    int32_t cur_value;
    int32_t min_value;
    int32_t max_value;
    int32_t start_value;
    bar_glide_t value_glide;
    bar_glide_t start_glide;
    lv_bar_mode_t mode;
    bool reversed;             /**< the range was given maximum first: filled from the other end */
} lv_bar_t;

/* The thinnest indicator drawn. */
#define BAR_SIZE_MIN 4

static void lv_bar_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_bar_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_bar_draw(lv_obj_t * obj, lv_layer_t * layer);

const lv_obj_class_t lv_bar_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = lv_bar_constructor,
    .destructor_cb = lv_bar_destructor,
    .draw_cb = lv_bar_draw,
    .name = "bar",
    .width_def = LV_DPI_DEF * 2,
    .height_def = LV_DPI_DEF / 10,
    .instance_size = sizeof(lv_bar_t),
};

lv_obj_t * lv_bar_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_bar_class, parent);
    if(obj) lv_obj_class_init_obj(obj);
    return obj;
}

static void glide_anim(void * var, int32_t v)
{
    bar_glide_t * g = var;
    g->progress = v;
    lv_obj_invalidate(g->bar);
}

static void glide_completed(lv_anim_t * a)
{
    bar_glide_t * g = a->var;
    lv_bar_t * bar = (lv_bar_t *)g->bar;
    g->progress = GLIDE_NONE;
    if(g == &bar->value_glide) bar->cur_value = g->to;
    else bar->start_value = g->to;
    lv_obj_invalidate(g->bar);
}

/* The end rests at its value. */
static void glide_stop(bar_glide_t * g)
{
    lv_anim_delete(g, NULL);
    g->progress = GLIDE_NONE;
}

/* Sets *value (the bar's value or start value) to `target`; with an animation its end glides there
 * from where it is shown at rest, or, while it glides, from where that glide was going. */
static void set_with_glide(lv_obj_t * obj, int32_t * value, int32_t target, bar_glide_t * g, lv_anim_enable_t en)
{
    int32_t from = g->progress == GLIDE_NONE ? *value : g->to;
    glide_stop(g);
    *value = target;
    if(en == LV_ANIM_OFF) {
        lv_obj_invalidate(obj);
        return;
    }
    g->from = from;
    g->to = target;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, g);
    lv_anim_set_exec_cb(&a, glide_anim);
    lv_anim_set_values(&a, GLIDE_START, GLIDE_END);
    lv_anim_set_completed_cb(&a, glide_completed);
    lv_anim_set_duration(&a, lv_obj_get_style_anim_duration(obj, LV_PART_MAIN));
    lv_anim_start(&a);
}

void lv_bar_set_value(lv_obj_t * obj, int32_t value, lv_anim_enable_t anim)
{
    if(obj == NULL) return;
    lv_bar_t * bar = (lv_bar_t *)obj;
    value = LV_CLAMP(bar->min_value, value, bar->max_value);
    if(bar->mode == LV_BAR_MODE_RANGE && value < bar->start_value) value = bar->start_value;
    if(bar->cur_value == value) return;
    set_with_glide(obj, &bar->cur_value, value, &bar->value_glide, anim);
}

void lv_bar_set_start_value(lv_obj_t * obj, int32_t start_value, lv_anim_enable_t anim)
{
    lv_bar_t * bar = (lv_bar_t *)obj;
    if(bar->mode != LV_BAR_MODE_RANGE) return;
    start_value = LV_CLAMP(bar->min_value, start_value, bar->max_value);
    if(start_value > bar->cur_value) start_value = bar->cur_value;
    if(bar->start_value == start_value) return;
    set_with_glide(obj, &bar->start_value, start_value, &bar->start_glide, anim);
}

/* Both ends rest at their values. */
static void stop_glides(lv_bar_t * bar)
{
    glide_stop(&bar->value_glide);
    glide_stop(&bar->start_glide);
}

void lv_bar_set_range(lv_obj_t * obj, int32_t min, int32_t max)
{
    if(obj == NULL) return;
    lv_bar_t * bar = (lv_bar_t *)obj;
    bar->reversed = min > max;
    if(bar->reversed) {
        int32_t t = min;
        min = max;
        max = t;
    }
    if(bar->min_value == min && bar->max_value == max) return;
    bar->min_value = min;
    bar->max_value = max;
    /* Outside range mode the indicator starts at the minimum. */
    if(bar->mode != LV_BAR_MODE_RANGE) bar->start_value = min;
    /* The value is kept inside the new range, but a glide goes on to where it was going, drawn on the
     * new scale; it leaves its own end as the value when it completes. */
    bar->cur_value = LV_CLAMP(min, bar->cur_value, max);
    lv_obj_invalidate(obj);
}

void lv_bar_set_mode(lv_obj_t * obj, lv_bar_mode_t mode)
{
    lv_bar_t * bar = (lv_bar_t *)obj;
    bar->mode = mode;
    if(mode != LV_BAR_MODE_RANGE) bar->start_value = bar->min_value;
    lv_obj_invalidate(obj);
}

/* While an end glides, its value is where the glide goes. */
int32_t lv_bar_get_value(const lv_obj_t * obj)
{
    const lv_bar_t * bar = (const lv_bar_t *)obj;
    return bar->value_glide.progress == GLIDE_NONE ? bar->cur_value : bar->value_glide.to;
}

int32_t lv_bar_get_start_value(const lv_obj_t * obj)
{
    const lv_bar_t * bar = (const lv_bar_t *)obj;
    if(bar->mode != LV_BAR_MODE_RANGE) return bar->min_value;
    return bar->start_glide.progress == GLIDE_NONE ? bar->start_value : bar->start_glide.to;
}

int32_t lv_bar_get_min_value(const lv_obj_t * obj)
{
    const lv_bar_t * bar = (const lv_bar_t *)obj;
    return bar->reversed ? bar->max_value : bar->min_value;
}

int32_t lv_bar_get_max_value(const lv_obj_t * obj)
{
    const lv_bar_t * bar = (const lv_bar_t *)obj;
    return bar->reversed ? bar->min_value : bar->max_value;
}

lv_bar_mode_t lv_bar_get_mode(lv_obj_t * obj) { return ((lv_bar_t *)obj)->mode; }
/* Symmetrical only while the range crosses zero. */
bool lv_bar_is_symmetrical(lv_obj_t * obj)
{
    const lv_bar_t * bar = (const lv_bar_t *)obj;
    return bar->mode == LV_BAR_MODE_SYMMETRICAL && bar->min_value < 0 && bar->max_value > 0;
}

static void glide_init(bar_glide_t * g, lv_obj_t * obj)
{
    g->bar = obj;
    g->from = 0;
    g->to = 0;
    g->progress = GLIDE_NONE;
}

static void lv_bar_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_bar_t * bar = (lv_bar_t *)obj;
    bar->min_value = 0;
    bar->max_value = 100;
    bar->start_value = 0;
    bar->cur_value = 0;
    glide_init(&bar->value_glide, obj);
    glide_init(&bar->start_glide, obj);
    bar->mode = LV_BAR_MODE_NORMAL;
    bar->reversed = false;
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CHECKABLE);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

static void lv_bar_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    stop_glides((lv_bar_t *)obj);
}

/* Where an end of the indicator lies, in pixels from the bar's start: at its value, or gliding from
 * one value's place to another's (truncated towards the place it comes from). */
static int32_t end_px(const bar_glide_t * g, int32_t value, int32_t min, int32_t len, int32_t range)
{
    /* The product can pass 32 bits on a bar of a wide range. */
    if(g->progress == GLIDE_NONE) return (int32_t)((int64_t)len * (value - min) / range);
    int32_t from = (int32_t)((int64_t)len * (g->from - min) / range);
    int32_t to = (int32_t)((int64_t)len * (g->to - min) / range);
    return from + (to - from) * g->progress / GLIDE_END;
}

static void lv_bar_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_obj_draw_base(obj, layer);
    lv_bar_t * bar = (lv_bar_t *)obj;
    int32_t range = bar->max_value - bar->min_value;
    if(range <= 0) return;

    lv_area_t bar_coords = obj->coords;
    bar_coords.x1 += lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
    bar_coords.x2 -= lv_obj_get_style_pad_right(obj, LV_PART_MAIN);
    bar_coords.y1 += lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    bar_coords.y2 -= lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
    /* The direction comes from the whole bar; a thinner indicator than BAR_SIZE_MIN is widened
     * about the bar's middle. */
    int32_t obj_w = lv_obj_get_width(obj), obj_h = lv_obj_get_height(obj);
    bool hor = obj_w >= obj_h;
    if(hor && lv_area_get_height(&bar_coords) < BAR_SIZE_MIN) {
        bar_coords.y1 = obj->coords.y1 + obj_h / 2 - BAR_SIZE_MIN / 2;
        bar_coords.y2 = bar_coords.y1 + BAR_SIZE_MIN;
    }
    else if(!hor && lv_area_get_width(&bar_coords) < BAR_SIZE_MIN) {
        bar_coords.x1 = obj->coords.x1 + obj_w / 2 - BAR_SIZE_MIN / 2;
        bar_coords.x2 = bar_coords.x1 + BAR_SIZE_MIN;
    }
    int32_t len = hor ? lv_area_get_width(&bar_coords) : lv_area_get_height(&bar_coords);

    int32_t p1 = end_px(&bar->start_glide, bar->start_value, bar->min_value, len, range);
    int32_t p2 = end_px(&bar->value_glide, bar->cur_value, bar->min_value, len, range);
    /* Lying, both ends are included (a value's length plus one pixel); standing, the far edge lies
     * the value's length from the bottom, or (reversed) one pixel more from the top. */
    bool rev = bar->reversed;
    lv_area_t indic = bar_coords;
    int32_t * lo = hor ? &indic.x1 : &indic.y1;
    int32_t * hi = hor ? &indic.x2 : &indic.y2;
    if(hor && !rev) {
        *hi = *lo + p2;
        *lo += p1;
    }
    else if(hor) {
        *lo = *hi - p2;
        *hi -= p1;
    }
    else if(!rev) {
        *lo = *hi - p2 + 1;
        *hi -= p1;
    }
    else {
        *hi = *lo + p2 + 1;
        *lo += p1;
    }
    /* Symmetrical: from the zero point to the value's end, whichever side it lies on; the zero
     * point is included even where the value's end meets it. */
    if(lv_bar_is_symmetrical(obj)) {
        int32_t shift = (int32_t)((int64_t)-bar->min_value * len / range);
        /* The end that moved with the value, and the zero point on the same scale. */
        int32_t * moved = (hor != rev) ? hi : lo;
        int32_t zero = hor ? (rev ? *hi - shift + 1 : *lo + shift) : (rev ? *lo + shift : *hi - shift + 1);
        int32_t v = *moved;
        *lo = LV_MIN(v, zero);
        *hi = LV_MAX(v, zero);
    }
    else if((hor ? lv_area_get_width(&indic) : lv_area_get_height(&indic)) <= 1) {
        return;
    }

    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    lv_obj_init_draw_rect_dsc(obj, LV_PART_INDICATOR, &dsc);
    /* An indicator less round than the bar that would stick out of its corners is cut to the bar's
     * shape (its border, outline and shadow are then left out). */
    int32_t bar_w = lv_obj_get_width(obj), bar_h = lv_obj_get_height(obj);
    int32_t bg_radius = LV_MIN(lv_obj_get_style_radius(obj, LV_PART_MAIN), LV_MIN(bar_w, bar_h) >> 1);
    int32_t indic_radius = LV_MIN(dsc.radius, LV_MIN(lv_area_get_width(&indic), lv_area_get_height(&indic)) >> 1);
    bool pads_inside = lv_obj_get_style_pad_left(obj, LV_PART_MAIN) >= 0 &&
                       lv_obj_get_style_pad_right(obj, LV_PART_MAIN) >= 0 &&
                       lv_obj_get_style_pad_top(obj, LV_PART_MAIN) >= 0 &&
                       lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN) >= 0;
    if(pads_inside && indic_radius < bg_radius && !_lv_area_is_in(&indic, &obj->coords, bg_radius)) {
        lv_draw_sw_target_fill_in(&layer->target, &indic, dsc.radius, dsc.bg_color, dsc.bg_opa, &obj->coords, bg_radius);
        return;
    }
    lv_draw_sw_target_rect(&layer->target, &dsc, &indic);
}
