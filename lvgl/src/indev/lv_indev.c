/**
 * @file lv_indev.c
 * Input devices. Keypads send their keys to the focused object of their group: on the press,
 * and again while the key is held, after the long-press time at every repeat time.
 */
#include "../core/lv_obj_private.h"
#include "../misc/lv_unsupported_private.h"

#define G LV_GLOBAL
#define LONG_PRESS_TIME_DEF 400
#define LONG_PRESS_REPEAT_TIME_DEF 100

lv_indev_t * lv_indev_create(void)
{
    if(!G->inited) return NULL;
    lv_indev_t * indev = calloc(1, sizeof(*indev));
    if(indev == NULL) return NULL;
    indev->disp = lv_display_get_default();
    indev->long_press_time = LONG_PRESS_TIME_DEF;
    indev->long_press_repeat_time = LONG_PRESS_REPEAT_TIME_DEF;
    indev->enabled = 1;
    indev->mode = LV_INDEV_MODE_TIMER;
    indev->read_timer = lv_timer_create(lv_indev_read_timer_cb, LV_DEF_REFR_PERIOD, indev);
    if(!lv_ptr_array_add((void ***)&G->indevs, &G->indev_cnt, indev)) {
        lv_timer_delete(indev->read_timer);
        free(indev);
        return NULL;
    }
    return indev;
}

void lv_indev_delete(lv_indev_t * indev)
{
    if(indev == NULL) return;
    /* Drivers free their data and close their devices on this event (also when lv_deinit deletes them). */
    lv_indev_send_event(indev, LV_EVENT_DELETE, NULL);
    lv_ptr_array_remove((void ***)&G->indevs, &G->indev_cnt, indev);
    lv_timer_delete(indev->read_timer);
    if(G->indev_active == indev) G->indev_active = NULL;
    for(uint32_t i = 0; i < indev->event_cnt; i++) free(indev->events[i]);
    free(indev->events);
    free(indev);
}

void lv_indev_delete_all(void)
{
    while(G->indev_cnt > 0) lv_indev_delete(G->indevs[G->indev_cnt - 1]);
}

lv_indev_t * lv_indev_get_next(lv_indev_t * indev)
{
    if(indev == NULL) return G->indev_cnt ? G->indevs[0] : NULL;
    int32_t i = lv_ptr_array_index((void * const *)G->indevs, G->indev_cnt, indev);
    if(i < 0 || (uint32_t)i + 1 >= G->indev_cnt) return NULL;
    return G->indevs[i + 1];
}

void lv_indev_obj_deleted(lv_obj_t * obj)
{
    if(G->indev_obj_act == obj) G->indev_obj_act = NULL;
}

static void keypad_proc(lv_indev_t * indev, const lv_indev_data_t * data)
{
    /* After lv_indev_wait_release nothing counts until the key is let go; that release neither. */
    if(data->state == LV_INDEV_STATE_PRESSED && indev->wait_until_release) return;
    if(indev->wait_until_release) {
        indev->wait_until_release = 0;
        indev->pr_timestamp = 0;
        indev->long_pr_sent = 0;
        indev->first_repeat_due = 0;
        indev->key_state = LV_INDEV_STATE_RELEASED;
    }
    uint32_t prev_key = indev->last_key;
    indev->last_key = data->key;

    lv_group_t * g = indev->group;
    if(g == NULL) return;
    lv_obj_t * focused = lv_group_get_focused(g);
    if(focused == NULL) return;
    G->indev_obj_act = focused;
    /* A disabled object takes no keys; the focus still moves away from it. */
    bool enabled = !lv_obj_has_state(focused, LV_STATE_DISABLED);

    lv_indev_state_t prev_state = indev->key_state;
    indev->key_state = data->state;

    if(data->state == LV_INDEV_STATE_PRESSED && prev_state == LV_INDEV_STATE_RELEASED) {
        indev->pr_timestamp = lv_tick_get();
        indev->long_pr_sent = 0;
        if(data->key == LV_KEY_NEXT) {
            /* A keypad never edits. */
            lv_group_set_editing(g, false);
            lv_group_focus_next(g);
        }
        else if(data->key == LV_KEY_PREV) {
            lv_group_set_editing(g, false);
            lv_group_focus_prev(g);
        }
        else if(enabled) {
            /* ENTER and ESC go to the object as keys first, then as a press or a cancel. */
            lv_group_send_data(g, data->key);
            if(G->indev_obj_act && data->key == LV_KEY_ENTER) lv_obj_send_event(focused, LV_EVENT_PRESSED, indev);
            else if(G->indev_obj_act && data->key == LV_KEY_ESC) lv_obj_send_event(focused, LV_EVENT_CANCEL, indev);
        }
    }
    else if(enabled && data->state == LV_INDEV_STATE_PRESSED && prev_state == LV_INDEV_STATE_PRESSED) {
        if(data->key == LV_KEY_ENTER) lv_obj_send_event(focused, LV_EVENT_PRESSING, indev);
        if(!indev->long_pr_sent && lv_tick_elaps(indev->pr_timestamp) > indev->long_press_time) {
            /* The long press: the repeats follow from the next read on. */
            indev->long_pr_sent = 1;
            indev->first_repeat_due = 1;
            indev->longpr_rep_timestamp = lv_tick_get();
            if(data->key == LV_KEY_ENTER) {
                indev->first_repeat_due = 0;
                lv_obj_send_event(focused, LV_EVENT_LONG_PRESSED, indev);
            }
        }
        else if(indev->long_pr_sent &&
                (indev->first_repeat_due || lv_tick_elaps(indev->longpr_rep_timestamp) > indev->long_press_repeat_time)) {
            indev->first_repeat_due = 0;
            indev->longpr_rep_timestamp = lv_tick_get();
            if(data->key == LV_KEY_ENTER) lv_obj_send_event(focused, LV_EVENT_LONG_PRESSED_REPEAT, indev);
            else if(data->key == LV_KEY_NEXT) {
                lv_group_set_editing(g, false);
                lv_group_focus_next(g);
            }
            else if(data->key == LV_KEY_PREV) {
                lv_group_set_editing(g, false);
                lv_group_focus_prev(g);
            }
            else lv_group_send_data(g, data->key);
        }
    }
    else if(enabled && data->state == LV_INDEV_STATE_RELEASED && prev_state == LV_INDEV_STATE_PRESSED) {
        /* The key let go is the one that was pressed, whatever key the driver reports with the release. */
        if(prev_key == LV_KEY_ENTER) {
            lv_obj_send_event(focused, LV_EVENT_RELEASED, indev);
            if(G->indev_obj_act && !indev->long_pr_sent) lv_obj_send_event(focused, LV_EVENT_SHORT_CLICKED, indev);
            if(G->indev_obj_act) lv_obj_send_event(focused, LV_EVENT_CLICKED, indev);
        }
        indev->pr_timestamp = 0;
        indev->long_pr_sent = 0;
        indev->first_repeat_due = 0;
    }
    G->indev_obj_act = NULL;
}

void lv_indev_read(lv_indev_t * indev)
{
    if(indev == NULL || !indev->enabled || indev->read_cb == NULL) return;
    lv_indev_t * prev_active = G->indev_active;
    G->indev_active = indev;
    /* Keep reading while the driver has more data waiting (bounded, against a faulty driver). */
    for(int n = 0; n < 64; n++) {
        lv_indev_data_t data;
        memset(&data, 0, sizeof(data));
        data.state = indev->state;
        data.key = indev->last_key;
        data.point = indev->last_point;
        indev->read_cb(indev, &data);
        indev->state = data.state;
        if(indev->type == LV_INDEV_TYPE_KEYPAD) {
            keypad_proc(indev, &data);
        }
        else {
            indev->last_point = data.point;
            indev->last_key = data.key;
        }
        if(data.state == LV_INDEV_STATE_PRESSED && indev->disp) lv_display_trigger_activity(indev->disp);
        if(G->indev_active != indev) break;
        if(!data.continue_reading) break;
    }
    G->indev_active = prev_active;
}

void lv_indev_read_timer_cb(lv_timer_t * timer)
{
    lv_indev_read(lv_timer_get_user_data(timer));
}

void lv_indev_enable(lv_indev_t * indev, bool en)
{
    if(indev) {
        indev->enabled = en;
        return;
    }
    for(uint32_t i = 0; i < G->indev_cnt; i++) G->indevs[i]->enabled = en;
}

lv_indev_t * lv_indev_active(void) { return G->indev_active; }
void lv_indev_set_type(lv_indev_t * indev, lv_indev_type_t indev_type)
{
    if(indev_type == LV_INDEV_TYPE_POINTER) lv_unsupported_warn(LV_UNSUPPORTED_POINTER_INPUT);
    if(indev_type == LV_INDEV_TYPE_ENCODER) lv_unsupported_warn(LV_UNSUPPORTED_ENCODER_INPUT);
    indev->type = indev_type;
}
void lv_indev_set_read_cb(lv_indev_t * indev, lv_indev_read_cb_t read_cb) { indev->read_cb = read_cb; }
void lv_indev_set_user_data(lv_indev_t * indev, void * user_data) { indev->user_data = user_data; }
void lv_indev_set_driver_data(lv_indev_t * indev, void * driver_data) { indev->driver_data = driver_data; }
void lv_indev_set_display(lv_indev_t * indev, lv_display_t * disp) { indev->disp = disp; }

void lv_indev_set_mode(lv_indev_t * indev, lv_indev_mode_t mode)
{
    indev->mode = mode;
    if(indev->read_timer) {
        if(mode == LV_INDEV_MODE_EVENT) lv_timer_pause(indev->read_timer);
        else lv_timer_resume(indev->read_timer);
    }
}

lv_indev_type_t lv_indev_get_type(const lv_indev_t * indev) { return indev ? indev->type : LV_INDEV_TYPE_NONE; }
lv_indev_state_t lv_indev_get_state(const lv_indev_t * indev) { return indev ? indev->state : LV_INDEV_STATE_RELEASED; }
lv_group_t * lv_indev_get_group(const lv_indev_t * indev) { return indev ? indev->group : NULL; }
lv_display_t * lv_indev_get_display(const lv_indev_t * indev) { return indev ? indev->disp : NULL; }
void * lv_indev_get_user_data(const lv_indev_t * indev) { return indev ? indev->user_data : NULL; }
void * lv_indev_get_driver_data(const lv_indev_t * indev) { return indev ? indev->driver_data : NULL; }
lv_timer_t * lv_indev_get_read_timer(lv_indev_t * indev) { return indev ? indev->read_timer : NULL; }
lv_indev_mode_t lv_indev_get_mode(lv_indev_t * indev) { return indev ? indev->mode : LV_INDEV_MODE_NONE; }

void lv_indev_reset(lv_indev_t * indev, lv_obj_t * obj)
{
    LV_UNUSED(obj);
    if(indev == NULL) {
        for(uint32_t i = 0; i < G->indev_cnt; i++) lv_indev_reset(G->indevs[i], obj);
        return;
    }
    indev->long_pr_sent = 0;
    indev->pr_timestamp = 0;
    indev->first_repeat_due = 0;
}

void lv_indev_reset_long_press(lv_indev_t * indev)
{
    indev->long_pr_sent = 0;
    indev->pr_timestamp = lv_tick_get();
    indev->longpr_rep_timestamp = lv_tick_get();
}

void lv_indev_set_group(lv_indev_t * indev, lv_group_t * group)
{
    if(indev) indev->group = group;
}

uint32_t lv_indev_get_key(const lv_indev_t * indev)
{
    return indev ? indev->last_key : 0;
}

void lv_indev_get_point(const lv_indev_t * indev, lv_point_t * point)
{
    if(indev) *point = indev->last_point;
}

lv_obj_t * lv_indev_get_active_obj(void) { return G->indev_obj_act; }

void lv_indev_wait_release(lv_indev_t * indev)
{
    if(indev) indev->wait_until_release = 1;
}

void lv_indev_add_event_cb(lv_indev_t * indev, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data)
{
    if(indev == NULL || event_cb == NULL) return;
    lv_event_dsc_t * dsc = malloc(sizeof(*dsc));
    if(dsc == NULL) return;
    dsc->cb = event_cb;
    dsc->filter = (uint32_t)filter;
    dsc->user_data = user_data;
    if(!lv_ptr_array_add((void ***)&indev->events, &indev->event_cnt, dsc)) free(dsc);
}

lv_result_t lv_indev_send_event(lv_indev_t * indev, lv_event_code_t code, void * param)
{
    if(indev == NULL || indev->event_cnt == 0) return LV_RESULT_OK;
    lv_event_t e;
    memset(&e, 0, sizeof(e));
    e.code = code;
    e.current_target = indev;
    e.original_target = indev;
    e.param = param;
    e.prev = G->event_header;
    G->event_header = &e;
    lv_result_t res = lv_event_send_to_list(indev->events, indev->event_cnt, &e, true);
    if(res == LV_RESULT_OK && !e.stop_processing) res = lv_event_send_to_list(indev->events, indev->event_cnt, &e, false);
    G->event_header = e.prev;
    return res;
}
