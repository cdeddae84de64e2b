/**
 * @file lv_obj_style.c
 * Styles of objects: local styles, added styles and theme styles, in priority order, with
 * state selection, inheritance and defaults.
 */
#include "lv_obj_private.h"
#include "../misc/lv_style_private.h"

#define G LV_GLOBAL

static bool style_refr_enabled = true;

void lv_obj_enable_style_refresh(bool en)
{
    style_refr_enabled = en;
}

/* Index of the first non-local style: added styles go right before the ones added earlier. */
static uint32_t first_normal_index(const lv_obj_t * obj)
{
    uint32_t i = 0;
    while(i < obj->style_cnt && obj->styles[i].is_local) i++;
    return i;
}

static bool insert_style_entry(lv_obj_t * obj, uint32_t index, const lv_style_t * style, lv_style_selector_t selector,
                               bool is_local)
{
    lv_obj_style_epoch_next();
    lv_obj_style_t * n = realloc(obj->styles, (obj->style_cnt + 1) * sizeof(lv_obj_style_t));
    if(n == NULL) return false;
    obj->styles = n;
    memmove(&n[index + 1], &n[index], (obj->style_cnt - index) * sizeof(lv_obj_style_t));
    memset(&n[index], 0, sizeof(lv_obj_style_t));
    n[index].style = style;
    n[index].selector = selector;
    n[index].is_local = is_local;
    obj->style_cnt++;
    return true;
}

static void remove_style_entry(lv_obj_t * obj, uint32_t index)
{
    lv_obj_style_epoch_next();
    if(obj->styles[index].is_local) {
        lv_style_t * s = (lv_style_t *)obj->styles[index].style;
        lv_style_reset(s);
        free(s);
    }
    memmove(&obj->styles[index], &obj->styles[index + 1], (obj->style_cnt - index - 1) * sizeof(lv_obj_style_t));
    obj->style_cnt--;
    if(obj->style_cnt == 0) {
        free(obj->styles);
        obj->styles = NULL;
    }
}

void lv_obj_style_remove_all_internal(lv_obj_t * obj, bool free_local)
{
    LV_UNUSED(free_local);
    while(obj->style_cnt > 0) remove_style_entry(obj, obj->style_cnt - 1);
}

void lv_obj_add_style(lv_obj_t * obj, const lv_style_t * style, lv_style_selector_t selector)
{
    if(obj == NULL || style == NULL) return;
    /* Adding a style again moves it to the top instead of duplicating it. */
    bool was_refr = style_refr_enabled;
    style_refr_enabled = false;
    lv_obj_remove_style(obj, style, selector);
    style_refr_enabled = was_refr;

    insert_style_entry(obj, first_normal_index(obj), style, selector, false);
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), LV_STYLE_PROP_ANY);
}

bool lv_obj_replace_style(lv_obj_t * obj, const lv_style_t * old_style, const lv_style_t * new_style,
                          lv_style_selector_t selector)
{
    if(obj == NULL || old_style == NULL || new_style == NULL) return false;
    lv_state_t state = lv_obj_style_get_selector_state(selector);
    lv_part_t part = lv_obj_style_get_selector_part(selector);
    bool replaced = false;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        lv_obj_style_t * e = &obj->styles[i];
        if(e->is_local || e->style != old_style) continue;
        lv_state_t es = lv_obj_style_get_selector_state(e->selector);
        lv_part_t ep = lv_obj_style_get_selector_part(e->selector);
        if((state != LV_STATE_ANY && es != state) || (part != LV_PART_ANY && ep != part)) continue;
        e->style = new_style;
        replaced = true;
    }
    if(replaced) lv_obj_refresh_style(obj, part, LV_STYLE_PROP_ANY);
    return replaced;
}

void lv_obj_remove_style(lv_obj_t * obj, const lv_style_t * style, lv_style_selector_t selector)
{
    if(obj == NULL) return;
    lv_state_t state = lv_obj_style_get_selector_state(selector);
    lv_part_t part = lv_obj_style_get_selector_part(selector);
    bool deleted = false;
    for(uint32_t i = 0; i < obj->style_cnt;) {
        lv_obj_style_t * e = &obj->styles[i];
        lv_state_t es = lv_obj_style_get_selector_state(e->selector);
        lv_part_t ep = lv_obj_style_get_selector_part(e->selector);
        if((state != LV_STATE_ANY && es != state) || (part != LV_PART_ANY && ep != part) ||
           (style != NULL && style != e->style)) {
            i++;
            continue;
        }
        remove_style_entry(obj, i);
        deleted = true;
    }
    if(deleted) lv_obj_refresh_style(obj, part, LV_STYLE_PROP_ANY);
}

void lv_obj_remove_style_all(lv_obj_t * obj)
{
    lv_obj_remove_style(obj, NULL, LV_PART_ANY | LV_STATE_ANY);
}

static void report_style_change_core(lv_obj_t * obj, const lv_style_t * style)
{
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(style == NULL || obj->styles[i].style == style) {
            lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_ANY);
            break;
        }
    }
    for(uint32_t i = 0; i < obj->child_cnt; i++) report_style_change_core(obj->children[i], style);
}

void lv_obj_report_style_change(lv_style_t * style)
{
    lv_obj_style_epoch_next();
    if(!style_refr_enabled) return;
    for(uint32_t d = 0; d < G->display_cnt; d++) {
        lv_display_t * disp = G->displays[d];
        for(uint32_t i = 0; i < disp->screen_cnt; i++) report_style_change_core(disp->screens[i], style);
    }
}

static void refresh_children_style(lv_obj_t * obj, bool layout)
{
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t * child = obj->children[i];
        lv_obj_invalidate(child);
        lv_obj_send_event(child, LV_EVENT_STYLE_CHANGED, NULL);
        if(layout) lv_obj_mark_layout_as_dirty(child);
        refresh_children_style(child, layout);
    }
}

void lv_obj_refresh_style(lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop)
{
    lv_obj_style_epoch_next();
    LV_UNUSED(part);
    if(!style_refr_enabled || obj == NULL) return;
    lv_obj_invalidate(obj);
    bool layout = prop == LV_STYLE_PROP_ANY || lv_style_prop_has_flag(prop, LV_STYLE_PROP_FLAG_LAYOUT_UPDATE);
    if(layout) {
        lv_obj_mark_layout_as_dirty(obj);
        if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
    }
    lv_obj_send_event(obj, LV_EVENT_STYLE_CHANGED, NULL);
    if(prop == LV_STYLE_PROP_ANY || lv_style_prop_has_flag(prop, LV_STYLE_PROP_FLAG_INHERITABLE)) {
        refresh_children_style(obj, layout);
    }
    lv_obj_invalidate(obj);
}

void lv_obj_style_state_changed(lv_obj_t * obj, lv_state_t prev_state)
{
    lv_obj_style_epoch_next();
    /* Only a style bound to a state that changed can make the object look different. */
    lv_state_t changed = prev_state ^ obj->state;
    bool differs = false;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        lv_state_t s = lv_obj_style_get_selector_state(obj->styles[i].selector);
        if(s & changed) {
            differs = true;
            break;
        }
    }
    if(differs) lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_ANY);
}

/* Finds the value for one object and part, without inheritance. Among the styles whose state the
 * object is in, the one with the most specific state wins, and among equals the one listed first. */
static bool get_prop_core(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop, uint32_t group_bit,
                          lv_style_value_t * v)
{
    int32_t weight = -1;
    lv_state_t state = obj->state;
    const lv_obj_style_t * e = obj->styles;
    const lv_obj_style_t * end = e + obj->style_cnt;
    for(; e < end; e++) {
        lv_style_selector_t selector = e->selector;
        if(lv_obj_style_get_selector_part(selector) != part) continue;
        lv_state_t sl = lv_obj_style_get_selector_state(selector);
        /* A style of a state the object is not in, or one that cannot outrank what was found, is not read. */
        if((sl & ~state) || (int32_t)sl <= weight) continue;
        if(!lv_style_find_prop(e->style, prop, group_bit, v)) continue;
        /* Nothing can outrank the object's exact state. */
        if(sl == state) return true;
        weight = (int32_t)sl;
    }
    return weight >= 0;
}

lv_style_value_t lv_obj_get_style_prop(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop)
{
    lv_style_value_t v;
    bool inheritable = lv_style_prop_flags(prop) & LV_STYLE_PROP_FLAG_INHERITABLE;
    uint32_t group_bit = lv_style_prop_group_bit(prop);
    const lv_obj_t * o = obj;
    while(o) {
        if(get_prop_core(o, part, prop, group_bit, &v)) return v;
        if(!inheritable) break;
        /* Inherited values come from the main part of the parent. */
        part = LV_PART_MAIN;
        o = o->parent;
    }
    if(obj && part == LV_PART_MAIN && (prop == LV_STYLE_WIDTH || prop == LV_STYLE_HEIGHT)) {
        const lv_obj_class_t * c = obj->class_p;
        while(c) {
            int32_t d = prop == LV_STYLE_WIDTH ? c->width_def : c->height_def;
            if(d != 0) {
                v.num = d;
                return v;
            }
            c = c->base_class;
        }
        v.num = 0;
        return v;
    }
    return lv_style_prop_get_default(prop);
}

bool lv_obj_has_style_prop(const lv_obj_t * obj, lv_style_selector_t selector, lv_style_prop_t prop)
{
    lv_style_value_t v;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].selector != selector) continue;
        if(lv_style_get_prop(obj->styles[i].style, prop, &v) == LV_STYLE_RES_FOUND) return true;
    }
    return false;
}

void lv_obj_set_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector)
{
    lv_obj_style_epoch_next();
    if(obj == NULL) return;
    lv_style_t * style = NULL;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].is_local && obj->styles[i].selector == selector) {
            style = (lv_style_t *)obj->styles[i].style;
            break;
        }
    }
    if(style == NULL) {
        style = malloc(sizeof(lv_style_t));
        if(style == NULL) return;
        lv_style_init(style);
        if(!insert_style_entry(obj, 0, style, selector, true)) {
            free(style);
            return;
        }
    }
    lv_style_set_prop(style, prop, value);
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), prop);
}

lv_style_res_t lv_obj_get_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_value_t * value,
                                           lv_style_selector_t selector)
{
    if(obj == NULL) return LV_STYLE_RES_NOT_FOUND;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].is_local && obj->styles[i].selector == selector) {
            return lv_style_get_prop(obj->styles[i].style, prop, value);
        }
    }
    return LV_STYLE_RES_NOT_FOUND;
}

bool lv_obj_remove_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_selector_t selector)
{
    lv_obj_style_epoch_next();
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].is_local && obj->styles[i].selector == selector) {
            bool res = lv_style_remove_prop((lv_style_t *)obj->styles[i].style, prop);
            if(res) lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), prop);
            return res;
        }
    }
    return false;
}

static void fade_anim_cb(void * obj, int32_t v)
{
    lv_obj_set_style_opa(obj, (lv_opa_t)v, 0);
}

void lv_obj_fade_in(lv_obj_t * obj, uint32_t time, uint32_t delay)
{
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_values(&a, 0, LV_OPA_COVER);
    lv_anim_set_exec_cb(&a, fade_anim_cb);
    lv_anim_set_duration(&a, time);
    lv_anim_set_delay(&a, delay);
    lv_anim_start(&a);
}

void lv_obj_fade_out(lv_obj_t * obj, uint32_t time, uint32_t delay)
{
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_values(&a, lv_obj_get_style_opa(obj, 0), LV_OPA_TRANSP);
    lv_anim_set_exec_cb(&a, fade_anim_cb);
    lv_anim_set_duration(&a, time);
    lv_anim_set_delay(&a, delay);
    lv_anim_start(&a);
}

lv_opa_t lv_obj_get_style_opa_recursive(const lv_obj_t * obj, lv_part_t part)
{
    /* Each level at or above LV_OPA_MAX counts as opaque, each lower one scales by opa/256 rounding
     * down (200 gives 199); any level at or below LV_OPA_MIN hides the part. A part other than the
     * main one stands under its own object's main part. */
    uint32_t opa = LV_OPA_COVER;
    const lv_obj_t * o = obj;
    lv_part_t p = part;
    while(o) {
        lv_opa_t level = lv_obj_get_style_opa(o, p);
        if(level <= LV_OPA_MIN) return LV_OPA_TRANSP;
        if(level < LV_OPA_MAX) opa = (opa * level) >> 8;
        if(p != LV_PART_MAIN) p = LV_PART_MAIN;
        else o = o->parent;
    }
    if(opa <= LV_OPA_MIN) return LV_OPA_TRANSP;
    return opa >= LV_OPA_MAX ? LV_OPA_COVER : (lv_opa_t)opa;
}

lv_text_align_t lv_obj_calculate_style_text_align(const lv_obj_t * obj, lv_part_t part, const char * txt)
{
    LV_UNUSED(txt);
    lv_text_align_t align = lv_obj_get_style_text_align(obj, part);
    if(align == LV_TEXT_ALIGN_AUTO) align = LV_TEXT_ALIGN_LEFT;
    return align;
}
