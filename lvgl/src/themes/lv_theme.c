/**
 * @file lv_theme.c
 * Themes and the default theme (light variant): the styles every new object starts with.
 */
#include "../core/lv_obj_private.h"

#define G LV_GLOBAL

typedef struct {
    lv_style_t scr;
    lv_style_t scrollbar;
    lv_style_t scrollbar_scrolled;
    lv_style_t card;
    lv_style_t btn;
    lv_style_t bg_color_primary;
    lv_style_t bg_color_primary_muted;
    lv_style_t circle;
    lv_style_t outline_primary;
    lv_style_t outline_secondary;
    lv_style_t arc_indic;
    lv_style_t arc_indic_primary;
    lv_style_t knob;
    lv_style_t line;
} theme_styles_t;

typedef struct {
    lv_theme_t base;
    theme_styles_t styles;
    bool inited;
} default_theme_t;

static default_theme_t * def_theme;

static void style_reset(lv_style_t * s)
{
    lv_style_reset(s);
}

static void theme_apply(lv_theme_t * th, lv_obj_t * obj);

static void styles_init(default_theme_t * t, int32_t hor_res)
{
    theme_styles_t * s = &t->styles;
    lv_style_t * all = (lv_style_t *)s;
    for(size_t i = 0; i < sizeof(*s) / sizeof(lv_style_t); i++) style_reset(&all[i]);

    int32_t dpi = t->base.disp ? lv_display_get_dpi(t->base.disp) : LV_DPI_DEF;
    bool large = hor_res >= 720;
    bool medium = hor_res > 320 && hor_res < 720;
    int32_t pad_def = LV_DPX_CALC(dpi, large ? 24 : medium ? 20 : 16);
    int32_t pad_small = LV_DPX_CALC(dpi, large ? 14 : medium ? 12 : 10);
    int32_t radius_def = LV_DPX_CALC(dpi, large ? 12 : 8);
    int32_t outline_w = LV_DPX_CALC(dpi, 3);

    lv_color_t color_scr = lv_palette_lighten(LV_PALETTE_GREY, 4);
    lv_color_t color_card = lv_color_white();
    lv_color_t color_text = lv_palette_darken(LV_PALETTE_GREY, 4);
    lv_color_t color_grey = lv_palette_lighten(LV_PALETTE_GREY, 2);
    lv_color_t primary = t->base.color_primary;
    lv_color_t secondary = t->base.color_secondary;

    lv_style_set_bg_opa(&s->scr, LV_OPA_COVER);
    lv_style_set_bg_color(&s->scr, color_scr);
    lv_style_set_text_color(&s->scr, color_text);
    lv_style_set_text_font(&s->scr, t->base.font_normal);
    lv_style_set_pad_row(&s->scr, pad_small);
    lv_style_set_pad_column(&s->scr, pad_small);

    lv_style_set_bg_color(&s->scrollbar, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_radius(&s->scrollbar, LV_RADIUS_CIRCLE);
    lv_style_set_pad_top(&s->scrollbar, LV_DPX_CALC(dpi, 7));
    lv_style_set_pad_bottom(&s->scrollbar, LV_DPX_CALC(dpi, 7));
    lv_style_set_pad_left(&s->scrollbar, LV_DPX_CALC(dpi, 7));
    lv_style_set_pad_right(&s->scrollbar, LV_DPX_CALC(dpi, 7));
    lv_style_set_width(&s->scrollbar, LV_DPX_CALC(dpi, 5));
    lv_style_set_bg_opa(&s->scrollbar, LV_OPA_40);

    lv_style_set_bg_opa(&s->scrollbar_scrolled, LV_OPA_COVER);

    lv_style_set_radius(&s->card, radius_def);
    lv_style_set_bg_opa(&s->card, LV_OPA_COVER);
    lv_style_set_bg_color(&s->card, color_card);
    lv_style_set_border_color(&s->card, color_grey);
    lv_style_set_border_width(&s->card, LV_DPX_CALC(dpi, 2));
    lv_style_set_border_post(&s->card, true);
    lv_style_set_text_color(&s->card, color_text);
    lv_style_set_pad_all(&s->card, pad_def);
    lv_style_set_pad_row(&s->card, pad_small);
    lv_style_set_pad_column(&s->card, pad_small);
    lv_style_set_line_color(&s->card, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_line_width(&s->card, LV_DPX_CALC(dpi, 1));

    lv_style_set_radius(&s->btn, LV_DPX_CALC(dpi, large ? 16 : medium ? 12 : 8));
    lv_style_set_bg_opa(&s->btn, LV_OPA_COVER);
    lv_style_set_bg_color(&s->btn, color_grey);
    lv_style_set_shadow_color(&s->btn, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_shadow_spread(&s->btn, LV_DPX_CALC(dpi, 1));
    lv_style_set_shadow_offset_y(&s->btn, LV_DPX_CALC(dpi, 4));
    lv_style_set_shadow_opa(&s->btn, LV_OPA_50);
    lv_style_set_shadow_width(&s->btn, LV_DPX_CALC(dpi, 3));
    lv_style_set_text_color(&s->btn, color_text);
    lv_style_set_pad_hor(&s->btn, pad_def);
    lv_style_set_pad_ver(&s->btn, pad_small);
    lv_style_set_pad_column(&s->btn, LV_DPX_CALC(dpi, 5));
    lv_style_set_pad_row(&s->btn, LV_DPX_CALC(dpi, 5));

    lv_style_set_bg_color(&s->bg_color_primary, primary);
    lv_style_set_text_color(&s->bg_color_primary, lv_color_white());
    lv_style_set_bg_opa(&s->bg_color_primary, LV_OPA_COVER);

    lv_style_set_bg_color(&s->bg_color_primary_muted, primary);
    lv_style_set_text_color(&s->bg_color_primary_muted, primary);
    lv_style_set_bg_opa(&s->bg_color_primary_muted, LV_OPA_20);

    lv_style_set_radius(&s->circle, LV_RADIUS_CIRCLE);

    lv_style_set_outline_color(&s->outline_primary, primary);
    lv_style_set_outline_width(&s->outline_primary, outline_w);
    lv_style_set_outline_pad(&s->outline_primary, outline_w);
    lv_style_set_outline_opa(&s->outline_primary, LV_OPA_50);

    lv_style_set_outline_color(&s->outline_secondary, secondary);
    lv_style_set_outline_width(&s->outline_secondary, outline_w);
    lv_style_set_outline_opa(&s->outline_secondary, LV_OPA_50);

    lv_style_set_arc_color(&s->arc_indic, color_grey);
    lv_style_set_arc_width(&s->arc_indic, LV_DPX_CALC(dpi, 15));
    lv_style_set_arc_rounded(&s->arc_indic, true);

    lv_style_set_arc_color(&s->arc_indic_primary, primary);

    lv_style_set_bg_opa(&s->knob, LV_OPA_COVER);
    lv_style_set_bg_color(&s->knob, primary);
    lv_style_set_radius(&s->knob, LV_RADIUS_CIRCLE);
    lv_style_set_pad_all(&s->knob, LV_DPX_CALC(dpi, 6));

    lv_style_set_line_width(&s->line, 1);
    lv_style_set_line_color(&s->line, color_text);
}

lv_theme_t * lv_theme_default_init(lv_display_t * disp, lv_color_t color_primary, lv_color_t color_secondary,
                                   bool dark, const lv_font_t * font)
{
    LV_UNUSED(dark);
    if(def_theme == NULL) {
        def_theme = calloc(1, sizeof(*def_theme));
        if(def_theme == NULL) return NULL;
    }
    def_theme->base.disp = disp;
    def_theme->base.color_primary = color_primary;
    def_theme->base.color_secondary = color_secondary;
    def_theme->base.font_small = font;
    def_theme->base.font_normal = font;
    def_theme->base.font_large = font;
    def_theme->base.apply_cb = theme_apply;
    def_theme->base.flags = 0;
    styles_init(def_theme, disp ? lv_display_get_horizontal_resolution(disp) : 800);
    def_theme->inited = true;
    G->theme_default = &def_theme->base;
    if(disp) lv_obj_report_style_change(NULL);
    return &def_theme->base;
}

lv_theme_t * lv_theme_default_get(void)
{
    return def_theme ? &def_theme->base : NULL;
}

bool lv_theme_default_is_inited(void)
{
    return def_theme && def_theme->inited;
}

void lv_theme_default_deinit(void)
{
    if(def_theme == NULL) return;
    lv_style_t * all = (lv_style_t *)&def_theme->styles;
    for(size_t i = 0; i < sizeof(def_theme->styles) / sizeof(lv_style_t); i++) lv_style_reset(&all[i]);
    free(def_theme);
    def_theme = NULL;
    G->theme_default = NULL;
}

extern const lv_obj_class_t lv_button_class;
extern const lv_obj_class_t lv_bar_class;
extern const lv_obj_class_t lv_arc_class;
extern const lv_obj_class_t lv_spinner_class;
extern const lv_obj_class_t lv_line_class;

static void theme_apply(lv_theme_t * th, lv_obj_t * obj)
{
    theme_styles_t * s = &((default_theme_t *)th)->styles;
    if(lv_obj_get_parent(obj) == NULL) {
        lv_obj_add_style(obj, &s->scr, 0);
        lv_obj_add_style(obj, &s->scrollbar, LV_PART_SCROLLBAR);
        lv_obj_add_style(obj, &s->scrollbar_scrolled, LV_PART_SCROLLBAR | LV_STATE_SCROLLED);
        return;
    }
    if(lv_obj_check_type(obj, &lv_obj_class)) {
        lv_obj_add_style(obj, &s->card, 0);
        lv_obj_add_style(obj, &s->scrollbar, LV_PART_SCROLLBAR);
        lv_obj_add_style(obj, &s->scrollbar_scrolled, LV_PART_SCROLLBAR | LV_STATE_SCROLLED);
    }
    else if(lv_obj_check_type(obj, &lv_button_class)) {
        lv_obj_add_style(obj, &s->btn, 0);
        lv_obj_add_style(obj, &s->bg_color_primary, 0);
        lv_obj_add_style(obj, &s->outline_primary, LV_STATE_FOCUS_KEY);
        lv_obj_add_style(obj, &s->outline_secondary, LV_STATE_EDITED);
    }
    else if(lv_obj_check_type(obj, &lv_bar_class)) {
        lv_obj_add_style(obj, &s->bg_color_primary_muted, 0);
        lv_obj_add_style(obj, &s->circle, 0);
        lv_obj_add_style(obj, &s->outline_primary, LV_STATE_FOCUS_KEY);
        lv_obj_add_style(obj, &s->outline_secondary, LV_STATE_EDITED);
        lv_obj_add_style(obj, &s->bg_color_primary, LV_PART_INDICATOR);
        lv_obj_add_style(obj, &s->circle, LV_PART_INDICATOR);
    }
    else if(lv_obj_check_type(obj, &lv_spinner_class)) {
        lv_obj_add_style(obj, &s->arc_indic, 0);
        lv_obj_add_style(obj, &s->arc_indic, LV_PART_INDICATOR);
        lv_obj_add_style(obj, &s->arc_indic_primary, LV_PART_INDICATOR);
    }
    else if(lv_obj_check_type(obj, &lv_arc_class)) {
        lv_obj_add_style(obj, &s->arc_indic, 0);
        lv_obj_add_style(obj, &s->arc_indic, LV_PART_INDICATOR);
        lv_obj_add_style(obj, &s->arc_indic_primary, LV_PART_INDICATOR);
        lv_obj_add_style(obj, &s->knob, LV_PART_KNOB);
        lv_obj_add_style(obj, &s->outline_primary, LV_STATE_FOCUS_KEY);
        lv_obj_add_style(obj, &s->outline_secondary, LV_STATE_EDITED);
    }
    else if(lv_obj_check_type(obj, &lv_line_class)) {
        lv_obj_add_style(obj, &s->line, 0);
    }
}

/*---------- generic theme functions ----------*/

lv_theme_t * lv_theme_get_from_obj(lv_obj_t * obj)
{
    lv_display_t * disp = obj ? lv_obj_get_display(obj) : lv_display_get_default();
    return lv_display_get_theme(disp);
}

static void apply_theme(lv_theme_t * th, lv_obj_t * obj)
{
    if(th->parent) apply_theme(th->parent, obj);
    if(th->apply_cb) th->apply_cb(th, obj);
}

void lv_theme_apply(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    if(th == NULL) return;
    apply_theme(th, obj);
}

void lv_theme_set_parent(lv_theme_t * new_theme, lv_theme_t * parent) { new_theme->parent = parent; }
void lv_theme_set_apply_cb(lv_theme_t * theme, lv_theme_apply_cb_t apply_cb) { theme->apply_cb = apply_cb; }

const lv_font_t * lv_theme_get_font_small(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    return th ? th->font_small : LV_FONT_DEFAULT;
}

const lv_font_t * lv_theme_get_font_normal(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    return th ? th->font_normal : LV_FONT_DEFAULT;
}

const lv_font_t * lv_theme_get_font_large(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    return th ? th->font_large : LV_FONT_DEFAULT;
}

lv_color_t lv_theme_get_color_primary(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    return th ? th->color_primary : lv_palette_main(LV_PALETTE_BLUE_GREY);
}

lv_color_t lv_theme_get_color_secondary(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    return th ? th->color_secondary : lv_palette_main(LV_PALETTE_BLUE);
}
