/**
 * @file lv_arc.h
 * Arcs: a background arc and an indicator arc.
 */
#ifndef LV_ARC_H
#define LV_ARC_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../../core/lv_obj.h"

enum _lv_arc_mode_t {
    LV_ARC_MODE_NORMAL,
    LV_ARC_MODE_SYMMETRICAL,
    LV_ARC_MODE_REVERSE
};
typedef uint8_t lv_arc_mode_t;

extern const lv_obj_class_t lv_arc_class;

lv_obj_t * lv_arc_create(lv_obj_t * parent);
void lv_arc_set_start_angle(lv_obj_t * obj, lv_value_precise_t start);
void lv_arc_set_end_angle(lv_obj_t * obj, lv_value_precise_t end);
void lv_arc_set_angles(lv_obj_t * obj, lv_value_precise_t start, lv_value_precise_t end);
void lv_arc_set_bg_start_angle(lv_obj_t * obj, lv_value_precise_t start);
void lv_arc_set_bg_end_angle(lv_obj_t * obj, lv_value_precise_t end);
void lv_arc_set_bg_angles(lv_obj_t * obj, lv_value_precise_t start, lv_value_precise_t end);
void lv_arc_set_rotation(lv_obj_t * obj, int32_t rotation);
void lv_arc_set_mode(lv_obj_t * obj, lv_arc_mode_t type);
void lv_arc_set_value(lv_obj_t * obj, int32_t value);
void lv_arc_set_range(lv_obj_t * obj, int32_t min, int32_t max);
void lv_arc_set_change_rate(lv_obj_t * obj, uint32_t rate);
lv_value_precise_t lv_arc_get_angle_start(lv_obj_t * obj);
lv_value_precise_t lv_arc_get_angle_end(lv_obj_t * obj);
lv_value_precise_t lv_arc_get_bg_angle_start(lv_obj_t * obj);
lv_value_precise_t lv_arc_get_bg_angle_end(lv_obj_t * obj);
int32_t lv_arc_get_value(const lv_obj_t * obj);
int32_t lv_arc_get_min_value(const lv_obj_t * obj);
int32_t lv_arc_get_max_value(const lv_obj_t * obj);
lv_arc_mode_t lv_arc_get_mode(const lv_obj_t * obj);
int32_t lv_arc_get_rotation(const lv_obj_t * obj);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_ARC_H */
