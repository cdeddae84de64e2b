/**
 * @file lv_arc.c
 * Arcs: a background arc (main part) and an indicator arc.
 */
#include "../../core/lv_obj_private.h"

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

/* The value of an arc no value was given yet: the indicator keeps its angles. */
#define VALUE_UNSET INT16_MIN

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

/* Angles above a full turn wrap once; 360 stays, so that 0..360 is a whole ring. */
static lv_value_precise_t wrap_angle(lv_value_precise_t a)
{
    return a > 360 ? a - 360 : a;
}

void lv_arc_set_start_angle(lv_obj_t * obj, lv_value_precise_t start)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    arc->indic_angle_start = wrap_angle(start);
    lv_obj_invalidate(obj);
}

void lv_arc_set_end_angle(lv_obj_t * obj, lv_value_precise_t end)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    arc->indic_angle_end = wrap_angle(end);
    lv_obj_invalidate(obj);
}

void lv_arc_set_angles(lv_obj_t * obj, lv_value_precise_t start, lv_value_precise_t end)
{
    lv_arc_set_end_angle(obj, end);
    lv_arc_set_start_angle(obj, start);
}

static void value_update(lv_obj_t * obj);

void lv_arc_set_bg_start_angle(lv_obj_t * obj, lv_value_precise_t start)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    arc->bg_angle_start = wrap_angle(start);
    lv_obj_invalidate(obj);
    value_update(obj);
}

void lv_arc_set_bg_end_angle(lv_obj_t * obj, lv_value_precise_t end)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    arc->bg_angle_end = wrap_angle(end);
    lv_obj_invalidate(obj);
    value_update(obj);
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

/* x from [in1, in2] to [out1, out2], truncated; beyond the ends the ends. */
static int32_t map_range(int32_t x, int32_t in1, int32_t in2, int32_t out1, int32_t out2)
{
    if(in2 >= in1 && x >= in2) return out2;
    if(in2 >= in1 && x <= in1) return out1;
    if(in2 <= in1 && x <= in2) return out2;
    if(in2 <= in1 && x >= in1) return out1;
    return ((x - in1) * (out2 - out1)) / (in2 - in1) + out1;
}

/* The indicator follows the value; until a value is set it keeps its own angles. */
static void value_update(lv_obj_t * obj)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    if(arc->value == VALUE_UNSET) return;
    int32_t bg_end = arc->bg_angle_end;
    if(arc->bg_angle_end < arc->bg_angle_start) bg_end += 360;
    int32_t angle;
    if(arc->type == LV_ARC_MODE_SYMMETRICAL) {
        int32_t bg_mid = (arc->bg_angle_start + bg_end) / 2;
        int32_t range_mid = (arc->min_value + arc->max_value) / 2;
        if(arc->value < range_mid) {
            angle = map_range(arc->value, arc->min_value, range_mid, arc->bg_angle_start, bg_mid);
            lv_arc_set_start_angle(obj, angle);
            lv_arc_set_end_angle(obj, bg_mid);
        }
        else {
            angle = map_range(arc->value, range_mid, arc->max_value, bg_mid, bg_end);
            lv_arc_set_start_angle(obj, bg_mid);
            lv_arc_set_end_angle(obj, angle);
        }
    }
    else if(arc->type == LV_ARC_MODE_REVERSE) {
        angle = map_range(arc->value, arc->min_value, arc->max_value, bg_end, arc->bg_angle_start);
        lv_arc_set_angles(obj, angle, arc->bg_angle_end);
    }
    else {
        angle = map_range(arc->value, arc->min_value, arc->max_value, arc->bg_angle_start, bg_end);
        lv_arc_set_angles(obj, arc->bg_angle_start, angle);
    }
}

void lv_arc_set_mode(lv_obj_t * obj, lv_arc_mode_t type)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    int32_t value = arc->value;
    arc->type = type;
    arc->value = -1; /* the value below is then always taken anew */
    int32_t bg_end = arc->bg_angle_end;
    if(arc->bg_angle_end < arc->bg_angle_start) bg_end += 360;
    if(type == LV_ARC_MODE_SYMMETRICAL) {
        int32_t bg_mid = (arc->bg_angle_start + bg_end) / 2;
        lv_arc_set_start_angle(obj, bg_mid);
        lv_arc_set_end_angle(obj, bg_mid);
    }
    else if(type == LV_ARC_MODE_REVERSE) {
        lv_arc_set_end_angle(obj, arc->bg_angle_end);
    }
    else {
        lv_arc_set_start_angle(obj, arc->bg_angle_start);
    }
    lv_arc_set_value(obj, value);
}

void lv_arc_set_value(lv_obj_t * obj, int32_t value)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    if(arc->value == value) return;
    value = LV_CLAMP(arc->min_value, value, arc->max_value);
    if(arc->value == value) return;
    arc->value = value;
    value_update(obj);
}

void lv_arc_set_range(lv_obj_t * obj, int32_t min, int32_t max)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    if(arc->min_value == min && arc->max_value == max) return;
    arc->min_value = min;
    arc->max_value = max;
    if(arc->value < min) arc->value = min;
    if(arc->value > max) arc->value = max;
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
    arc->value = VALUE_UNSET;
    arc->min_value = 0;
    arc->max_value = 100;
    arc->chg_rate = 720;
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLL_CHAIN | LV_OBJ_FLAG_SCROLLABLE);
}

/* The angle the knob sits at: the indicator's moving end. */
static int32_t knob_angle(const lv_arc_t * arc)
{
    int32_t angle = arc->rotation;
    if(arc->type == LV_ARC_MODE_NORMAL) return angle + arc->indic_angle_end;
    if(arc->type == LV_ARC_MODE_REVERSE) return angle + arc->indic_angle_start;
    int32_t bg_end = arc->bg_angle_end;
    if(arc->bg_angle_end < arc->bg_angle_start) bg_end += 360;
    int32_t indic_end = arc->indic_angle_end;
    if(arc->indic_angle_end < arc->indic_angle_start) indic_end += 360;
    int32_t mid = (arc->bg_angle_start + bg_end) / 2;
    if(arc->indic_angle_start < mid) return angle + arc->indic_angle_start;
    if(indic_end > mid) return angle + arc->indic_angle_end;
    return angle + mid;
}

static void lv_arc_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_obj_draw_base(obj, layer);
    lv_arc_t * arc = (lv_arc_t *)obj;
    int32_t left = lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
    int32_t right = lv_obj_get_style_pad_right(obj, LV_PART_MAIN);
    int32_t top = lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    int32_t bottom = lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
    int32_t r = LV_MIN(lv_obj_get_width(obj) - left - right, lv_obj_get_height(obj) - top - bottom) / 2;
    lv_point_t center;
    center.x = obj->coords.x1 + r + left;
    center.y = obj->coords.y1 + r + top;

    lv_draw_arc_dsc_t dsc;
    if(r > 0) {
        lv_draw_arc_dsc_init(&dsc);
        lv_obj_init_draw_arc_dsc(obj, LV_PART_MAIN, &dsc);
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
    if(indic_r > 0) {
        lv_draw_arc_dsc_init(&dsc);
        lv_obj_init_draw_arc_dsc(obj, LV_PART_INDICATOR, &dsc);
        dsc.center = center;
        dsc.radius = (uint16_t)indic_r;
        dsc.start_angle = arc->indic_angle_start + arc->rotation;
        dsc.end_angle = arc->indic_angle_end + arc->rotation;
        lv_draw_sw_target_arc(&layer->target, &dsc);
    }

    /* The knob: centred on the indicator's middle line, as wide as the indicator plus its padding. */
    int32_t half = lv_obj_get_style_arc_width(obj, LV_PART_INDICATOR) / 2;
    int32_t kr = r - half;
    int32_t angle = knob_angle(arc);
    int32_t kx = (kr * lv_draw_sw_sin(angle + 90)) >> 15;
    int32_t ky = (kr * lv_draw_sw_sin(angle)) >> 15;
    lv_area_t knob = {center.x + kx - lv_obj_get_style_pad_left(obj, LV_PART_KNOB) - half,
                      center.y + ky - lv_obj_get_style_pad_top(obj, LV_PART_KNOB) - half,
                      center.x + kx + lv_obj_get_style_pad_right(obj, LV_PART_KNOB) + half,
                      center.y + ky + lv_obj_get_style_pad_bottom(obj, LV_PART_KNOB) + half
                     };
    lv_draw_rect_dsc_t kd;
    lv_draw_rect_dsc_init(&kd);
    lv_obj_init_draw_rect_dsc(obj, LV_PART_KNOB, &kd);
    lv_draw_sw_target_rect(&layer->target, &kd, &knob);
}
