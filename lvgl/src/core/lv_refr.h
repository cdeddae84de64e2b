/**
 * @file lv_refr.h
 * Redrawing invalidated areas.
 */
#ifndef LV_REFR_H
#define LV_REFR_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../misc/lv_types.h"
#include "../misc/lv_area.h"

/** Redraws the invalidated areas of @p disp (all displays when NULL) at once. */
void lv_refr_now(lv_display_t * disp);
/** Marks @p area_p of @p disp for redrawing; NULL invalidates the whole display. */
void _lv_inv_area(lv_display_t * disp, const lv_area_t * area_p);
lv_display_t * _lv_refr_get_disp_refreshing(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_REFR_H */
