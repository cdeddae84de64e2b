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
static void lv_arc_event(const lv_obj_class_t * class_p, lv_event_t * e);
static void lv_arc_draw(lv_obj_t * obj, lv_layer_t * layer);

const lv_obj_class_t lv_arc_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = lv_arc_constructor,
    .event_cb = lv_arc_event,
    .draw_cb = lv_arc_draw,
    .editable = LV_OBJ_CLASS_EDITABLE_TRUE,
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

/* A sine in 1/32768 (lv_draw_sw_sin) times a radius: in 64 bits, as a ring may be far wider than
 * the display. */
static int32_t scale_sin(int32_t sin, int32_t rad)
{
    return (int32_t)(((int64_t)sin * rad) >> 15);
}

/* The ring's centre and radius: the main part's padding taken off the smaller side. */
static int32_t ring(const lv_obj_t * obj, lv_point_t * center)
{
    int32_t left = lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
    int32_t top = lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    int32_t w = lv_obj_get_width(obj) - left - lv_obj_get_style_pad_right(obj, LV_PART_MAIN);
    int32_t h = lv_obj_get_height(obj) - top - lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
    int32_t r = LV_MIN(w, h) / 2;
    center->x = obj->coords.x1 + r + left;
    center->y = obj->coords.y1 + r + top;
    return r;
}

/* Space the knob's shadow or outline takes around it. */
static int32_t knob_extra(lv_obj_t * obj)
{
    int32_t shadow = lv_obj_get_style_shadow_width(obj, LV_PART_KNOB) +
                     lv_obj_get_style_shadow_spread(obj, LV_PART_KNOB) +
                     LV_ABS(lv_obj_get_style_shadow_offset_x(obj, LV_PART_KNOB)) +
                     LV_ABS(lv_obj_get_style_shadow_offset_y(obj, LV_PART_KNOB));
    int32_t outline = lv_obj_get_style_outline_width(obj, LV_PART_KNOB) +
                      lv_obj_get_style_outline_pad(obj, LV_PART_KNOB);
    return LV_MAX(shadow, outline);
}

static int32_t max_pad(lv_obj_t * obj, lv_part_t part)
{
    return LV_MAX(LV_MAX(lv_obj_get_style_pad_left(obj, part), lv_obj_get_style_pad_right(obj, part)),
                  LV_MAX(lv_obj_get_style_pad_top(obj, part), lv_obj_get_style_pad_bottom(obj, part)));
}

int32_t lv_arc_ext_draw_size(lv_obj_t * obj)
{
    return max_pad(obj, LV_PART_KNOB) + 2 - max_pad(obj, LV_PART_MAIN) + knob_extra(obj);
}

static int32_t knob_angle(const lv_arc_t * arc);

/* What places the knob: the ring, half the indicator's width and the knob's padding. */
typedef struct {
    lv_point_t center;
    int32_t r;
    int32_t half;
    int32_t left, top, right, bottom;
} knob_frame_t;

static void knob_frame(lv_obj_t * obj, knob_frame_t * f)
{
    f->r = ring(obj, &f->center);
    f->half = lv_obj_get_style_arc_width(obj, LV_PART_INDICATOR) / 2;
    f->left = lv_obj_get_style_pad_left(obj, LV_PART_KNOB);
    f->top = lv_obj_get_style_pad_top(obj, LV_PART_KNOB);
    f->right = lv_obj_get_style_pad_right(obj, LV_PART_KNOB);
    f->bottom = lv_obj_get_style_pad_bottom(obj, LV_PART_KNOB);
}

/* The knob's box: centred on the indicator's middle line at the knob's angle, as wide as the
 * indicator plus the knob's padding. */
static void knob_box(const lv_arc_t * arc, const knob_frame_t * f, lv_area_t * box)
{
    int32_t kr = f->r - f->half;
    int32_t angle = knob_angle(arc);
    int32_t kx = scale_sin(lv_draw_sw_sin(angle + 90), kr);
    int32_t ky = scale_sin(lv_draw_sw_sin(angle), kr);
    box->x1 = f->center.x + kx - f->left - f->half;
    box->y1 = f->center.y + ky - f->top - f->half;
    box->x2 = f->center.x + kx + f->right + f->half;
    box->y2 = f->center.y + ky + f->bottom + f->half;
}

/* Moving an angle redraws only what the change touches: the arc between the old and the new angle
 * (or the whole object when the arc grows or shrinks by more than half a turn) and the knob where it
 * was and where it is. Each box is cut to what the object draws. */
static void invalidate_part(lv_obj_t * obj, lv_area_t * area)
{
    lv_area_t drawn = obj->coords;
    int32_t ext = lv_obj_get_ext_draw_size(obj);
    lv_area_increase(&drawn, ext, ext);
    if(_lv_area_intersect(area, area, &drawn)) lv_obj_invalidate_area(obj, area);
}

static void invalidate_knob(lv_obj_t * obj, const knob_frame_t * f, int32_t extra)
{
    lv_area_t a;
    knob_box((const lv_arc_t *)obj, f, &a);
    if(extra > 0) lv_area_increase(&a, extra, extra);
    invalidate_part(obj, &a);
}

/* The box an arc from `start` to `end` degrees (clockwise from 3 o'clock, each at most 360) of
 * radius r and width w covers, from the points at its ends on both edges, the axis points between
 * them and, with round ends, half a width more. Only arcs within one quarter or across one axis get
 * a fitted box; any other arc the ring's box, round ends not counted. */
static void arc_box(int32_t cx, int32_t cy, int32_t r, int32_t start, int32_t end, int32_t w, bool rounded,
                    lv_area_t * box)
{
    int32_t rin = r - w;
    int32_t extra = rounded ? w / 2 + 1 : 0;
    /* Offsets of the point at an angle on a radius. */
#define DX(angle, rad) scale_sin(lv_draw_sw_sin((angle) + 90), rad)
#define DY(angle, rad) scale_sin(lv_draw_sw_sin(angle), rad)
    int32_t qs = start / 90 == 4 ? 3 : start / 90;
    int32_t qe = end / 90 == 4 ? 3 : end / 90;
    bool fitted = true;
    if(end == start + 360) {
        fitted = false;
    }
    else if(qs == qe && start <= end) {
        switch(qs) {
            case 0:
                lv_area_set(box, cx + DX(end, rin), cy + DY(start, rin), cx + DX(start, r), cy + DY(end, r));
                break;
            case 1:
                lv_area_set(box, cx + DX(end, r), cy + DY(end, rin), cx + DX(start, rin), cy + DY(start, r));
                break;
            case 2:
                lv_area_set(box, cx + DX(start, r), cy + DY(end, r), cx + DX(end, rin), cy + DY(start, rin));
                break;
            case 3:
                lv_area_set(box, cx + DX(start, rin), cy + DY(start, r), cx + DX(end, r), cy + DY(end, rin));
                break;
            default:
                fitted = false;
                break;
        }
    }
    else if(qs == 0 && qe == 1) {
        lv_area_set(box, cx + DX(end, r), cy + scale_sin(LV_MIN(lv_draw_sw_sin(end), lv_draw_sw_sin(start)), rin),
                    cx + DX(start, r), cy + r);
    }
    else if(qs == 1 && qe == 2) {
        lv_area_set(box, cx - r, cy + DY(end, r),
                    cx + scale_sin(LV_MAX(lv_draw_sw_sin(start + 90), lv_draw_sw_sin(end + 90)), rin),
                    cy + DY(start, r));
    }
    else if(qs == 2 && qe == 3) {
        lv_area_set(box, cx + DX(start, r), cy - r, cx + DX(end, r),
                    cy + LV_MAX(scale_sin(lv_draw_sw_sin(end), rin), scale_sin(lv_draw_sw_sin(start), rin)));
    }
    else if(qs == 3 && qe == 0) {
        lv_area_set(box, cx + scale_sin(LV_MIN(lv_draw_sw_sin(end + 90), lv_draw_sw_sin(start + 90)), rin),
                    cy + DY(start, r), cx + r, cy + DY(end, r));
    }
    else {
        fitted = false;
    }
#undef DX
#undef DY
    if(!fitted) {
        lv_area_set(box, cx - r, cy - r, cx + r, cy + r);
        return;
    }
    box->x1 -= extra;
    box->y1 -= extra;
    box->x2 += extra;
    box->y2 += extra;
}

static void invalidate_between(lv_obj_t * obj, const knob_frame_t * f, lv_value_precise_t from, lv_value_precise_t to,
                               lv_part_t part)
{
    if(!lv_obj_is_visible(obj) || from == to) return;
    lv_arc_t * arc = (lv_arc_t *)obj;
    from = wrap_angle(wrap_angle(from) + arc->rotation);
    to = wrap_angle(wrap_angle(to) + arc->rotation);
    lv_area_t a;
    arc_box(f->center.x, f->center.y, f->r, from, to, lv_obj_get_style_arc_width(obj, part),
            lv_obj_get_style_arc_rounded(obj, part), &a);
    invalidate_part(obj, &a);
}

/* Sets one end of the indicator or the background (`*moved`; `other` is the arc's other end). */
static void move_end(lv_obj_t * obj, lv_value_precise_t * moved, lv_value_precise_t other, lv_value_precise_t to,
                     bool is_end, lv_part_t part)
{
    to = wrap_angle(to);
    lv_value_precise_t old_len = is_end ? *moved - other : other - *moved;
    lv_value_precise_t new_len = is_end ? to - other : other - to;
    if(old_len < 0) old_len += 360;
    if(new_len < 0) new_len += 360;
    knob_frame_t f;
    knob_frame(obj, &f);
    if(LV_ABS(new_len - old_len) > 180) {
        lv_obj_invalidate(obj);
    }
    else if(new_len != old_len) {
        /* The part between the two places, in the arc's direction. */
        bool old_first = (new_len < old_len) != is_end;
        invalidate_between(obj, &f, old_first ? *moved : to, old_first ? to : *moved, part);
    }
    if(part != LV_PART_INDICATOR) {
        *moved = to;
        return;
    }
    int32_t extra = knob_extra(obj);
    invalidate_knob(obj, &f, extra);
    *moved = to;
    invalidate_knob(obj, &f, extra);
}

void lv_arc_set_start_angle(lv_obj_t * obj, lv_value_precise_t start)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    move_end(obj, &arc->indic_angle_start, arc->indic_angle_end, start, false, LV_PART_INDICATOR);
}

void lv_arc_set_end_angle(lv_obj_t * obj, lv_value_precise_t end)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    move_end(obj, &arc->indic_angle_end, arc->indic_angle_start, end, true, LV_PART_INDICATOR);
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
    move_end(obj, &arc->bg_angle_start, arc->bg_angle_end, start, false, LV_PART_MAIN);
    value_update(obj);
}

void lv_arc_set_bg_end_angle(lv_obj_t * obj, lv_value_precise_t end)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    move_end(obj, &arc->bg_angle_end, arc->bg_angle_start, end, true, LV_PART_MAIN);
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

/* The arrow keys step the value by one (right and up add, left and down take away), within the range;
 * a step that changes it is told with VALUE_CHANGED. */
static void lv_arc_event(const lv_obj_class_t * class_p, lv_event_t * e)
{
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    if(lv_event_get_code(e) != LV_EVENT_KEY) return;
    lv_obj_t * obj = lv_event_get_current_target(e);
    lv_arc_t * arc = (lv_arc_t *)obj;
    uint32_t c = lv_event_get_key(e);
    int32_t old_value = arc->value;
    /* A step never goes round past the ends of int32_t. */
    if((c == LV_KEY_RIGHT || c == LV_KEY_UP) && arc->value < INT32_MAX) lv_arc_set_value(obj, arc->value + 1);
    else if((c == LV_KEY_LEFT || c == LV_KEY_DOWN) && arc->value > INT32_MIN) lv_arc_set_value(obj, arc->value - 1);
    if(arc->value != old_value) lv_obj_send_event(obj, LV_EVENT_VALUE_CHANGED, NULL);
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
    knob_frame_t f;
    knob_frame(obj, &f);
    lv_point_t center = f.center;
    int32_t r = f.r;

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

    int32_t indic_r = r - max_pad(obj, LV_PART_INDICATOR);
    if(indic_r > 0) {
        lv_draw_arc_dsc_init(&dsc);
        lv_obj_init_draw_arc_dsc(obj, LV_PART_INDICATOR, &dsc);
        dsc.center = center;
        dsc.radius = (uint16_t)indic_r;
        dsc.start_angle = arc->indic_angle_start + arc->rotation;
        dsc.end_angle = arc->indic_angle_end + arc->rotation;
        lv_draw_sw_target_arc(&layer->target, &dsc);
    }

    lv_area_t knob;
    knob_box(arc, &f, &knob);
    lv_draw_rect_dsc_t kd;
    lv_draw_rect_dsc_init(&kd);
    lv_obj_init_draw_rect_dsc(obj, LV_PART_KNOB, &kd);
    lv_draw_sw_target_rect(&layer->target, &kd, &knob);
}
