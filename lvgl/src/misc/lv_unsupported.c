/**
 * @file lv_unsupported.c
 * One warning per left-out feature and lv_init.
 */
#include "lv_unsupported_private.h"

#include <stdarg.h>

#include "../core/lv_obj_private.h"
#include "lv_log_private.h"

static const char * const texts[LV_UNSUPPORTED_COUNT] = {
    [LV_UNSUPPORTED_POINTER_INPUT] = "pointer input devices are not supported: the device is ignored",
    [LV_UNSUPPORTED_FLEX_WRAP] = "flex wrap is not supported: the items stay on one track",
    [LV_UNSUPPORTED_MARGIN] = "margins are not supported: they are ignored",
    [LV_UNSUPPORTED_PCT_IN_CONTENT_PARENT] =
    "percentage sizes and positions in a content-sized parent are not supported: laid out without them",
    [LV_UNSUPPORTED_RTL] = "right-to-left base direction is not supported: laid out left to right",
    [LV_UNSUPPORTED_GRID] = "grid layout is not supported: the children stay at the top left",
    [LV_UNSUPPORTED_TRANSFORM] =
    "transforms (rotation, scale, skew, translation, transform size) are not supported: drawn untransformed",
    [LV_UNSUPPORTED_BITMAP_MASK] = "bitmap masks are not supported: drawn unmasked",
    [LV_UNSUPPORTED_TEXT_DECOR] = "text decoration (underline, strike-through) is not supported: text drawn plain",
    [LV_UNSUPPORTED_TEXT_SELECTION] = "label text selection is not supported: no selection is drawn",
    [LV_UNSUPPORTED_KERNING] = "kerning tables are not supported: glyphs keep their own advance",
    [LV_UNSUPPORTED_ENCODER_INPUT] = "encoder input devices are not supported: the device is ignored",
    [LV_UNSUPPORTED_PNG_IN_ARRAY] = "PNG data in a C array is not supported: the image is not shown",
    [LV_UNSUPPORTED_GRADIENT] = "background gradients are not supported: the main colour fills the background",
    [LV_UNSUPPORTED_BG_IMAGE] = "background images are not supported: not drawn",
    [LV_UNSUPPORTED_LAYER_EFFECTS] =
    "layer opacity, blend modes and colour filters are not supported: drawn as normal, unfiltered",
    [LV_UNSUPPORTED_STYLE_ANIM] = "style animations and transitions are not supported: values change at once",
    [LV_UNSUPPORTED_SCROLL_SNAP] = "scroll snapping is not supported: objects scroll without snapping",
    [LV_UNSUPPORTED_DISPLAY_ROTATION] =
    "display rotation is not supported: the display keeps its resolution and is drawn unrotated",
};

static void warn(const char * file, int line, const char * format, ...) LV_FORMAT_ATTRIBUTE(3, 4);

static void warn(const char * file, int line, const char * format, ...)
{
    va_list args;
    va_start(args, format);
    lv_log_emit(LV_LOG_LEVEL_WARN, file, line, "lvgl", format, args);
    va_end(args);
}

/* The feature a style property belongs to when the layer ignores it; LV_UNSUPPORTED_COUNT when
 * the layer draws it. */
static lv_unsupported_t feature_of(lv_style_prop_t prop)
{
    switch(prop) {
        case LV_STYLE_TRANSFORM_WIDTH:
        case LV_STYLE_TRANSFORM_HEIGHT:
        case LV_STYLE_TRANSLATE_X:
        case LV_STYLE_TRANSLATE_Y:
        case LV_STYLE_TRANSFORM_SCALE_X:
        case LV_STYLE_TRANSFORM_SCALE_Y:
        case LV_STYLE_TRANSFORM_ROTATION:
        case LV_STYLE_TRANSFORM_SKEW_X:
        case LV_STYLE_TRANSFORM_SKEW_Y:
            return LV_UNSUPPORTED_TRANSFORM;
        case LV_STYLE_BITMAP_MASK_SRC:
            return LV_UNSUPPORTED_BITMAP_MASK;
        /* Neither layouts nor alignment nor the scrollable area take margins into account. */
        case LV_STYLE_MARGIN_TOP:
        case LV_STYLE_MARGIN_BOTTOM:
        case LV_STYLE_MARGIN_LEFT:
        case LV_STYLE_MARGIN_RIGHT:
            return LV_UNSUPPORTED_MARGIN;
        case LV_STYLE_TEXT_DECOR:
            return LV_UNSUPPORTED_TEXT_DECOR;
        case LV_STYLE_BG_GRAD_DIR:
        case LV_STYLE_BG_GRAD:
            return LV_UNSUPPORTED_GRADIENT;
        case LV_STYLE_BG_IMAGE_SRC:
            return LV_UNSUPPORTED_BG_IMAGE;
        case LV_STYLE_OPA_LAYERED:
        case LV_STYLE_BLEND_MODE:
        case LV_STYLE_COLOR_FILTER_DSC:
            return LV_UNSUPPORTED_LAYER_EFFECTS;
        case LV_STYLE_ANIM:
        case LV_STYLE_TRANSITION:
            return LV_UNSUPPORTED_STYLE_ANIM;
        case LV_STYLE_ROTARY_SENSITIVITY:
            return LV_UNSUPPORTED_ENCODER_INPUT;
        default:
            return LV_UNSUPPORTED_COUNT;
    }
}

static bool font_has_kerning(const lv_font_t * font)
{
    if(font == NULL || font->kerning != LV_FONT_KERNING_NORMAL) return false;
    if(font->get_glyph_dsc != lv_font_get_glyph_dsc_fmt_txt || font->dsc == NULL) return false;
    return ((const lv_font_fmt_txt_dsc_t *)font->dsc)->kern_dsc != NULL;
}

void lv_unsupported_check_style_prop(lv_style_prop_t prop, lv_style_value_t value)
{
    if(prop == LV_STYLE_TEXT_FONT) {
        if(font_has_kerning((const lv_font_t *)value.ptr)) lv_unsupported_warn(LV_UNSUPPORTED_KERNING);
        return;
    }
    lv_unsupported_t feature = feature_of(prop);
    if(feature == LV_UNSUPPORTED_COUNT) return;
    lv_style_value_t def = lv_style_prop_get_default(prop);
    /* Pointer and number share the union; a colour-valued property is never one of the above. */
    bool is_default = (prop == LV_STYLE_BITMAP_MASK_SRC || prop == LV_STYLE_BG_GRAD || prop == LV_STYLE_BG_IMAGE_SRC ||
                       prop == LV_STYLE_COLOR_FILTER_DSC || prop == LV_STYLE_ANIM || prop == LV_STYLE_TRANSITION)
                      ? value.ptr == def.ptr : value.num == def.num;
    if(!is_default) lv_unsupported_warn(feature);
}

void lv_unsupported_warn_at(lv_unsupported_t feature, const char * file, int line)
{
    if((unsigned)feature >= LV_UNSUPPORTED_COUNT) return;
    uint32_t bit = 1u << (unsigned)feature;
    if(lv_global.unsupported_warned & bit) return;
    lv_global.unsupported_warned |= bit;
    warn(file, line, "%s", texts[feature]);
}
