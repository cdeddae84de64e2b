// The representative screen of the rendering benchmarks.
#include "bench_scene.h"

namespace {
constexpr int32_t W = 1024;
constexpr int32_t H = 600;

lv_obj_t * transparent_box(lv_obj_t * parent, int32_t w, int32_t h)
{
    lv_obj_t * o = lv_obj_create(parent);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    lv_obj_set_style_pad_all(o, 0, 0);
    lv_obj_set_scrollbar_mode(o, LV_SCROLLBAR_MODE_OFF);
    return o;
}

}  // namespace

BenchScene build_bench_scene()
{
    BenchScene s;
    lv_obj_t * scr = lv_screen_active();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xF3F5F5), 0);
    lv_obj_set_style_text_color(scr, lv_color_hex(0x424E54), 0);
    lv_obj_t * root = transparent_box(scr, W, H);

    lv_obj_t * top = transparent_box(root, W, 60);
    lv_obj_set_style_text_font(top, &fontLight31, 0);
    s.clock = lv_label_create(top);
    lv_obj_set_style_text_font(s.clock, &fontBold32, 0);
    lv_label_set_text(s.clock, "12:34");
    lv_obj_align(s.clock, LV_ALIGN_RIGHT_MID, -8, 0);
    lv_obj_t * power = lv_label_create(top);
    lv_label_set_text(power, "AC 22 kW");
    lv_obj_align(power, LV_ALIGN_LEFT_MID, 8, 0);

    lv_obj_t * title = lv_label_create(root);
    lv_obj_set_style_text_font(title, &fontLight54, 0);
    lv_label_set_text(title, "Charging");
    lv_obj_align(title, LV_ALIGN_TOP_MID, 0, 68);

    lv_obj_t * bar = lv_bar_create(root);
    lv_obj_set_size(bar, 975, 64);
    lv_obj_align(bar, LV_ALIGN_TOP_MID, 0, 136);
    lv_obj_set_style_radius(bar, 6, 0);
    lv_obj_set_style_clip_corner(bar, true, 0);
    lv_obj_set_style_bg_color(bar, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_bg_opa(bar, LV_OPA_COVER, 0);
    lv_obj_set_style_radius(bar, 6, LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(bar, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
    lv_bar_set_value(bar, 64, LV_ANIM_OFF);
    lv_obj_t * percent = lv_label_create(bar);
    lv_obj_set_style_text_font(percent, &fontBold44, 0);
    lv_obj_set_style_text_color(percent, lv_color_hex(0xFFFFFF), 0);
    lv_label_set_text(percent, "64 %");
    lv_obj_align(percent, LV_ALIGN_LEFT_MID, 40, 0);

    s.picture = lv_image_create(root);
    lv_image_set_src(s.picture, "A:" BENCH_ASSETS "/images/car-connected.png");
    lv_obj_set_pos(s.picture, 24, 212);
    lv_obj_t * icon = lv_image_create(root);
    lv_image_set_src(icon, "A:" BENCH_ASSETS "/images/wrench.png");
    lv_obj_set_pos(icon, 820, 212);

    const char * names[] = {"Energy", "Duration", "Power"};
    const char * values[] = {"12.5 kWh", "01:23", "22.0 kW"};
    for(int i = 0; i < 3; i++) {
        lv_obj_t * row = lv_obj_create(root);
        lv_obj_set_size(row, 460, 54);
        lv_obj_set_pos(row, 340, 212 + 64 * i);
        lv_obj_set_style_radius(row, 12, 0);
        lv_obj_set_style_border_width(row, 2, 0);
        lv_obj_set_style_border_color(row, lv_color_hex(0xD5DADC), 0);
        lv_obj_set_style_pad_hor(row, 16, 0);
        lv_obj_set_style_pad_ver(row, 6, 0);
        lv_obj_set_scrollbar_mode(row, LV_SCROLLBAR_MODE_OFF);
        lv_obj_t * name = lv_label_create(row);
        lv_label_set_text(name, names[i]);
        lv_obj_align(name, LV_ALIGN_LEFT_MID, 0, 0);
        lv_obj_t * value = lv_label_create(row);
        lv_obj_set_style_text_font(value, &fontBold32, 0);
        lv_label_set_text(value, values[i]);
        lv_obj_align(value, LV_ALIGN_RIGHT_MID, 0, 0);
    }

    lv_obj_t * arc = lv_arc_create(root);
    lv_obj_set_size(arc, 120, 120);
    lv_obj_set_pos(arc, 850, 400);
    lv_obj_set_style_arc_width(arc, 8, 0);
    lv_obj_set_style_arc_width(arc, 8, LV_PART_INDICATOR);
    lv_obj_set_style_arc_color(arc, lv_color_hex(0x007BC1), LV_PART_INDICATOR);
    lv_arc_set_value(arc, 70);

    s.group = lv_group_create();
    lv_obj_t * pills = transparent_box(root, 720, 100);
    lv_obj_align(pills, LV_ALIGN_BOTTOM_LEFT, 24, -8);
    for(int i = 0; i < 2; i++) {
        lv_obj_t * btn = lv_button_create(pills);
        lv_obj_set_size(btn, 320, 94);
        lv_obj_align(btn, i ? LV_ALIGN_BOTTOM_RIGHT : LV_ALIGN_BOTTOM_LEFT, 0, 0);
        lv_obj_set_style_radius(btn, LV_RADIUS_CIRCLE, 0);
        lv_obj_set_style_border_width(btn, 2, 0);
        lv_obj_set_style_border_color(btn, lv_color_hex(0x424E54), 0);
        lv_obj_set_style_border_opa(btn, 92, 0);
        lv_obj_set_style_shadow_opa(btn, 0, 0);
        lv_obj_set_style_bg_color(btn, lv_color_hex(0xFFFFFF), 0);
        lv_obj_set_style_bg_color(btn, lv_color_hex(0x007BC1), LV_STATE_FOCUSED);
        lv_obj_set_style_outline_width(btn, 0, LV_STATE_FOCUSED);
        lv_obj_set_style_text_font(btn, &fontBold32, 0);
        lv_obj_set_style_text_color(btn, lv_color_hex(0x007BC1), 0);
        lv_obj_set_style_text_color(btn, lv_color_hex(0xFFFFFF), LV_STATE_FOCUSED);
        lv_obj_t * l = lv_label_create(btn);
        lv_label_set_text(l, i ? "Stop" : "Info");
        lv_obj_center(l);
        lv_group_add_obj(s.group, btn);
    }
    return s;
}
