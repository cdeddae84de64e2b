/**
 * @file lv_spinner.c
 * Spinners: the indicator arc of an arc turns round, its two ends moving at different paces.
 */
#include "../../core/lv_obj_private.h"

#define DEF_TIME 1000
#define DEF_ARC_ANGLE 200

static void lv_spinner_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj);

const lv_obj_class_t lv_spinner_class = {
    .base_class = &lv_arc_class,
    .constructor_cb = lv_spinner_constructor,
    .name = "spinner",
    .instance_size = 0,
};

lv_obj_t * lv_spinner_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_spinner_class, parent);
    if(obj) lv_obj_class_init_obj(obj);
    return obj;
}

static void arc_anim_start_angle(void * obj, int32_t v)
{
    lv_arc_set_start_angle(obj, v);
}

static void arc_anim_end_angle(void * obj, int32_t v)
{
    lv_arc_set_end_angle(obj, v);
}

/* The leading end: a bezier easing with control points (0.42, 0.58) and (0, 1), in 1/1024. */
static int32_t start_angle_path(const lv_anim_t * a)
{
    int32_t t = a->duration > 0 ? (int32_t)((int64_t)a->act_time * 1024 / a->duration) : 1024;
    if(t < 0) t = 0;
    if(t > 1024) t = 1024;
    int32_t step = lv_cubic_bezier(t, 430, 593, 0, 1024);
    return ((step * (a->end_value - a->start_value)) >> 10) + a->start_value;
}

/* Replaces every animation of the spinner; the ring and the turn's start (12 o'clock) are set anew too. */
void lv_spinner_set_anim_params(lv_obj_t * obj, uint32_t t, uint32_t angle)
{
    if(obj == NULL) return;
    lv_anim_delete(obj, NULL);

    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, arc_anim_end_angle);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    lv_anim_set_duration(&a, t);
    lv_anim_set_values(&a, (int32_t)angle, 360 + (int32_t)angle);
    lv_anim_start(&a);

    lv_anim_set_path_cb(&a, start_angle_path);
    lv_anim_set_values(&a, 0, 360);
    lv_anim_set_exec_cb(&a, arc_anim_start_angle);
    lv_anim_start(&a);

    lv_arc_set_bg_angles(obj, 0, 360);
    lv_arc_set_rotation(obj, 270);
}

static void lv_spinner_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    lv_spinner_set_anim_params(obj, DEF_TIME, DEF_ARC_ANGLE);
}
