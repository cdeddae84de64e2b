/**
 * @file lv_obj_draw.c
 * Draw descriptors from styles and the base object's drawing.
 */
#include "lv_obj_private.h"

/* A part's own opacity under the object's inherited opacity @p b: an inherited opacity of at least
 * LV_OPA_MAX leaves the part's as it is (253 and 254 stay, the renderer tells them from 255 in
 * places), a lower one scales it, rounding down (so 255 under 128 gives 127). */
static lv_opa_t mix_opa(lv_opa_t a, lv_opa_t b)
{
    if(b >= LV_OPA_MAX) return a;
    return (lv_opa_t)(((uint32_t)a * b) >> 8);
}

/* A layer that comes out invisible keeps the values @p dsc was initialised with: nothing draws it, and
 * its properties are not looked up. */
void lv_obj_init_draw_rect_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_rect_dsc_t * dsc)
{
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, part);
    dsc->radius = lv_obj_get_style_radius(obj, part);
    dsc->bg_opa = mix_opa(lv_obj_get_style_bg_opa(obj, part), opa);
    if(dsc->bg_opa > LV_OPA_MIN) dsc->bg_color = lv_obj_get_style_bg_color(obj, part);
    dsc->border_width = lv_obj_get_style_border_width(obj, part);
    dsc->border_opa = dsc->border_width ? mix_opa(lv_obj_get_style_border_opa(obj, part), opa) : LV_OPA_TRANSP;
    if(dsc->border_opa > LV_OPA_MIN) {
        dsc->border_color = lv_obj_get_style_border_color(obj, part);
        dsc->border_side = (uint8_t)lv_obj_get_style_border_side(obj, part);
    }
    dsc->outline_width = lv_obj_get_style_outline_width(obj, part);
    dsc->outline_opa = dsc->outline_width ? mix_opa(lv_obj_get_style_outline_opa(obj, part), opa) : LV_OPA_TRANSP;
    if(dsc->outline_opa > LV_OPA_MIN) {
        dsc->outline_color = lv_obj_get_style_outline_color(obj, part);
        dsc->outline_pad = lv_obj_get_style_outline_pad(obj, part);
    }
    dsc->shadow_width = lv_obj_get_style_shadow_width(obj, part);
    dsc->shadow_opa = dsc->shadow_width ? mix_opa(lv_obj_get_style_shadow_opa(obj, part), opa) : LV_OPA_TRANSP;
    if(dsc->shadow_opa > LV_OPA_MIN) {
        dsc->shadow_color = lv_obj_get_style_shadow_color(obj, part);
        dsc->shadow_offset_x = lv_obj_get_style_shadow_offset_x(obj, part);
        dsc->shadow_offset_y = lv_obj_get_style_shadow_offset_y(obj, part);
        dsc->shadow_spread = lv_obj_get_style_shadow_spread(obj, part);
    }
}

void lv_obj_init_draw_label_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_label_dsc_t * dsc)
{
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, part);
    dsc->opa = mix_opa(lv_obj_get_style_text_opa(obj, part), opa);
    dsc->color = lv_obj_get_style_text_color(obj, part);
    dsc->letter_space = lv_obj_get_style_text_letter_space(obj, part);
    dsc->line_space = lv_obj_get_style_text_line_space(obj, part);
    dsc->font = lv_obj_get_style_text_font(obj, part);
    dsc->align = lv_obj_calculate_style_text_align(obj, part, dsc->text);
}

void lv_obj_init_draw_image_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_image_dsc_t * dsc)
{
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, part);
    dsc->opa = mix_opa(lv_obj_get_style_image_opa(obj, part), opa);
    dsc->recolor_opa = lv_obj_get_style_image_recolor_opa(obj, part);
    dsc->recolor = lv_obj_get_style_image_recolor(obj, part);
}

void lv_obj_init_draw_arc_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_arc_dsc_t * dsc)
{
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, part);
    dsc->width = lv_obj_get_style_arc_width(obj, part);
    dsc->opa = dsc->width ? mix_opa(lv_obj_get_style_arc_opa(obj, part), opa) : LV_OPA_TRANSP;
    dsc->color = lv_obj_get_style_arc_color(obj, part);
    dsc->rounded = lv_obj_get_style_arc_rounded(obj, part);
    dsc->img_src = lv_obj_get_style_arc_image_src(obj, part);
}

void lv_obj_init_draw_line_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_line_dsc_t * dsc)
{
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, part);
    dsc->width = lv_obj_get_style_line_width(obj, part);
    dsc->opa = dsc->width ? mix_opa(lv_obj_get_style_line_opa(obj, part), opa) : LV_OPA_TRANSP;
    dsc->color = lv_obj_get_style_line_color(obj, part);
    dsc->dash_width = lv_obj_get_style_line_dash_width(obj, part);
    dsc->dash_gap = lv_obj_get_style_line_dash_gap(obj, part);
    dsc->round_start = lv_obj_get_style_line_rounded(obj, part);
    dsc->round_end = dsc->round_start;
}

/* Background, border (unless drawn after the children) and outline of the main part. */
void lv_obj_draw_base(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    lv_obj_init_draw_rect_dsc(obj, LV_PART_MAIN, &dsc);
    /* A border drawn after the children still makes the background give way to it. */
    if(lv_obj_get_style_border_post(obj, LV_PART_MAIN)) dsc.border_post = 1;
    if(dsc.bg_opa <= LV_OPA_MIN && dsc.border_opa <= LV_OPA_MIN && dsc.outline_opa <= LV_OPA_MIN &&
       dsc.shadow_opa <= LV_OPA_MIN)
        return;
    lv_draw_sw_target_rect(&layer->target, &dsc, &obj->coords);
}

void lv_obj_draw_class(lv_obj_t * obj, lv_layer_t * layer)
{
    const lv_obj_class_t * c = obj->class_p;
    while(c && c->draw_cb == NULL) c = c->base_class;
    if(c) c->draw_cb(obj, layer);
}
