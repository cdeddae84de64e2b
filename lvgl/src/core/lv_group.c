/**
 * @file lv_group.c
 * Groups of focusable objects.
 */
#include "lv_obj_private.h"

#define G LV_GLOBAL

lv_group_t * lv_group_create(void)
{
    lv_group_t * g = calloc(1, sizeof(*g));
    if(g == NULL) return NULL;
    g->wrap = 1;
    g->refocus_policy = LV_GROUP_REFOCUS_POLICY_PREV;
    if(!lv_ptr_array_add((void ***)&G->groups, &G->group_cnt, g)) {
        free(g);
        return NULL;
    }
    return g;
}

/* The input device a focus change made by a call is told to come from: a pointer if there is one,
 * else the oldest device bound to the group (NULL if none is). A keypad or encoder found here makes
 * the newly focused object show LV_STATE_FOCUS_KEY. */
static lv_indev_t * get_indev(const lv_group_t * g)
{
    lv_indev_t * guess = NULL;
    for(uint32_t i = G->indev_cnt; i-- > 0;) {
        lv_indev_t * indev = G->indevs[i];
        if(lv_indev_get_type(indev) == LV_INDEV_TYPE_POINTER) return indev;
        if(lv_indev_get_group(indev) == g) guess = indev;
    }
    return guess;
}

void lv_group_delete(lv_group_t * group)
{
    if(group == NULL) return;
    if(group->obj_focus) {
        lv_obj_send_event(group->obj_focus, LV_EVENT_DEFOCUSED, get_indev(group));
        lv_obj_invalidate(group->obj_focus);
    }
    for(uint32_t i = 0; i < group->obj_cnt; i++) group->objs[i]->group_p = NULL;
    for(uint32_t i = 0; i < G->indev_cnt; i++) {
        if(G->indevs[i]->group == group) G->indevs[i]->group = NULL;
    }
    free(group->objs);
    if(G->group_default == group) G->group_default = NULL;
    lv_ptr_array_remove((void ***)&G->groups, &G->group_cnt, group);
    free(group);
}

void lv_group_deinit_all(void)
{
    while(G->group_cnt > 0) lv_group_delete(G->groups[G->group_cnt - 1]);
}

void lv_group_set_default(lv_group_t * group) { G->group_default = group; }
lv_group_t * lv_group_get_default(void) { return G->group_default; }

/* Moves the focus from the current object (or from the start) to the next usable one; the focus
 * callback runs after the object took the focus. */
static bool focus_step(lv_group_t * g, bool forward)
{
    if(g->frozen || g->obj_cnt == 0) return false;
    int32_t start = g->obj_focus ? lv_ptr_array_index((void * const *)g->objs, g->obj_cnt, g->obj_focus) : -1;
    int32_t n = (int32_t)g->obj_cnt;
    int32_t i = start;
    lv_obj_t * found = NULL;
    for(int32_t k = 0; k < n; k++) {
        if(forward) {
            i++;
            if(i >= n) {
                if(!g->wrap && start >= 0) return false;
                i = 0;
            }
        }
        else {
            i--;
            if(i < 0) {
                if(!g->wrap && start >= 0) return false;
                i = n - 1;
            }
        }
        lv_obj_t * o = g->objs[i];
        if(o == g->obj_focus) return false;
        /* Skip hidden and disabled objects and those inside hidden parents. */
        bool ok = !lv_obj_has_state(o, LV_STATE_DISABLED) && !o->is_deleting;
        for(lv_obj_t * p = o; p && ok; p = p->parent) {
            if(lv_obj_has_flag(p, LV_OBJ_FLAG_HIDDEN)) ok = false;
        }
        if(ok) {
            found = o;
            break;
        }
    }
    if(found == NULL) return false;
    lv_indev_t * indev = get_indev(g);
    if(g->obj_focus) {
        if(lv_obj_send_event(g->obj_focus, LV_EVENT_DEFOCUSED, indev) != LV_RESULT_OK) return false;
        lv_obj_invalidate(g->obj_focus);
    }
    g->obj_focus = found;
    if(lv_obj_send_event(found, LV_EVENT_FOCUSED, indev) != LV_RESULT_OK) return false;
    lv_obj_invalidate(found);
    if(g->focus_cb) g->focus_cb(g);
    return true;
}

/* After the focused object leaves: the focus goes to the previous (or, by policy, next) object,
 * round the ends whatever the group's wrap. */
static void refocus(lv_group_t * g)
{
    uint8_t wrap = g->wrap;
    g->wrap = 1;
    if(g->refocus_policy == LV_GROUP_REFOCUS_POLICY_NEXT) lv_group_focus_next(g);
    else lv_group_focus_prev(g);
    g->wrap = wrap;
}

void lv_group_add_obj(lv_group_t * group, lv_obj_t * obj)
{
    if(group == NULL || obj == NULL) return;
    /* Added again, even to its own group, it goes to the end. */
    lv_group_remove_obj(obj);
    if(!lv_ptr_array_add((void ***)&group->objs, &group->obj_cnt, obj)) return;
    obj->group_p = group;
    /* The first object of a group takes the focus. */
    if(group->obj_cnt == 1) refocus(group);
}

void lv_group_swap_obj(lv_obj_t * obj1, lv_obj_t * obj2)
{
    lv_group_t * g1 = obj1->group_p;
    lv_group_t * g2 = obj2->group_p;
    if(g1 == NULL || g1 != g2) return;
    int32_t i1 = lv_ptr_array_index((void * const *)g1->objs, g1->obj_cnt, obj1);
    int32_t i2 = lv_ptr_array_index((void * const *)g1->objs, g1->obj_cnt, obj2);
    g1->objs[i1] = obj2;
    g1->objs[i2] = obj1;
    lv_obj_t * focused = g1->obj_focus;
    if(focused == obj1) lv_group_focus_obj(obj2);
    else if(focused == obj2) lv_group_focus_obj(obj1);
}

void lv_group_remove_obj(lv_obj_t * obj)
{
    lv_group_t * g = obj ? obj->group_p : NULL;
    if(g == NULL) return;
    if(g->obj_focus == obj) {
        g->frozen = 0;
        if(g->obj_cnt == 1) lv_obj_send_event(obj, LV_EVENT_DEFOCUSED, get_indev(g));
        else refocus(g);
    }
    if(g->obj_focus == obj) g->obj_focus = NULL;
    lv_ptr_array_remove((void ***)&g->objs, &g->obj_cnt, obj);
    obj->group_p = NULL;
}

void lv_group_remove_all_objs(lv_group_t * group)
{
    if(group->obj_focus) {
        lv_obj_send_event(group->obj_focus, LV_EVENT_DEFOCUSED, get_indev(group));
        lv_obj_invalidate(group->obj_focus);
        group->obj_focus = NULL;
    }
    for(uint32_t i = 0; i < group->obj_cnt; i++) group->objs[i]->group_p = NULL;
    free(group->objs);
    group->objs = NULL;
    group->obj_cnt = 0;
}

/* Focusing the focused object again tells it again (without taking the focus away first). */
void lv_group_focus_obj(lv_obj_t * obj)
{
    if(obj == NULL) return;
    lv_group_t * g = obj->group_p;
    if(g == NULL || g->frozen) return;
    lv_group_set_editing(g, false);
    lv_indev_t * indev = get_indev(g);
    if(g->obj_focus != NULL && g->obj_focus != obj) {
        if(lv_obj_send_event(g->obj_focus, LV_EVENT_DEFOCUSED, indev) != LV_RESULT_OK) return;
        lv_obj_invalidate(g->obj_focus);
    }
    g->obj_focus = obj;
    if(g->focus_cb) g->focus_cb(g);
    if(lv_obj_send_event(obj, LV_EVENT_FOCUSED, indev) != LV_RESULT_OK) return;
    lv_obj_invalidate(obj);
}

void lv_group_focus_next(lv_group_t * group)
{
    bool focus_changed = focus_step(group, true);
    if(!focus_changed && group->edge_cb) group->edge_cb(group, true);
}

void lv_group_focus_prev(lv_group_t * group)
{
    bool focus_changed = focus_step(group, false);
    if(!focus_changed && group->edge_cb) group->edge_cb(group, false);
}

void lv_group_focus_freeze(lv_group_t * group, bool en)
{
    group->frozen = en;
}

lv_result_t lv_group_send_data(lv_group_t * group, uint32_t c)
{
    lv_obj_t * act = lv_group_get_focused(group);
    if(act == NULL) return LV_RESULT_OK;
    if(lv_obj_has_state(act, LV_STATE_DISABLED)) return LV_RESULT_OK;
    return lv_obj_send_event(act, LV_EVENT_KEY, &c);
}

void lv_group_set_focus_cb(lv_group_t * group, lv_group_focus_cb_t focus_cb) { group->focus_cb = focus_cb; }
void lv_group_set_edge_cb(lv_group_t * group, lv_group_edge_cb_t edge_cb) { group->edge_cb = edge_cb; }
void lv_group_set_refocus_policy(lv_group_t * group, lv_group_refocus_policy_t policy) { group->refocus_policy = policy; }

void lv_group_set_editing(lv_group_t * group, bool edit)
{
    if(group->editing == edit) return;
    group->editing = edit;
    if(group->obj_focus) {
        if(lv_obj_send_event(group->obj_focus, LV_EVENT_FOCUSED, get_indev(group)) != LV_RESULT_OK) return;
        lv_obj_invalidate(group->obj_focus);
    }
}

void lv_group_set_wrap(lv_group_t * group, bool en) { group->wrap = en; }
lv_obj_t * lv_group_get_focused(const lv_group_t * group) { return group ? group->obj_focus : NULL; }
lv_group_focus_cb_t lv_group_get_focus_cb(const lv_group_t * group) { return group->focus_cb; }
bool lv_group_get_editing(const lv_group_t * group) { return group ? group->editing : false; }
bool lv_group_get_wrap(lv_group_t * group) { return group->wrap; }
uint32_t lv_group_get_obj_count(lv_group_t * group) { return group->obj_cnt; }

uint32_t lv_group_get_count(void) { return G->group_cnt; }

lv_group_t * lv_group_by_index(uint32_t index)
{
    return index < G->group_cnt ? G->groups[index] : NULL;
}
