/**
 * @file lv_line.c
 * Lines through points kept by pointer.
 */
#include "../../core/lv_obj_private.h"

typedef struct {
    lv_obj_t obj;
    const lv_point_precise_t * point_array;
    uint32_t point_num;
    uint8_t y_inv : 1;
} lv_line_t;

static void lv_line_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_line_draw(lv_obj_t * obj, lv_layer_t * layer);
static void lv_line_self_size(lv_obj_t * obj, lv_point_t * size);

const lv_obj_class_t lv_line_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = lv_line_constructor,
    .draw_cb = lv_line_draw,
    .self_size_cb = lv_line_self_size,
    .name = "line",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .instance_size = sizeof(lv_line_t),
};

lv_obj_t * lv_line_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_line_class, parent);
    if(obj) lv_obj_class_init_obj(obj);
    return obj;
}

void lv_line_set_points(lv_obj_t * obj, const lv_point_precise_t points[], uint32_t point_num)
{
    if(obj == NULL) return;
    lv_line_t * line = (lv_line_t *)obj;
    lv_obj_invalidate(obj);
    line->point_array = points;
    line->point_num = points ? point_num : 0;
    lv_obj_refresh_self_size(obj);
    lv_obj_mark_layout_as_dirty(obj);
    lv_obj_invalidate(obj);
}

void lv_line_set_y_invert(lv_obj_t * obj, bool en)
{
    lv_line_t * line = (lv_line_t *)obj;
    if(line->y_inv == en) return;
    line->y_inv = en;
    lv_obj_invalidate(obj);
}

bool lv_line_get_y_invert(const lv_obj_t * obj)
{
    return ((const lv_line_t *)obj)->y_inv;
}

static void lv_line_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

static void lv_line_self_size(lv_obj_t * obj, lv_point_t * size)
{
    lv_line_t * line = (lv_line_t *)obj;
    int32_t w = 0;
    int32_t h = 0;
    /* Points given in percent follow the size; they cannot make it. */
    for(uint32_t i = 0; i < line->point_num; i++) {
        if(!LV_COORD_IS_PCT(line->point_array[i].x)) w = LV_MAX(line->point_array[i].x, w);
        if(!LV_COORD_IS_PCT(line->point_array[i].y)) h = LV_MAX(line->point_array[i].y, h);
    }
    size->x = w;
    size->y = h;
}

static int32_t point_coord(int32_t v, int32_t max)
{
    return LV_COORD_IS_PCT(v) ? LV_CLAMP(0, max * LV_COORD_GET_PCT(v) / 100, max) : v;
}

static void lv_line_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_obj_draw_base(obj, layer);
    lv_line_t * line = (lv_line_t *)obj;
    if(line->point_num < 2 || line->point_array == NULL) return;
    lv_draw_line_dsc_t dsc;
    lv_draw_line_dsc_init(&dsc);
    lv_obj_init_draw_line_dsc(obj, LV_PART_MAIN, &dsc);
    if(dsc.opa <= LV_OPA_MIN || dsc.width <= 0) return;
    int32_t x_ofs = obj->coords.x1 - lv_obj_get_scroll_x(obj);
    int32_t y_ofs = obj->coords.y1 - lv_obj_get_scroll_y(obj);
    int32_t w = lv_obj_get_width(obj);
    int32_t h = lv_obj_get_height(obj);
    for(uint32_t i = 0; i + 1 < line->point_num; i++) {
        dsc.p1.x = point_coord(line->point_array[i].x, w) + x_ofs;
        dsc.p2.x = point_coord(line->point_array[i + 1].x, w) + x_ofs;
        int32_t py1 = point_coord(line->point_array[i].y, h);
        int32_t py2 = point_coord(line->point_array[i + 1].y, h);
        dsc.p1.y = (line->y_inv ? h - py1 : py1) + y_ofs;
        dsc.p2.y = (line->y_inv ? h - py2 : py2) + y_ofs;
        lv_draw_sw_target_line(&layer->target, &dsc);
        /* Only the first segment has a round start: the joints are the round ends. */
        dsc.round_start = 0;
    }
}
