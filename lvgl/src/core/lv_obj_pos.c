/**
 * @file lv_obj_pos.c
 * Position and size, the postponed layout (align, content size, flex) and invalidation.
 */
#include "lv_obj_private.h"
#include "../misc/lv_unsupported_private.h"

#define G LV_GLOBAL

static void flex_apply(lv_obj_t * cont);

/* While the layout resizes and then moves an object, its intermediate places are not
 * invalidated: the old and the final area are, once. */
static lv_obj_t * layout_obj_in_progress;

static void invalidate_unless_in_layout(lv_obj_t * obj)
{
    if(obj != layout_obj_in_progress) lv_obj_invalidate(obj);
}

/*---------- setters ----------*/

void lv_obj_set_pos(lv_obj_t * obj, int32_t x, int32_t y)
{
    lv_obj_set_x(obj, x);
    lv_obj_set_y(obj, y);
}

void lv_obj_set_x(lv_obj_t * obj, int32_t x)
{
    lv_style_value_t v;
    if(lv_obj_get_local_style_prop(obj, LV_STYLE_X, &v, 0) == LV_STYLE_RES_FOUND && v.num == x) return;
    lv_obj_set_style_x(obj, x, 0);
}

void lv_obj_set_y(lv_obj_t * obj, int32_t y)
{
    lv_style_value_t v;
    if(lv_obj_get_local_style_prop(obj, LV_STYLE_Y, &v, 0) == LV_STYLE_RES_FOUND && v.num == y) return;
    lv_obj_set_style_y(obj, y, 0);
}

void lv_obj_set_size(lv_obj_t * obj, int32_t w, int32_t h)
{
    lv_obj_set_width(obj, w);
    lv_obj_set_height(obj, h);
}

void lv_obj_set_width(lv_obj_t * obj, int32_t w)
{
    lv_style_value_t v;
    if(lv_obj_get_local_style_prop(obj, LV_STYLE_WIDTH, &v, 0) == LV_STYLE_RES_FOUND && v.num == w) return;
    lv_obj_set_style_width(obj, w, 0);
}

void lv_obj_set_height(lv_obj_t * obj, int32_t h)
{
    lv_style_value_t v;
    if(lv_obj_get_local_style_prop(obj, LV_STYLE_HEIGHT, &v, 0) == LV_STYLE_RES_FOUND && v.num == h) return;
    lv_obj_set_style_height(obj, h, 0);
}

void lv_obj_set_content_width(lv_obj_t * obj, int32_t w)
{
    int32_t l = lv_obj_get_style_space_left(obj, LV_PART_MAIN);
    int32_t r = lv_obj_get_style_space_right(obj, LV_PART_MAIN);
    lv_obj_set_width(obj, w + l + r);
}

void lv_obj_set_content_height(lv_obj_t * obj, int32_t h)
{
    int32_t t = lv_obj_get_style_space_top(obj, LV_PART_MAIN);
    int32_t b = lv_obj_get_style_space_bottom(obj, LV_PART_MAIN);
    lv_obj_set_height(obj, h + t + b);
}

void lv_obj_set_layout(lv_obj_t * obj, uint32_t layout)
{
    lv_obj_set_style_layout(obj, (uint16_t)layout, 0);
}

void lv_obj_set_align(lv_obj_t * obj, lv_align_t align)
{
    lv_obj_set_style_align(obj, align, 0);
}

void lv_obj_align(lv_obj_t * obj, lv_align_t align, int32_t x_ofs, int32_t y_ofs)
{
    lv_obj_set_style_align(obj, align, 0);
    lv_obj_set_pos(obj, x_ofs, y_ofs);
}

void lv_obj_align_to(lv_obj_t * obj, const lv_obj_t * base, lv_align_t align, int32_t x_ofs, int32_t y_ofs)
{
    if(obj == NULL) return;
    lv_obj_update_layout(obj);
    if(base == NULL) base = obj->parent;
    if(base == NULL) return;
    lv_obj_t * parent = obj->parent;
    if(parent == NULL) return;

    int32_t bleft = lv_obj_get_style_space_left(base, LV_PART_MAIN);
    int32_t btop = lv_obj_get_style_space_top(base, LV_PART_MAIN);
    int32_t bcw = lv_obj_get_content_width(base);
    int32_t bch = lv_obj_get_content_height(base);
    int32_t bw = lv_obj_get_width(base);
    int32_t bh = lv_obj_get_height(base);
    int32_t w = lv_obj_get_width(obj);
    int32_t h = lv_obj_get_height(obj);
    int32_t x = 0;
    int32_t y = 0;

    if(align == LV_ALIGN_DEFAULT) align = LV_ALIGN_TOP_LEFT;
    switch(align) {
        /* Inside alignments use the base's padded content box. */
        case LV_ALIGN_CENTER: x = bcw / 2 - w / 2 + bleft; y = bch / 2 - h / 2 + btop; break;
        case LV_ALIGN_TOP_LEFT: x = bleft; y = btop; break;
        case LV_ALIGN_TOP_MID: x = bcw / 2 - w / 2 + bleft; y = btop; break;
        case LV_ALIGN_TOP_RIGHT: x = bcw - w + bleft; y = btop; break;
        case LV_ALIGN_BOTTOM_LEFT: x = bleft; y = bch - h + btop; break;
        case LV_ALIGN_BOTTOM_MID: x = bcw / 2 - w / 2 + bleft; y = bch - h + btop; break;
        case LV_ALIGN_BOTTOM_RIGHT: x = bcw - w + bleft; y = bch - h + btop; break;
        case LV_ALIGN_LEFT_MID: x = bleft; y = bch / 2 - h / 2 + btop; break;
        case LV_ALIGN_RIGHT_MID: x = bcw - w + bleft; y = bch / 2 - h / 2 + btop; break;
        /* Outside alignments use the base's outer box. */
        case LV_ALIGN_OUT_TOP_LEFT: x = 0; y = -h; break;
        case LV_ALIGN_OUT_TOP_MID: x = bw / 2 - w / 2; y = -h; break;
        case LV_ALIGN_OUT_TOP_RIGHT: x = bw - w; y = -h; break;
        case LV_ALIGN_OUT_BOTTOM_LEFT: x = 0; y = bh; break;
        case LV_ALIGN_OUT_BOTTOM_MID: x = bw / 2 - w / 2; y = bh; break;
        case LV_ALIGN_OUT_BOTTOM_RIGHT: x = bw - w; y = bh; break;
        case LV_ALIGN_OUT_LEFT_TOP: x = -w; y = 0; break;
        case LV_ALIGN_OUT_LEFT_MID: x = -w; y = bh / 2 - h / 2; break;
        case LV_ALIGN_OUT_LEFT_BOTTOM: x = -w; y = bh - h; break;
        case LV_ALIGN_OUT_RIGHT_TOP: x = bw; y = 0; break;
        case LV_ALIGN_OUT_RIGHT_MID: x = bw; y = bh / 2 - h / 2; break;
        case LV_ALIGN_OUT_RIGHT_BOTTOM: x = bw; y = bh - h; break;
        default: break;
    }
    int32_t pleft = lv_obj_get_style_space_left(parent, LV_PART_MAIN);
    int32_t ptop = lv_obj_get_style_space_top(parent, LV_PART_MAIN);
    x += x_ofs + base->coords.x1 - parent->coords.x1 + lv_obj_get_scroll_left(parent) - pleft;
    y += y_ofs + base->coords.y1 - parent->coords.y1 + lv_obj_get_scroll_top(parent) - ptop;
    lv_obj_set_style_align(obj, LV_ALIGN_TOP_LEFT, 0);
    lv_obj_set_pos(obj, x, y);
}

/*---------- getters ----------*/

void lv_obj_get_coords(const lv_obj_t * obj, lv_area_t * coords)
{
    *coords = obj->coords;
}

int32_t lv_obj_get_x(const lv_obj_t * obj)
{
    if(obj->parent == NULL) return obj->coords.x1;
    return obj->coords.x1 - obj->parent->coords.x1 + lv_obj_get_scroll_x(obj->parent) -
           lv_obj_get_style_space_left(obj->parent, LV_PART_MAIN);
}

int32_t lv_obj_get_x2(const lv_obj_t * obj)
{
    return lv_obj_get_x(obj) + lv_obj_get_width(obj);
}

int32_t lv_obj_get_y(const lv_obj_t * obj)
{
    if(obj->parent == NULL) return obj->coords.y1;
    return obj->coords.y1 - obj->parent->coords.y1 + lv_obj_get_scroll_y(obj->parent) -
           lv_obj_get_style_space_top(obj->parent, LV_PART_MAIN);
}

int32_t lv_obj_get_y2(const lv_obj_t * obj)
{
    return lv_obj_get_y(obj) + lv_obj_get_height(obj);
}

int32_t lv_obj_get_x_aligned(const lv_obj_t * obj)
{
    return lv_obj_get_style_x(obj, LV_PART_MAIN);
}

int32_t lv_obj_get_y_aligned(const lv_obj_t * obj)
{
    return lv_obj_get_style_y(obj, LV_PART_MAIN);
}

int32_t lv_obj_get_width(const lv_obj_t * obj)
{
    if(obj == NULL) return 0;
    return lv_area_get_width(&obj->coords);
}

int32_t lv_obj_get_height(const lv_obj_t * obj)
{
    if(obj == NULL) return 0;
    return lv_area_get_height(&obj->coords);
}

int32_t lv_obj_get_content_width(const lv_obj_t * obj)
{
    return lv_obj_get_width(obj) - lv_obj_get_style_space_left(obj, LV_PART_MAIN) -
           lv_obj_get_style_space_right(obj, LV_PART_MAIN);
}

int32_t lv_obj_get_content_height(const lv_obj_t * obj)
{
    return lv_obj_get_height(obj) - lv_obj_get_style_space_top(obj, LV_PART_MAIN) -
           lv_obj_get_style_space_bottom(obj, LV_PART_MAIN);
}

void lv_obj_get_content_coords(const lv_obj_t * obj, lv_area_t * area)
{
    *area = obj->coords;
    area->x1 += lv_obj_get_style_space_left(obj, LV_PART_MAIN);
    area->x2 -= lv_obj_get_style_space_right(obj, LV_PART_MAIN);
    area->y1 += lv_obj_get_style_space_top(obj, LV_PART_MAIN);
    area->y2 -= lv_obj_get_style_space_bottom(obj, LV_PART_MAIN);
}

static void self_size(const lv_obj_t * obj, lv_point_t * p)
{
    p->x = 0;
    p->y = 0;
    const lv_obj_class_t * c = obj->class_p;
    while(c && c->self_size_cb == NULL) c = c->base_class;
    if(c) c->self_size_cb((lv_obj_t *)obj, p);
}

int32_t lv_obj_get_self_width(const lv_obj_t * obj)
{
    lv_point_t p;
    self_size(obj, &p);
    return p.x;
}

int32_t lv_obj_get_self_height(const lv_obj_t * obj)
{
    lv_point_t p;
    self_size(obj, &p);
    return p.y;
}

bool lv_obj_refresh_self_size(lv_obj_t * obj)
{
    int32_t w = lv_obj_get_style_width(obj, LV_PART_MAIN);
    int32_t h = lv_obj_get_style_height(obj, LV_PART_MAIN);
    if(w != LV_SIZE_CONTENT && h != LV_SIZE_CONTENT) return false;
    lv_obj_mark_layout_as_dirty(obj);
    return true;
}

/*---------- layout ----------*/

void lv_obj_mark_layout_as_dirty(lv_obj_t * obj)
{
    obj->layout_inv = 1;
    lv_obj_t * scr = lv_obj_get_screen(obj);
    scr->scr_layout_inv = 1;
    /* The layout is brought up to date by the refresh. */
    if(scr->disp) lv_display_refr_request(scr->disp);
}

bool lv_obj_is_layout_positioned(const lv_obj_t * obj)
{
    if(lv_obj_has_flag_any(obj, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING)) return false;
    if(obj->parent == NULL) return false;
    return lv_obj_get_style_layout(obj->parent, LV_PART_MAIN) != LV_LAYOUT_NONE;
}

int32_t lv_clamp_width(int32_t width, int32_t min_width, int32_t max_width, int32_t ref_width)
{
    if(LV_COORD_IS_PCT(min_width)) min_width = (ref_width * LV_COORD_GET_PCT(min_width)) / 100;
    if(LV_COORD_IS_PCT(max_width)) max_width = (ref_width * LV_COORD_GET_PCT(max_width)) / 100;
    return LV_CLAMP(min_width, width, max_width);
}

int32_t lv_clamp_height(int32_t height, int32_t min_height, int32_t max_height, int32_t ref_height)
{
    return lv_clamp_width(height, min_height, max_height, ref_height);
}

static bool counts_for_content(const lv_obj_t * child)
{
    return !lv_obj_has_flag_any(child, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING);
}

/* Width the content needs: the widget's own content, or its children's extent, with paddings. A
 * child aligned to the left counts where it ends; one aligned otherwise (its place depends on this
 * width) counts with its width alone, and only where its y offset is 0 (9.1 looks at y here too). */
static int32_t calc_content_width(lv_obj_t * obj)
{
    int32_t space_left = lv_obj_get_style_space_left(obj, LV_PART_MAIN);
    int32_t space_right = lv_obj_get_style_space_right(obj, LV_PART_MAIN);
    int32_t self_w = lv_obj_get_self_width(obj) + space_left + space_right;
    int32_t child_res = LV_COORD_MIN;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t * child = obj->children[i];
        if(!counts_for_content(child)) continue;
        if(lv_obj_is_layout_positioned(child)) {
            child_res = LV_MAX(child_res, child->coords.x2 - obj->coords.x1 + 1);
            continue;
        }
        if(LV_COORD_IS_PCT(lv_obj_get_style_x(child, LV_PART_MAIN))) lv_unsupported_warn(LV_UNSUPPORTED_PCT_IN_CONTENT_PARENT);
        switch(lv_obj_get_style_align(child, LV_PART_MAIN)) {
            case LV_ALIGN_DEFAULT:
            case LV_ALIGN_TOP_LEFT:
            case LV_ALIGN_BOTTOM_LEFT:
            case LV_ALIGN_LEFT_MID:
                child_res = LV_MAX(child_res, child->coords.x2 - obj->coords.x1 + 1);
                break;
            default:
                if(lv_obj_get_style_y(child, LV_PART_MAIN) == 0) {
                    child_res = LV_MAX(child_res, lv_obj_get_width(child) + space_left);
                }
                break;
        }
    }
    if(child_res == LV_COORD_MIN) return self_w;
    return LV_MAX(child_res + space_right, self_w);
}

/* Height the content needs, as the width: children aligned to the top count where they end, others
 * with their height alone, where their y offset is 0. */
static int32_t calc_content_height(lv_obj_t * obj)
{
    int32_t space_top = lv_obj_get_style_space_top(obj, LV_PART_MAIN);
    int32_t space_bottom = lv_obj_get_style_space_bottom(obj, LV_PART_MAIN);
    int32_t self_h = lv_obj_get_self_height(obj) + space_top + space_bottom;
    int32_t child_res = LV_COORD_MIN;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t * child = obj->children[i];
        if(!counts_for_content(child)) continue;
        if(lv_obj_is_layout_positioned(child)) {
            child_res = LV_MAX(child_res, child->coords.y2 - obj->coords.y1 + 1);
            continue;
        }
        if(LV_COORD_IS_PCT(lv_obj_get_style_y(child, LV_PART_MAIN))) lv_unsupported_warn(LV_UNSUPPORTED_PCT_IN_CONTENT_PARENT);
        switch(lv_obj_get_style_align(child, LV_PART_MAIN)) {
            case LV_ALIGN_DEFAULT:
            case LV_ALIGN_TOP_LEFT:
            case LV_ALIGN_TOP_MID:
            case LV_ALIGN_TOP_RIGHT:
                child_res = LV_MAX(child_res, child->coords.y2 - obj->coords.y1 + 1);
                break;
            default:
                if(lv_obj_get_style_y(child, LV_PART_MAIN) == 0) {
                    child_res = LV_MAX(child_res, lv_obj_get_height(child) + space_top);
                }
                break;
        }
    }
    if(child_res == LV_COORD_MIN) return self_h;
    return LV_MAX(child_res + space_bottom, self_h);
}

/* The object's size changed: redraw, tell the parent and let the children follow. */
static void size_changed(lv_obj_t * obj, const lv_area_t * old)
{
    lv_obj_send_event(obj, LV_EVENT_SIZE_CHANGED, (void *)old);
    if(obj->parent) lv_obj_send_event(obj->parent, LV_EVENT_CHILD_CHANGED, obj);
    for(uint32_t i = 0; i < obj->child_cnt; i++) lv_obj_mark_layout_as_dirty(obj->children[i]);
    lv_obj_readjust_scroll(obj, LV_ANIM_OFF);
}

/* Both sides are found from the object as it is, then given at once: a content height that depends
 * on the width (wrapped text) is found with the old width and settles on the next pass, which the
 * new size asks for. */
static bool refr_size(lv_obj_t * obj)
{
    lv_obj_t * parent = obj->parent;
    if(parent == NULL) return false;
    lv_area_t old = obj->coords;

    int32_t w = lv_obj_get_width(obj);
    if(!obj->w_layout) {
        int32_t sw = lv_obj_get_style_width(obj, LV_PART_MAIN);
        int32_t pw = lv_obj_get_content_width(parent);
        if(sw == LV_SIZE_CONTENT) w = calc_content_width(obj);
        else if(LV_COORD_IS_PCT(sw)) {
            if(lv_obj_get_style_width(parent, LV_PART_MAIN) == LV_SIZE_CONTENT) {
                lv_unsupported_warn(LV_UNSUPPORTED_PCT_IN_CONTENT_PARENT);
            }
            w = (pw * LV_COORD_GET_PCT(sw)) / 100;
        }
        else w = sw;
        w = lv_clamp_width(w, lv_obj_get_style_min_width(obj, LV_PART_MAIN), lv_obj_get_style_max_width(obj,
                                                                                                           LV_PART_MAIN), pw);
    }
    int32_t h = lv_obj_get_height(obj);
    if(!obj->h_layout) {
        int32_t sh = lv_obj_get_style_height(obj, LV_PART_MAIN);
        int32_t ph = lv_obj_get_content_height(parent);
        if(sh == LV_SIZE_CONTENT) h = calc_content_height(obj);
        else if(LV_COORD_IS_PCT(sh)) {
            if(lv_obj_get_style_height(parent, LV_PART_MAIN) == LV_SIZE_CONTENT) {
                lv_unsupported_warn(LV_UNSUPPORTED_PCT_IN_CONTENT_PARENT);
            }
            h = (ph * LV_COORD_GET_PCT(sh)) / 100;
        }
        else h = sh;
        h = lv_clamp_height(h, lv_obj_get_style_min_height(obj, LV_PART_MAIN),
                            lv_obj_get_style_max_height(obj, LV_PART_MAIN), ph);
    }
    if(w == lv_obj_get_width(obj) && h == lv_obj_get_height(obj)) return false;
    invalidate_unless_in_layout(obj);
    obj->coords.x2 = obj->coords.x1 + w - 1;
    obj->coords.y2 = obj->coords.y1 + h - 1;
    invalidate_unless_in_layout(obj);
    size_changed(obj, &old);
    return true;
}

void lv_obj_move_children_by(lv_obj_t * obj, int32_t x_diff, int32_t y_diff, bool ignore_floating)
{
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t * child = obj->children[i];
        if(ignore_floating && lv_obj_has_flag(child, LV_OBJ_FLAG_FLOATING)) continue;
        lv_area_move(&child->coords, x_diff, y_diff);
        lv_obj_move_children_by(child, x_diff, y_diff, false);
    }
}

void lv_obj_move_to(lv_obj_t * obj, int32_t x, int32_t y)
{
    lv_obj_t * parent = obj->parent;
    if(parent) {
        x += lv_obj_get_style_space_left(parent, LV_PART_MAIN) + parent->coords.x1;
        y += lv_obj_get_style_space_top(parent, LV_PART_MAIN) + parent->coords.y1;
        if(!lv_obj_has_flag(obj, LV_OBJ_FLAG_FLOATING)) {
            x += parent->scroll.x;
            y += parent->scroll.y;
        }
    }
    int32_t dx = x - obj->coords.x1;
    int32_t dy = y - obj->coords.y1;
    if(dx == 0 && dy == 0) return;
    invalidate_unless_in_layout(obj);
    lv_area_move(&obj->coords, dx, dy);
    lv_obj_move_children_by(obj, dx, dy, false);
    invalidate_unless_in_layout(obj);
    if(parent) lv_obj_send_event(parent, LV_EVENT_CHILD_CHANGED, obj);
}

void lv_obj_refr_pos(lv_obj_t * obj)
{
    if(lv_obj_is_layout_positioned(obj)) return;
    lv_obj_t * parent = obj->parent;
    int32_t x = lv_obj_get_style_x(obj, LV_PART_MAIN);
    int32_t y = lv_obj_get_style_y(obj, LV_PART_MAIN);
    if(parent == NULL) {
        lv_obj_move_to(obj, x, y);
        return;
    }
    int32_t pw = lv_obj_get_content_width(parent);
    int32_t ph = lv_obj_get_content_height(parent);
    if(LV_COORD_IS_PCT(x)) x = (pw * LV_COORD_GET_PCT(x)) / 100;
    if(LV_COORD_IS_PCT(y)) y = (ph * LV_COORD_GET_PCT(y)) / 100;
    int32_t w = lv_obj_get_width(obj);
    int32_t h = lv_obj_get_height(obj);
    switch(lv_obj_get_style_align(obj, LV_PART_MAIN)) {
        case LV_ALIGN_TOP_MID: x += pw / 2 - w / 2; break;
        case LV_ALIGN_TOP_RIGHT: x += pw - w; break;
        case LV_ALIGN_LEFT_MID: y += ph / 2 - h / 2; break;
        case LV_ALIGN_BOTTOM_LEFT: y += ph - h; break;
        case LV_ALIGN_BOTTOM_MID: x += pw / 2 - w / 2; y += ph - h; break;
        case LV_ALIGN_BOTTOM_RIGHT: x += pw - w; y += ph - h; break;
        case LV_ALIGN_RIGHT_MID: x += pw - w; y += ph / 2 - h / 2; break;
        case LV_ALIGN_CENTER: x += pw / 2 - w / 2; y += ph / 2 - h / 2; break;
        default: break;
    }
    lv_obj_move_to(obj, x, y);
}

static void layout_update_core(lv_obj_t * obj)
{
    for(uint32_t i = 0; i < obj->child_cnt; i++) layout_update_core(obj->children[i]);
    if(!obj->layout_inv) return;
    obj->layout_inv = 0;
    lv_area_t old = obj->coords;
    lv_obj_t * outer = layout_obj_in_progress;
    layout_obj_in_progress = obj;
    refr_size(obj);
    lv_obj_refr_pos(obj);
    layout_obj_in_progress = outer;
    if(!_lv_area_is_equal(&old, &obj->coords)) {
        int32_t ext = lv_obj_get_ext_draw_size(obj);
        lv_area_increase(&old, ext, ext);
        if(old.x1 <= old.x2 && old.y1 <= old.y2) lv_obj_invalidate_area(obj, &old);
        lv_obj_invalidate(obj);
    }
    if(lv_obj_get_style_base_dir(obj, LV_PART_MAIN) == LV_BASE_DIR_RTL) lv_unsupported_warn(LV_UNSUPPORTED_RTL);
    if(obj->child_cnt > 0 && lv_obj_get_style_layout(obj, LV_PART_MAIN) == LV_LAYOUT_GRID) {
        lv_unsupported_warn(LV_UNSUPPORTED_GRID);
    }
    if(obj->child_cnt > 0 && lv_obj_get_style_layout(obj, LV_PART_MAIN) == LV_LAYOUT_FLEX) {
        flex_apply(obj);
        /* A content-sized flex container follows its items. */
        if(lv_obj_get_style_width(obj, LV_PART_MAIN) == LV_SIZE_CONTENT ||
           lv_obj_get_style_height(obj, LV_PART_MAIN) == LV_SIZE_CONTENT) {
            if(refr_size(obj)) lv_obj_refr_pos(obj);
        }
    }
}

void lv_obj_update_layout(const lv_obj_t * obj)
{
    static bool running = false;
    if(running || obj == NULL) return;
    running = true;
    lv_obj_t * scr = lv_obj_get_screen(obj);
    /* Sizes and positions depend on each other; repeat until nothing changes (bounded). */
    for(int pass = 0; pass < 32 && scr->scr_layout_inv; pass++) {
        scr->scr_layout_inv = 0;
        layout_update_core(scr);
    }
    running = false;
}

/*---------- flex ----------*/

void lv_obj_set_flex_flow(lv_obj_t * obj, lv_flex_flow_t flow)
{
    lv_obj_set_style_flex_flow(obj, flow, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, 0);
}

void lv_obj_set_flex_align(lv_obj_t * obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_cross_place)
{
    lv_obj_set_style_flex_main_place(obj, main_place, 0);
    lv_obj_set_style_flex_cross_place(obj, cross_place, 0);
    lv_obj_set_style_flex_track_place(obj, track_cross_place, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, 0);
}

void lv_obj_set_flex_grow(lv_obj_t * obj, uint8_t grow)
{
    lv_obj_set_style_flex_grow(obj, grow, 0);
    if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
}

/* Where content of `content` px starts in `space` px and the extra gap between its `cnt` pieces,
 * for one placement. With a single piece the spacing placements centre it; no space is too little
 * (the gaps may go negative). */
static void place_content(lv_flex_align_t place, int32_t space, int32_t content, int32_t cnt, int32_t * start,
                          int32_t * extra_gap)
{
    if(cnt <= 1 && (place == LV_FLEX_ALIGN_SPACE_BETWEEN || place == LV_FLEX_ALIGN_SPACE_AROUND ||
                    place == LV_FLEX_ALIGN_SPACE_EVENLY)) {
        place = LV_FLEX_ALIGN_CENTER;
    }
    int32_t free_space = space - content;
    *start = 0;
    *extra_gap = 0;
    switch(place) {
        case LV_FLEX_ALIGN_CENTER: *start = free_space / 2; break;
        case LV_FLEX_ALIGN_END: *start = free_space; break;
        case LV_FLEX_ALIGN_SPACE_BETWEEN: *extra_gap = free_space / (cnt - 1); break;
        case LV_FLEX_ALIGN_SPACE_AROUND:
            *extra_gap = free_space / cnt;
            *start = *extra_gap / 2;
            break;
        case LV_FLEX_ALIGN_SPACE_EVENLY:
            *extra_gap = free_space / (cnt + 1);
            *start = *extra_gap;
            break;
        default: break;
    }
}

/* Sets the main size of a grown item. */
static void set_grown_size(lv_obj_t * item, bool row, int32_t s)
{
    if(row) {
        item->w_layout = 1;
        item->h_layout = 0;
    }
    else {
        item->h_layout = 1;
        item->w_layout = 0;
    }
    if((row ? lv_obj_get_width(item) : lv_obj_get_height(item)) == s) return;
    lv_area_t old = item->coords;
    lv_obj_invalidate(item);
    if(row) item->coords.x2 = item->coords.x1 + s - 1;
    else item->coords.y2 = item->coords.y1 + s - 1;
    lv_obj_invalidate(item);
    lv_obj_send_event(item, LV_EVENT_SIZE_CHANGED, &old);
    lv_obj_mark_layout_as_dirty(item);
}

/* Grown items share what the fixed items leave of the track in whole units of their grow values,
 * each kept within its own minimum and maximum size; when one is held at a limit the others share
 * again what is left. Only a container that is not sized by its content has room to share. */
static void flex_grow(lv_obj_t * cont, bool row, int32_t space, uint32_t grow_cnt)
{
    typedef struct {
        lv_obj_t * item;
        int32_t grow;
        int32_t min;
        int32_t max;
        int32_t size;
        bool clamped;
    } grow_item_t;
    grow_item_t * g = calloc(grow_cnt, sizeof(*g));
    if(g == NULL) return;
    uint32_t n = 0;
    for(uint32_t i = 0; i < cont->child_cnt && n < grow_cnt; i++) {
        lv_obj_t * item = cont->children[i];
        if(!lv_obj_is_layout_positioned(item)) continue;
        uint8_t grow = lv_obj_get_style_flex_grow(item, LV_PART_MAIN);
        if(grow == 0) continue;
        g[n].item = item;
        g[n].grow = grow;
        /* The limits as the style holds them, percentages not resolved. */
        g[n].min = row ? lv_obj_get_style_min_width(item, LV_PART_MAIN) : lv_obj_get_style_min_height(item, LV_PART_MAIN);
        g[n].max = row ? lv_obj_get_style_max_width(item, LV_PART_MAIN) : lv_obj_get_style_max_height(item, LV_PART_MAIN);
        n++;
    }
    bool again = true;
    while(again) {
        again = false;
        int32_t grow_sum = 0;
        int32_t left = space;
        for(uint32_t i = 0; i < n; i++) {
            if(g[i].clamped) left -= g[i].size;
            else grow_sum += g[i].grow;
        }
        for(uint32_t i = 0; i < n; i++) {
            if(g[i].clamped) continue;
            int32_t size = (left / grow_sum) * g[i].grow;
            int32_t held = LV_CLAMP(g[i].min, size, g[i].max);
            if(held != size) {
                g[i].clamped = true;
                again = true;
            }
            g[i].size = held;
            grow_sum -= g[i].grow;
            left -= held;
        }
    }
    for(uint32_t i = 0; i < n; i++) set_grown_size(g[i].item, row, g[i].size);
    free(g);
}

/* One track (no wrapping): items along the main axis with gaps, placed across within the track. */
static void flex_apply(lv_obj_t * cont)
{
    lv_flex_flow_t flow = lv_obj_get_style_flex_flow(cont, LV_PART_MAIN);
    if(flow & _LV_FLEX_WRAP) lv_unsupported_warn(LV_UNSUPPORTED_FLEX_WRAP);
    bool row = (flow & _LV_FLEX_COLUMN) == 0;
    bool rev = (flow & _LV_FLEX_REVERSE) != 0;
    lv_flex_align_t main_place = lv_obj_get_style_flex_main_place(cont, LV_PART_MAIN);
    lv_flex_align_t cross_place = lv_obj_get_style_flex_cross_place(cont, LV_PART_MAIN);
    lv_flex_align_t track_place = lv_obj_get_style_flex_track_place(cont, LV_PART_MAIN);
    int32_t gap = row ? lv_obj_get_style_pad_column(cont, LV_PART_MAIN) : lv_obj_get_style_pad_row(cont, LV_PART_MAIN);
    bool main_content = (row ? lv_obj_get_style_width(cont, LV_PART_MAIN) : lv_obj_get_style_height(cont,
                                                                                                   LV_PART_MAIN)) == LV_SIZE_CONTENT;
    /* Sized by its content across, unless its own parent's layout sizes it that way. */
    bool cross_content = (row ? lv_obj_get_style_height(cont, LV_PART_MAIN) == LV_SIZE_CONTENT && !cont->h_layout
                          : lv_obj_get_style_width(cont, LV_PART_MAIN) == LV_SIZE_CONTENT && !cont->w_layout);
    int32_t cont_main = row ? lv_obj_get_content_width(cont) : lv_obj_get_content_height(cont);
    int32_t cont_cross = row ? lv_obj_get_content_height(cont) : lv_obj_get_content_width(cont);

    uint32_t n = 0;
    int32_t fixed = 0;
    uint32_t grow_cnt = 0;
    int32_t track_cross = 0;
    for(uint32_t i = 0; i < cont->child_cnt; i++) {
        lv_obj_t * item = cont->children[i];
        if(!lv_obj_is_layout_positioned(item)) continue;
        if(lv_obj_get_style_margin_top(item, LV_PART_MAIN) || lv_obj_get_style_margin_bottom(item, LV_PART_MAIN) ||
           lv_obj_get_style_margin_left(item, LV_PART_MAIN) || lv_obj_get_style_margin_right(item, LV_PART_MAIN)) {
            lv_unsupported_warn(LV_UNSUPPORTED_MARGIN);
        }
        if(lv_obj_get_style_flex_grow(item, LV_PART_MAIN)) grow_cnt++;
        else fixed += row ? lv_obj_get_width(item) : lv_obj_get_height(item);
        int32_t cs = row ? lv_obj_get_height(item) : lv_obj_get_width(item);
        track_cross = LV_MAX(track_cross, cs);
        n++;
    }
    if(n == 0) return;
    fixed += gap * (int32_t)(n - 1);

    /* With grown items the track takes the whole content size, whether they fill it or not. */
    int32_t track_main = fixed;
    if(grow_cnt > 0) {
        if(main_content) {
            for(uint32_t i = 0; i < cont->child_cnt; i++) {
                lv_obj_t * item = cont->children[i];
                if(lv_obj_is_layout_positioned(item) && lv_obj_get_style_flex_grow(item, LV_PART_MAIN)) {
                    set_grown_size(item, row, 0);
                }
            }
        }
        else {
            flex_grow(cont, row, cont_main - fixed, grow_cnt);
            track_main = cont_main;
        }
    }
    for(uint32_t i = 0; i < cont->child_cnt; i++) {
        lv_obj_t * item = cont->children[i];
        if(!lv_obj_is_layout_positioned(item) || lv_obj_get_style_flex_grow(item, LV_PART_MAIN)) continue;
        item->w_layout = 0;
        item->h_layout = 0;
    }

    int32_t pos = 0;
    int32_t extra_gap = 0;
    if(!main_content) place_content(main_place, cont_main, track_main, (int32_t)n, &pos, &extra_gap);
    /* A content-sized container has no room across to place its track in. */
    int32_t track_ofs = 0;
    int32_t unused_gap;
    if(!cross_content) place_content(track_place, cont_cross, track_cross, 1, &track_ofs, &unused_gap);

    /* Centring across takes the track as one pixel wider when it is odd, so that items whose sizes
     * differ by one stay where they were. */
    int32_t track_cross_even = (track_cross + 1) & ~1;
    for(uint32_t k = 0; k < cont->child_cnt; k++) {
        uint32_t i = rev ? cont->child_cnt - 1 - k : k;
        lv_obj_t * item = cont->children[i];
        if(!lv_obj_is_layout_positioned(item)) continue;
        int32_t ms = row ? lv_obj_get_width(item) : lv_obj_get_height(item);
        int32_t cs = row ? lv_obj_get_height(item) : lv_obj_get_width(item);
        int32_t cross = track_ofs;
        if(cross_place == LV_FLEX_ALIGN_CENTER) cross += (track_cross_even - cs) / 2;
        else if(cross_place == LV_FLEX_ALIGN_END) cross += track_cross - cs;
        if(row) lv_obj_move_to(item, pos, cross);
        else lv_obj_move_to(item, cross, pos);
        pos += ms + gap + extra_gap;
    }
}

/*---------- invalidation and visibility ----------*/

static int32_t ext_draw_size(lv_obj_t * obj);

/* Found for every object drawn in every area of a refresh: kept until a style changes. */
int32_t lv_obj_get_ext_draw_size(lv_obj_t * obj)
{
    if(obj->ext_draw_epoch != G->style_epoch) {
        obj->ext_draw_size = ext_draw_size(obj);
        obj->ext_draw_epoch = G->style_epoch;
    }
    return obj->ext_draw_size;
}

static int32_t ext_draw_size(lv_obj_t * obj)
{
    int32_t s = 0;
    int32_t ow = lv_obj_get_style_outline_width(obj, LV_PART_MAIN);
    if(ow > 0 && lv_obj_get_style_outline_opa(obj, LV_PART_MAIN) > LV_OPA_MIN) {
        s = LV_MAX(s, ow + lv_obj_get_style_outline_pad(obj, LV_PART_MAIN));
    }
    int32_t sw = lv_obj_get_style_shadow_width(obj, LV_PART_MAIN);
    if(sw > 0 && lv_obj_get_style_shadow_opa(obj, LV_PART_MAIN) > LV_OPA_MIN) {
        int32_t sh = sw / 2 + 1 + lv_obj_get_style_shadow_spread(obj, LV_PART_MAIN);
        sh += LV_MAX(LV_ABS(lv_obj_get_style_shadow_offset_x(obj, LV_PART_MAIN)),
                     LV_ABS(lv_obj_get_style_shadow_offset_y(obj, LV_PART_MAIN)));
        s = LV_MAX(s, sh);
    }
    /* An arc's knob reaches out of its box by its padding and a bit. */
    if(lv_obj_has_class(obj, &lv_arc_class)) s = LV_MAX(s, lv_arc_ext_draw_size(obj));
    /* A skew line's corners and round ends reach out of the points' box. */
    if(lv_obj_check_type(obj, &lv_line_class)) s = LV_MAX(s, lv_obj_get_style_line_width(obj, LV_PART_MAIN));
    /* Glyphs may reach out of a label's box (italics, wide letters): a quarter of a line around it. */
    if(lv_obj_check_type(obj, &lv_label_class)) {
        s = LV_MAX(s, lv_font_get_line_height(lv_obj_get_style_text_font(obj, LV_PART_MAIN)) / 4);
    }
    return s;
}

static bool screen_is_shown(const lv_obj_t * scr)
{
    lv_display_t * disp = scr->disp;
    if(disp == NULL) return false;
    return scr == disp->act_scr || scr == disp->prev_scr || scr == disp->top_layer || scr == disp->sys_layer ||
           scr == disp->bottom_layer;
}

bool lv_obj_area_is_visible(const lv_obj_t * obj, lv_area_t * area)
{
    if(lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return false;
    const lv_obj_t * scr = lv_obj_get_screen(obj);
    if(!screen_is_shown(scr)) return false;
    /* Clip to the ancestors that clip their children. */
    if(!_lv_area_intersect(area, area, &scr->coords)) return false;
    for(const lv_obj_t * par = obj->parent; par; par = par->parent) {
        if(lv_obj_has_flag(par, LV_OBJ_FLAG_HIDDEN)) return false;
        if(!lv_obj_has_flag(par, LV_OBJ_FLAG_OVERFLOW_VISIBLE)) {
            if(!_lv_area_intersect(area, area, &par->coords)) return false;
        }
    }
    return true;
}

bool lv_obj_is_visible(const lv_obj_t * obj)
{
    lv_area_t a = obj->coords;
    return lv_obj_area_is_visible(obj, &a);
}

void lv_obj_invalidate_area(const lv_obj_t * obj, const lv_area_t * area)
{
    lv_display_t * disp = lv_obj_get_display(obj);
    if(disp == NULL || !lv_display_is_invalidation_enabled(disp)) return;
    lv_area_t a = *area;
    if(!lv_obj_area_is_visible(obj, &a)) return;
    _lv_inv_area(disp, &a);
}

void lv_obj_invalidate(const lv_obj_t * obj)
{
    if(obj == NULL) return;
    lv_area_t a = obj->coords;
    int32_t ext = lv_obj_get_ext_draw_size((lv_obj_t *)obj);
    lv_area_increase(&a, ext, ext);
    if(a.x2 < a.x1 || a.y2 < a.y1) return;
    lv_obj_invalidate_area(obj, &a);
}

void lv_obj_set_ext_click_area(lv_obj_t * obj, int32_t size)
{
    LV_UNUSED(obj);
    LV_UNUSED(size);
}

void lv_obj_get_click_area(const lv_obj_t * obj, lv_area_t * area)
{
    *area = obj->coords;
}

bool lv_obj_hit_test(lv_obj_t * obj, const lv_point_t * point)
{
    return _lv_area_is_point_on(&obj->coords, point, 0);
}
