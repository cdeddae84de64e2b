/**
 * @file lv_indev.h
 * Input devices: read callbacks, keypads and their groups.
 */
#ifndef LV_INDEV_H
#define LV_INDEV_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../misc/lv_types.h"
#include "../misc/lv_area.h"
#include "../misc/lv_event.h"
#include "../misc/lv_timer.h"

typedef enum {
    LV_INDEV_TYPE_NONE,
    LV_INDEV_TYPE_POINTER,
    LV_INDEV_TYPE_KEYPAD,
    LV_INDEV_TYPE_BUTTON,
    LV_INDEV_TYPE_ENCODER,
} lv_indev_type_t;

typedef enum {
    LV_INDEV_STATE_RELEASED = 0,
    LV_INDEV_STATE_PRESSED
} lv_indev_state_t;

typedef enum {
    LV_INDEV_MODE_NONE = 0,
    LV_INDEV_MODE_TIMER,
    LV_INDEV_MODE_EVENT,
} lv_indev_mode_t;

/** What a read callback reports. */
typedef struct {
    lv_point_t point;
    uint32_t key;
    uint32_t btn_id;
    int16_t enc_diff;
    lv_indev_state_t state;
    bool continue_reading; /**< more data is waiting: the read callback is called again at once */
} lv_indev_data_t;

typedef void (*lv_indev_read_cb_t)(lv_indev_t * indev, lv_indev_data_t * data);

lv_indev_t * lv_indev_create(void);
void lv_indev_delete(lv_indev_t * indev);
lv_indev_t * lv_indev_get_next(lv_indev_t * indev);
/** Reads the device now and processes what it reports. */
void lv_indev_read(lv_indev_t * indev);
void lv_indev_read_timer_cb(lv_timer_t * timer);
void lv_indev_enable(lv_indev_t * indev, bool en);
/** The device being processed, NULL outside input processing. */
lv_indev_t * lv_indev_active(void);

void lv_indev_set_type(lv_indev_t * indev, lv_indev_type_t indev_type);
void lv_indev_set_read_cb(lv_indev_t * indev, lv_indev_read_cb_t read_cb);
void lv_indev_set_user_data(lv_indev_t * indev, void * user_data);
void lv_indev_set_driver_data(lv_indev_t * indev, void * driver_data);
void lv_indev_set_display(lv_indev_t * indev, struct _lv_display_t * disp);
void lv_indev_set_mode(lv_indev_t * indev, lv_indev_mode_t mode);
lv_indev_type_t lv_indev_get_type(const lv_indev_t * indev);
lv_indev_state_t lv_indev_get_state(const lv_indev_t * indev);
lv_group_t * lv_indev_get_group(const lv_indev_t * indev);
lv_display_t * lv_indev_get_display(const lv_indev_t * indev);
void * lv_indev_get_user_data(const lv_indev_t * indev);
void * lv_indev_get_driver_data(const lv_indev_t * indev);
lv_timer_t * lv_indev_get_read_timer(lv_indev_t * indev);
lv_indev_mode_t lv_indev_get_mode(lv_indev_t * indev);

void lv_indev_reset(lv_indev_t * indev, lv_obj_t * obj);
void lv_indev_reset_long_press(lv_indev_t * indev);
void lv_indev_set_group(lv_indev_t * indev, lv_group_t * group);
/** The last key a keypad reported. */
uint32_t lv_indev_get_key(const lv_indev_t * indev);
void lv_indev_get_point(const lv_indev_t * indev, lv_point_t * point);
lv_obj_t * lv_indev_get_active_obj(void);
void lv_indev_wait_release(lv_indev_t * indev);

void lv_indev_add_event_cb(lv_indev_t * indev, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data);
/** Sends an event to the input device's callbacks (the target of the event is the input device). */
lv_result_t lv_indev_send_event(lv_indev_t * indev, lv_event_code_t code, void * param);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_INDEV_H */
