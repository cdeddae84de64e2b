/**
 * @file lv_draw.h
 * Draw descriptors.
 */
#ifndef LV_DRAW_H
#define LV_DRAW_H

#include "lv_image_dsc.h"
#include "lv_draw_rect.h"
#include "lv_draw_label.h"
#include "lv_draw_image.h"
#include "lv_draw_arc.h"
#include "lv_draw_line.h"

#endif /*LV_DRAW_H*/
