/**
 * @file lv_draw_sw_target.c
 * Software renderer into RGB565 buffers: anti-aliased shapes from signed distances, A4 glyphs,
 * ARGB8888 images. Every write goes through one clipped blend so that only pixels inside the
 * target's clip area (and buffer) change.
 */
#include "sw/lv_draw_sw_target.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "../libs/lv_image_source.h"

#define BORDER_SIDE_BOTTOM 0x01
#define BORDER_SIDE_TOP 0x02
#define BORDER_SIDE_LEFT 0x04
#define BORDER_SIDE_RIGHT 0x08
#define BORDER_SIDE_FULL 0x0F

/**********************
 * Colours and blending
 **********************/

uint16_t lv_draw_sw_color_to_rgb565(lv_color_t c)
{
    return (uint16_t)(((c.red & 0xF8u) << 8) | ((c.green & 0xFCu) << 3) | (c.blue >> 3));
}

lv_color_t lv_draw_sw_rgb565_to_color(uint16_t px)
{
    lv_color_t c;
    uint8_t r5 = (uint8_t)((px >> 11) & 0x1F);
    uint8_t g6 = (uint8_t)((px >> 5) & 0x3F);
    uint8_t b5 = (uint8_t)(px & 0x1F);
    c.red = (uint8_t)((r5 << 3) | (r5 >> 2));
    c.green = (uint8_t)((g6 << 2) | (g6 >> 4));
    c.blue = (uint8_t)((b5 << 3) | (b5 >> 2));
    return c;
}

static inline uint8_t mix8(uint8_t fg, uint8_t bg, uint32_t a)
{
    return (uint8_t)((fg * a + bg * (255u - a) + 127u) / 255u);
}

/* Blend a colour with alpha a (0..255) onto one RGB565 pixel. */
static inline void blend_px(uint16_t * p, lv_color_t c, uint32_t a)
{
    if(a == 0) return;
    if(a >= 255) {
        *p = lv_draw_sw_color_to_rgb565(c);
        return;
    }
    lv_color_t d = lv_draw_sw_rgb565_to_color(*p);
    lv_color_t o;
    o.red = mix8(c.red, d.red, a);
    o.green = mix8(c.green, d.green, a);
    o.blue = mix8(c.blue, d.blue, a);
    *p = lv_draw_sw_color_to_rgb565(o);
}

static inline uint32_t opa_mul(uint32_t a, uint32_t b)
{
    return (a * b + 127u) / 255u;
}

/**********************
 * Areas
 **********************/

static bool area_intersect(lv_area_t * res, const lv_area_t * a, const lv_area_t * b)
{
    res->x1 = a->x1 > b->x1 ? a->x1 : b->x1;
    res->y1 = a->y1 > b->y1 ? a->y1 : b->y1;
    res->x2 = a->x2 < b->x2 ? a->x2 : b->x2;
    res->y2 = a->y2 < b->y2 ? a->y2 : b->y2;
    return res->x1 <= res->x2 && res->y1 <= res->y2;
}

/* The writable area of a target: clip area within the buffer. */
static bool target_clip(const lv_draw_sw_target_t * t, lv_area_t * out)
{
    if(t == NULL || t->buf == NULL || t->stride <= 0) return false;
    return area_intersect(out, &t->clip_area, &t->buf_area);
}

static inline uint16_t * px_at(const lv_draw_sw_target_t * t, int32_t x, int32_t y)
{
    return t->buf + (size_t)(y - t->buf_area.y1) * (size_t)t->stride + (size_t)(x - t->buf_area.x1);
}

void lv_draw_sw_target_fill(const lv_draw_sw_target_t * t, const lv_area_t * area, lv_color_t color, lv_opa_t opa)
{
    lv_area_t clip;
    if(area == NULL || opa <= LV_OPA_MIN || !target_clip(t, &clip)) return;
    lv_area_t a;
    if(!area_intersect(&a, area, &clip)) return;
    uint16_t c16 = lv_draw_sw_color_to_rgb565(color);
    for(int32_t y = a.y1; y <= a.y2; y++) {
        uint16_t * row = px_at(t, a.x1, y);
        if(opa >= LV_OPA_MAX) {
            for(int32_t x = 0; x <= a.x2 - a.x1; x++) row[x] = c16;
        }
        else {
            for(int32_t x = 0; x <= a.x2 - a.x1; x++) blend_px(&row[x], color, opa);
        }
    }
}

/**********************
 * Rounded rectangles
 **********************/

/* A rounded box in continuous coordinates: [x1, x2) x [y1, y2), corner radius r. */
typedef struct {
    float x1, y1, x2, y2, r;
    bool empty;
} rbox_t;

static rbox_t rbox_make(float x1, float y1, float x2, float y2, float r)
{
    rbox_t b;
    b.x1 = x1;
    b.y1 = y1;
    b.x2 = x2;
    b.y2 = y2;
    b.empty = !(x2 > x1 && y2 > y1);
    float half = fminf(x2 - x1, y2 - y1) / 2.0f;
    if(r > half) r = half;
    if(r < 0.0f) r = 0.0f;
    b.r = r;
    return b;
}

/* Coverage (0..1) of the pixel whose centre is (px, py) by a rounded box. */
static float rbox_cov(const rbox_t * b, float px, float py)
{
    if(b->empty) return 0.0f;
    float cx = (b->x1 + b->x2) * 0.5f;
    float cy = (b->y1 + b->y2) * 0.5f;
    float qx = fabsf(px - cx) - ((b->x2 - b->x1) * 0.5f - b->r);
    float qy = fabsf(py - cy) - ((b->y2 - b->y1) * 0.5f - b->r);
    float d;
    if(qx <= 0.0f && qy <= 0.0f) {
        d = (qx > qy ? qx : qy) - b->r;
    }
    else {
        float ox = qx > 0.0f ? qx : 0.0f;
        float oy = qy > 0.0f ? qy : 0.0f;
        d = sqrtf(ox * ox + oy * oy) - b->r;
    }
    float c = 0.5f - d;
    return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
}

/* Range of pixel columns a rounded box covers completely in row py (x1 > x2 when none). */
static void rbox_full_span(const rbox_t * b, float py, int32_t * x1, int32_t * x2)
{
    *x1 = 1;
    *x2 = 0;
    if(b->empty) return;
    /* Rows of the straight part, whole pixel inside: every pixel whose extent lies in the box is covered. */
    if(py - 0.5f < b->y1 + b->r || py + 0.5f > b->y2 - b->r) return;
    *x1 = (int32_t)ceilf(b->x1);
    *x2 = (int32_t)floorf(b->x2) - 1;
}

/* Fill `outer` minus `inner` (inner may be NULL or empty) with a colour at opa, anti-aliased. */
static void fill_ring(const lv_draw_sw_target_t * t, const lv_area_t * clip, const rbox_t * outer,
                      const rbox_t * inner, lv_color_t color, lv_opa_t opa)
{
    if(outer->empty || opa <= LV_OPA_MIN) return;
    if(inner && inner->empty) inner = NULL;
    lv_area_t bb;
    bb.x1 = (int32_t)floorf(outer->x1);
    bb.y1 = (int32_t)floorf(outer->y1);
    bb.x2 = (int32_t)ceilf(outer->x2) - 1;
    bb.y2 = (int32_t)ceilf(outer->y2) - 1;
    lv_area_t a;
    if(!area_intersect(&a, &bb, clip)) return;
    uint16_t c16 = lv_draw_sw_color_to_rgb565(color);
    for(int32_t y = a.y1; y <= a.y2; y++) {
        float py = (float)y + 0.5f;
        uint16_t * row = px_at(t, a.x1, y);
        int32_t full1, full2, hole1 = 1, hole2 = 0;
        rbox_full_span(outer, py, &full1, &full2);
        if(inner) rbox_full_span(inner, py, &hole1, &hole2);
        for(int32_t x = a.x1; x <= a.x2; x++) {
            if(x >= hole1 && x <= hole2) {
                /* Completely inside the hole: nothing to draw up to its end. */
                x = hole2;
                continue;
            }
            uint16_t * p = &row[x - a.x1];
            if(x >= full1 && x <= full2 && (inner == NULL || hole1 > hole2 || x < hole1 - 1 || x > hole2 + 1)) {
                /* Completely covered and away from the hole's anti-aliased edge. */
                if(inner == NULL || rbox_cov(inner, (float)x + 0.5f, py) <= 0.0f) {
                    if(opa >= LV_OPA_MAX) *p = c16;
                    else blend_px(p, color, opa);
                    continue;
                }
            }
            float px = (float)x + 0.5f;
            float c = rbox_cov(outer, px, py);
            if(c <= 0.0f) continue;
            if(inner) {
                c -= rbox_cov(inner, px, py);
                if(c <= 0.0f) continue;
            }
            uint32_t alpha = (uint32_t)(c * (float)opa + 0.5f);
            blend_px(p, color, alpha);
        }
    }
}

static float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

static int32_t clamp_radius(int32_t radius, int32_t w, int32_t h)
{
    int32_t half = (w < h ? w : h) / 2;
    if(radius > half) radius = half;
    if(radius < 0) radius = 0;
    return radius;
}

static void draw_shadow(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_draw_rect_dsc_t * dsc,
                        const lv_area_t * coords, int32_t r)
{
    float sp = (float)dsc->shadow_spread;
    float half = (float)dsc->shadow_width * 0.5f;
    float ox = (float)dsc->shadow_offset_x, oy = (float)dsc->shadow_offset_y;
    rbox_t sh = rbox_make((float)coords->x1 + ox - sp, (float)coords->y1 + oy - sp, (float)coords->x2 + 1.0f + ox + sp,
                          (float)coords->y2 + 1.0f + oy + sp, (float)r + sp);
    rbox_t obj = rbox_make((float)coords->x1, (float)coords->y1, (float)coords->x2 + 1.0f, (float)coords->y2 + 1.0f,
                           (float)r);
    if(sh.empty) return;
    int32_t ext = (int32_t)ceilf(half) + 1;
    lv_area_t bb = {(int32_t)floorf(sh.x1) - ext, (int32_t)floorf(sh.y1) - ext, (int32_t)ceilf(sh.x2) + ext,
                    (int32_t)ceilf(sh.y2) + ext
                   };
    lv_area_t a;
    if(!area_intersect(&a, &bb, clip)) return;
    /* The shadow's own distance field: coverage falls from 1 to 0 across [-half, +half] around its edge. */
    rbox_t core = sh;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        uint16_t * row = px_at(t, a.x1, y);
        float py = (float)y + 0.5f;
        for(int32_t x = a.x1; x <= a.x2; x++) {
            float px = (float)x + 0.5f;
            float inside = rbox_cov(&obj, px, py);
            if(inside >= 1.0f) continue;
            float cx = (core.x1 + core.x2) * 0.5f, cy = (core.y1 + core.y2) * 0.5f;
            float qx = fabsf(px - cx) - ((core.x2 - core.x1) * 0.5f - core.r);
            float qy = fabsf(py - cy) - ((core.y2 - core.y1) * 0.5f - core.r);
            float ax = qx > 0.0f ? qx : 0.0f, ay = qy > 0.0f ? qy : 0.0f;
            float d = sqrtf(ax * ax + ay * ay) + fminf(fmaxf(qx, qy), 0.0f) - core.r;
            float c;
            if(half <= 0.0f) c = clamp01(0.5f - d);
            else {
                float u = clamp01((half - d) / (2.0f * half));
                c = u * u * (3.0f - 2.0f * u);   /* smooth fade */
            }
            c *= (1.0f - inside);
            if(c <= 0.0f) continue;
            blend_px(&row[x - a.x1], dsc->shadow_color, (uint32_t)(c * (float)dsc->shadow_opa + 0.5f));
        }
    }
}

void lv_draw_sw_target_rect(const lv_draw_sw_target_t * t, const lv_draw_rect_dsc_t * dsc, const lv_area_t * coords)
{
    lv_area_t clip;
    if(dsc == NULL || coords == NULL || !target_clip(t, &clip)) return;
    int32_t w = coords->x2 - coords->x1 + 1;
    int32_t h = coords->y2 - coords->y1 + 1;
    if(w <= 0 || h <= 0) return;
    int32_t r = clamp_radius(dsc->radius, w, h);
    float fx1 = (float)coords->x1, fy1 = (float)coords->y1;
    float fx2 = (float)coords->x2 + 1.0f, fy2 = (float)coords->y2 + 1.0f;

    /* Shadow: a soft copy of the box (offset, grown by spread) fading over shadow_width, outside the box only */
    if(dsc->shadow_opa > LV_OPA_MIN && (dsc->shadow_width > 0 || dsc->shadow_spread > 0 || dsc->shadow_offset_x != 0 ||
                                        dsc->shadow_offset_y != 0)) {
        draw_shadow(t, &clip, dsc, coords, r);
    }

    /* Background */
    if(dsc->bg_opa > LV_OPA_MIN) {
        if(r == 0) {
            lv_draw_sw_target_fill(t, coords, dsc->bg_color, dsc->bg_opa);
        }
        else {
            rbox_t box = rbox_make(fx1, fy1, fx2, fy2, (float)r);
            fill_ring(t, &clip, &box, NULL, dsc->bg_color, dsc->bg_opa);
        }
    }

    /* Border: the box minus the box shrunk by the width on the bordered sides */
    int32_t bw = dsc->border_width;
    if(bw > 0 && dsc->border_opa > LV_OPA_MIN && dsc->border_side != 0) {
        uint8_t side = dsc->border_side;
        float bwf = (float)bw;
        /* Sides without border push the inner edge outside so that they get no coverage. */
        float far = (float)(r + 1);
        float ix1 = (side & BORDER_SIDE_LEFT) ? fx1 + bwf : fx1 - far;
        float ix2 = (side & BORDER_SIDE_RIGHT) ? fx2 - bwf : fx2 + far;
        float iy1 = (side & BORDER_SIDE_TOP) ? fy1 + bwf : fy1 - far;
        float iy2 = (side & BORDER_SIDE_BOTTOM) ? fy2 - bwf : fy2 + far;
        float ir = (float)r - bwf;
        if((side & BORDER_SIDE_FULL) != BORDER_SIDE_FULL) ir = (float)r;
        rbox_t outer = rbox_make(fx1, fy1, fx2, fy2, (float)r);
        rbox_t inner = rbox_make(ix1, iy1, ix2, iy2, ir);
        fill_ring(t, &clip, &outer, &inner, dsc->border_color, dsc->border_opa);
    }

    /* Outline: a ring outside the box, outline_pad away */
    int32_t ow = dsc->outline_width;
    if(ow > 0 && dsc->outline_opa > LV_OPA_MIN) {
        float pad = (float)dsc->outline_pad;
        float o = pad + (float)ow;
        rbox_t outer = rbox_make(fx1 - o, fy1 - o, fx2 + o, fy2 + o, (float)r + o);
        rbox_t inner = rbox_make(fx1 - pad, fy1 - pad, fx2 + pad, fy2 + pad, (float)r + pad);
        fill_ring(t, &clip, &outer, &inner, dsc->outline_color, dsc->outline_opa);
    }
}

/**********************
 * Clip corner
 **********************/

struct _lv_draw_sw_corner_save_t {
    rbox_t box;
    lv_area_t areas[4];
    uint16_t * px[4];
};

lv_draw_sw_corner_save_t * lv_draw_sw_target_corner_save(const lv_draw_sw_target_t * t, const lv_area_t * coords,
                                                         int32_t radius)
{
    lv_area_t clip;
    if(coords == NULL || !target_clip(t, &clip)) return NULL;
    int32_t w = coords->x2 - coords->x1 + 1;
    int32_t h = coords->y2 - coords->y1 + 1;
    if(w <= 0 || h <= 0) return NULL;
    int32_t r = clamp_radius(radius, w, h);
    if(r <= 0) return NULL;
    lv_draw_sw_corner_save_t * save = calloc(1, sizeof(*save));
    if(save == NULL) return NULL;
    save->box = rbox_make((float)coords->x1, (float)coords->y1, (float)coords->x2 + 1.0f, (float)coords->y2 + 1.0f,
                          (float)r);
    const lv_area_t corners[4] = {
        {coords->x1, coords->y1, coords->x1 + r - 1, coords->y1 + r - 1},
        {coords->x2 - r + 1, coords->y1, coords->x2, coords->y1 + r - 1},
        {coords->x1, coords->y2 - r + 1, coords->x1 + r - 1, coords->y2},
        {coords->x2 - r + 1, coords->y2 - r + 1, coords->x2, coords->y2},
    };
    bool any = false;
    for(int i = 0; i < 4; i++) {
        lv_area_t a;
        if(!area_intersect(&a, &corners[i], &clip)) {
            save->areas[i] = (lv_area_t){1, 1, 0, 0};
            continue;
        }
        int32_t aw = a.x2 - a.x1 + 1;
        int32_t ah = a.y2 - a.y1 + 1;
        save->px[i] = malloc((size_t)aw * (size_t)ah * sizeof(uint16_t));
        if(save->px[i] == NULL) {
            save->areas[i] = (lv_area_t){1, 1, 0, 0};
            continue;
        }
        save->areas[i] = a;
        for(int32_t y = a.y1; y <= a.y2; y++) {
            memcpy(save->px[i] + (size_t)(y - a.y1) * (size_t)aw, px_at(t, a.x1, y), (size_t)aw * sizeof(uint16_t));
        }
        any = true;
    }
    if(!any) {
        lv_draw_sw_target_corner_restore(NULL, save);
        return NULL;
    }
    return save;
}

void lv_draw_sw_target_corner_restore(const lv_draw_sw_target_t * t, lv_draw_sw_corner_save_t * save)
{
    if(save == NULL) return;
    for(int i = 0; i < 4; i++) {
        const lv_area_t * a = &save->areas[i];
        if(t != NULL && t->buf != NULL && save->px[i] != NULL && a->x1 <= a->x2) {
            int32_t aw = a->x2 - a->x1 + 1;
            for(int32_t y = a->y1; y <= a->y2; y++) {
                uint16_t * row = px_at(t, a->x1, y);
                const uint16_t * old = save->px[i] + (size_t)(y - a->y1) * (size_t)aw;
                for(int32_t x = 0; x < aw; x++) {
                    float cov = rbox_cov(&save->box, (float)(a->x1 + x) + 0.5f, (float)y + 0.5f);
                    if(cov >= 1.0f) continue;
                    /* Outside the curve the old pixel returns; on it, old and new mix by coverage. */
                    uint32_t keep_new = (uint32_t)(cov * 255.0f + 0.5f);
                    lv_color_t n = lv_draw_sw_rgb565_to_color(row[x]);
                    row[x] = old[x];
                    blend_px(&row[x], n, keep_new);
                }
            }
        }
        free(save->px[i]);
    }
    free(save);
}

/**********************
 * Text
 **********************/

static void draw_placeholder(const lv_draw_sw_target_t * t, const lv_area_t * clip, int32_t x, int32_t y, int32_t w,
                             int32_t h, lv_color_t color, lv_opa_t opa)
{
    if(w <= 0 || h <= 0) return;
    lv_draw_sw_target_t sub = *t;
    sub.clip_area = *clip;
    lv_area_t edges[4] = {
        {x, y, x + w - 1, y},
        {x, y + h - 1, x + w - 1, y + h - 1},
        {x, y, x, y + h - 1},
        {x + w - 1, y, x + w - 1, y + h - 1},
    };
    for(int i = 0; i < 4; i++) lv_draw_sw_target_fill(&sub, &edges[i], color, opa);
}

static void draw_glyph(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_font_glyph_dsc_t * g,
                       const uint8_t * bitmap, int32_t gx, int32_t gy, lv_color_t color, lv_opa_t opa)
{
    lv_area_t box = {gx, gy, gx + g->box_w - 1, gy + g->box_h - 1};
    lv_area_t a;
    if(!area_intersect(&a, &box, clip)) return;
    uint32_t bpp = g->bpp;
    if(bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return;
    uint32_t mask = (1u << bpp) - 1u;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        uint16_t * row = px_at(t, a.x1, y);
        for(int32_t x = a.x1; x <= a.x2; x++) {
            /* Rows follow each other without padding; the first pixel sits in the high bits. */
            uint32_t idx = (uint32_t)(y - gy) * g->box_w + (uint32_t)(x - gx);
            uint32_t bit = idx * bpp;
            uint32_t v = (bitmap[bit >> 3] >> (8u - bpp - (bit & 7u))) & mask;
            if(v == 0) continue;
            uint32_t a8 = v * 255u / mask;
            blend_px(&row[x - a.x1], color, opa_mul(a8, opa));
        }
    }
}

void lv_draw_sw_target_label(const lv_draw_sw_target_t * t, const lv_draw_label_dsc_t * dsc, const lv_area_t * coords)
{
    lv_area_t clip;
    if(dsc == NULL || coords == NULL || dsc->text == NULL || dsc->opa <= LV_OPA_MIN || !target_clip(t, &clip)) return;
    lv_area_t area;
    if(!area_intersect(&area, coords, &clip)) return;
    const lv_font_t * font = dsc->font ? dsc->font : lv_font_default();
    int32_t line_height = lv_font_get_line_height(font);
    int32_t box_w = coords->x2 - coords->x1 + 1;
    int32_t max_w = (dsc->flag & LV_TEXT_FLAG_EXPAND) ? LV_COORD_MAX : box_w;

    const char * text = dsc->text;
    uint32_t pos = 0;
    int32_t y = coords->y1 + dsc->ofs_y;
    while(text[pos] != '\0') {
        if(y > area.y2) break;
        int32_t line_w = 0;
        uint32_t len = _lv_text_get_next_line(&text[pos], font, dsc->letter_space, max_w, &line_w, dsc->flag);
        if(len == 0) break;
        if(y + line_height > area.y1) {
            int32_t x = coords->x1 + dsc->ofs_x;
            if(dsc->align == LV_TEXT_ALIGN_CENTER) x += (box_w - line_w) / 2;
            else if(dsc->align == LV_TEXT_ALIGN_RIGHT) x += box_w - line_w;

            uint32_t i = 0;
            const char * line = &text[pos];
            while(i < len) {
                uint32_t letter = _lv_text_encoded_next(line, &i);
                uint32_t j = i;
                uint32_t next = i < len ? _lv_text_encoded_next(line, &j) : 0;
                if(letter == '\n' || letter == '\r') continue;
                lv_font_glyph_dsc_t g;
                bool found = lv_font_get_glyph_dsc(font, &g, letter, next);
                if(g.adv_w == 0 && g.box_w == 0) continue;
                const lv_font_t * gf = found ? g.resolved_font : font;
                int32_t gx = x + g.ofs_x;
                int32_t gy = y + (gf->line_height - gf->base_line) - g.box_h - g.ofs_y;
                if(g.is_placeholder) {
                    draw_placeholder(t, &area, gx, gy, g.box_w, g.box_h, dsc->color, dsc->opa);
                }
                else if(g.box_w > 0 && g.box_h > 0) {
                    const uint8_t * bmp = (const uint8_t *)lv_font_get_glyph_bitmap(&g, letter, NULL);
                    if(bmp) draw_glyph(t, &area, &g, bmp, gx, gy, dsc->color, dsc->opa);
                }
                x += g.adv_w + dsc->letter_space;
                /* The rest of the line lies right of the visible area. */
                if(x > area.x2) break;
            }
        }
        pos += len;
        y += line_height + dsc->line_space;
    }
}

/**********************
 * Images
 **********************/

static void blit_argb(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_image_source_decoded_t * img,
                      int32_t ox, int32_t oy, const lv_draw_image_dsc_t * dsc)
{
    lv_area_t box = {ox, oy, ox + img->w - 1, oy + img->h - 1};
    lv_area_t a;
    if(!area_intersect(&a, &box, clip)) return;
    uint32_t opa = dsc->opa;
    uint32_t rec = dsc->recolor_opa;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        const uint32_t * src = img->argb + (size_t)(y - oy) * (size_t)img->w + (size_t)(a.x1 - ox);
        uint16_t * row = px_at(t, a.x1, y);
        for(int32_t x = 0; x <= a.x2 - a.x1; x++) {
            uint32_t p = src[x];
            uint32_t alpha = opa_mul(p >> 24, opa);
            if(alpha == 0) continue;
            lv_color_t c;
            c.red = (uint8_t)(p >> 16);
            c.green = (uint8_t)(p >> 8);
            c.blue = (uint8_t)p;
            if(rec > 0) {
                c.red = mix8(dsc->recolor.red, c.red, rec);
                c.green = mix8(dsc->recolor.green, c.green, rec);
                c.blue = mix8(dsc->recolor.blue, c.blue, rec);
            }
            blend_px(&row[x], c, alpha);
        }
    }
}

void lv_draw_sw_target_image(const lv_draw_sw_target_t * t, const lv_draw_image_dsc_t * dsc, const lv_area_t * coords)
{
    lv_area_t clip;
    if(dsc == NULL || coords == NULL || dsc->src == NULL || dsc->opa <= LV_OPA_MIN || !target_clip(t, &clip)) return;
    lv_area_t area;
    if(!area_intersect(&area, coords, &clip)) return;
    lv_image_source_decoded_t img;
    if(lv_image_source_open(dsc->src, &img) != LV_RESULT_OK) return;
    if(img.w > 0 && img.h > 0) {
        if(dsc->tile) {
            for(int32_t y = coords->y1; y <= area.y2; y += img.h) {
                if(y + img.h <= area.y1) continue;
                for(int32_t x = coords->x1; x <= area.x2; x += img.w) {
                    if(x + img.w <= area.x1) continue;
                    blit_argb(t, &area, &img, x, y, dsc);
                }
            }
        }
        else {
            blit_argb(t, &area, &img, coords->x1, coords->y1, dsc);
        }
    }
    lv_image_source_close(&img);
}

/**********************
 * Arcs
 **********************/

void lv_draw_sw_target_arc(const lv_draw_sw_target_t * t, const lv_draw_arc_dsc_t * dsc)
{
    lv_area_t clip;
    if(dsc == NULL || dsc->opa <= LV_OPA_MIN || dsc->width <= 0 || dsc->radius == 0 || !target_clip(t, &clip)) return;
    if(dsc->start_angle == dsc->end_angle) return;

    int32_t start = dsc->start_angle % 360;
    if(start < 0) start += 360;
    int32_t span = (dsc->end_angle - dsc->start_angle) % 360;
    if(span < 0) span += 360;
    bool full = (span == 0);

    float ro = (float)dsc->radius;
    float wdt = (float)dsc->width;
    if(wdt > ro) wdt = ro;
    float ri = ro - wdt;
    /* The centre is the pixel centre.x, .y; radii are measured from its middle. */
    float cx = (float)dsc->center.x + 0.5f;
    float cy = (float)dsc->center.y + 0.5f;

    const float deg = 3.14159265358979f / 180.0f;
    float s = (float)start * deg;
    float e = (float)(start + span) * deg;
    /* Normals pointing into the arc at its two ends (angles grow clockwise on screen). */
    float nsx = -sinf(s), nsy = cosf(s);
    float nex = sinf(e), ney = -cosf(e);
    float mid_r = (ro + ri) * 0.5f;
    float cap_r = wdt * 0.5f;
    float sx = cx + cosf(s) * mid_r, sy = cy + sinf(s) * mid_r;
    float ex = cx + cosf(e) * mid_r, ey = cy + sinf(e) * mid_r;

    lv_area_t bb = {dsc->center.x - dsc->radius, dsc->center.y - dsc->radius, dsc->center.x + dsc->radius,
                    dsc->center.y + dsc->radius
                   };
    lv_area_t a;
    if(!area_intersect(&a, &bb, &clip)) return;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        uint16_t * row = px_at(t, a.x1, y);
        float py = (float)y + 0.5f;
        for(int32_t x = a.x1; x <= a.x2; x++) {
            float px = (float)x + 0.5f;
            float dx = px - cx, dy = py - cy;
            float dist = sqrtf(dx * dx + dy * dy);
            float radial = clamp01(ro - dist + 0.5f) * (ri > 0.0f ? clamp01(dist - ri + 0.5f) : 1.0f);
            float cov = radial;
            if(!full && radial > 0.0f) {
                float ds = dx * nsx + dy * nsy;
                float de = dx * nex + dy * ney;
                float ang;
                if(span <= 180) ang = fminf(clamp01(ds + 0.5f), clamp01(de + 0.5f));
                else ang = fmaxf(clamp01(ds + 0.5f), clamp01(de + 0.5f));
                cov = radial * ang;
            }
            if(!full && dsc->rounded) {
                float d1 = sqrtf((px - sx) * (px - sx) + (py - sy) * (py - sy));
                float d2 = sqrtf((px - ex) * (px - ex) + (py - ey) * (py - ey));
                float cap = fmaxf(clamp01(cap_r - d1 + 0.5f), clamp01(cap_r - d2 + 0.5f));
                cov = fmaxf(cov, cap);
            }
            if(cov <= 0.0f) continue;
            blend_px(&row[x - a.x1], dsc->color, (uint32_t)(cov * (float)dsc->opa + 0.5f));
        }
    }
}

/**********************
 * Lines
 **********************/

void lv_draw_sw_target_line(const lv_draw_sw_target_t * t, const lv_draw_line_dsc_t * dsc)
{
    lv_area_t clip;
    if(dsc == NULL || dsc->opa <= LV_OPA_MIN || dsc->width <= 0 || !target_clip(t, &clip)) return;
    int32_t x1 = dsc->p1.x, y1 = dsc->p1.y, x2 = dsc->p2.x, y2 = dsc->p2.y;
    int32_t w = dsc->width;
    if(x1 == x2 && y1 == y2) return;

    if((x1 == x2 || y1 == y2) && !dsc->round_start && !dsc->round_end) {
        /* Axis-aligned lines stay crisp: `w` pixels across, centred on the points, end point excluded. */
        int32_t h0 = (w - 1) >> 1;
        int32_t h1 = h0 + ((w - 1) & 1);
        lv_area_t a;
        if(y1 == y2) {
            a.x1 = x1 < x2 ? x1 : x2;
            a.x2 = (x1 < x2 ? x2 : x1) - 1;
            a.y1 = y1 - h1;
            a.y2 = y1 + h0;
        }
        else {
            a.y1 = y1 < y2 ? y1 : y2;
            a.y2 = (y1 < y2 ? y2 : y1) - 1;
            a.x1 = x1 - h1;
            a.x2 = x1 + h0;
        }
        lv_draw_sw_target_t sub = *t;
        sub.clip_area = clip;
        lv_draw_sw_target_fill(&sub, &a, dsc->color, dsc->opa);
        return;
    }

    float ax = (float)x1 + 0.5f, ay = (float)y1 + 0.5f;
    float bx = (float)x2 + 0.5f, by = (float)y2 + 0.5f;
    float vx = bx - ax, vy = by - ay;
    float len = sqrtf(vx * vx + vy * vy);
    float ux = vx / len, uy = vy / len;
    float hw = (float)w * 0.5f;

    int32_t ext = (w + 1) / 2 + 1;
    lv_area_t bb = {(x1 < x2 ? x1 : x2) - ext, (y1 < y2 ? y1 : y2) - ext, (x1 > x2 ? x1 : x2) + ext,
                    (y1 > y2 ? y1 : y2) + ext
                   };
    lv_area_t a;
    if(!area_intersect(&a, &bb, &clip)) return;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        uint16_t * row = px_at(t, a.x1, y);
        float py = (float)y + 0.5f;
        for(int32_t x = a.x1; x <= a.x2; x++) {
            float px = (float)x + 0.5f;
            float rx = px - ax, ry = py - ay;
            float along = rx * ux + ry * uy;
            float across = fabsf(rx * -uy + ry * ux);
            float cov = clamp01(hw - across + 0.5f) * clamp01(along + 0.5f) * clamp01(len - along + 0.5f);
            if(dsc->round_start) {
                float d = sqrtf(rx * rx + ry * ry);
                cov = fmaxf(cov, clamp01(hw - d + 0.5f));
            }
            if(dsc->round_end) {
                float ex = px - bx, ey = py - by;
                float d = sqrtf(ex * ex + ey * ey);
                cov = fmaxf(cov, clamp01(hw - d + 0.5f));
            }
            if(cov <= 0.0f) continue;
            blend_px(&row[x - a.x1], dsc->color, (uint32_t)(cov * (float)dsc->opa + 0.5f));
        }
    }
}
