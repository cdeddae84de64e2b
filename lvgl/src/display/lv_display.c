/**
 * @file lv_display.c
 * Displays, their screens and layers.
 */
#include "../core/lv_obj_private.h"
#include "../misc/lv_unsupported_private.h"

#define G LV_GLOBAL

lv_display_t * lv_display_create(int32_t hor_res, int32_t ver_res)
{
    if(!G->inited) return NULL;
    lv_display_t * disp = calloc(1, sizeof(*disp));
    if(disp == NULL) return NULL;
    disp->hor_res = hor_res;
    disp->ver_res = ver_res;
    disp->physical_hor_res = -1;
    disp->physical_ver_res = -1;
    disp->dpi = LV_DPI_DEF;
    disp->color_format = LV_COLOR_FORMAT_RGB565;
    disp->antialiasing = 1;
    disp->render_mode = LV_DISPLAY_RENDER_MODE_PARTIAL;
    disp->inv_en_cnt = 1;
    disp->last_activity_time = lv_tick_get();
    if(!lv_ptr_array_add((void ***)&G->displays, &G->display_cnt, disp)) {
        free(disp);
        return NULL;
    }
    disp->refr_timer = lv_timer_create(lv_display_refr_timer_cb, LV_DEF_REFR_PERIOD, disp);

    /* The screens are created on this display; the first display stays the default one. */
    lv_display_t * disp_def_tmp = G->disp_default;
    G->disp_default = disp;

    disp->theme = lv_theme_default_init(disp, lv_palette_main(LV_PALETTE_BLUE), lv_palette_main(LV_PALETTE_RED),
                                        LV_THEME_DEFAULT_DARK, LV_FONT_DEFAULT);

    disp->bottom_layer = lv_obj_create(NULL);
    disp->act_scr = lv_obj_create(NULL);
    disp->top_layer = lv_obj_create(NULL);
    disp->sys_layer = lv_obj_create(NULL);
    lv_obj_remove_style_all(disp->bottom_layer);
    lv_obj_remove_style_all(disp->top_layer);
    lv_obj_remove_style_all(disp->sys_layer);
    lv_obj_remove_flag(disp->top_layer, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_remove_flag(disp->sys_layer, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_set_scrollbar_mode(disp->top_layer, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_scrollbar_mode(disp->sys_layer, LV_SCROLLBAR_MODE_OFF);
    lv_obj_invalidate(disp->act_scr);

    if(disp_def_tmp) G->disp_default = disp_def_tmp;
    /* The first handler call draws the display. */
    if(disp->refr_timer) lv_timer_ready(disp->refr_timer);
    return disp;
}

void lv_display_delete(lv_display_t * disp)
{
    if(disp == NULL) return;
    bool was_default = G->disp_default == disp;
    lv_display_send_event(disp, LV_EVENT_DELETE, NULL);

    for(uint32_t i = 0; i < G->indev_cnt; i++) {
        if(G->indevs[i]->disp == disp) G->indevs[i]->disp = NULL;
    }
    /* Screens are deleted with the display; invalidation is pointless by now. */
    disp->inv_en_cnt = 0;
    while(disp->screen_cnt > 0) lv_obj_delete(disp->screens[disp->screen_cnt - 1]);
    lv_timer_delete(disp->refr_timer);
    disp->refr_timer = NULL;
    for(uint32_t i = 0; i < disp->event_cnt; i++) free(disp->events[i]);
    free(disp->events);
    free(disp->screens);
    lv_ptr_array_remove((void ***)&G->displays, &G->display_cnt, disp);
    if(was_default) G->disp_default = G->display_cnt ? G->displays[0] : NULL;
    if(G->disp_refresh == disp) G->disp_refresh = NULL;
    free(disp);
}

void lv_display_delete_all(void)
{
    while(G->display_cnt > 0) lv_display_delete(G->displays[G->display_cnt - 1]);
}

void lv_display_add_screen(lv_display_t * disp, lv_obj_t * scr)
{
    lv_ptr_array_add((void ***)&disp->screens, &disp->screen_cnt, scr);
}

void lv_display_remove_screen(lv_display_t * disp, lv_obj_t * scr)
{
    lv_ptr_array_remove((void ***)&disp->screens, &disp->screen_cnt, scr);
    if(disp->act_scr == scr) disp->act_scr = NULL;
    if(disp->prev_scr == scr) disp->prev_scr = NULL;
    if(disp->top_layer == scr) disp->top_layer = NULL;
    if(disp->sys_layer == scr) disp->sys_layer = NULL;
    if(disp->bottom_layer == scr) disp->bottom_layer = NULL;
}

void lv_display_set_default(lv_display_t * disp) { G->disp_default = disp; }
lv_display_t * lv_display_get_default(void) { return G->disp_default; }

lv_display_t * lv_display_get_next(lv_display_t * disp)
{
    if(disp == NULL) return G->display_cnt ? G->displays[0] : NULL;
    int32_t i = lv_ptr_array_index((void * const *)G->displays, G->display_cnt, disp);
    if(i < 0 || (uint32_t)i + 1 >= G->display_cnt) return NULL;
    return G->displays[i + 1];
}

static lv_display_t * disp_or_default(const lv_display_t * disp)
{
    return disp ? (lv_display_t *)disp : G->disp_default;
}

void lv_display_set_resolution(lv_display_t * disp, int32_t hor_res, int32_t ver_res)
{
    disp = disp_or_default(disp);
    if(disp == NULL || (disp->hor_res == hor_res && disp->ver_res == ver_res)) return;
    disp->hor_res = hor_res;
    disp->ver_res = ver_res;
    for(uint32_t i = 0; i < disp->screen_cnt; i++) {
        lv_obj_t * scr = disp->screens[i];
        lv_area_t old = scr->coords;
        lv_area_set(&scr->coords, 0, 0, hor_res - 1, ver_res - 1);
        lv_obj_move_children_by(scr, 0, 0, false);
        lv_obj_send_event(scr, LV_EVENT_SIZE_CHANGED, &old);
        for(uint32_t c = 0; c < scr->child_cnt; c++) lv_obj_mark_layout_as_dirty(scr->children[c]);
        lv_obj_mark_layout_as_dirty(scr);
    }
    disp->inv_p = 0;
    lv_display_send_event(disp, LV_EVENT_RESOLUTION_CHANGED, NULL);
    _lv_inv_area(disp, NULL);
}

void lv_display_set_physical_resolution(lv_display_t * disp, int32_t hor_res, int32_t ver_res)
{
    disp = disp_or_default(disp);
    if(disp == NULL) return;
    disp->physical_hor_res = hor_res;
    disp->physical_ver_res = ver_res;
}

void lv_display_set_offset(lv_display_t * disp, int32_t x, int32_t y)
{
    disp = disp_or_default(disp);
    if(disp == NULL) return;
    disp->offset_x = x;
    disp->offset_y = y;
}

void lv_display_set_rotation(lv_display_t * disp, lv_display_rotation_t rotation)
{
    disp = disp_or_default(disp);
    if(disp == NULL) return;
    if(rotation != LV_DISPLAY_ROTATION_0) lv_unsupported_warn(LV_UNSUPPORTED_DISPLAY_ROTATION);
    disp->rotation = rotation;
}

void lv_display_set_dpi(lv_display_t * disp, int32_t dpi)
{
    disp = disp_or_default(disp);
    if(disp) disp->dpi = dpi;
}

int32_t lv_display_get_horizontal_resolution(const lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->hor_res : 0;
}

int32_t lv_display_get_vertical_resolution(const lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->ver_res : 0;
}

int32_t lv_display_get_physical_horizontal_resolution(const lv_display_t * disp)
{
    disp = disp_or_default(disp);
    if(disp == NULL) return 0;
    return disp->physical_hor_res > 0 ? disp->physical_hor_res : disp->hor_res;
}

int32_t lv_display_get_physical_vertical_resolution(const lv_display_t * disp)
{
    disp = disp_or_default(disp);
    if(disp == NULL) return 0;
    return disp->physical_ver_res > 0 ? disp->physical_ver_res : disp->ver_res;
}

int32_t lv_display_get_offset_x(const lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->offset_x : 0;
}

int32_t lv_display_get_offset_y(const lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->offset_y : 0;
}

lv_display_rotation_t lv_display_get_rotation(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->rotation : LV_DISPLAY_ROTATION_0;
}

int32_t lv_display_get_dpi(const lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->dpi : LV_DPI_DEF;
}

void lv_display_set_buffers(lv_display_t * disp, void * buf1, void * buf2, uint32_t buf_size,
                            lv_display_render_mode_t render_mode)
{
    disp = disp_or_default(disp);
    if(disp == NULL) return;
    disp->buf_1 = buf1;
    disp->buf_2 = buf2;
    disp->buf_act = buf1;
    disp->buf_size = buf_size;
    disp->render_mode = render_mode;
    disp->sync_cnt = 0;
    /* Screen-sized modes need screen-sized buffers. */
    if(render_mode != LV_DISPLAY_RENDER_MODE_PARTIAL &&
       (uint64_t)buf_size < (uint64_t)disp->hor_res * (uint64_t)disp->ver_res * sizeof(uint16_t)) {
        disp->buf_act = NULL;
    }
    _lv_inv_area(disp, NULL);
}

void lv_display_set_flush_cb(lv_display_t * disp, lv_display_flush_cb_t flush_cb)
{
    disp = disp_or_default(disp);
    if(disp) disp->flush_cb = flush_cb;
}

void lv_display_set_flush_wait_cb(lv_display_t * disp, lv_display_flush_wait_cb_t wait_cb)
{
    disp = disp_or_default(disp);
    if(disp) disp->flush_wait_cb = wait_cb;
}

void lv_display_set_color_format(lv_display_t * disp, lv_color_format_t color_format)
{
    disp = disp_or_default(disp);
    if(disp) disp->color_format = color_format;
}

lv_color_format_t lv_display_get_color_format(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->color_format : LV_COLOR_FORMAT_UNKNOWN;
}

void lv_display_set_antialiasing(lv_display_t * disp, bool en)
{
    disp = disp_or_default(disp);
    if(disp) disp->antialiasing = en;
}

bool lv_display_get_antialiasing(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->antialiasing : false;
}

void lv_display_flush_ready(lv_display_t * disp)
{
    disp->flushing = 0;
    disp->flushing_last = 0;
}

bool lv_display_flush_is_last(lv_display_t * disp)
{
    return disp->flushing_last;
}

bool lv_display_is_double_buffered(lv_display_t * disp)
{
    return disp->buf_2 != NULL;
}

lv_obj_t * lv_display_get_screen_active(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->act_scr : NULL;
}

lv_obj_t * lv_display_get_screen_prev(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->prev_scr : NULL;
}

lv_obj_t * lv_display_get_layer_top(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->top_layer : NULL;
}

lv_obj_t * lv_display_get_layer_sys(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->sys_layer : NULL;
}

lv_obj_t * lv_display_get_layer_bottom(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->bottom_layer : NULL;
}

lv_obj_t * lv_screen_active(void) { return lv_display_get_screen_active(NULL); }
lv_obj_t * lv_layer_top(void) { return lv_display_get_layer_top(NULL); }
lv_obj_t * lv_layer_sys(void) { return lv_display_get_layer_sys(NULL); }
lv_obj_t * lv_layer_bottom(void) { return lv_display_get_layer_bottom(NULL); }

void lv_screen_load(lv_obj_t * scr)
{
    lv_screen_load_anim(scr, LV_SCR_LOAD_ANIM_NONE, 0, 0, false);
}

void lv_screen_load_anim(lv_obj_t * scr, lv_screen_load_anim_t anim_type, uint32_t time, uint32_t delay,
                         bool auto_del)
{
    LV_UNUSED(anim_type);
    LV_UNUSED(time);
    LV_UNUSED(delay);
    if(scr == NULL || scr->parent != NULL) return;
    lv_display_t * disp = lv_obj_get_display(scr);
    if(disp == NULL || disp->act_scr == scr) return;
    lv_obj_t * old = disp->act_scr;
    if(old) lv_obj_send_event(old, LV_EVENT_SCREEN_UNLOAD_START, NULL);
    lv_obj_send_event(scr, LV_EVENT_SCREEN_LOAD_START, NULL);
    disp->act_scr = scr;
    disp->prev_scr = NULL;
    lv_obj_send_event(scr, LV_EVENT_SCREEN_LOADED, NULL);
    if(old) lv_obj_send_event(old, LV_EVENT_SCREEN_UNLOADED, NULL);
    if(auto_del && old) lv_obj_delete(old);
    lv_obj_mark_layout_as_dirty(scr);
    _lv_inv_area(disp, NULL);
}

void lv_display_add_event_cb(lv_display_t * disp, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data)
{
    if(disp == NULL || event_cb == NULL) return;
    lv_event_dsc_t * dsc = malloc(sizeof(*dsc));
    if(dsc == NULL) return;
    dsc->cb = event_cb;
    dsc->filter = (uint32_t)filter;
    dsc->user_data = user_data;
    if(!lv_ptr_array_add((void ***)&disp->events, &disp->event_cnt, dsc)) free(dsc);
}

uint32_t lv_display_get_event_count(lv_display_t * disp)
{
    return disp->event_cnt;
}

bool lv_display_delete_event(lv_display_t * disp, uint32_t index)
{
    if(index >= disp->event_cnt) return false;
    lv_event_dsc_t * dsc = disp->events[index];
    lv_ptr_array_remove((void ***)&disp->events, &disp->event_cnt, dsc);
    free(dsc);
    return true;
}

lv_result_t lv_display_send_event(lv_display_t * disp, lv_event_code_t code, void * param)
{
    if(disp == NULL || disp->event_cnt == 0) return LV_RESULT_OK;
    lv_event_t e;
    memset(&e, 0, sizeof(e));
    e.code = code;
    e.current_target = disp;
    e.original_target = disp;
    e.param = param;
    e.prev = G->event_header;
    G->event_header = &e;
    lv_result_t res = lv_event_send_to_list(disp->events, disp->event_cnt, &e, true);
    if(res == LV_RESULT_OK && !e.stop_processing) res = lv_event_send_to_list(disp->events, disp->event_cnt, &e, false);
    G->event_header = e.prev;
    return res;
}

void lv_display_set_theme(lv_display_t * disp, lv_theme_t * th)
{
    disp = disp_or_default(disp);
    if(disp) disp->theme = th;
}

lv_theme_t * lv_display_get_theme(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->theme : NULL;
}

uint32_t lv_display_get_inactive_time(const lv_display_t * disp)
{
    if(disp) return lv_tick_elaps(disp->last_activity_time);
    uint32_t t = UINT32_MAX;
    for(uint32_t i = 0; i < G->display_cnt; i++) t = LV_MIN(t, lv_tick_elaps(G->displays[i]->last_activity_time));
    return t;
}

void lv_display_trigger_activity(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    if(disp) disp->last_activity_time = lv_tick_get();
}

void lv_display_enable_invalidation(lv_display_t * disp, bool en)
{
    disp = disp_or_default(disp);
    if(disp == NULL) return;
    if(en) {
        if(disp->inv_en_cnt < 255) disp->inv_en_cnt++;
    }
    else if(disp->inv_en_cnt > 0) {
        disp->inv_en_cnt--;
    }
}

bool lv_display_is_invalidation_enabled(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp && disp->inv_en_cnt > 0;
}

lv_timer_t * lv_display_get_refr_timer(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    return disp ? disp->refr_timer : NULL;
}

void lv_display_delete_refr_timer(lv_display_t * disp)
{
    disp = disp_or_default(disp);
    if(disp == NULL || disp->refr_timer == NULL) return;
    lv_timer_delete(disp->refr_timer);
    disp->refr_timer = NULL;
}

void lv_display_set_user_data(lv_display_t * disp, void * user_data) { disp->user_data = user_data; }
void lv_display_set_driver_data(lv_display_t * disp, void * driver_data) { disp->driver_data = driver_data; }
void * lv_display_get_user_data(lv_display_t * disp) { return disp->user_data; }
void * lv_display_get_driver_data(lv_display_t * disp) { return disp ? disp->driver_data : NULL; }

int32_t lv_display_dpx(const lv_display_t * disp, int32_t n)
{
    return LV_DPX_CALC(lv_display_get_dpi(disp), n);
}

int32_t lv_dpx(int32_t n)
{
    return LV_DPX_CALC(lv_display_get_dpi(NULL), n);
}
