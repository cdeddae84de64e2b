/**
 * @file lv_refr.c
 * Invalidated areas and the refresh: only the invalidated areas are rendered, by walking the
 * object tree, and flushed to the display.
 */
#include "lv_obj_private.h"
#include <time.h>

#define G LV_GLOBAL

/* A display's refresh timer sleeps while there is nothing to draw (it pauses itself when it runs)
 * and wakes on a request. It keeps the time of its last run: a display that drew nothing for a
 * period draws at the next handler call, one busy every period draws every period. */
void lv_display_refr_request(lv_display_t * disp)
{
    if(disp->refr_timer) lv_timer_resume(disp->refr_timer);
    lv_display_send_event(disp, LV_EVENT_REFR_REQUEST, NULL);
}

void _lv_inv_area(lv_display_t * disp, const lv_area_t * area_p)
{
    if(disp == NULL) disp = lv_display_get_default();
    if(disp == NULL || !lv_display_is_invalidation_enabled(disp)) return;
    lv_area_t scr_area;
    lv_area_set(&scr_area, 0, 0, disp->hor_res - 1, disp->ver_res - 1);
    if(area_p == NULL || disp->render_mode == LV_DISPLAY_RENDER_MODE_FULL) {
        disp->inv_p = 1;
        disp->inv_areas[0] = scr_area;
        disp->inv_area_joined[0] = 0;
        lv_display_refr_request(disp);
        return;
    }
    lv_area_t com;
    if(!_lv_area_intersect(&com, area_p, &scr_area)) return;
    for(uint32_t i = 0; i < disp->inv_p; i++) {
        if(_lv_area_is_in(&com, &disp->inv_areas[i], 0)) return;
    }
    if(disp->inv_p < LV_INV_BUF_SIZE) {
        disp->inv_areas[disp->inv_p] = com;
        disp->inv_area_joined[disp->inv_p] = 0;
        disp->inv_p++;
    }
    else {
        disp->inv_p = 1;
        disp->inv_areas[0] = scr_area;
        disp->inv_area_joined[0] = 0;
    }
    lv_display_refr_request(disp);
}

lv_display_t * _lv_refr_get_disp_refreshing(void)
{
    return G->disp_refresh;
}

/* Joins overlapping areas when the union is smaller than the two together, in one pass as 9.1 does
 * (an area that grew is not compared again with the areas it was compared with before): the areas
 * drawn are then the ones 9.1 draws, and so are the pixels its invalidation leaves behind. */
static void join_areas(lv_display_t * disp)
{
    for(uint32_t i = 0; i < disp->inv_p; i++) {
        if(disp->inv_area_joined[i]) continue;
        for(uint32_t j = 0; j < disp->inv_p; j++) {
            if(i == j || disp->inv_area_joined[j]) continue;
            if(!_lv_area_is_on(&disp->inv_areas[i], &disp->inv_areas[j])) continue;
            lv_area_t u;
            _lv_area_join(&u, &disp->inv_areas[i], &disp->inv_areas[j]);
            if(lv_area_get_size(&u) < lv_area_get_size(&disp->inv_areas[i]) + lv_area_get_size(&disp->inv_areas[j])) {
                disp->inv_areas[i] = u;
                disp->inv_area_joined[j] = 1;
            }
        }
    }
}

/*---------- drawing the tree ----------*/

static void draw_post(lv_obj_t * obj, lv_layer_t * layer)
{
    if(lv_obj_get_style_border_post(obj, LV_PART_MAIN)) {
        lv_draw_rect_dsc_t dsc;
        lv_draw_rect_dsc_init(&dsc);
        lv_obj_init_draw_rect_dsc(obj, LV_PART_MAIN, &dsc);
        dsc.bg_opa = LV_OPA_TRANSP;
        dsc.outline_opa = LV_OPA_TRANSP;
        dsc.outline_width = 0;
        dsc.shadow_opa = LV_OPA_TRANSP;
        dsc.shadow_width = 0;
        if(dsc.border_width > 0 && dsc.border_opa > LV_OPA_MIN) {
            lv_draw_sw_target_rect(&layer->target, &dsc, &obj->coords);
        }
    }
    lv_area_t hor;
    lv_area_t ver;
    lv_obj_get_scrollbar_area(obj, &hor, &ver);
    if(lv_area_get_size(&hor) > 0 || lv_area_get_size(&ver) > 0) {
        lv_draw_rect_dsc_t dsc;
        lv_draw_rect_dsc_init(&dsc);
        lv_obj_init_draw_rect_dsc(obj, LV_PART_SCROLLBAR, &dsc);
        if(dsc.bg_opa > LV_OPA_MIN || dsc.border_opa > LV_OPA_MIN) {
            if(lv_area_get_size(&hor) > 0) lv_draw_sw_target_rect(&layer->target, &dsc, &hor);
            if(lv_area_get_size(&ver) > 0) lv_draw_sw_target_rect(&layer->target, &dsc, &ver);
        }
    }
}

/* Children of a clip-corner box (and what the box draws over them) as the reference renderer does it:
 * the rows of the rounded corners go into transparent 32-bit layers (bottom, then top), which are
 * cut to the rounding and composed; the rows between are drawn directly. */
static void draw_children_clip_corner(lv_layer_t * layer, lv_obj_t * obj, int32_t radius, const lv_area_t * clip_ori)
{
    const lv_area_t * c = &obj->coords;
    int32_t w = lv_area_get_width(c), h = lv_area_get_height(c);
    int32_t rout = LV_MIN(radius, LV_MIN(w, h) >> 1);
    lv_area_t strips[2] = {{c->x1, c->y2 - rout + 1, c->x2, c->y2}, {c->x1, c->y1, c->x2, c->y1 + rout - 1}};
    for(int s = 0; s < 2; s++) {
        lv_area_t a;
        if(rout <= 0 || !_lv_area_intersect(&a, &strips[s], clip_ori)) continue;
        layer->target.clip_area = a;
        lv_layer_t sub;
        if(!lv_draw_sw_target_layer_create(&layer->target, &a, &sub.target)) continue;
        for(uint32_t i = 0; i < obj->child_cnt; i++) lv_refr_obj_and_children(&sub, obj->children[i]);
        draw_post(obj, &sub);
        lv_draw_sw_target_layer_compose(&layer->target, &sub.target, c, radius);
    }
    lv_area_t mid = {c->x1, c->y1 + rout, c->x2, c->y2 - rout};
    if(_lv_area_intersect(&mid, &mid, clip_ori)) {
        layer->target.clip_area = mid;
        for(uint32_t i = 0; i < obj->child_cnt; i++) lv_refr_obj_and_children(layer, obj->children[i]);
        draw_post(obj, layer);
    }
}

void lv_refr_obj_and_children(lv_layer_t * layer, lv_obj_t * obj)
{
    if(obj == NULL || lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return;
    if(lv_obj_get_style_opa(obj, LV_PART_MAIN) < LV_OPA_MIN) return;

    lv_area_t clip_ori = layer->target.clip_area;
    lv_area_t obj_ext = obj->coords;
    int32_t ext = lv_obj_get_ext_draw_size(obj);
    lv_area_increase(&obj_ext, ext, ext);
    lv_area_t clip_obj;
    bool draw_self = _lv_area_intersect(&clip_obj, &clip_ori, &obj_ext);
    if(draw_self) {
        layer->target.clip_area = clip_obj;
        lv_obj_draw_class(obj, layer);
        layer->target.clip_area = clip_ori;
    }

    lv_area_t clip_children;
    bool draw_children;
    if(lv_obj_has_flag(obj, LV_OBJ_FLAG_OVERFLOW_VISIBLE)) {
        clip_children = clip_ori;
        draw_children = true;
    }
    else {
        draw_children = _lv_area_intersect(&clip_children, &clip_ori, &obj->coords);
    }
    int32_t radius = lv_obj_get_style_clip_corner(obj, LV_PART_MAIN) ? lv_obj_get_style_radius(obj, LV_PART_MAIN) : 0;
    if(draw_children && obj->child_cnt > 0 && radius > 0) {
        draw_children_clip_corner(layer, obj, radius, &clip_ori);
        layer->target.clip_area = clip_ori;
        return;
    }
    if(draw_children && obj->child_cnt > 0) {
        layer->target.clip_area = clip_children;
        for(uint32_t i = 0; i < obj->child_cnt; i++) lv_refr_obj_and_children(layer, obj->children[i]);
        layer->target.clip_area = clip_ori;
    }
    if(draw_self) {
        layer->target.clip_area = clip_obj;
        draw_post(obj, layer);
        layer->target.clip_area = clip_ori;
    }
}

static void render_area(lv_display_t * disp, const lv_area_t * area, uint16_t * buf, int32_t stride,
                        const lv_area_t * buf_area)
{
    lv_layer_t layer;
    layer.target.buf = buf;
    layer.target.buf32 = NULL;
    layer.target.stride = stride;
    layer.target.buf_area = *buf_area;
    layer.target.clip_area = *area;
    /* What no screen covers is black. */
    lv_obj_t * act = disp->act_scr;
    if(act == NULL || lv_obj_get_style_bg_opa(act, LV_PART_MAIN) < LV_OPA_MAX) {
        lv_draw_sw_target_fill(&layer.target, area, lv_color_black(), LV_OPA_COVER);
    }
    lv_refr_obj_and_children(&layer, disp->bottom_layer);
    if(disp->prev_scr) lv_refr_obj_and_children(&layer, disp->prev_scr);
    lv_refr_obj_and_children(&layer, act);
    lv_refr_obj_and_children(&layer, disp->top_layer);
    lv_refr_obj_and_children(&layer, disp->sys_layer);
    disp->rendered_px += lv_area_get_size(area);
}

static void wait_flush(lv_display_t * disp)
{
    /* Drivers normally report at once; do not hang for ever on one that never does. */
    uint32_t waited_us = 0;
    while(disp->flushing) {
        if(disp->flush_wait_cb) {
            disp->flush_wait_cb(disp);
            continue;
        }
        if(waited_us >= 2000000) {
            disp->flushing = 0;
            break;
        }
        struct timespec ts = {0, 100000};
        nanosleep(&ts, NULL);
        waited_us += 100;
    }
}

static void flush(lv_display_t * disp, const lv_area_t * area, uint8_t * px, bool last)
{
    wait_flush(disp);
    disp->flushing = 1;
    disp->flushing_last = last;
    lv_display_send_event(disp, LV_EVENT_FLUSH_START, (void *)area);
    disp->flush_cb(disp, area, px);
    lv_display_send_event(disp, LV_EVENT_FLUSH_FINISH, (void *)area);
}

static void copy_area(uint16_t * dst, const uint16_t * src, int32_t stride, const lv_area_t * a)
{
    int32_t w = lv_area_get_width(a);
    for(int32_t y = a->y1; y <= a->y2; y++) {
        memcpy(dst + (size_t)y * (size_t)stride + a->x1, src + (size_t)y * (size_t)stride + a->x1,
               (size_t)w * sizeof(uint16_t));
    }
}

static void refr_invalid_areas(lv_display_t * disp)
{
    uint32_t last = 0;
    bool any = false;
    for(uint32_t i = 0; i < disp->inv_p; i++) {
        if(!disp->inv_area_joined[i]) {
            last = i;
            any = true;
        }
    }
    if(!any) return;
    disp->rendering_in_progress = 1;
    lv_display_send_event(disp, LV_EVENT_RENDER_START, NULL);
    lv_area_t scr_area;
    lv_area_set(&scr_area, 0, 0, disp->hor_res - 1, disp->ver_res - 1);

    if(disp->render_mode == LV_DISPLAY_RENDER_MODE_PARTIAL) {
        int32_t buf_px = (int32_t)(disp->buf_size / sizeof(uint16_t));
        uint8_t * buf = disp->buf_act;
        for(uint32_t i = 0; i < disp->inv_p; i++) {
            if(disp->inv_area_joined[i]) continue;
            lv_area_t a = disp->inv_areas[i];
            int32_t w = lv_area_get_width(&a);
            int32_t rows = w > 0 ? buf_px / w : 0;
            if(rows <= 0) continue;
            for(int32_t y = a.y1; y <= a.y2; y += rows) {
                lv_area_t part = a;
                part.y1 = y;
                part.y2 = LV_MIN(a.y2, y + rows - 1);
                wait_flush(disp);
                render_area(disp, &part, (uint16_t *)buf, w, &part);
                flush(disp, &part, buf, i == last && part.y2 == a.y2);
                if(disp->buf_2) buf = buf == disp->buf_1 ? disp->buf_2 : disp->buf_1;
            }
        }
        disp->buf_act = buf;
    }
    else {
        uint16_t * buf = (uint16_t *)disp->buf_act;
        int32_t stride = disp->hor_res;
        wait_flush(disp);
        if(disp->render_mode == LV_DISPLAY_RENDER_MODE_FULL) {
            render_area(disp, &scr_area, buf, stride, &scr_area);
            flush(disp, &scr_area, disp->buf_act, true);
            disp->sync_cnt = 0;
        }
        else {
            /* With two buffers the other one holds the latest pixels of what changed last time. */
            if(disp->buf_2) {
                const uint16_t * other = (const uint16_t *)(disp->buf_act == disp->buf_1 ? disp->buf_2 : disp->buf_1);
                for(uint32_t s = 0; s < disp->sync_cnt; s++) copy_area(buf, other, stride, &disp->sync_areas[s]);
            }
            disp->sync_cnt = 0;
            for(uint32_t i = 0; i < disp->inv_p; i++) {
                if(disp->inv_area_joined[i]) continue;
                render_area(disp, &disp->inv_areas[i], buf, stride, &scr_area);
                if(disp->sync_cnt < LV_INV_BUF_SIZE) disp->sync_areas[disp->sync_cnt++] = disp->inv_areas[i];
            }
            for(uint32_t i = 0; i < disp->inv_p; i++) {
                if(disp->inv_area_joined[i]) continue;
                flush(disp, &disp->inv_areas[i], disp->buf_act, i == last);
            }
        }
        if(disp->buf_2) disp->buf_act = disp->buf_act == disp->buf_1 ? disp->buf_2 : disp->buf_1;
    }
    disp->rendering_in_progress = 0;
    lv_display_send_event(disp, LV_EVENT_RENDER_READY, NULL);
}

static void update_layouts(lv_display_t * disp)
{
    lv_obj_t * layers[] = {disp->bottom_layer, disp->prev_scr, disp->act_scr, disp->top_layer, disp->sys_layer};
    for(size_t i = 0; i < sizeof(layers) / sizeof(layers[0]); i++) {
        if(layers[i]) lv_obj_update_layout(layers[i]);
    }
}

static void refr_display(lv_display_t * disp)
{
    lv_display_t * prev = G->disp_refresh;
    G->disp_refresh = disp;
    lv_display_send_event(disp, LV_EVENT_REFR_START, NULL);
    update_layouts(disp);
    if(disp->inv_p > 0 && disp->act_scr && disp->flush_cb && disp->buf_act) {
        join_areas(disp);
        refr_invalid_areas(disp);
    }
    disp->inv_p = 0;
    lv_display_send_event(disp, LV_EVENT_REFR_READY, NULL);
    G->disp_refresh = prev;
}

/* The timer sleeps from before the refresh on: what the refresh itself invalidates wakes it again. */
static void refr_and_sleep(lv_display_t * disp)
{
    if(disp->refr_timer) lv_timer_pause(disp->refr_timer);
    refr_display(disp);
}

void lv_display_refr_timer_cb(lv_timer_t * timer)
{
    lv_display_t * disp = lv_timer_get_user_data(timer);
    if(disp) refr_and_sleep(disp);
}

void lv_refr_now(lv_display_t * disp)
{
    lv_anim_refr_now();
    if(disp) {
        refr_and_sleep(disp);
        return;
    }
    for(uint32_t i = 0; i < G->display_cnt; i++) refr_and_sleep(G->displays[i]);
}
