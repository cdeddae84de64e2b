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
    ('BITMAP_MASK_SRC', 'const void *', 'ptr', '', 'NULL'),
    ('ROTARY_SENSITIVITY', 'uint32_t', 'num', '', '256'),
    ('FLEX_FLOW', 'lv_flex_flow_t', 'num', 'L', 'LV_FLEX_FLOW_ROW'),
    ('FLEX_MAIN_PLACE', 'lv_flex_align_t', 'num', 'L', 'LV_FLEX_ALIGN_START'),
    ('FLEX_CROSS_PLACE', 'lv_flex_align_t', 'num', 'L', 'LV_FLEX_ALIGN_START'),
    ('FLEX_TRACK_PLACE', 'lv_flex_align_t', 'num', 'L', 'LV_FLEX_ALIGN_START'),
    ('FLEX_GROW', 'uint8_t', 'num', 'L', '0'),
]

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
    p.append('enum {\n    LV_STYLE_PROP_INV = 0,\n')
    for i, (n, _, _, _, _) in enumerate(PROPS):
        p.append('    LV_STYLE_%s = %d,\n' % (n, i + 1))
    p.append('    _LV_STYLE_LAST_BUILT_IN_PROP = %d,\n' % (len(PROPS) + 1))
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
        h.append('static inline %s lv_obj_get_style_%s(const lv_obj_t * obj, lv_part_t part)\n{\n' % (t, n.lower()))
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
