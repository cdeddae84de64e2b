/**
 * @file lv_obj_scroll.c
 * Scrolling: offsets of the children, limits, scroll-into-view and scrollbars.
 */
#include "lv_obj_private.h"
#include "../misc/lv_unsupported_private.h"

#define SCROLL_ANIM_TIME_MIN 200
#define SCROLL_ANIM_TIME_MAX 400

void lv_obj_set_scrollbar_mode(lv_obj_t * obj, lv_scrollbar_mode_t mode)
{
    if(obj == NULL) return;
    if(obj->scrollbar_mode == mode) return;
    lv_obj_scrollbar_invalidate(obj);
    obj->scrollbar_mode = mode;
    lv_obj_scrollbar_invalidate(obj);
}

void lv_obj_set_scroll_dir(lv_obj_t * obj, lv_dir_t dir)
{
    if(obj == NULL) return;
    obj->scroll_dir = (uint8_t)dir;
}

void lv_obj_set_scroll_snap_x(lv_obj_t * obj, lv_scroll_snap_t align)
{
    if(align != LV_SCROLL_SNAP_NONE) lv_unsupported_warn(LV_UNSUPPORTED_SCROLL_SNAP);
    obj->scroll_snap_x = (uint8_t)align;
}

void lv_obj_set_scroll_snap_y(lv_obj_t * obj, lv_scroll_snap_t align)
{
    if(align != LV_SCROLL_SNAP_NONE) lv_unsupported_warn(LV_UNSUPPORTED_SCROLL_SNAP);
    obj->scroll_snap_y = (uint8_t)align;
}
lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t * obj) { return (lv_scrollbar_mode_t)obj->scrollbar_mode; }
lv_dir_t lv_obj_get_scroll_dir(const lv_obj_t * obj) { return (lv_dir_t)obj->scroll_dir; }
lv_scroll_snap_t lv_obj_get_scroll_snap_x(const lv_obj_t * obj) { return (lv_scroll_snap_t)obj->scroll_snap_x; }
lv_scroll_snap_t lv_obj_get_scroll_snap_y(const lv_obj_t * obj) { return (lv_scroll_snap_t)obj->scroll_snap_y; }

int32_t lv_obj_get_scroll_x(const lv_obj_t * obj)
{
    return -obj->scroll.x;
}

int32_t lv_obj_get_scroll_y(const lv_obj_t * obj)
{
    return -obj->scroll.y;
}

int32_t lv_obj_get_scroll_top(lv_obj_t * obj)
{
    return -obj->scroll.y;
}

int32_t lv_obj_get_scroll_left(lv_obj_t * obj)
{
    return -obj->scroll.x;
}

int32_t lv_obj_get_scroll_bottom(lv_obj_t * obj)
{
    int32_t child_res = LV_COORD_MIN;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t * child = obj->children[i];
        if(lv_obj_has_flag_any(child, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        child_res = LV_MAX(child_res, child->coords.y2);
    }
    int32_t pad_top = lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    int32_t pad_bottom = lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
    int32_t border = lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    if(child_res != LV_COORD_MIN) child_res -= (obj->coords.y2 - pad_bottom - border);
    int32_t self_h = lv_obj_get_self_height(obj);
    self_h = self_h - (lv_obj_get_height(obj) - pad_top - pad_bottom - 2 * border);
    self_h -= lv_obj_get_scroll_y(obj);
    return LV_MAX(child_res, self_h);
}

int32_t lv_obj_get_scroll_right(lv_obj_t * obj)
{
    int32_t child_res = LV_COORD_MIN;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t * child = obj->children[i];
        if(lv_obj_has_flag_any(child, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        child_res = LV_MAX(child_res, child->coords.x2);
    }
    int32_t pad_left = lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
    int32_t pad_right = lv_obj_get_style_pad_right(obj, LV_PART_MAIN);
    int32_t border = lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    if(child_res != LV_COORD_MIN) child_res -= (obj->coords.x2 - pad_right - border);
    int32_t self_w = lv_obj_get_self_width(obj);
    self_w = self_w - (lv_obj_get_width(obj) - pad_left - pad_right - 2 * border);
    self_w -= lv_obj_get_scroll_x(obj);
    return LV_MAX(child_res, self_w);
}

static void scroll_x_anim(void * obj, int32_t v);
static void scroll_y_anim(void * obj, int32_t v);

/* Each axis from its own animation: a running horizontal scroll says nothing about the vertical end. */
void lv_obj_get_scroll_end(lv_obj_t * obj, lv_point_t * end)
{
    lv_anim_t * a = lv_anim_get(obj, scroll_x_anim);
    end->x = a ? -a->end_value : lv_obj_get_scroll_x(obj);
    a = lv_anim_get(obj, scroll_y_anim);
    end->y = a ? -a->end_value : lv_obj_get_scroll_y(obj);
}

static void scroll_by_raw(lv_obj_t * obj, int32_t x, int32_t y)
{
    if(x == 0 && y == 0) return;
    lv_obj_invalidate(obj);
    obj->scroll.x += x;
    obj->scroll.y += y;
    lv_obj_move_children_by(obj, x, y, true);
    lv_obj_send_event(obj, LV_EVENT_SCROLL, NULL);
    lv_obj_invalidate(obj);
}

static void scroll_x_anim(void * obj, int32_t v)
{
    scroll_by_raw(obj, v + lv_obj_get_scroll_x(obj), 0);
}

static void scroll_y_anim(void * obj, int32_t v)
{
    scroll_by_raw(obj, 0, v + lv_obj_get_scroll_y(obj));
}

/* Only a scroll that got to its end ends with SCROLL_END: one deleted on the way (by another scroll
 * or with its object) ends without it. */
static void scroll_completed_cb(lv_anim_t * a)
{
    lv_obj_send_event(a->var, LV_EVENT_SCROLL_END, NULL);
}

void lv_scroll_anim_delete(lv_obj_t * obj)
{
    lv_anim_delete(obj, scroll_x_anim);
    lv_anim_delete(obj, scroll_y_anim);
}

void lv_obj_scroll_by(lv_obj_t * obj, int32_t dx, int32_t dy, lv_anim_enable_t anim_en)
{
    if(dx == 0 && dy == 0) return;
    if(anim_en == LV_ANIM_ON) {
        lv_display_t * d = lv_obj_get_display(obj);
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, obj);
        lv_anim_set_completed_cb(&a, scroll_completed_cb);
        lv_anim_set_path_cb(&a, lv_anim_path_ease_out);
        if(dx) {
            uint32_t t = lv_anim_speed_clamped((uint32_t)lv_display_get_horizontal_resolution(d) / 2,
                                               SCROLL_ANIM_TIME_MIN, SCROLL_ANIM_TIME_MAX);
            lv_anim_set_duration(&a, t);
            int32_t sx = lv_obj_get_scroll_x(obj);
            lv_anim_set_values(&a, -sx, -sx + dx);
            lv_anim_set_exec_cb(&a, scroll_x_anim);
            lv_obj_send_event(obj, LV_EVENT_SCROLL_BEGIN, &a);
            lv_anim_start(&a);
        }
        if(dy) {
            uint32_t t = lv_anim_speed_clamped((uint32_t)lv_display_get_vertical_resolution(d) / 2,
                                               SCROLL_ANIM_TIME_MIN, SCROLL_ANIM_TIME_MAX);
            lv_anim_set_duration(&a, t);
            int32_t sy = lv_obj_get_scroll_y(obj);
            lv_anim_set_values(&a, -sy, -sy + dy);
            lv_anim_set_exec_cb(&a, scroll_y_anim);
            lv_obj_send_event(obj, LV_EVENT_SCROLL_BEGIN, &a);
            lv_anim_start(&a);
        }
    }
    else {
        lv_scroll_anim_delete(obj);
        lv_obj_send_event(obj, LV_EVENT_SCROLL_BEGIN, NULL);
        scroll_by_raw(obj, dx, dy);
        lv_obj_send_event(obj, LV_EVENT_SCROLL_END, NULL);
    }
}

void lv_obj_scroll_by_bounded(lv_obj_t * obj, int32_t dx, int32_t dy, lv_anim_enable_t anim_en)
{
    if(dx == 0 && dy == 0) return;
    /* The limits come from the final sizes. */
    lv_obj_update_layout(obj);
    int32_t sx = lv_obj_get_scroll_x(obj);
    int32_t sy = lv_obj_get_scroll_y(obj);
    int32_t max_x = LV_MAX(lv_obj_get_scroll_left(obj) + lv_obj_get_scroll_right(obj), 0);
    int32_t max_y = LV_MAX(lv_obj_get_scroll_top(obj) + lv_obj_get_scroll_bottom(obj), 0);
    int32_t nx = LV_CLAMP(0, sx - dx, max_x);
    int32_t ny = LV_CLAMP(0, sy - dy, max_y);
    lv_obj_scroll_by(obj, sx - nx, sy - ny, anim_en);
}

void lv_obj_scroll_to(lv_obj_t * obj, int32_t x, int32_t y, lv_anim_enable_t anim_en)
{
    lv_obj_scroll_to_x(obj, x, anim_en);
    lv_obj_scroll_to_y(obj, y, anim_en);
}

/* A position to scroll to is kept within the content: never before its start nor past its end. */
void lv_obj_scroll_to_x(lv_obj_t * obj, int32_t x, lv_anim_enable_t anim_en)
{
    lv_anim_delete(obj, scroll_x_anim);
    lv_obj_scroll_by_bounded(obj, lv_obj_get_scroll_x(obj) - x, 0, anim_en);
}

void lv_obj_scroll_to_y(lv_obj_t * obj, int32_t y, lv_anim_enable_t anim_en)
{
    lv_anim_delete(obj, scroll_y_anim);
    lv_obj_scroll_by_bounded(obj, 0, lv_obj_get_scroll_y(obj) - y, anim_en);
}

/* Scrolls the parent of @p child so that @p area (offset by what is already being scrolled) is visible
 * inside the parent's border and padding. */
static void scroll_area_into_view(const lv_area_t * area, lv_obj_t * child, lv_point_t * scroll_value,
                                  lv_anim_enable_t anim_en)
{
    lv_obj_t * parent = child->parent;
    if(parent == NULL || !lv_obj_has_flag(parent, LV_OBJ_FLAG_SCROLLABLE)) return;

    int32_t y_scroll = 0;
    int32_t ptop = lv_obj_get_style_space_top(parent, LV_PART_MAIN);
    int32_t pbottom = lv_obj_get_style_space_bottom(parent, LV_PART_MAIN);
    int32_t top_diff = parent->coords.y1 + ptop - area->y1 - scroll_value->y;
    int32_t bottom_diff = -(parent->coords.y2 - pbottom - area->y2 - scroll_value->y);
    if(top_diff >= 0 && bottom_diff >= 0) y_scroll = 0;
    else if(top_diff > 0) {
        y_scroll = top_diff;
        if(lv_obj_get_scroll_top(parent) - y_scroll < 0) y_scroll = 0;
    }
    else if(bottom_diff > 0) {
        y_scroll = -bottom_diff;
        if(lv_obj_get_scroll_bottom(parent) + y_scroll < 0) y_scroll = 0;
    }

    int32_t x_scroll = 0;
    int32_t pleft = lv_obj_get_style_space_left(parent, LV_PART_MAIN);
    int32_t pright = lv_obj_get_style_space_right(parent, LV_PART_MAIN);
    int32_t left_diff = parent->coords.x1 + pleft - area->x1 - scroll_value->x;
    int32_t right_diff = -(parent->coords.x2 - pright - area->x2 - scroll_value->x);
    if(left_diff >= 0 && right_diff >= 0) x_scroll = 0;
    else if(left_diff > 0) {
        x_scroll = left_diff;
        if(lv_obj_get_scroll_left(parent) - x_scroll < 0) x_scroll = 0;
    }
    else if(right_diff > 0) {
        x_scroll = -right_diff;
        if(lv_obj_get_scroll_right(parent) + x_scroll < 0) x_scroll = 0;
    }

    /* A scroll still on its way is overtaken: it ends here. */
    bool y_del = lv_anim_delete(parent, scroll_y_anim);
    bool x_del = lv_anim_delete(parent, scroll_x_anim);
    if(y_del || x_del) {
        if(lv_obj_send_event(parent, LV_EVENT_SCROLL_END, NULL) != LV_RESULT_OK) return;
    }

    lv_dir_t dir = lv_obj_get_scroll_dir(parent);
    if((dir & LV_DIR_LEFT) == 0 && x_scroll < 0) x_scroll = 0;
    if((dir & LV_DIR_RIGHT) == 0 && x_scroll > 0) x_scroll = 0;
    if((dir & LV_DIR_TOP) == 0 && y_scroll < 0) y_scroll = 0;
    if((dir & LV_DIR_BOTTOM) == 0 && y_scroll > 0) y_scroll = 0;

    scroll_value->x += anim_en == LV_ANIM_OFF ? 0 : x_scroll;
    scroll_value->y += anim_en == LV_ANIM_OFF ? 0 : y_scroll;
    lv_obj_scroll_by(parent, x_scroll, y_scroll, anim_en);
}

void lv_obj_scroll_to_view(lv_obj_t * obj, lv_anim_enable_t anim_en)
{
    if(obj == NULL) return;
    lv_obj_update_layout(obj);
    lv_point_t p = {0, 0};
    scroll_area_into_view(&obj->coords, obj, &p, anim_en);
}

void lv_obj_scroll_to_view_recursive(lv_obj_t * obj, lv_anim_enable_t anim_en)
{
    lv_obj_update_layout(obj);
    lv_point_t p = {0, 0};
    lv_obj_t * child = obj;
    while(child && child->parent) {
        scroll_area_into_view(&obj->coords, child, &p, anim_en);
        child = child->parent;
    }
}

/* Only a pointer scrolls an object itself (what a call scrolls is not counted), and this layer
 * takes no pointer input. */
bool lv_obj_is_scrolling(const lv_obj_t * obj)
{
    LV_UNUSED(obj);
    return false;
}

void lv_obj_update_snap(lv_obj_t * obj, lv_anim_enable_t anim_en)
{
    LV_UNUSED(obj);
    LV_UNUSED(anim_en);
}

void lv_obj_readjust_scroll(lv_obj_t * obj, lv_anim_enable_t anim_en)
{
    /* When the content shrank, do not leave it scrolled past its end. */
    int32_t st = lv_obj_get_scroll_top(obj);
    int32_t sb = lv_obj_get_scroll_bottom(obj);
    if(sb < 0 && st > 0) lv_obj_scroll_by(obj, 0, LV_MIN(st, -sb), anim_en);
    int32_t sl = lv_obj_get_scroll_left(obj);
    int32_t sr = lv_obj_get_scroll_right(obj);
    if(sr < 0 && sl > 0) lv_obj_scroll_by(obj, LV_MIN(sl, -sr), 0, anim_en);
}

/* A scrollbar is never shorter than this, even at an end of the track. */
#define SCROLLBAR_MIN_SIZE (lv_display_dpx(NULL, 10))

/* One scrollbar along an axis: `len` is the object's size along it, `start`/`end` its first and last
 * coordinate, `pad_start`/`pad_end` the scrollbar's padding at the two ends of the track, `cross`
 * the other scrollbar's thickness when both are drawn, and `before`/`after` how far the content
 * goes past the two edges. */
static void scrollbar_track(int32_t len, int32_t start, int32_t end, int32_t pad_start, int32_t pad_end, int32_t cross,
                            int32_t before, int32_t after, int32_t * from, int32_t * to)
{
    int32_t content = len + before + after;
    int32_t track = len - pad_start - pad_end - cross;
    int32_t size = LV_MAX((int32_t)(((int64_t)track * len) / content), SCROLLBAR_MIN_SIZE);
    int32_t rem = track - size;   /* the track the bar itself leaves free */
    int32_t scrollable = content - len;
    if(scrollable <= 0) {
        *from = start + pad_start;
        *to = end - pad_end - cross - 1;
        return;
    }
    *from = start + pad_start + rem - (int32_t)(((int64_t)rem * after) / scrollable);
    *to = *from + size - 1;
    /* Scrolled past an end: the bar stops at the end of its track and shrinks, to its least size. */
    if(*from < start + pad_start) {
        *from = start + pad_start;
        if(*from + SCROLLBAR_MIN_SIZE > *to) *to = *from + SCROLLBAR_MIN_SIZE;
    }
    if(*to > end - cross - pad_end) {
        *to = end - cross - pad_end;
        if(*to - SCROLLBAR_MIN_SIZE < *from) *from = *to - SCROLLBAR_MIN_SIZE;
    }
}

void lv_obj_get_scrollbar_area(lv_obj_t * obj, lv_area_t * hor_area, lv_area_t * ver_area)
{
    lv_area_set(hor_area, 0, 0, -1, -1);
    lv_area_set(ver_area, 0, 0, -1, -1);
    if(!lv_obj_has_flag(obj, LV_OBJ_FLAG_SCROLLABLE)) return;
    lv_scrollbar_mode_t sm = lv_obj_get_scrollbar_mode(obj);
    if(sm == LV_SCROLLBAR_MODE_OFF) return;
    /* ACTIVE shows the scrollbars while an input device scrolls the object. */
    if(sm == LV_SCROLLBAR_MODE_ACTIVE && !lv_obj_is_scrolling(obj)) return;
    lv_dir_t dir = lv_obj_get_scroll_dir(obj);
    int32_t st = lv_obj_get_scroll_top(obj);
    int32_t sb = lv_obj_get_scroll_bottom(obj);
    int32_t sl = lv_obj_get_scroll_left(obj);
    int32_t sr = lv_obj_get_scroll_right(obj);
    bool ver_draw = (dir & LV_DIR_VER) && (sm == LV_SCROLLBAR_MODE_ON || st > 0 || sb > 0);
    bool hor_draw = (dir & LV_DIR_HOR) && (sm == LV_SCROLLBAR_MODE_ON || sl > 0 || sr > 0);
    if(!ver_draw && !hor_draw) return;

    int32_t top_space = lv_obj_get_style_pad_top(obj, LV_PART_SCROLLBAR);
    int32_t bottom_space = lv_obj_get_style_pad_bottom(obj, LV_PART_SCROLLBAR);
    int32_t left_space = lv_obj_get_style_pad_left(obj, LV_PART_SCROLLBAR);
    int32_t right_space = lv_obj_get_style_pad_right(obj, LV_PART_SCROLLBAR);
    int32_t thickness = lv_obj_get_style_width(obj, LV_PART_SCROLLBAR);
    /* Without a styled scrollbar width there is nothing to draw. */
    if(thickness <= 0 || LV_COORD_IS_SPEC(thickness)) return;
    /* Nor without anything visible in it. */
    if(lv_obj_get_style_bg_opa(obj, LV_PART_SCROLLBAR) < LV_OPA_MIN &&
       lv_obj_get_style_border_opa(obj, LV_PART_SCROLLBAR) < LV_OPA_MIN) {
        return;
    }
    int32_t obj_h = lv_obj_get_height(obj);
    int32_t obj_w = lv_obj_get_width(obj);
    int32_t ver_req_space = ver_draw ? thickness : 0;
    int32_t hor_req_space = hor_draw ? thickness : 0;

    if(ver_draw && obj_h + st + sb != 0) {
        ver_area->x2 = obj->coords.x2 - right_space;
        ver_area->x1 = ver_area->x2 - thickness + 1;
        scrollbar_track(obj_h, obj->coords.y1, obj->coords.y2, top_space, bottom_space, hor_req_space, st, sb,
                        &ver_area->y1, &ver_area->y2);
    }
    if(hor_draw && obj_w + sl + sr != 0) {
        hor_area->y2 = obj->coords.y2 - bottom_space;
        hor_area->y1 = hor_area->y2 - thickness + 1;
        scrollbar_track(obj_w, obj->coords.x1, obj->coords.x2, left_space, right_space, ver_req_space, sl, sr,
                        &hor_area->x1, &hor_area->x2);
    }
}

void lv_obj_scrollbar_invalidate(lv_obj_t * obj)
{
    lv_area_t hor;
    lv_area_t ver;
    lv_obj_get_scrollbar_area(obj, &hor, &ver);
    if(lv_area_get_size(&hor) > 0) lv_obj_invalidate_area(obj, &hor);
    if(lv_area_get_size(&ver) > 0) lv_obj_invalidate_area(obj, &ver);
}
