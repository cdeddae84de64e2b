/**
 * @file lv_bar.c
 * Bars. A new value can glide there over the main part's anim_duration.
 */
#include "../../core/lv_obj_private.h"
#include "../../misc/lv_unsupported_private.h"

typedef struct {
    lv_obj_t obj;
    int32_t cur_value;
    int32_t min_value;
    int32_t max_value;
    int32_t start_value;
    int32_t shown_value;       /**< the value the indicator shows (differs while animating) */
    int32_t shown_start;
    lv_bar_mode_t mode;
} lv_bar_t;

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

static void shown_value_anim(void * var, int32_t v)
{
    lv_bar_t * bar = var;
    bar->shown_value = v;
    lv_obj_invalidate(var);
}

static void shown_start_anim(void * var, int32_t v)
{
    lv_bar_t * bar = var;
    bar->shown_start = v;
    lv_obj_invalidate(var);
}

static void animate(lv_obj_t * obj, int32_t * shown, int32_t target, lv_anim_exec_xcb_t exec, lv_anim_enable_t en)
{
    uint32_t duration = lv_obj_get_style_anim_duration(obj, LV_PART_MAIN);
    lv_anim_delete(obj, exec);
    if(en == LV_ANIM_OFF || duration == 0 || *shown == target) {
        *shown = target;
        lv_obj_invalidate(obj);
        return;
    }
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, exec);
    lv_anim_set_values(&a, *shown, target);
    lv_anim_set_duration(&a, duration);
    lv_anim_start(&a);
}

void lv_bar_set_value(lv_obj_t * obj, int32_t value, lv_anim_enable_t anim)
{
    if(obj == NULL) return;
    lv_bar_t * bar = (lv_bar_t *)obj;
    value = LV_CLAMP(bar->min_value, value, bar->max_value);
    if(bar->mode == LV_BAR_MODE_RANGE && value < bar->start_value) value = bar->start_value;
    if(bar->cur_value == value) return;
    bar->cur_value = value;
    animate(obj, &bar->shown_value, value, shown_value_anim, anim);
}

void lv_bar_set_start_value(lv_obj_t * obj, int32_t start_value, lv_anim_enable_t anim)
{
    lv_bar_t * bar = (lv_bar_t *)obj;
    if(bar->mode != LV_BAR_MODE_RANGE) return;
    start_value = LV_CLAMP(bar->min_value, start_value, bar->max_value);
    if(start_value > bar->cur_value) start_value = bar->cur_value;
    if(bar->start_value == start_value) return;
    bar->start_value = start_value;
    animate(obj, &bar->shown_start, start_value, shown_start_anim, anim);
}

void lv_bar_set_range(lv_obj_t * obj, int32_t min, int32_t max)
{
    if(obj == NULL) return;
    lv_bar_t * bar = (lv_bar_t *)obj;
    if(min > max) {
        lv_unsupported_warn(LV_UNSUPPORTED_REVERSED_BAR);
        int32_t t = min;
        min = max;
        max = t;
    }
    if(bar->min_value == min && bar->max_value == max) return;
    bar->min_value = min;
    bar->max_value = max;
    if(bar->mode != LV_BAR_MODE_SYMMETRICAL && bar->mode != LV_BAR_MODE_RANGE) bar->start_value = min;
    int32_t v = LV_CLAMP(min, bar->cur_value, max);
    int32_t s = LV_CLAMP(min, bar->start_value, max);
    lv_anim_delete(obj, shown_value_anim);
    lv_anim_delete(obj, shown_start_anim);
    bar->cur_value = v;
    bar->shown_value = v;
    bar->start_value = s;
    bar->shown_start = s;
    lv_obj_invalidate(obj);
}

void lv_bar_set_mode(lv_obj_t * obj, lv_bar_mode_t mode)
{
    lv_bar_t * bar = (lv_bar_t *)obj;
    bar->mode = mode;
    if(mode != LV_BAR_MODE_RANGE) {
        bar->start_value = bar->min_value;
        bar->shown_start = bar->min_value;
    }
    lv_obj_invalidate(obj);
}

int32_t lv_bar_get_value(const lv_obj_t * obj) { return ((const lv_bar_t *)obj)->cur_value; }

int32_t lv_bar_get_start_value(const lv_obj_t * obj)
{
    const lv_bar_t * bar = (const lv_bar_t *)obj;
    return bar->mode == LV_BAR_MODE_RANGE ? bar->start_value : bar->min_value;
}

int32_t lv_bar_get_min_value(const lv_obj_t * obj) { return ((const lv_bar_t *)obj)->min_value; }
int32_t lv_bar_get_max_value(const lv_obj_t * obj) { return ((const lv_bar_t *)obj)->max_value; }
lv_bar_mode_t lv_bar_get_mode(lv_obj_t * obj) { return ((lv_bar_t *)obj)->mode; }
bool lv_bar_is_symmetrical(lv_obj_t * obj) { return ((lv_bar_t *)obj)->mode == LV_BAR_MODE_SYMMETRICAL; }

static void lv_bar_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_bar_t * bar = (lv_bar_t *)obj;
    bar->min_value = 0;
    bar->max_value = 100;
    bar->start_value = 0;
    bar->cur_value = 0;
    bar->shown_value = 0;
    bar->shown_start = 0;
    bar->mode = LV_BAR_MODE_NORMAL;
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CHECKABLE);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

static void lv_bar_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_anim_delete(obj, shown_value_anim);
    lv_anim_delete(obj, shown_start_anim);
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
    int32_t bw = lv_area_get_width(&bar_coords);
    int32_t bh = lv_area_get_height(&bar_coords);
    if(bw <= 0 || bh <= 0) return;
    bool hor = bw >= bh;

    int32_t start = bar->min_value;
    int32_t end = bar->shown_value;
    if(bar->mode == LV_BAR_MODE_RANGE) start = bar->shown_start;
    else if(bar->mode == LV_BAR_MODE_SYMMETRICAL && bar->min_value < 0 && bar->max_value > 0) start = 0;
    if(end < start) {
        int32_t t = start;
        start = end;
        end = t;
    }
    int32_t len = hor ? bw : bh;
    int32_t p1 = (int32_t)((int64_t)len * (start - bar->min_value) / range);
    int32_t p2 = (int32_t)((int64_t)len * (end - bar->min_value) / range);
    /* Horizontally both ends are included (a value's length plus one pixel); vertically the top
     * edge lies the value's length above the bottom, so the indicator is that long. */
    lv_area_t indic = bar_coords;
    if(hor) {
        indic.x1 = bar_coords.x1 + p1;
        indic.x2 = bar_coords.x1 + p2;
    }
    else {
        indic.y1 = bar_coords.y2 - p2 + 1;
        indic.y2 = bar_coords.y2 - p1;
    }
    if((hor ? lv_area_get_width(&indic) : lv_area_get_height(&indic)) <= 1) return;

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
