/**
 * @file lv_spinner.h
 * Spinners: an arc turning round over a ring.
 */
#ifndef LV_SPINNER_H
#define LV_SPINNER_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../arc/lv_arc.h"

extern const lv_obj_class_t lv_spinner_class;

lv_obj_t * lv_spinner_create(lv_obj_t * parent);
/** One turn takes @p t ms; the moving arc is @p angle degrees long. */
void lv_spinner_set_anim_params(lv_obj_t * obj, uint32_t t, uint32_t angle);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_SPINNER_H */
