/**
 * @file lv_style_private.h
 * Style storage access for the layer's own hot paths (object style lookups); not part of lvgl.h.
 */
#ifndef LV_STYLE_PRIVATE_H
#define LV_STYLE_PRIVATE_H

#include "lv_style.h"

extern const uint8_t _lv_style_builtin_prop_flag_lookup_table[];

/* Bit of a property in a style's has_group summary: a clear bit means the style lacks the property. */
static inline uint32_t lv_style_prop_group_bit(lv_style_prop_t prop)
{
    return 1u << (prop & 31u);
}

/* Looks @p prop up in @p style; inline so that a lookup across many styles costs no call per style.
 * @p group_bit is lv_style_prop_group_bit(prop), computed once by the caller. */
static inline bool lv_style_find_prop(const lv_style_t * style, lv_style_prop_t prop, uint32_t group_bit,
                                      lv_style_value_t * value)
{
    if((style->has_group & group_bit) == 0 || style->values_and_props == NULL) return false;
    uint32_t cnt = style->prop_cnt;
    const lv_style_value_t * values = (const lv_style_value_t *)style->values_and_props;
    const lv_style_prop_t * props = (const lv_style_prop_t *)(values + cnt);
    for(uint32_t i = 0; i < cnt; i++) {
        if(props[i] == prop) {
            *value = values[i];
            return true;
        }
    }
    return false;
}

static inline uint8_t lv_style_prop_flags(lv_style_prop_t prop)
{
    if(prop == LV_STYLE_PROP_ANY) return 0xFF;
    if(prop >= _LV_STYLE_LAST_BUILT_IN_PROP) return 0;
    return _lv_style_builtin_prop_flag_lookup_table[prop];
}

#endif
