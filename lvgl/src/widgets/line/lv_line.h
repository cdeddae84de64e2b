/**
 * @file lv_line.h
 * Poly-lines through points kept by reference.
 */
#ifndef LV_LINE_H
#define LV_LINE_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../../core/lv_obj.h"

extern const lv_obj_class_t lv_line_class;

lv_obj_t * lv_line_create(lv_obj_t * parent);
/** Only the pointer is kept: @p points must stay valid while the line exists. */
void lv_line_set_points(lv_obj_t * obj, const lv_point_precise_t points[], uint32_t point_num);
void lv_line_set_y_invert(lv_obj_t * obj, bool en);
bool lv_line_get_y_invert(const lv_obj_t * obj);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_LINE_H */
