/**
 * @file lv_display_drivers.c
 * The DRM/KMS display driver and the headless display. Both keep a full RGB565 frame (a mapped dumb
 * buffer on a card, memory otherwise) into which flushes copy the rendered areas.
 */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif
#include "display/drm/lv_linux_drm.h"
#include "headless/lv_headless.h"

#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <drm.h>
#include <drm_mode.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include "../misc/lv_event.h"

#define DRV_MAGIC 0x4C564452u /* identifies this file's driver data */
#define DEFAULT_W 800
#define DEFAULT_H 480
#define HEADLESS_DEFAULT_W 1024
#define HEADLESS_DEFAULT_H 600
#define SNAPSHOT_DEFAULT_INTERVAL_MS 100

typedef struct {
    int fd;                   /* DRM card descriptor, -1 without a card; must stay the first field */
    uint32_t magic;
    pthread_mutex_t lock;     /* guards frame contents, dirty, stop */

    int32_t w;
    int32_t h;
    uint16_t * frame;         /* full frame: mapped dumb buffer or malloc'd memory */
    int32_t frame_stride;     /* pixels per row */
    bool frame_owned;         /* frame was malloc'd */
    uint8_t * draw_buf;       /* render buffer handed to the display */
    uint32_t flush_count;

    /* DRM */
    uint32_t conn_id;
    uint32_t crtc_id;
    uint32_t fb_id;
    uint32_t dumb_handle;
    size_t map_size;
    drmModeModeInfo mode;
    bool mode_set;

    /* Snapshots written by a background thread (DRM fallback) */
    char * snapshot_dir;
    uint32_t interval_ms;
    bool dirty;
    bool stop;
    bool thread_running;
    pthread_t thread;
    pthread_cond_t cond;
} drv_data_t;

static drv_data_t * drv_of(lv_display_t * disp)
{
    if(disp == NULL) return NULL;
    drv_data_t * d = (drv_data_t *)lv_display_get_driver_data(disp);
    return (d && d->magic == DRV_MAGIC) ? d : NULL;
}

/**********************
 * PNG writing
 **********************/

lv_result_t lv_headless_write_png_rgb565(const char * path, const uint16_t * px, int32_t w, int32_t h, int32_t stride)
{
    if(path == NULL || px == NULL || w <= 0 || h <= 0 || stride < w) return LV_RESULT_INVALID;
    uint8_t * rgb = malloc((size_t)w * (size_t)h * 3u);
    if(rgb == NULL) return LV_RESULT_INVALID;
    for(int32_t y = 0; y < h; y++) {
        const uint16_t * row = px + (size_t)y * (size_t)stride;
        uint8_t * out = rgb + (size_t)y * (size_t)w * 3u;
        for(int32_t x = 0; x < w; x++) {
            uint16_t p = row[x];
            uint8_t r5 = (uint8_t)(p >> 11), g6 = (uint8_t)((p >> 5) & 0x3F), b5 = (uint8_t)(p & 0x1F);
            out[x * 3] = (uint8_t)((r5 << 3) | (r5 >> 2));
            out[x * 3 + 1] = (uint8_t)((g6 << 2) | (g6 >> 4));
            out[x * 3 + 2] = (uint8_t)((b5 << 3) | (b5 >> 2));
        }
    }
    png_image img;
    memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    img.width = (png_uint_32)w;
    img.height = (png_uint_32)h;
    img.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_file(&img, path, 0, rgb, (png_int_32)(w * 3), NULL);
    png_image_free(&img);
    free(rgb);
    return ok ? LV_RESULT_OK : LV_RESULT_INVALID;
}

/* Write the frame to dir/latest.png through a temporary file, so readers never see half a file. */
static void write_snapshot(const char * dir, const uint16_t * px, int32_t w, int32_t h)
{
    size_t n = strlen(dir) + 32;
    char * tmp = malloc(n);
    char * dst = malloc(n);
    if(tmp && dst) {
        snprintf(tmp, n, "%s/.latest.png.tmp", dir);
        snprintf(dst, n, "%s/latest.png", dir);
        if(lv_headless_write_png_rgb565(tmp, px, w, h, w) == LV_RESULT_OK) {
            if(rename(tmp, dst) != 0) unlink(tmp);
        }
    }
    free(tmp);
    free(dst);
}

static void add_ms(struct timespec * ts, uint32_t ms)
{
    ts->tv_sec += ms / 1000u;
    ts->tv_nsec += (long)(ms % 1000u) * 1000000L;
    if(ts->tv_nsec >= 1000000000L) {
        ts->tv_sec++;
        ts->tv_nsec -= 1000000000L;
    }
}

static void * snapshot_thread(void * arg)
{
    drv_data_t * d = arg;
    uint16_t * copy = NULL;
    size_t copy_px = 0;
    pthread_mutex_lock(&d->lock);
    for(;;) {
        while(!d->stop && !d->dirty) pthread_cond_wait(&d->cond, &d->lock);
        if(d->stop) break;
        size_t need = (size_t)d->w * (size_t)d->h;
        if(need > copy_px) {
            uint16_t * bigger = realloc(copy, need * sizeof(uint16_t));
            if(bigger == NULL) {
                d->dirty = false;
                continue;
            }
            copy = bigger;
            copy_px = need;
        }
        for(int32_t y = 0; y < d->h; y++) {
            memcpy(copy + (size_t)y * (size_t)d->w, d->frame + (size_t)y * (size_t)d->frame_stride,
                   (size_t)d->w * sizeof(uint16_t));
        }
        int32_t w = d->w, h = d->h;
        d->dirty = false;
        pthread_mutex_unlock(&d->lock);

        write_snapshot(d->snapshot_dir, copy, w, h);

        /* Rate limit: no further snapshot within the interval (a stop request ends the wait). */
        pthread_mutex_lock(&d->lock);
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        add_ms(&until, d->interval_ms);
        while(!d->stop) {
            int rc = pthread_cond_timedwait(&d->cond, &d->lock, &until);
            if(rc == ETIMEDOUT) break;
        }
        if(d->stop) break;
    }
    pthread_mutex_unlock(&d->lock);
    free(copy);
    return NULL;
}

/**********************
 * Flushing
 **********************/

static void flush_cb(lv_display_t * disp, const lv_area_t * area, uint8_t * px_map)
{
    drv_data_t * d = drv_of(disp);
    if(d && d->frame && area && px_map) {
        int32_t aw = area->x2 - area->x1 + 1;
        /* Partial rendering packs the area's rows; the other modes render at screen positions. */
        bool partial = lv_display_get_render_mode(disp) == LV_DISPLAY_RENDER_MODE_PARTIAL;
        int32_t src_stride = partial ? aw : lv_display_get_horizontal_resolution(disp);
        int32_t x1 = area->x1 < 0 ? 0 : area->x1;
        int32_t y1 = area->y1 < 0 ? 0 : area->y1;
        int32_t x2 = area->x2 >= d->w ? d->w - 1 : area->x2;
        int32_t y2 = area->y2 >= d->h ? d->h - 1 : area->y2;
        const uint16_t * src = (const uint16_t *)px_map;
        pthread_mutex_lock(&d->lock);
        if(x1 <= x2) {
            for(int32_t y = y1; y <= y2; y++) {
                const uint16_t * s = partial ? src + (size_t)(y - area->y1) * (size_t)src_stride + (size_t)(x1 - area->x1)
                                     : src + (size_t)y * (size_t)src_stride + (size_t)x1;
                memcpy(d->frame + (size_t)y * (size_t)d->frame_stride + (size_t)x1, s,
                       (size_t)(x2 - x1 + 1) * sizeof(uint16_t));
            }
        }
        d->flush_count++;
        if(d->snapshot_dir) {
            d->dirty = true;
            pthread_cond_signal(&d->cond);
        }
        pthread_mutex_unlock(&d->lock);

        if(d->fd >= 0 && !d->mode_set && d->fb_id != 0) {
            /* Showing the frame needs DRM master, which another program may still hold; retry until it works. */
            if(drmModeSetCrtc(d->fd, d->crtc_id, d->fb_id, 0, 0, &d->conn_id, 1, &d->mode) == 0) d->mode_set = true;
        }
    }
    lv_display_flush_ready(disp);
}

/* Give the display a render buffer as large as the screen. */
static bool set_draw_buffer(lv_display_t * disp, drv_data_t * d, int32_t w, int32_t h)
{
    size_t size = (size_t)w * (size_t)h * sizeof(uint16_t);
    uint8_t * buf = malloc(size);
    if(buf == NULL) return false;
    lv_display_set_resolution(disp, w, h);
    lv_display_set_buffers(disp, buf, NULL, (uint32_t)size, LV_DISPLAY_RENDER_MODE_PARTIAL);
    free(d->draw_buf);
    d->draw_buf = buf;
    return true;
}

static void release(drv_data_t * d)
{
    if(d->thread_running) {
        pthread_mutex_lock(&d->lock);
        d->stop = true;
        pthread_cond_signal(&d->cond);
        pthread_mutex_unlock(&d->lock);
        pthread_join(d->thread, NULL);
        d->thread_running = false;
    }
    if(d->fd >= 0) {
        if(d->frame && !d->frame_owned) munmap(d->frame, d->map_size);
        if(d->fb_id) drmModeRmFB(d->fd, d->fb_id);
        if(d->dumb_handle) {
            struct drm_mode_destroy_dumb destroy;
            memset(&destroy, 0, sizeof(destroy));
            destroy.handle = d->dumb_handle;
            drmIoctl(d->fd, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
        }
        close(d->fd);
        d->fd = -1;
    }
    if(d->frame_owned) free(d->frame);
    d->frame = NULL;
    free(d->draw_buf);
    d->draw_buf = NULL;
    free(d->snapshot_dir);
    d->snapshot_dir = NULL;
}

static void delete_event_cb(lv_event_t * e)
{
    drv_data_t * d = lv_event_get_user_data(e);
    if(d == NULL) return;
    release(d);
    pthread_cond_destroy(&d->cond);
    pthread_mutex_destroy(&d->lock);
    d->magic = 0;
    free(d);
}

static lv_display_t * create_display(int32_t w, int32_t h)
{
    lv_display_t * disp = lv_display_create(w, h);
    if(disp == NULL) return NULL;
    drv_data_t * d = calloc(1, sizeof(drv_data_t));
    if(d == NULL) {
        lv_display_delete(disp);
        return NULL;
    }
    d->fd = -1;
    d->magic = DRV_MAGIC;
    pthread_mutex_init(&d->lock, NULL);
    pthread_cond_init(&d->cond, NULL);
    lv_display_set_driver_data(disp, d);
    lv_display_set_color_format(disp, LV_COLOR_FORMAT_RGB565);
    lv_display_set_flush_cb(disp, flush_cb);
    lv_display_add_event_cb(disp, delete_event_cb, LV_EVENT_DELETE, d);
    if(!set_draw_buffer(disp, d, w, h)) {
        lv_display_delete(disp);
        return NULL;
    }
    return disp;
}

/* Give the display an in-memory frame of w x h. */
static bool make_headless(lv_display_t * disp, drv_data_t * d, int32_t w, int32_t h)
{
    uint16_t * frame = calloc((size_t)w * (size_t)h, sizeof(uint16_t));
    if(frame == NULL) return false;
    if(!set_draw_buffer(disp, d, w, h)) {
        free(frame);
        return false;
    }
    pthread_mutex_lock(&d->lock);
    d->frame = frame;
    d->frame_owned = true;
    d->frame_stride = w;
    d->w = w;
    d->h = h;
    pthread_mutex_unlock(&d->lock);
    return true;
}

/**********************
 * Headless display
 **********************/

lv_display_t * lv_headless_create(int32_t w, int32_t h)
{
    if(w <= 0 || h <= 0) return NULL;
    lv_display_t * disp = create_display(w, h);
    if(disp == NULL) return NULL;
    if(!make_headless(disp, drv_of(disp), w, h)) {
        lv_display_delete(disp);
        return NULL;
    }
    return disp;
}

const uint16_t * lv_headless_get_frame(lv_display_t * disp, int32_t * w, int32_t * h)
{
    drv_data_t * d = drv_of(disp);
    if(d == NULL || d->frame == NULL || !d->frame_owned) return NULL;
    if(w) *w = d->w;
    if(h) *h = d->h;
    return d->frame;
}

uint32_t lv_headless_get_flush_count(lv_display_t * disp)
{
    drv_data_t * d = drv_of(disp);
    if(d == NULL) return 0;
    pthread_mutex_lock(&d->lock);
    uint32_t n = d->flush_count;
    pthread_mutex_unlock(&d->lock);
    return n;
}

lv_result_t lv_headless_snapshot_png(lv_display_t * disp, const char * path)
{
    drv_data_t * d = drv_of(disp);
    if(d == NULL || d->frame == NULL || path == NULL) return LV_RESULT_INVALID;
    pthread_mutex_lock(&d->lock);
    lv_result_t res = lv_headless_write_png_rgb565(path, d->frame, d->w, d->h, d->frame_stride);
    pthread_mutex_unlock(&d->lock);
    return res;
}

/**********************
 * DRM display
 **********************/

lv_display_t * lv_linux_drm_create(void)
{
    return create_display(DEFAULT_W, DEFAULT_H);
}

static bool parse_resolution(const char * s, int32_t * w, int32_t * h)
{
    if(s == NULL) return false;
    char * end = NULL;
    long pw = strtol(s, &end, 10);
    if(end == s || (*end != 'x' && *end != 'X')) return false;
    const char * hs = end + 1;
    long ph = strtol(hs, &end, 10);
    if(end == hs || *end != '\0') return false;
    if(pw <= 0 || ph <= 0 || pw > 8192 || ph > 8192) return false;
    *w = (int32_t)pw;
    *h = (int32_t)ph;
    return true;
}

/* Without a usable card: become a headless display writing snapshots when asked to through the environment. */
static void fall_back(lv_display_t * disp, drv_data_t * d)
{
    const char * dir = getenv("LV_HEADLESS_SNAPSHOT_DIR");
    if(dir == NULL || dir[0] == '\0') return;
    int32_t w = HEADLESS_DEFAULT_W, h = HEADLESS_DEFAULT_H;
    parse_resolution(getenv("LV_HEADLESS_RESOLUTION"), &w, &h);
    uint32_t interval = SNAPSHOT_DEFAULT_INTERVAL_MS;
    const char * iv = getenv("LV_HEADLESS_SNAPSHOT_INTERVAL_MS");
    if(iv && iv[0]) {
        char * end = NULL;
        long v = strtol(iv, &end, 10);
        if(end && *end == '\0' && v >= 0 && v <= 60000) interval = (uint32_t)v;
    }
    if(!make_headless(disp, d, w, h)) return;
    d->snapshot_dir = strdup(dir);
    if(d->snapshot_dir == NULL) return;
    d->interval_ms = interval;
    if(pthread_create(&d->thread, NULL, snapshot_thread, d) == 0) d->thread_running = true;
}

static drmModeConnector * pick_connector(int fd, drmModeRes * res, int64_t connector_id)
{
    for(int i = 0; i < res->count_connectors; i++) {
        drmModeConnector * c = drmModeGetConnector(fd, res->connectors[i]);
        if(c == NULL) continue;
        bool match = connector_id < 0 ? (c->connection == DRM_MODE_CONNECTED && c->count_modes > 0)
                     : ((int64_t)c->connector_id == connector_id && c->count_modes > 0);
        if(match) return c;
        drmModeFreeConnector(c);
    }
    return NULL;
}

static uint32_t pick_crtc(int fd, drmModeRes * res, drmModeConnector * conn)
{
    if(conn->encoder_id) {
        drmModeEncoder * enc = drmModeGetEncoder(fd, conn->encoder_id);
        if(enc) {
            uint32_t crtc = enc->crtc_id;
            drmModeFreeEncoder(enc);
            if(crtc) return crtc;
        }
    }
    for(int i = 0; i < conn->count_encoders; i++) {
        drmModeEncoder * enc = drmModeGetEncoder(fd, conn->encoders[i]);
        if(enc == NULL) continue;
        for(int k = 0; k < res->count_crtcs; k++) {
            if(enc->possible_crtcs & (1u << k)) {
                uint32_t crtc = res->crtcs[k];
                drmModeFreeEncoder(enc);
                return crtc;
            }
        }
        drmModeFreeEncoder(enc);
    }
    return 0;
}

static bool open_card(lv_display_t * disp, drv_data_t * d, const char * file, int64_t connector_id)
{
    int fd = open(file, O_RDWR | O_CLOEXEC);
    if(fd < 0) return false;
    drmModeRes * res = drmModeGetResources(fd);
    if(res == NULL) {
        close(fd);
        return false;
    }
    drmModeConnector * conn = pick_connector(fd, res, connector_id);
    uint32_t crtc = conn ? pick_crtc(fd, res, conn) : 0;
    if(conn == NULL || crtc == 0) {
        if(conn) drmModeFreeConnector(conn);
        drmModeFreeResources(res);
        close(fd);
        return false;
    }
    drmModeModeInfo mode = conn->modes[0];
    for(int i = 0; i < conn->count_modes; i++) {
        if(conn->modes[i].type & DRM_MODE_TYPE_PREFERRED) {
            mode = conn->modes[i];
            break;
        }
    }
    uint32_t conn_id = conn->connector_id;
    drmModeFreeConnector(conn);
    drmModeFreeResources(res);

    struct drm_mode_create_dumb create;
    memset(&create, 0, sizeof(create));
    create.width = mode.hdisplay;
    create.height = mode.vdisplay;
    create.bpp = 16;
    if(drmIoctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0) {
        close(fd);
        return false;
    }
    uint32_t fb_id = 0;
    struct drm_mode_map_dumb map;
    memset(&map, 0, sizeof(map));
    map.handle = create.handle;
    void * mem = MAP_FAILED;
    /* depth 16 / 16 bpp is RGB565 */
    if(drmModeAddFB(fd, create.width, create.height, 16, 16, create.pitch, create.handle, &fb_id) == 0 &&
       drmIoctl(fd, DRM_IOCTL_MODE_MAP_DUMB, &map) == 0) {
        mem = mmap(NULL, create.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)map.offset);
    }
    if(mem == MAP_FAILED) {
        if(fb_id) drmModeRmFB(fd, fb_id);
        struct drm_mode_destroy_dumb destroy;
        memset(&destroy, 0, sizeof(destroy));
        destroy.handle = create.handle;
        drmIoctl(fd, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
        close(fd);
        return false;
    }
    memset(mem, 0, create.size);

    int32_t w = mode.hdisplay, h = mode.vdisplay;
    if(!set_draw_buffer(disp, d, w, h)) {
        munmap(mem, create.size);
        drmModeRmFB(fd, fb_id);
        struct drm_mode_destroy_dumb destroy;
        memset(&destroy, 0, sizeof(destroy));
        destroy.handle = create.handle;
        drmIoctl(fd, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
        close(fd);
        return false;
    }
    pthread_mutex_lock(&d->lock);
    d->fd = fd;
    d->conn_id = conn_id;
    d->crtc_id = crtc;
    d->fb_id = fb_id;
    d->dumb_handle = create.handle;
    d->map_size = create.size;
    d->mode = mode;
    d->frame = mem;
    d->frame_owned = false;
    d->frame_stride = (int32_t)(create.pitch / 2u);
    d->w = w;
    d->h = h;
    pthread_mutex_unlock(&d->lock);

    /* Without DRM master this fails; the first flush after the master is handed over retries. */
    if(drmModeSetCrtc(fd, crtc, fb_id, 0, 0, &d->conn_id, 1, &d->mode) == 0) d->mode_set = true;
    return true;
}

void lv_linux_drm_set_file(lv_display_t * disp, const char * file, int64_t connector_id)
{
    drv_data_t * d = drv_of(disp);
    if(d == NULL || file == NULL) return;
    if(d->fd >= 0 || d->frame != NULL) return; /* already set up */
    if(open_card(disp, d, file, connector_id)) return;
    fall_back(disp, d);
}
