/**
 * @file lv_obj.c
 * Base object: creation, deletion, the tree, flags, states and events.
 */
#include "lv_obj_private.h"
#include <stdio.h>

#define G LV_GLOBAL

static void lv_obj_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_obj_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_obj_event(const lv_obj_class_t * class_p, lv_event_t * e);

const lv_obj_class_t lv_obj_class = {
    .base_class = NULL,
    .constructor_cb = lv_obj_constructor,
    .destructor_cb = lv_obj_destructor,
    .event_cb = lv_obj_event,
    .draw_cb = lv_obj_draw_base,
    .self_size_cb = NULL,
    .name = "obj",
    .width_def = LV_DPI_DEF,
    .height_def = LV_DPI_DEF,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_FALSE,
    .instance_size = sizeof(lv_obj_t),
};

/*---------- creation ----------*/

lv_obj_t * lv_obj_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_obj_class, parent);
    if(obj) lv_obj_class_init_obj(obj);
    return obj;
}

static uint32_t class_instance_size(const lv_obj_class_t * c)
{
    while(c && c->instance_size == 0) c = c->base_class;
    return c ? c->instance_size : sizeof(lv_obj_t);
}

lv_obj_t * lv_obj_class_create_obj(const lv_obj_class_t * class_p, lv_obj_t * parent)
{
    if(!G->inited) return NULL;
    lv_display_t * disp = parent ? lv_obj_get_display(parent) : lv_display_get_default();
    if(disp == NULL) return NULL;
    lv_obj_t * obj = calloc(1, class_instance_size(class_p));
    if(obj == NULL) return NULL;
    obj->class_p = class_p;
    obj->parent = parent;
    obj->scroll_dir = LV_DIR_ALL;
    obj->scrollbar_mode = LV_SCROLLBAR_MODE_AUTO;
    if(parent == NULL) {
        obj->disp = disp;
        lv_area_set(&obj->coords, 0, 0, lv_display_get_horizontal_resolution(disp) - 1,
                    lv_display_get_vertical_resolution(disp) - 1);
        lv_display_add_screen(disp, obj);
    }
    else {
        if(!lv_ptr_array_add((void ***)&parent->children, &parent->child_cnt, obj)) {
            free(obj);
            return NULL;
        }
        /* Empty, at the start of the parent's content, until the layout gives it a size. */
        obj->coords.x1 = parent->coords.x1 + lv_obj_get_style_space_left(parent, LV_PART_MAIN) + parent->scroll.x;
        obj->coords.y1 = parent->coords.y1 + lv_obj_get_style_space_top(parent, LV_PART_MAIN) + parent->scroll.y;
        obj->coords.x2 = obj->coords.x1 - 1;
        obj->coords.y2 = obj->coords.y1 - 1;
    }
    return obj;
}

static void construct(const lv_obj_class_t * c, lv_obj_t * obj)
{
    if(c->base_class) construct(c->base_class, obj);
    if(c->constructor_cb) c->constructor_cb(c, obj);
}

void lv_obj_class_init_obj(lv_obj_t * obj)
{
    lv_obj_mark_layout_as_dirty(obj);
    lv_obj_enable_style_refresh(false);
    lv_theme_apply(obj);
    construct(obj->class_p, obj);
    lv_obj_enable_style_refresh(true);
    lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_ANY);
    lv_obj_refresh_self_size(obj);

    if(lv_obj_is_group_def(obj)) {
        lv_group_t * g = lv_group_get_default();
        if(g) lv_group_add_obj(g, obj);
    }
    lv_obj_t * parent = obj->parent;
    if(parent) {
        lv_obj_send_event(parent, LV_EVENT_CHILD_CHANGED, obj);
        lv_obj_send_event(parent, LV_EVENT_CHILD_CREATED, obj);
    }
    lv_obj_send_event(obj, LV_EVENT_CREATE, NULL);
}

static void lv_obj_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    obj->flags |= LV_OBJ_FLAG_CLICKABLE;
    obj->flags |= LV_OBJ_FLAG_SNAPPABLE;
    if(obj->parent) obj->flags |= LV_OBJ_FLAG_PRESS_LOCK;
    if(obj->parent) obj->flags |= LV_OBJ_FLAG_SCROLL_CHAIN;
    obj->flags |= LV_OBJ_FLAG_CLICK_FOCUSABLE;
    obj->flags |= LV_OBJ_FLAG_SCROLLABLE;
    obj->flags |= LV_OBJ_FLAG_SCROLL_ELASTIC;
    obj->flags |= LV_OBJ_FLAG_SCROLL_MOMENTUM;
    obj->flags |= LV_OBJ_FLAG_SCROLL_WITH_ARROW;
    if(obj->parent) obj->flags |= LV_OBJ_FLAG_SCROLL_ON_FOCUS;
}

static void lv_obj_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_obj_style_remove_all_internal(obj, true);
    for(uint32_t i = 0; i < obj->event_cnt; i++) free(obj->events[i]);
    free(obj->events);
    obj->events = NULL;
    obj->event_cnt = 0;
}

/*---------- deletion ----------*/

static void destruct(const lv_obj_class_t * c, lv_obj_t * obj)
{
    if(c->destructor_cb) c->destructor_cb(c, obj);
    if(c->base_class) destruct(c->base_class, obj);
}

static void obj_delete_core(lv_obj_t * obj)
{
    if(obj->is_deleting) return;
    obj->is_deleting = 1;
    /* The user frees what the object's callbacks use on LV_EVENT_DELETE, parents before children. */
    lv_obj_send_event(obj, LV_EVENT_DELETE, NULL);

    while(obj->child_cnt > 0) obj_delete_core(obj->children[0]);

    lv_group_remove_obj(obj);
    lv_indev_obj_deleted(obj);
    lv_anim_delete(obj, NULL);
    lv_scroll_anim_delete(obj);
    lv_event_mark_deleted(obj);

    /* Remove it from the async deletion list */
    while(lv_ptr_array_remove((void ***)&G->async_delete, &G->async_delete_cnt, obj)) {
    }

    destruct(obj->class_p, obj);

    if(obj->parent) {
        lv_ptr_array_remove((void ***)&obj->parent->children, &obj->parent->child_cnt, obj);
    }
    else {
        lv_display_t * disp = obj->disp;
        if(disp) lv_display_remove_screen(disp, obj);
    }
    free(obj->children);
    free(obj);
}

void lv_obj_delete(lv_obj_t * obj)
{
    if(obj == NULL || obj->is_deleting) return;
    lv_obj_invalidate(obj);
    lv_obj_t * par = obj->parent;
    obj_delete_core(obj);
    if(par) {
        lv_obj_mark_layout_as_dirty(par);
        lv_obj_readjust_scroll(par, LV_ANIM_OFF);
        lv_obj_scrollbar_invalidate(par);
        lv_obj_send_event(par, LV_EVENT_CHILD_CHANGED, NULL);
        lv_obj_send_event(par, LV_EVENT_CHILD_DELETED, NULL);
    }
}

void lv_obj_clean(lv_obj_t * obj)
{
    if(obj == NULL) return;
    lv_obj_invalidate(obj);
    while(obj->child_cnt > 0) obj_delete_core(obj->children[0]);
    obj->scroll.x = 0;
    obj->scroll.y = 0;
    lv_obj_mark_layout_as_dirty(obj);
    lv_obj_send_event(obj, LV_EVENT_CHILD_CHANGED, NULL);
    lv_obj_send_event(obj, LV_EVENT_CHILD_DELETED, NULL);
}

static void async_delete_cb(lv_timer_t * t)
{
    LV_UNUSED(t);
    G->async_timer = NULL;
    while(G->async_delete_cnt > 0) {
        lv_obj_t * obj = G->async_delete[0];
        lv_ptr_array_remove((void ***)&G->async_delete, &G->async_delete_cnt, obj);
        lv_obj_delete(obj);
    }
}

void lv_obj_delete_async(lv_obj_t * obj)
{
    if(obj == NULL) return;
    if(lv_ptr_array_index((void * const *)G->async_delete, G->async_delete_cnt, obj) >= 0) return;
    lv_ptr_array_add((void ***)&G->async_delete, &G->async_delete_cnt, obj);
    if(G->async_timer == NULL) {
        G->async_timer = lv_timer_create(async_delete_cb, 0, NULL);
        if(G->async_timer) lv_timer_set_repeat_count(G->async_timer, 1);
    }
}

void lv_obj_async_deinit(void)
{
    free(G->async_delete);
    G->async_delete = NULL;
    G->async_delete_cnt = 0;
    G->async_timer = NULL;
}

static void delete_delayed_cb(lv_anim_t * a)
{
    lv_obj_delete((lv_obj_t *)a->var);
}

static void delay_exec_cb(void * var, int32_t v)
{
    LV_UNUSED(var);
    LV_UNUSED(v);
}

void lv_obj_delete_delayed(lv_obj_t * obj, uint32_t delay_ms)
{
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, delay_exec_cb);
    lv_anim_set_duration(&a, 1);
    lv_anim_set_delay(&a, delay_ms);
    lv_anim_set_completed_cb(&a, delete_delayed_cb);
    lv_anim_start(&a);
}

void lv_obj_delete_anim_completed_cb(lv_anim_t * a)
{
    lv_obj_delete((lv_obj_t *)a->var);
}

/*---------- tree ----------*/

void lv_obj_set_parent(lv_obj_t * obj, lv_obj_t * parent)
{
    if(obj == NULL) return;
    if(obj->parent == NULL) {
        LV_LOG_WARN("Can't set the parent of a screen");
        return;
    }
    if(parent == NULL) {
        LV_LOG_WARN("Can't set parent == NULL to an object");
        return;
    }
    lv_obj_t * old = obj->parent;
    /* The object becomes the newest child, also of the parent it already has: added at the end
     * first (nothing changes when that fails), then taken from where it was. */
    if(!lv_ptr_array_add((void ***)&parent->children, &parent->child_cnt, obj)) return;
    lv_obj_invalidate(obj);
    lv_ptr_array_remove((void ***)&old->children, &old->child_cnt, obj);
    obj->parent = parent;
    lv_obj_mark_layout_as_dirty(old);
    lv_obj_mark_layout_as_dirty(obj);
    lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_ANY);
    lv_obj_scrollbar_invalidate(old);
    lv_obj_send_event(old, LV_EVENT_CHILD_CHANGED, obj);
    lv_obj_send_event(old, LV_EVENT_CHILD_DELETED, NULL);
    lv_obj_send_event(parent, LV_EVENT_CHILD_CHANGED, obj);
    lv_obj_send_event(parent, LV_EVENT_CHILD_CREATED, NULL);
    lv_obj_invalidate(obj);
}

void lv_obj_move_to_index(lv_obj_t * obj, int32_t index)
{
    lv_obj_t * parent = obj->parent;
    if(parent == NULL) {
        LV_LOG_WARN("parent is NULL");
        return;
    }
    /* Negative indices count from the end; an index outside the children moves nothing. */
    if(index < 0) index = (int32_t)parent->child_cnt + index;
    if(index < 0 || (uint32_t)index >= parent->child_cnt || index == lv_obj_get_index(obj)) return;
    lv_ptr_array_remove((void ***)&parent->children, &parent->child_cnt, obj);
    lv_ptr_array_insert((void ***)&parent->children, &parent->child_cnt, (uint32_t)index, obj);
    lv_obj_mark_layout_as_dirty(parent);
    lv_obj_send_event(parent, LV_EVENT_CHILD_CHANGED, NULL);
    lv_obj_invalidate(parent);
}

void lv_obj_swap(lv_obj_t * obj1, lv_obj_t * obj2)
{
    lv_obj_t * p1 = obj1->parent;
    lv_obj_t * p2 = obj2->parent;
    if(p1 == NULL || p2 == NULL) return;
    int32_t i1 = lv_obj_get_index(obj1);
    int32_t i2 = lv_obj_get_index(obj2);
    p1->children[i1] = obj2;
    p2->children[i2] = obj1;
    obj1->parent = p2;
    obj2->parent = p1;
    lv_obj_mark_layout_as_dirty(p1);
    lv_obj_mark_layout_as_dirty(p2);
    lv_obj_invalidate(p1);
    lv_obj_invalidate(p2);
}

lv_obj_t * lv_obj_get_screen(const lv_obj_t * obj)
{
    if(obj == NULL) return NULL;
    const lv_obj_t * par = obj;
    while(par->parent) par = par->parent;
    return (lv_obj_t *)par;
}

lv_display_t * lv_obj_get_display(const lv_obj_t * obj)
{
    const lv_obj_t * scr = lv_obj_get_screen(obj);
    return scr ? scr->disp : NULL;
}

lv_obj_t * lv_obj_get_parent(const lv_obj_t * obj)
{
    return obj ? obj->parent : NULL;
}

lv_obj_t * lv_obj_get_child(const lv_obj_t * obj, int32_t idx)
{
    if(obj == NULL) return NULL;
    if(idx < 0) idx = (int32_t)obj->child_cnt + idx;
    if(idx < 0 || (uint32_t)idx >= obj->child_cnt) return NULL;
    return obj->children[idx];
}

lv_obj_t * lv_obj_get_child_by_type(const lv_obj_t * obj, int32_t idx, const lv_obj_class_t * class_p)
{
    if(obj == NULL) return NULL;
    int32_t cnt = (int32_t)lv_obj_get_child_count_by_type(obj, class_p);
    if(idx < 0) idx = cnt + idx;
    if(idx < 0 || idx >= cnt) return NULL;
    int32_t n = 0;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        if(obj->children[i]->class_p != class_p) continue;
        if(n == idx) return obj->children[i];
        n++;
    }
    return NULL;
}

lv_obj_t * lv_obj_get_sibling(const lv_obj_t * obj, int32_t idx)
{
    lv_obj_t * parent = obj->parent;
    if(parent == NULL) return NULL;
    return lv_obj_get_child(parent, lv_obj_get_index(obj) + idx);
}

uint32_t lv_obj_get_child_count(const lv_obj_t * obj)
{
    return obj ? obj->child_cnt : 0;
}

uint32_t lv_obj_get_child_count_by_type(const lv_obj_t * obj, const lv_obj_class_t * class_p)
{
    uint32_t n = 0;
    for(uint32_t i = 0; obj && i < obj->child_cnt; i++) {
        if(obj->children[i]->class_p == class_p) n++;
    }
    return n;
}

int32_t lv_obj_get_index(const lv_obj_t * obj)
{
    if(obj == NULL || obj->parent == NULL) return -1;
    return lv_ptr_array_index((void * const *)obj->parent->children, obj->parent->child_cnt, obj);
}

static lv_obj_tree_walk_res_t walk_core(lv_obj_t * obj, lv_obj_tree_walk_cb_t cb, void * user_data)
{
    lv_obj_tree_walk_res_t res = cb(obj, user_data);
    if(res == LV_OBJ_TREE_WALK_END) return res;
    if(res != LV_OBJ_TREE_WALK_SKIP_CHILDREN) {
        for(uint32_t i = 0; i < obj->child_cnt; i++) {
            if(walk_core(obj->children[i], cb, user_data) == LV_OBJ_TREE_WALK_END) return LV_OBJ_TREE_WALK_END;
        }
    }
    return LV_OBJ_TREE_WALK_NEXT;
}

void lv_obj_tree_walk(lv_obj_t * start_obj, lv_obj_tree_walk_cb_t cb, void * user_data)
{
    if(start_obj) {
        walk_core(start_obj, cb, user_data);
        return;
    }
    for(uint32_t d = 0; d < G->display_cnt; d++) {
        lv_display_t * disp = G->displays[d];
        for(uint32_t i = 0; i < disp->screen_cnt; i++) {
            if(walk_core(disp->screens[i], cb, user_data) == LV_OBJ_TREE_WALK_END) return;
        }
    }
}

/*---------- flags, states, user data, class ----------*/

void lv_obj_add_flag(lv_obj_t * obj, lv_obj_flag_t f)
{
    bool was_on_layout = lv_obj_is_layout_positioned(obj);
    if(f & LV_OBJ_FLAG_HIDDEN) lv_obj_invalidate(obj);
    obj->flags |= f;
    if(f & LV_OBJ_FLAG_HIDDEN) {
        if(lv_obj_has_state(obj, LV_STATE_FOCUSED)) {
            lv_group_t * group = lv_obj_get_group(obj);
            if(group) lv_group_focus_next(group);
        }
    }
    if(was_on_layout != lv_obj_is_layout_positioned(obj) || (f & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT |
                                                                      LV_OBJ_FLAG_FLOATING))) {
        if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
        lv_obj_mark_layout_as_dirty(obj);
    }
    if(f & LV_OBJ_FLAG_SCROLLABLE) lv_obj_scrollbar_invalidate(obj);
}

void lv_obj_remove_flag(lv_obj_t * obj, lv_obj_flag_t f)
{
    bool was_on_layout = lv_obj_is_layout_positioned(obj);
    if(f & LV_OBJ_FLAG_SCROLLABLE) lv_obj_scrollbar_invalidate(obj);
    obj->flags &= ~f;
    if(f & LV_OBJ_FLAG_HIDDEN) {
        lv_obj_invalidate(obj);
        if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
        lv_obj_mark_layout_as_dirty(obj);
    }
    if(was_on_layout != lv_obj_is_layout_positioned(obj) || (f & (LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING))) {
        if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
    }
}

void lv_obj_update_flag(lv_obj_t * obj, lv_obj_flag_t f, bool v)
{
    if(v) lv_obj_add_flag(obj, f);
    else lv_obj_remove_flag(obj, f);
}

bool lv_obj_has_flag(const lv_obj_t * obj, lv_obj_flag_t f)
{
    return (obj->flags & f) == f;
}

bool lv_obj_has_flag_any(const lv_obj_t * obj, lv_obj_flag_t f)
{
    return (obj->flags & f) != 0;
}

static void set_state(lv_obj_t * obj, lv_state_t new_state)
{
    if(obj->state == new_state) return;
    lv_state_t prev = obj->state;
    obj->state = new_state;
    lv_obj_style_state_changed(obj, prev);
}

void lv_obj_add_state(lv_obj_t * obj, lv_state_t state)
{
    lv_state_t new_state = obj->state | state;
    if(new_state == obj->state) return;
    set_state(obj, new_state);
    if(state & LV_STATE_DISABLED) {
        for(uint32_t i = 0; i < obj->child_cnt; i++) lv_obj_add_state(obj->children[i], LV_STATE_DISABLED);
    }
}

void lv_obj_remove_state(lv_obj_t * obj, lv_state_t state)
{
    lv_state_t new_state = obj->state & ~state;
    if(new_state == obj->state) return;
    set_state(obj, new_state);
    if(state & LV_STATE_DISABLED) {
        for(uint32_t i = 0; i < obj->child_cnt; i++) lv_obj_remove_state(obj->children[i], LV_STATE_DISABLED);
    }
}

void lv_obj_set_state(lv_obj_t * obj, lv_state_t state, bool v)
{
    if(v) lv_obj_add_state(obj, state);
    else lv_obj_remove_state(obj, state);
}

lv_state_t lv_obj_get_state(const lv_obj_t * obj)
{
    return obj->state;
}

bool lv_obj_has_state(const lv_obj_t * obj, lv_state_t state)
{
    return (obj->state & state) != 0;
}

void lv_obj_set_user_data(lv_obj_t * obj, void * user_data)
{
    obj->user_data = user_data;
}

void * lv_obj_get_user_data(lv_obj_t * obj)
{
    return obj->user_data;
}

lv_group_t * lv_obj_get_group(const lv_obj_t * obj)
{
    return obj->group_p;
}

static bool obj_valid_child(const lv_obj_t * parent, const lv_obj_t * obj)
{
    if(parent == obj) return true;
    for(uint32_t i = 0; i < parent->child_cnt; i++) {
        if(obj_valid_child(parent->children[i], obj)) return true;
    }
    return false;
}

bool lv_obj_is_valid(const lv_obj_t * obj)
{
    if(obj == NULL) return false;
    for(uint32_t d = 0; d < G->display_cnt; d++) {
        lv_display_t * disp = G->displays[d];
        for(uint32_t i = 0; i < disp->screen_cnt; i++) {
            if(obj_valid_child(disp->screens[i], obj)) return true;
        }
    }
    return false;
}

bool lv_obj_check_type(const lv_obj_t * obj, const lv_obj_class_t * class_p)
{
    return obj && obj->class_p == class_p;
}

bool lv_obj_has_class(const lv_obj_t * obj, const lv_obj_class_t * class_p)
{
    const lv_obj_class_t * c = obj ? obj->class_p : NULL;
    while(c) {
        if(c == class_p) return true;
        c = c->base_class;
    }
    return false;
}

const lv_obj_class_t * lv_obj_get_class(const lv_obj_t * obj)
{
    return obj->class_p;
}

bool lv_obj_is_editable(lv_obj_t * obj)
{
    const lv_obj_class_t * c = obj->class_p;
    while(c && c->editable == LV_OBJ_CLASS_EDITABLE_INHERIT) c = c->base_class;
    return c && c->editable == LV_OBJ_CLASS_EDITABLE_TRUE;
}

bool lv_obj_is_group_def(lv_obj_t * obj)
{
    const lv_obj_class_t * c = obj->class_p;
    while(c && c->group_def == LV_OBJ_CLASS_GROUP_DEF_INHERIT) c = c->base_class;
    return c ? c->group_def == LV_OBJ_CLASS_GROUP_DEF_TRUE : false;
}

/*---------- events ----------*/

void lv_event_mark_deleted(void * obj)
{
    for(lv_event_t * e = G->event_header; e; e = e->prev) {
        if(e->current_target == obj || e->original_target == obj) e->deleted = 1;
    }
}

static bool event_is_bubbled(lv_event_t * e)
{
    switch(e->code) {
        case LV_EVENT_HIT_TEST:
        case LV_EVENT_COVER_CHECK:
        case LV_EVENT_REFR_EXT_DRAW_SIZE:
        case LV_EVENT_DRAW_MAIN_BEGIN:
        case LV_EVENT_DRAW_MAIN:
        case LV_EVENT_DRAW_MAIN_END:
        case LV_EVENT_DRAW_POST_BEGIN:
        case LV_EVENT_DRAW_POST:
        case LV_EVENT_DRAW_POST_END:
        case LV_EVENT_DRAW_TASK_ADDED:
        case LV_EVENT_REFRESH:
        case LV_EVENT_DELETE:
        case LV_EVENT_CHILD_CREATED:
        case LV_EVENT_CHILD_DELETED:
        case LV_EVENT_CHILD_CHANGED:
        case LV_EVENT_SIZE_CHANGED:
        case LV_EVENT_STYLE_CHANGED:
        case LV_EVENT_GET_SELF_SIZE:
        case LV_EVENT_CREATE:
            return false;
        default:
            return true;
    }
}

/* Calls the callbacks of one list (re-read on every step: callbacks may add or remove callbacks). */
static lv_result_t send_to_obj_list(lv_obj_t * obj, lv_event_t * e, bool preprocess)
{
    for(uint32_t i = 0; i < obj->event_cnt; i++) {
        lv_event_dsc_t * dsc = obj->events[i];
        bool is_pre = (dsc->filter & LV_EVENT_PREPROCESS) != 0;
        if(is_pre != preprocess) continue;
        uint32_t filter = dsc->filter & ~LV_EVENT_PREPROCESS;
        if(filter != LV_EVENT_ALL && filter != (uint32_t)e->code) continue;
        e->user_data = dsc->user_data;
        dsc->cb(e);
        if(e->deleted) return LV_RESULT_INVALID;
        if(e->stop_processing) return LV_RESULT_OK;
    }
    return LV_RESULT_OK;
}

lv_result_t lv_event_send_to_list(lv_event_dsc_t ** list, uint32_t cnt, lv_event_t * e, bool preprocess)
{
    for(uint32_t i = 0; i < cnt; i++) {
        lv_event_dsc_t * dsc = list[i];
        bool is_pre = (dsc->filter & LV_EVENT_PREPROCESS) != 0;
        if(is_pre != preprocess) continue;
        uint32_t filter = dsc->filter & ~LV_EVENT_PREPROCESS;
        if(filter != LV_EVENT_ALL && filter != (uint32_t)e->code) continue;
        e->user_data = dsc->user_data;
        dsc->cb(e);
        if(e->deleted) return LV_RESULT_INVALID;
        if(e->stop_processing) return LV_RESULT_OK;
    }
    return LV_RESULT_OK;
}

static lv_result_t event_send_core(lv_event_t * e)
{
    lv_obj_t * target = e->current_target;
    lv_result_t res = send_to_obj_list(target, e, true);
    if(res != LV_RESULT_OK || e->stop_processing) return res;

    res = lv_obj_event_base(NULL, e);
    if(res != LV_RESULT_OK || e->deleted) return LV_RESULT_INVALID;

    res = send_to_obj_list(target, e, false);
    if(res != LV_RESULT_OK) return res;
    if(e->stop_processing) return LV_RESULT_OK;

    if(!e->stop_bubbling && lv_obj_has_flag(target, LV_OBJ_FLAG_EVENT_BUBBLE) && event_is_bubbled(e) &&
       target->parent) {
        e->current_target = target->parent;
        res = event_send_core(e);
    }
    return res;
}

lv_result_t lv_obj_send_event(lv_obj_t * obj, lv_event_code_t event_code, void * param)
{
    if(obj == NULL) return LV_RESULT_OK;
    lv_event_t e;
    memset(&e, 0, sizeof(e));
    e.current_target = obj;
    e.original_target = obj;
    e.code = event_code;
    e.param = param;
    e.prev = G->event_header;
    G->event_header = &e;
    lv_result_t res = event_send_core(&e);
    G->event_header = e.prev;
    return res;
}

lv_result_t lv_obj_event_base(const lv_obj_class_t * class_p, lv_event_t * e)
{
    const lv_obj_class_t * base;
    if(class_p == NULL) base = ((lv_obj_t *)e->current_target)->class_p;
    else base = class_p->base_class;
    while(base && base->event_cb == NULL) base = base->base_class;
    if(base == NULL) return LV_RESULT_OK;
    base->event_cb(base, e);
    if(e->deleted) return LV_RESULT_INVALID;
    return LV_RESULT_OK;
}

lv_event_dsc_t * lv_obj_add_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data)
{
    if(obj == NULL || event_cb == NULL) return NULL;
    lv_event_dsc_t * dsc = malloc(sizeof(*dsc));
    if(dsc == NULL) return NULL;
    dsc->cb = event_cb;
    dsc->filter = (uint32_t)filter;
    dsc->user_data = user_data;
    if(!lv_ptr_array_add((void ***)&obj->events, &obj->event_cnt, dsc)) {
        free(dsc);
        return NULL;
    }
    return dsc;
}

uint32_t lv_obj_get_event_count(lv_obj_t * obj)
{
    return obj->event_cnt;
}

lv_event_dsc_t * lv_obj_get_event_dsc(lv_obj_t * obj, uint32_t index)
{
    return index < obj->event_cnt ? obj->events[index] : NULL;
}

bool lv_obj_remove_event(lv_obj_t * obj, uint32_t index)
{
    if(index >= obj->event_cnt) return false;
    return lv_obj_remove_event_dsc(obj, obj->events[index]);
}

bool lv_obj_remove_event_dsc(lv_obj_t * obj, lv_event_dsc_t * dsc)
{
    if(!lv_ptr_array_remove((void ***)&obj->events, &obj->event_cnt, dsc)) return false;
    free(dsc);
    return true;
}

bool lv_obj_remove_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb)
{
    for(uint32_t i = 0; i < obj->event_cnt; i++) {
        if(event_cb == NULL || obj->events[i]->cb == event_cb) return lv_obj_remove_event(obj, i);
    }
    return false;
}

uint32_t lv_obj_remove_event_cb_with_user_data(lv_obj_t * obj, lv_event_cb_t event_cb, void * user_data)
{
    uint32_t removed = 0;
    for(uint32_t i = 0; i < obj->event_cnt;) {
        lv_event_dsc_t * d = obj->events[i];
        if((event_cb == NULL || d->cb == event_cb) && d->user_data == user_data) {
            lv_obj_remove_event(obj, i);
            removed++;
        }
        else {
            i++;
        }
    }
    return removed;
}

void * lv_event_get_target(lv_event_t * e) { return e->original_target; }
void * lv_event_get_current_target(lv_event_t * e) { return e->current_target; }
lv_obj_t * lv_event_get_target_obj(lv_event_t * e) { return e->original_target; }
lv_obj_t * lv_event_get_current_target_obj(lv_event_t * e) { return e->current_target; }
lv_event_code_t lv_event_get_code(lv_event_t * e) { return (lv_event_code_t)(e->code & ~LV_EVENT_PREPROCESS); }
void * lv_event_get_param(lv_event_t * e) { return e->param; }
void * lv_event_get_user_data(lv_event_t * e) { return e->user_data; }
void lv_event_stop_bubbling(lv_event_t * e) { e->stop_bubbling = 1; }
void lv_event_stop_processing(lv_event_t * e) { e->stop_processing = 1; }

uint32_t lv_event_register_id(void)
{
    static uint32_t last_id = _LV_EVENT_LAST;
    return ++last_id;
}

lv_indev_t * lv_event_get_indev(lv_event_t * e)
{
    switch(e->code) {
        case LV_EVENT_PRESSED:
        case LV_EVENT_PRESSING:
        case LV_EVENT_PRESS_LOST:
        case LV_EVENT_SHORT_CLICKED:
        case LV_EVENT_LONG_PRESSED:
        case LV_EVENT_LONG_PRESSED_REPEAT:
        case LV_EVENT_CLICKED:
        case LV_EVENT_RELEASED:
        case LV_EVENT_SCROLL_BEGIN:
        case LV_EVENT_SCROLL_END:
        case LV_EVENT_SCROLL:
        case LV_EVENT_GESTURE:
        case LV_EVENT_FOCUSED:
        case LV_EVENT_DEFOCUSED:
        case LV_EVENT_LEAVE:
            return e->param;
        default:
            return lv_indev_active();
    }
}

uint32_t lv_event_get_key(lv_event_t * e)
{
    if(e->code != LV_EVENT_KEY || e->param == NULL) return 0;
    return *(const uint32_t *)e->param;
}

lv_anim_t * lv_event_get_scroll_anim(lv_event_t * e)
{
    if(e->code == LV_EVENT_SCROLL_BEGIN) return e->param;
    return NULL;
}

/*---------- the base class's event handler ----------*/

static void lv_obj_event(const lv_obj_class_t * class_p, lv_event_t * e)
{
    LV_UNUSED(class_p);
    lv_obj_t * obj = e->current_target;
    lv_event_code_t code = e->code;
    if(code == LV_EVENT_FOCUSED) {
        if(lv_obj_has_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS)) lv_obj_scroll_to_view_recursive(obj, LV_ANIM_ON);
        lv_state_t state = LV_STATE_FOCUSED;
        /* Focused by a call rather than by a device's input: the device the group named. */
        lv_indev_t * indev = lv_indev_active();
        if(indev == NULL) indev = lv_event_get_indev(e);
        lv_indev_type_t t = indev ? lv_indev_get_type(indev) : LV_INDEV_TYPE_NONE;
        if(t == LV_INDEV_TYPE_KEYPAD || t == LV_INDEV_TYPE_ENCODER) state |= LV_STATE_FOCUS_KEY;
        if(lv_group_get_editing(lv_obj_get_group(obj))) {
            lv_obj_add_state(obj, state | LV_STATE_EDITED);
        }
        else {
            lv_obj_add_state(obj, state);
            lv_obj_remove_state(obj, LV_STATE_EDITED);
        }
    }
    else if(code == LV_EVENT_DEFOCUSED) {
        lv_obj_remove_state(obj, LV_STATE_FOCUSED | LV_STATE_EDITED | LV_STATE_FOCUS_KEY);
    }
    else if(code == LV_EVENT_PRESSED) {
        lv_obj_add_state(obj, LV_STATE_PRESSED);
    }
    else if(code == LV_EVENT_RELEASED) {
        lv_obj_remove_state(obj, LV_STATE_PRESSED);
        /* Only pointers scroll, so a release always toggles a checkable object. */
        if(lv_obj_has_flag(obj, LV_OBJ_FLAG_CHECKABLE)) {
            if(lv_obj_has_state(obj, LV_STATE_CHECKED)) lv_obj_remove_state(obj, LV_STATE_CHECKED);
            else lv_obj_add_state(obj, LV_STATE_CHECKED);
            if(lv_obj_send_event(obj, LV_EVENT_VALUE_CHANGED, NULL) != LV_RESULT_OK) return;
        }
    }
    else if(code == LV_EVENT_PRESS_LOST) {
        lv_obj_remove_state(obj, LV_STATE_PRESSED);
    }
    else if(code == LV_EVENT_SCROLL_BEGIN) {
        lv_obj_add_state(obj, LV_STATE_SCROLLED);
    }
    else if(code == LV_EVENT_SCROLL_END) {
        lv_obj_remove_state(obj, LV_STATE_SCROLLED);
    }
    else if(code == LV_EVENT_KEY) {
        uint32_t c = lv_event_get_key(e);
        if(lv_obj_has_flag(obj, LV_OBJ_FLAG_CHECKABLE)) {
            if(c == LV_KEY_RIGHT || c == LV_KEY_UP) lv_obj_add_state(obj, LV_STATE_CHECKED);
            else if(c == LV_KEY_LEFT || c == LV_KEY_DOWN) lv_obj_remove_state(obj, LV_STATE_CHECKED);
            /* ENTER toggles on its release, which tells of the change then. */
            if(c != LV_KEY_ENTER && lv_obj_send_event(obj, LV_EVENT_VALUE_CHANGED, NULL) != LV_RESULT_OK) return;
        }
        else if(lv_obj_has_flag(obj, LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_WITH_ARROW) &&
                !lv_obj_is_editable(obj)) {
            /* Arrow keys scroll a quarter of the object's size at once, within the content; left and
             * right scroll up and down where there is nothing to scroll sideways. */
            int32_t sl = lv_obj_get_scroll_left(obj);
            int32_t sr = lv_obj_get_scroll_right(obj);
            bool sideways = (lv_obj_get_scroll_dir(obj) & LV_DIR_HOR) && (sl > 0 || sr > 0);
            int32_t sv = lv_obj_get_height(obj) / 4;
            int32_t sh = lv_obj_get_width(obj) / 4;
            int32_t y = lv_obj_get_scroll_y(obj);
            int32_t x = lv_obj_get_scroll_x(obj);
            if(c == LV_KEY_DOWN) lv_obj_scroll_to_y(obj, y + sv, LV_ANIM_OFF);
            else if(c == LV_KEY_UP) lv_obj_scroll_to_y(obj, y - sv, LV_ANIM_OFF);
            else if(c == LV_KEY_RIGHT) {
                if(sideways) lv_obj_scroll_to_x(obj, x + sh, LV_ANIM_OFF);
                else lv_obj_scroll_to_y(obj, y + sv, LV_ANIM_OFF);
            }
            else if(c == LV_KEY_LEFT) {
                if(sideways) lv_obj_scroll_to_x(obj, x - sh, LV_ANIM_OFF);
                else lv_obj_scroll_to_y(obj, y - sv, LV_ANIM_OFF);
            }
        }
    }
    else if(code == LV_EVENT_CHILD_CHANGED) {
        lv_obj_mark_layout_as_dirty(obj);
    }
}
