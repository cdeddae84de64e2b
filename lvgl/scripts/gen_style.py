#!/usr/bin/env python3
"""Generates the style property setters and getters of the graphics layer.

Run from anywhere: python3 lvgl/scripts/gen_style.py
Writes src/misc/lv_style_gen.h/.c and src/core/lv_obj_style_gen.h/.c.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')

# name, C type, union field, flags (I inherit, L layout, S self size), default expression
PROPS = [
    ('WIDTH', 'int32_t', 'num', 'L', 'LV_SIZE_CONTENT'),
    ('MIN_WIDTH', 'int32_t', 'num', 'L', '0'),
    ('MAX_WIDTH', 'int32_t', 'num', 'L', 'LV_COORD_MAX'),
    ('HEIGHT', 'int32_t', 'num', 'L', 'LV_SIZE_CONTENT'),
    ('MIN_HEIGHT', 'int32_t', 'num', 'L', '0'),
    ('MAX_HEIGHT', 'int32_t', 'num', 'L', 'LV_COORD_MAX'),
    ('LENGTH', 'int32_t', 'num', '', '0'),
    ('X', 'int32_t', 'num', 'L', '0'),
    ('Y', 'int32_t', 'num', 'L', '0'),
    ('ALIGN', 'lv_align_t', 'num', 'L', 'LV_ALIGN_DEFAULT'),
    ('TRANSFORM_WIDTH', 'int32_t', 'num', '', '0'),
    ('TRANSFORM_HEIGHT', 'int32_t', 'num', '', '0'),
    ('TRANSLATE_X', 'int32_t', 'num', 'L', '0'),
    ('TRANSLATE_Y', 'int32_t', 'num', 'L', '0'),
    ('TRANSFORM_SCALE_X', 'int32_t', 'num', '', 'LV_SCALE_NONE'),
    ('TRANSFORM_SCALE_Y', 'int32_t', 'num', '', 'LV_SCALE_NONE'),
    ('TRANSFORM_ROTATION', 'int32_t', 'num', '', '0'),
    ('TRANSFORM_PIVOT_X', 'int32_t', 'num', '', '0'),
    ('TRANSFORM_PIVOT_Y', 'int32_t', 'num', '', '0'),
    ('TRANSFORM_SKEW_X', 'int32_t', 'num', '', '0'),
    ('TRANSFORM_SKEW_Y', 'int32_t', 'num', '', '0'),
    ('PAD_TOP', 'int32_t', 'num', 'L', '0'),
    ('PAD_BOTTOM', 'int32_t', 'num', 'L', '0'),
    ('PAD_LEFT', 'int32_t', 'num', 'L', '0'),
    ('PAD_RIGHT', 'int32_t', 'num', 'L', '0'),
    ('PAD_ROW', 'int32_t', 'num', 'L', '0'),
    ('PAD_COLUMN', 'int32_t', 'num', 'L', '0'),
    ('MARGIN_TOP', 'int32_t', 'num', 'L', '0'),
    ('MARGIN_BOTTOM', 'int32_t', 'num', 'L', '0'),
    ('MARGIN_LEFT', 'int32_t', 'num', 'L', '0'),
    ('MARGIN_RIGHT', 'int32_t', 'num', 'L', '0'),
    ('BG_COLOR', 'lv_color_t', 'color', '', 'WHITE'),
    ('BG_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_TRANSP'),
    ('BG_GRAD_COLOR', 'lv_color_t', 'color', '', 'BLACK'),
    ('BG_GRAD_DIR', 'lv_grad_dir_t', 'num', '', 'LV_GRAD_DIR_NONE'),
    ('BG_MAIN_STOP', 'int32_t', 'num', '', '0'),
    ('BG_GRAD_STOP', 'int32_t', 'num', '', '255'),
    ('BG_MAIN_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('BG_GRAD_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('BG_GRAD', 'const lv_grad_dsc_t *', 'ptr', '', 'NULL'),
    ('BG_IMAGE_SRC', 'const void *', 'ptr', '', 'NULL'),
    ('BG_IMAGE_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('BG_IMAGE_RECOLOR', 'lv_color_t', 'color', '', 'BLACK'),
    ('BG_IMAGE_RECOLOR_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_TRANSP'),
    ('BG_IMAGE_TILED', 'bool', 'num', '', '0'),
    ('BORDER_COLOR', 'lv_color_t', 'color', '', 'BLACK'),
    ('BORDER_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('BORDER_WIDTH', 'int32_t', 'num', 'L', '0'),
    ('BORDER_SIDE', 'lv_border_side_t', 'num', '', 'LV_BORDER_SIDE_FULL'),
    ('BORDER_POST', 'bool', 'num', '', '0'),
    ('OUTLINE_WIDTH', 'int32_t', 'num', '', '0'),
    ('OUTLINE_COLOR', 'lv_color_t', 'color', '', 'BLACK'),
    ('OUTLINE_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('OUTLINE_PAD', 'int32_t', 'num', '', '0'),
    ('SHADOW_WIDTH', 'int32_t', 'num', '', '0'),
    ('SHADOW_OFFSET_X', 'int32_t', 'num', '', '0'),
    ('SHADOW_OFFSET_Y', 'int32_t', 'num', '', '0'),
    ('SHADOW_SPREAD', 'int32_t', 'num', '', '0'),
    ('SHADOW_COLOR', 'lv_color_t', 'color', '', 'BLACK'),
    ('SHADOW_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('IMAGE_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('IMAGE_RECOLOR', 'lv_color_t', 'color', '', 'BLACK'),
    ('IMAGE_RECOLOR_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_TRANSP'),
    ('LINE_WIDTH', 'int32_t', 'num', '', '0'),
    ('LINE_DASH_WIDTH', 'int32_t', 'num', '', '0'),
    ('LINE_DASH_GAP', 'int32_t', 'num', '', '0'),
    ('LINE_ROUNDED', 'bool', 'num', '', '0'),
    ('LINE_COLOR', 'lv_color_t', 'color', '', 'BLACK'),
    ('LINE_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('ARC_WIDTH', 'int32_t', 'num', '', '0'),
    ('ARC_ROUNDED', 'bool', 'num', '', '0'),
    ('ARC_COLOR', 'lv_color_t', 'color', '', 'BLACK'),
    ('ARC_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('ARC_IMAGE_SRC', 'const void *', 'ptr', '', 'NULL'),
    ('TEXT_COLOR', 'lv_color_t', 'color', 'I', 'BLACK'),
    ('TEXT_OPA', 'lv_opa_t', 'num', 'I', 'LV_OPA_COVER'),
    ('TEXT_FONT', 'const lv_font_t *', 'ptr', 'IL', 'LV_FONT_DEFAULT'),
    ('TEXT_LETTER_SPACE', 'int32_t', 'num', 'IL', '0'),
    ('TEXT_LINE_SPACE', 'int32_t', 'num', 'IL', '0'),
    ('TEXT_DECOR', 'lv_text_decor_t', 'num', 'I', 'LV_TEXT_DECOR_NONE'),
    ('TEXT_ALIGN', 'lv_text_align_t', 'num', 'IL', 'LV_TEXT_ALIGN_AUTO'),
    ('RADIUS', 'int32_t', 'num', '', '0'),
    ('CLIP_CORNER', 'bool', 'num', '', '0'),
    ('OPA', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('OPA_LAYERED', 'lv_opa_t', 'num', '', 'LV_OPA_COVER'),
    ('COLOR_FILTER_DSC', 'const lv_color_filter_dsc_t *', 'ptr', '', 'NULL'),
    ('COLOR_FILTER_OPA', 'lv_opa_t', 'num', '', 'LV_OPA_TRANSP'),
    ('ANIM', 'const lv_anim_t *', 'ptr', '', 'NULL'),
    ('ANIM_DURATION', 'uint32_t', 'num', '', '0'),
    ('TRANSITION', 'const lv_style_transition_dsc_t *', 'ptr', '', 'NULL'),
    ('BLEND_MODE', 'lv_blend_mode_t', 'num', '', 'LV_BLEND_MODE_NORMAL'),
    ('LAYOUT', 'uint16_t', 'num', 'L', '0'),
    ('BASE_DIR', 'lv_base_dir_t', 'num', 'IL', 'LV_BASE_DIR_LTR'),
    ('BITMAP_MASK_SRC', 'const lv_image_dsc_t *', 'ptr', '', 'NULL'),
    ('ROTARY_SENSITIVITY', 'uint32_t', 'num', '', '256'),
    ('FLEX_FLOW', 'lv_flex_flow_t', 'num', 'L', 'LV_FLEX_FLOW_ROW'),
    ('FLEX_MAIN_PLACE', 'lv_flex_align_t', 'num', 'L', 'LV_FLEX_ALIGN_START'),
    ('FLEX_CROSS_PLACE', 'lv_flex_align_t', 'num', 'L', 'LV_FLEX_ALIGN_START'),
    ('FLEX_TRACK_PLACE', 'lv_flex_align_t', 'num', 'L', 'LV_FLEX_ALIGN_START'),
    ('FLEX_GROW', 'uint8_t', 'num', 'L', '0'),
]

# Property ids, as LVGL 9.1 numbers them (styles and property tables may be shared with it).
IDS = {
    'WIDTH': 1,
    'MIN_WIDTH': 4,
    'MAX_WIDTH': 5,
    'HEIGHT': 2,
    'MIN_HEIGHT': 6,
    'MAX_HEIGHT': 7,
    'LENGTH': 3,
    'X': 8,
    'Y': 9,
    'ALIGN': 10,
    'TRANSFORM_WIDTH': 104,
    'TRANSFORM_HEIGHT': 105,
    'TRANSLATE_X': 106,
    'TRANSLATE_Y': 107,
    'TRANSFORM_SCALE_X': 108,
    'TRANSFORM_SCALE_Y': 109,
    'TRANSFORM_ROTATION': 110,
    'TRANSFORM_PIVOT_X': 111,
    'TRANSFORM_PIVOT_Y': 112,
    'TRANSFORM_SKEW_X': 113,
    'TRANSFORM_SKEW_Y': 114,
    'PAD_TOP': 16,
    'PAD_BOTTOM': 17,
    'PAD_LEFT': 18,
    'PAD_RIGHT': 19,
    'PAD_ROW': 20,
    'PAD_COLUMN': 21,
    'MARGIN_TOP': 24,
    'MARGIN_BOTTOM': 25,
    'MARGIN_LEFT': 26,
    'MARGIN_RIGHT': 27,
    'BG_COLOR': 28,
    'BG_OPA': 29,
    'BG_GRAD_COLOR': 35,
    'BG_GRAD_DIR': 32,
    'BG_MAIN_STOP': 33,
    'BG_GRAD_STOP': 34,
    'BG_MAIN_OPA': 36,
    'BG_GRAD_OPA': 37,
    'BG_GRAD': 38,
    'BG_IMAGE_SRC': 40,
    'BG_IMAGE_OPA': 41,
    'BG_IMAGE_RECOLOR': 42,
    'BG_IMAGE_RECOLOR_OPA': 43,
    'BG_IMAGE_TILED': 44,
    'BORDER_COLOR': 49,
    'BORDER_OPA': 50,
    'BORDER_WIDTH': 48,
    'BORDER_SIDE': 52,
    'BORDER_POST': 53,
    'OUTLINE_WIDTH': 56,
    'OUTLINE_COLOR': 57,
    'OUTLINE_OPA': 58,
    'OUTLINE_PAD': 59,
    'SHADOW_WIDTH': 60,
    'SHADOW_OFFSET_X': 64,
    'SHADOW_OFFSET_Y': 65,
    'SHADOW_SPREAD': 66,
    'SHADOW_COLOR': 61,
    'SHADOW_OPA': 62,
    'IMAGE_OPA': 68,
    'IMAGE_RECOLOR': 69,
    'IMAGE_RECOLOR_OPA': 70,
    'LINE_WIDTH': 72,
    'LINE_DASH_WIDTH': 73,
    'LINE_DASH_GAP': 74,
    'LINE_ROUNDED': 75,
    'LINE_COLOR': 76,
    'LINE_OPA': 77,
    'ARC_WIDTH': 80,
    'ARC_ROUNDED': 81,
    'ARC_COLOR': 82,
    'ARC_OPA': 83,
    'ARC_IMAGE_SRC': 84,
    'TEXT_COLOR': 88,
    'TEXT_OPA': 89,
    'TEXT_FONT': 90,
    'TEXT_LETTER_SPACE': 91,
    'TEXT_LINE_SPACE': 92,
    'TEXT_DECOR': 93,
    'TEXT_ALIGN': 94,
    'RADIUS': 12,
    'CLIP_CORNER': 45,
    'OPA': 95,
    'OPA_LAYERED': 96,
    'COLOR_FILTER_DSC': 97,
    'COLOR_FILTER_OPA': 98,
    'ANIM': 99,
    'ANIM_DURATION': 100,
    'TRANSITION': 102,
    'BLEND_MODE': 103,
    'LAYOUT': 22,
    'BASE_DIR': 39,
    'BITMAP_MASK_SRC': 115,
    'ROTARY_SENSITIVITY': 116,
    'FLEX_FLOW': 125,
    'FLEX_MAIN_PLACE': 126,
    'FLEX_CROSS_PLACE': 127,
    'FLEX_TRACK_PLACE': 128,
    'FLEX_GROW': 129,
}
LAST_BUILT_IN_PROP = 140

HDR = '/* Generated by scripts/gen_style.py; edit the script, not this file. */\n'


def value_expr(field, ctype):
    if field == 'color':
        return '.color = value'
    if field == 'ptr':
        return '.ptr = value'
    return '.num = (int32_t)value'


def out_expr(field, ctype):
    if field == 'color':
        return 'v.color'
    if field == 'ptr':
        return '(%s)v.ptr' % ctype
    return '(%s)v.num' % ctype


def main():
    p = []
    p.append(HDR)
    p.append('#ifndef LV_STYLE_GEN_H\n#define LV_STYLE_GEN_H\n\n')
    p.append('/* Included from lv_style.h only. */\n\n')
    p.append('enum _lv_style_prop_t {\n    LV_STYLE_PROP_INV = 0,\n')
    for n, _, _, _, _ in sorted(PROPS, key=lambda prop: IDS[prop[0]]):
        p.append('    LV_STYLE_%s = %d,\n' % (n, IDS[n]))
    p.append('    _LV_STYLE_LAST_BUILT_IN_PROP = %d,\n' % LAST_BUILT_IN_PROP)
    p.append('    _LV_STYLE_NUM_BUILT_IN_PROPS = _LV_STYLE_LAST_BUILT_IN_PROP + 1,\n')
    p.append('    LV_STYLE_PROP_ANY = 0xFF,\n};\n\n')
    for n, t, f, fl, d in PROPS:
        p.append('void lv_style_set_%s(lv_style_t * style, %s value);\n' % (n.lower(), t))
    p.append('\n#endif /* LV_STYLE_GEN_H */\n')
    open(os.path.join(ROOT, 'src/misc/lv_style_gen.h'), 'w').write(''.join(p))

    c = [HDR, '#include "lv_style.h"\n#include "../../lv_conf.h"\n#include "../../fonts/lv_fonts_project.h"\n\n']
    for n, t, f, fl, d in PROPS:
        c.append('void lv_style_set_%s(lv_style_t * style, %s value)\n{\n' % (n.lower(), t))
        c.append('    lv_style_value_t v = {%s};\n' % value_expr(f, t))
        c.append('    lv_style_set_prop(style, LV_STYLE_%s, v);\n}\n\n' % n)
    # property metadata
    c.append('const uint8_t _lv_style_builtin_prop_flag_lookup_table[_LV_STYLE_LAST_BUILT_IN_PROP] = {\n')
    c.append('    [LV_STYLE_PROP_INV] = 0,\n')
    for n, t, f, fl, d in PROPS:
        flags = []
        if 'I' in fl:
            flags.append('LV_STYLE_PROP_FLAG_INHERITABLE')
        if 'L' in fl:
            flags.append('LV_STYLE_PROP_FLAG_LAYOUT_UPDATE')
        c.append('    [LV_STYLE_%s] = %s,\n' % (n, ' | '.join(flags) if flags else '0'))
    c.append('};\n\n')
    c.append('lv_style_value_t lv_style_prop_get_default(lv_style_prop_t prop)\n{\n')
    c.append('    lv_style_value_t v = {.num = 0};\n    switch(prop) {\n')
    for n, t, f, fl, d in PROPS:
        if d in ('0', 'NULL', 'LV_OPA_TRANSP', 'LV_ALIGN_DEFAULT', 'LV_GRAD_DIR_NONE'):
            continue
        if d == 'WHITE':
            c.append('        case LV_STYLE_%s:\n            v.color = lv_color_white();\n            break;\n' % n)
        elif d == 'BLACK':
            c.append('        case LV_STYLE_%s:\n            v.color = lv_color_black();\n            break;\n' % n)
        elif f == 'ptr':
            c.append('        case LV_STYLE_%s:\n            v.ptr = %s;\n            break;\n' % (n, d))
        else:
            c.append('        case LV_STYLE_%s:\n            v.num = (int32_t)(%s);\n            break;\n' % (n, d))
    c.append('        default:\n            break;\n    }\n    return v;\n}\n')
    open(os.path.join(ROOT, 'src/misc/lv_style_gen.c'), 'w').write(''.join(c))

    h = [HDR, '#ifndef LV_OBJ_STYLE_GEN_H\n#define LV_OBJ_STYLE_GEN_H\n\n/* Included from lv_obj.h only. */\n\n']
    for n, t, f, fl, d in PROPS:
        h.append('static inline %s lv_obj_get_style_%s(const lv_obj_t * obj, uint32_t part)\n{\n' % (t, n.lower()))
        h.append('    lv_style_value_t v = lv_obj_get_style_prop(obj, part, LV_STYLE_%s);\n' % n)
        h.append('    return %s;\n}\n\n' % out_expr(f, t))
    for n, t, f, fl, d in PROPS:
        h.append('void lv_obj_set_style_%s(lv_obj_t * obj, %s value, lv_style_selector_t selector);\n' % (n.lower(), t))
    h.append('\n#endif /* LV_OBJ_STYLE_GEN_H */\n')
    open(os.path.join(ROOT, 'src/core/lv_obj_style_gen.h'), 'w').write(''.join(h))

    c = [HDR, '#include "lv_obj.h"\n\n']
    for n, t, f, fl, d in PROPS:
        c.append('void lv_obj_set_style_%s(lv_obj_t * obj, %s value, lv_style_selector_t selector)\n{\n' % (n.lower(), t))
        c.append('    lv_style_value_t v = {%s};\n' % value_expr(f, t))
        c.append('    lv_obj_set_local_style_prop(obj, LV_STYLE_%s, v, selector);\n}\n\n' % n)
    open(os.path.join(ROOT, 'src/core/lv_obj_style_gen.c'), 'w').write(''.join(c))


if __name__ == '__main__':
    main()
