/**
 * @file lv_unsupported.c
 * One warning per left-out feature and lv_init.
 */
#include "lv_unsupported_private.h"

#include <stdio.h>

#include "../core/lv_obj_private.h"

static const char * const texts[LV_UNSUPPORTED_COUNT] = {
    [LV_UNSUPPORTED_POINTER_INPUT] = "pointer input devices are not supported: the device is ignored",
    [LV_UNSUPPORTED_FLEX_WRAP] = "flex wrap is not supported: the items stay on one track",
    [LV_UNSUPPORTED_FLEX_MARGIN] = "margins of flex items are not supported: they are ignored",
    [LV_UNSUPPORTED_PCT_IN_CONTENT_PARENT] =
    "percentage sizes and positions in a content-sized parent are not supported: laid out without them",
    [LV_UNSUPPORTED_RTL] = "right-to-left base direction is not supported: laid out left to right",
    [LV_UNSUPPORTED_REVERSED_BAR] =
    "reversed bars (minimum above maximum) are not supported: drawn from the smaller to the larger value",
    [LV_UNSUPPORTED_GRID] = "grid layout is not supported: the children stay at the top left",
};

void lv_unsupported_warn(lv_unsupported_t feature)
{
    if((unsigned)feature >= LV_UNSUPPORTED_COUNT) return;
    uint32_t bit = 1u << (unsigned)feature;
    if(lv_global.unsupported_warned & bit) return;
    lv_global.unsupported_warned |= bit;
    fprintf(stderr, "[Warn] lvgl: %s\n", texts[feature]);
    fflush(stderr);
}
