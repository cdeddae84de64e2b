/**
 * @file lv_arc.c
 * Arcs: a background arc (main part) and an indicator arc.
 */
#include "../../core/lv_obj_private.h"
#include "../../misc/lv_unsupported_private.h"

typedef struct {
    lv_obj_t obj;
    int32_t rotation;
    lv_value_precise_t indic_angle_start;
    lv_value_precise_t indic_angle_end;
    lv_value_precise_t bg_angle_start;
    lv_value_precise_t bg_angle_end;
    int32_t value;
    int32_t min_value;
    int32_t max_value;
    uint32_t chg_rate;
    lv_arc_mode_t type;
} lv_arc_t;

static void lv_arc_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_arc_draw(lv_obj_t * obj, lv_layer_t * layer);

const lv_obj_class_t lv_arc_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = lv_arc_constructor,
    .draw_cb = lv_arc_draw,
    .name = "arc",
    .width_def = LV_DPI_DEF,
    .height_def = LV_DPI_DEF,
    .instance_size = sizeof(lv_arc_t),
};

lv_obj_t * lv_arc_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_arc_class, parent);
    if(obj) lv_obj_class_init_obj(obj);
    return obj;
}

static lv_value_precise_t norm_start(lv_value_precise_t a)
{
    a %= 360;
    if(a < 0) a += 360;
    return a;
}

static lv_value_precise_t norm_end(lv_value_precise_t a)
{
    /* 360 stays 360 so that 0..360 is a full circle. */
    if(a > 360 || a < 0) {
        a %= 360;
        if(a < 0) a += 360;
    }
    return a;
}

void lv_arc_set_start_angle(lv_obj_t * obj, lv_value_precise_t start)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    start = norm_start(start);
    if(arc->indic_angle_start == start) return;
    arc->indic_angle_start = start;
    lv_obj_invalidate(obj);
}

void lv_arc_set_end_angle(lv_obj_t * obj, lv_value_precise_t end)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    end = norm_end(end);
    if(arc->indic_angle_end == end) return;
    arc->indic_angle_end = end;
    lv_obj_invalidate(obj);
}

void lv_arc_set_angles(lv_obj_t * obj, lv_value_precise_t start, lv_value_precise_t end)
{
    lv_arc_set_end_angle(obj, end);
    lv_arc_set_start_angle(obj, start);
}

void lv_arc_set_bg_start_angle(lv_obj_t * obj, lv_value_precise_t start)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    arc->bg_angle_start = norm_start(start);
    lv_obj_invalidate(obj);
}

void lv_arc_set_bg_end_angle(lv_obj_t * obj, lv_value_precise_t end)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    arc->bg_angle_end = norm_end(end);
    lv_obj_invalidate(obj);
}

void lv_arc_set_bg_angles(lv_obj_t * obj, lv_value_precise_t start, lv_value_precise_t end)
{
    lv_arc_set_bg_end_angle(obj, end);
    lv_arc_set_bg_start_angle(obj, start);
}

void lv_arc_set_rotation(lv_obj_t * obj, int32_t rotation)
{
    ((lv_arc_t *)obj)->rotation = rotation;
    lv_obj_invalidate(obj);
}

static void value_update(lv_obj_t * obj)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    int32_t range = arc->max_value - arc->min_value;
    if(range <= 0) return;
    int32_t bg_end = arc->bg_angle_end;
    if(bg_end <= arc->bg_angle_start) bg_end += 360;
    int32_t span = bg_end - arc->bg_angle_start;
    int32_t angle = arc->bg_angle_start + (int32_t)((int64_t)span * (arc->value - arc->min_value) / range);
    if(arc->type == LV_ARC_MODE_REVERSE) {
        lv_arc_set_angles(obj, arc->bg_angle_start + span - (angle - arc->bg_angle_start), bg_end);
    }
    else if(arc->type == LV_ARC_MODE_SYMMETRICAL) {
        int32_t mid = arc->bg_angle_start + span / 2;
        if(angle < mid) lv_arc_set_angles(obj, angle, mid);
        else lv_arc_set_angles(obj, mid, angle);
    }
    else {
        lv_arc_set_angles(obj, arc->bg_angle_start, angle);
    }
}

void lv_arc_set_mode(lv_obj_t * obj, lv_arc_mode_t type)
{
    ((lv_arc_t *)obj)->type = type;
    value_update(obj);
}

void lv_arc_set_value(lv_obj_t * obj, int32_t value)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    value = LV_CLAMP(arc->min_value, value, arc->max_value);
    if(arc->value == value) return;
    arc->value = value;
    value_update(obj);
}

void lv_arc_set_range(lv_obj_t * obj, int32_t min, int32_t max)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    if(min > max) return;
    arc->min_value = min;
    arc->max_value = max;
    arc->value = LV_CLAMP(min, arc->value, max);
    value_update(obj);
}

void lv_arc_set_change_rate(lv_obj_t * obj, uint32_t rate) { ((lv_arc_t *)obj)->chg_rate = rate; }
lv_value_precise_t lv_arc_get_angle_start(lv_obj_t * obj) { return ((lv_arc_t *)obj)->indic_angle_start; }
lv_value_precise_t lv_arc_get_angle_end(lv_obj_t * obj) { return ((lv_arc_t *)obj)->indic_angle_end; }
lv_value_precise_t lv_arc_get_bg_angle_start(lv_obj_t * obj) { return ((lv_arc_t *)obj)->bg_angle_start; }
lv_value_precise_t lv_arc_get_bg_angle_end(lv_obj_t * obj) { return ((lv_arc_t *)obj)->bg_angle_end; }
int32_t lv_arc_get_value(const lv_obj_t * obj) { return ((const lv_arc_t *)obj)->value; }
int32_t lv_arc_get_min_value(const lv_obj_t * obj) { return ((const lv_arc_t *)obj)->min_value; }
int32_t lv_arc_get_max_value(const lv_obj_t * obj) { return ((const lv_arc_t *)obj)->max_value; }
lv_arc_mode_t lv_arc_get_mode(const lv_obj_t * obj) { return ((const lv_arc_t *)obj)->type; }
int32_t lv_arc_get_rotation(const lv_obj_t * obj) { return ((const lv_arc_t *)obj)->rotation; }

static void lv_arc_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_arc_t * arc = (lv_arc_t *)obj;
    arc->rotation = 0;
    arc->bg_angle_start = 135;
    arc->bg_angle_end = 45;
    arc->indic_angle_start = 135;
    arc->indic_angle_end = 270;
    arc->type = LV_ARC_MODE_NORMAL;
    arc->value = 0;
    arc->min_value = 0;
    arc->max_value = 100;
    arc->chg_rate = 720;
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLL_CHAIN | LV_OBJ_FLAG_SCROLLABLE);
}

static void lv_arc_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    if(lv_obj_get_style_bg_opa(obj, LV_PART_KNOB) > LV_OPA_MIN || lv_obj_get_style_border_width(obj, LV_PART_KNOB) > 0) {
        lv_unsupported_warn(LV_UNSUPPORTED_ARC_KNOB);
    }
    lv_obj_draw_base(obj, layer);
    lv_arc_t * arc = (lv_arc_t *)obj;
    int32_t left = lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
    int32_t right = lv_obj_get_style_pad_right(obj, LV_PART_MAIN);
    int32_t top = lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    int32_t bottom = lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
    int32_t r = LV_MIN(lv_obj_get_width(obj) - left - right, lv_obj_get_height(obj) - top - bottom) / 2;
    if(r <= 0) return;
    lv_point_t center;
    center.x = obj->coords.x1 + r + left;
    center.y = obj->coords.y1 + r + top;

    lv_draw_arc_dsc_t dsc;
    lv_draw_arc_dsc_init(&dsc);
    lv_obj_init_draw_arc_dsc(obj, LV_PART_MAIN, &dsc);
    if(dsc.width > 0 && dsc.opa > LV_OPA_MIN && arc->bg_angle_start != arc->bg_angle_end) {
        dsc.center = center;
        dsc.radius = (uint16_t)r;
        dsc.start_angle = arc->bg_angle_start + arc->rotation;
        dsc.end_angle = arc->bg_angle_end + arc->rotation;
        lv_draw_sw_target_arc(&layer->target, &dsc);
    }

    int32_t il = lv_obj_get_style_pad_left(obj, LV_PART_INDICATOR);
    int32_t ir = lv_obj_get_style_pad_right(obj, LV_PART_INDICATOR);
    int32_t it = lv_obj_get_style_pad_top(obj, LV_PART_INDICATOR);
    int32_t ib = lv_obj_get_style_pad_bottom(obj, LV_PART_INDICATOR);
    int32_t indic_r = r - LV_MAX(LV_MAX(il, ir), LV_MAX(it, ib));
    if(indic_r <= 0) return;
    lv_draw_arc_dsc_init(&dsc);
    lv_obj_init_draw_arc_dsc(obj, LV_PART_INDICATOR, &dsc);
    if(dsc.width > 0 && dsc.opa > LV_OPA_MIN && arc->indic_angle_start != arc->indic_angle_end) {
        dsc.center = center;
        dsc.radius = (uint16_t)indic_r;
        dsc.start_angle = arc->indic_angle_start + arc->rotation;
        dsc.end_angle = arc->indic_angle_end + arc->rotation;
        lv_draw_sw_target_arc(&layer->target, &dsc);
    }
}
