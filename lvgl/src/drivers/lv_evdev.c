/**
 * @file lv_evdev.c
 * Linux input events as an LVGL keypad (or pointer buttons), read without blocking.
 */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif
#include "evdev/lv_evdev.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct {
    int fd;
    uint32_t key;              /* last key reported */
    lv_indev_state_t state;    /* last state reported */
    lv_point_t point;          /* pointer position (pointer devices) */
    size_t pending;            /* bytes of an incomplete event kept from the last read */
    bool in_delete;            /* lv_evdev_delete is running and frees the data itself */
    uint8_t buf[sizeof(struct input_event)];
} evdev_t;

/* Read one complete event; false when none is available now. */
static bool read_event(evdev_t * ev, struct input_event * out)
{
    while(ev->pending < sizeof(ev->buf)) {
        ssize_t n = read(ev->fd, ev->buf + ev->pending, sizeof(ev->buf) - ev->pending);
        if(n > 0) {
            ev->pending += (size_t)n;
            continue;
        }
        if(n < 0 && errno == EINTR) continue;
        return false; /* EAGAIN, end of file (no writer), or an error */
    }
    memcpy(out, ev->buf, sizeof(*out));
    ev->pending = 0;
    return true;
}

static void read_cb(lv_indev_t * indev, lv_indev_data_t * data)
{
    evdev_t * ev = lv_indev_get_driver_data(indev);
    if(ev == NULL) return;
    struct input_event in;
    data->continue_reading = false;
    while(read_event(ev, &in)) {
        if(in.type == EV_KEY) {
            /* Value 2 is the kernel's auto-repeat; the input core makes its own repeats. */
            if(in.value == 2) continue;
            lv_indev_state_t state = in.value ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
            if(lv_indev_get_type(indev) == LV_INDEV_TYPE_POINTER && in.code != BTN_TOUCH &&
               in.code != BTN_LEFT) continue;
            if(state == ev->state && in.code == ev->key) continue;
            ev->key = in.code;
            ev->state = state;
            /* Report each change on its own, so a press and release within one period both arrive. */
            data->continue_reading = true;
            break;
        }
        else if(in.type == EV_ABS) {
            if(in.code == ABS_X || in.code == ABS_MT_POSITION_X) ev->point.x = in.value;
            else if(in.code == ABS_Y || in.code == ABS_MT_POSITION_Y) ev->point.y = in.value;
        }
        else if(in.type == EV_REL) {
            if(in.code == REL_X) ev->point.x += in.value;
            else if(in.code == REL_Y) ev->point.y += in.value;
        }
    }
    data->key = ev->key;
    data->state = ev->state;
    data->point = ev->point;
}

static void release(evdev_t * ev)
{
    if(ev->fd >= 0) close(ev->fd);
    free(ev);
}

/* The input device is deleted (also by lv_deinit): close the device file. */
static void delete_event_cb(lv_event_t * e)
{
    evdev_t * ev = lv_event_get_user_data(e);
    if(ev == NULL || ev->in_delete) return;
    release(ev);
}

lv_indev_t * lv_evdev_create(lv_indev_type_t indev_type, const char * dev_path)
{
    if(dev_path == NULL) return NULL;
    int fd = open(dev_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if(fd < 0) return NULL;
    evdev_t * ev = calloc(1, sizeof(evdev_t));
    if(ev == NULL) {
        close(fd);
        return NULL;
    }
    ev->fd = fd;
    ev->state = LV_INDEV_STATE_RELEASED;
    lv_indev_t * indev = lv_indev_create();
    if(indev == NULL) {
        close(fd);
        free(ev);
        return NULL;
    }
    lv_indev_set_type(indev, indev_type);
    lv_indev_set_driver_data(indev, ev);
    lv_indev_set_read_cb(indev, read_cb);
    lv_indev_add_event_cb(indev, delete_event_cb, LV_EVENT_DELETE, ev);
    return indev;
}

void lv_evdev_delete(lv_indev_t * indev)
{
    if(indev == NULL) return;
    evdev_t * ev = lv_indev_get_driver_data(indev);
    if(ev) ev->in_delete = true;
    lv_indev_delete(indev);
    if(ev) release(ev);
}
