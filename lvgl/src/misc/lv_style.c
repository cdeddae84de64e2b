/**
 * @file lv_style.c
 * Style property storage. The storage is one block of values followed by the property ids;
 * copying an lv_style_t by value shares that block.
 */
#include "lv_style_private.h"
#include "lv_unsupported_private.h"
#include <stdlib.h>
#include <string.h>

static lv_style_value_t * style_values(const lv_style_t * style)
{
    return (lv_style_value_t *)style->values_and_props;
}

static lv_style_prop_t * style_props(const lv_style_t * style)
{
    return (lv_style_prop_t *)((uint8_t *)style->values_and_props + style->prop_cnt * sizeof(lv_style_value_t));
}

void lv_style_init(lv_style_t * style)
{
    memset(style, 0, sizeof(*style));
}

void lv_style_reset(lv_style_t * style)
{
    free(style->values_and_props);
    lv_style_init(style);
}

bool lv_style_is_const(const lv_style_t * style)
{
    LV_UNUSED(style);
    return false;
}

bool lv_style_is_empty(const lv_style_t * style)
{
    return style->prop_cnt == 0;
}

void lv_style_set_prop(lv_style_t * style, lv_style_prop_t prop, lv_style_value_t value)
{
    if(prop == LV_STYLE_PROP_INV || prop == LV_STYLE_PROP_ANY) return;
    lv_unsupported_check_style_prop(prop, value);
    if(style->values_and_props) {
        lv_style_prop_t * props = style_props(style);
        for(uint32_t i = 0; i < style->prop_cnt; i++) {
            if(props[i] == prop) {
                style_values(style)[i] = value;
                return;
            }
        }
    }
    if(style->prop_cnt == 0xFF) return;
    uint32_t cnt = style->prop_cnt + 1u;
    uint8_t * block = malloc(cnt * (sizeof(lv_style_value_t) + sizeof(lv_style_prop_t)));
    if(block == NULL) return;
    lv_style_value_t * new_values = (lv_style_value_t *)block;
    lv_style_prop_t * new_props = (lv_style_prop_t *)(block + cnt * sizeof(lv_style_value_t));
    if(style->values_and_props) {
        memcpy(new_values, style_values(style), style->prop_cnt * sizeof(lv_style_value_t));
        memcpy(new_props, style_props(style), style->prop_cnt * sizeof(lv_style_prop_t));
        free(style->values_and_props);
    }
    new_values[cnt - 1] = value;
    new_props[cnt - 1] = prop;
    style->values_and_props = block;
    style->prop_cnt = (uint8_t)cnt;
    style->has_group |= lv_style_prop_group_bit(prop);
}

lv_style_res_t lv_style_get_prop(const lv_style_t * style, lv_style_prop_t prop, lv_style_value_t * value)
{
    return lv_style_find_prop(style, prop, lv_style_prop_group_bit(prop), value) ? LV_STYLE_RES_FOUND
                                                                                 : LV_STYLE_RES_NOT_FOUND;
}

bool lv_style_remove_prop(lv_style_t * style, lv_style_prop_t prop)
{
    if(style->values_and_props == NULL) return false;
    lv_style_prop_t * props = style_props(style);
    lv_style_value_t * values = style_values(style);
    for(uint32_t i = 0; i < style->prop_cnt; i++) {
        if(props[i] != prop) continue;
        uint32_t cnt = style->prop_cnt - 1u;
        if(cnt == 0) {
            free(style->values_and_props);
            style->values_and_props = NULL;
            style->prop_cnt = 0;
            style->has_group = 0;
            return true;
        }
        uint8_t * block = malloc(cnt * (sizeof(lv_style_value_t) + sizeof(lv_style_prop_t)));
        if(block == NULL) return false;
        lv_style_value_t * new_values = (lv_style_value_t *)block;
        lv_style_prop_t * new_props = (lv_style_prop_t *)(block + cnt * sizeof(lv_style_value_t));
        uint32_t j = 0;
        style->has_group = 0;
        for(uint32_t k = 0; k < style->prop_cnt; k++) {
            if(k == i) continue;
            new_values[j] = values[k];
            new_props[j] = props[k];
            style->has_group |= lv_style_prop_group_bit(props[k]);
            j++;
        }
        free(style->values_and_props);
        style->values_and_props = block;
        style->prop_cnt = (uint8_t)cnt;
        return true;
    }
    return false;
}

bool lv_style_prop_has_flag(lv_style_prop_t prop, uint8_t flag)
{
    return (lv_style_prop_flags(prop) & flag) != 0;
}

void lv_style_transition_dsc_init(lv_style_transition_dsc_t * tr, const lv_style_prop_t props[],
                                  lv_anim_path_cb_t path_cb, uint32_t time, uint32_t delay, void * user_data)
{
    memset(tr, 0, sizeof(*tr));
    tr->props = props;
    tr->path_xcb = path_cb == NULL ? lv_anim_path_linear : path_cb;
    tr->time = time;
    tr->delay = delay;
    tr->user_data = user_data;
}
