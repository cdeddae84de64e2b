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

/* Wide stores into the RGB565 buffer; the buffer is only ever accessed as uint16_t otherwise. */
typedef uint64_t __attribute__((may_alias)) u64_alias_t;

static inline uint16_t to565(lv_color_t c)
{
    return (uint16_t)(((c.red & 0xF8u) << 8) | ((c.green & 0xFCu) << 3) | (c.blue >> 3));
}

uint16_t lv_draw_sw_color_to_rgb565(lv_color_t c)
{
    return to565(c);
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

/* Mixes two RGB565 colours the way the displays' reference renderer does: alpha in 32 steps and
 * every channel rounded down in its own 5/6-bit scale. The channels are spread over one 32-bit
 * word (green above red above blue, with gaps) so that one multiply mixes all three. */
#define SPREAD_MASK 0x07E0F81Fu
static inline uint16_t mix565(uint16_t fg, uint16_t bg, uint32_t a)
{
    if(a >= 255) return fg;
    if(a == 0) return bg;
    uint32_t steps = (a + 4u) >> 3;
    uint32_t b = (bg | ((uint32_t)bg << 16)) & SPREAD_MASK;
    uint32_t f = (fg | ((uint32_t)fg << 16)) & SPREAD_MASK;
    uint32_t m = ((((f - b) * steps) >> 5) + b) & SPREAD_MASK;
    return (uint16_t)(m | (m >> 16));
}

/* An 8-bit-per-channel colour (0xAARRGGBB, alpha ignored) over an RGB565 pixel: each channel
 * first cut to 5/6 bits, mixed with alpha/256 and rounded down. */
static inline uint16_t mix888_565(uint32_t rgb, uint16_t bg, uint32_t a)
{
    uint32_t r5 = (rgb >> 19) & 0x1Fu, g6 = (rgb >> 10) & 0x3Fu, b5 = (rgb >> 3) & 0x1Fu;
    if(a >= 255) return (uint16_t)((r5 << 11) | (g6 << 5) | b5);
    uint32_t ia = 255u - a;
    uint32_t r = (r5 * a + (uint32_t)(bg >> 11) * ia) >> 8;
    uint32_t g = (g6 * a + (uint32_t)((bg >> 5) & 0x3Fu) * ia) >> 8;
    uint32_t b = (b5 * a + (uint32_t)(bg & 0x1Fu) * ia) >> 8;
    return (uint16_t)((r << 11) | (g << 5) | b);
}

/* Alpha of a pixel covered `mask`/255 drawn at opacity opa: opacities near full count as full. */
static inline uint32_t mask_opa(uint32_t mask, lv_opa_t opa)
{
    return opa >= LV_OPA_MAX ? mask : (mask * opa) >> 8;
}

/* floor/ceil for the coordinates met here (well inside the int32 range), without a library call. */
static inline int32_t floor_i(float v)
{
    int32_t i = (int32_t)v;
    return i - ((float)i > v);
}

static inline int32_t ceil_i(float v)
{
    int32_t i = (int32_t)v;
    return i + ((float)i < v);
}

static inline uint32_t cov_to_mask(float c)
{
    return (uint32_t)(c * 255.0f + 0.5f);
}

static void fill16(uint16_t * p, int32_t n, uint16_t c)
{
    if(n <= 0) return;
    while(n > 0 && ((uintptr_t)p & 7u) != 0) {
        *p++ = c;
        n--;
    }
    uint64_t c64 = (uint64_t)c * 0x0001000100010001ull;
    u64_alias_t * q = (u64_alias_t *)(void *)p;
    for(; n >= 32; n -= 32, q += 8) {
        q[0] = c64;
        q[1] = c64;
        q[2] = c64;
        q[3] = c64;
        q[4] = c64;
        q[5] = c64;
        q[6] = c64;
        q[7] = c64;
    }
    if(n & 16) {
        q[0] = c64;
        q[1] = c64;
        q[2] = c64;
        q[3] = c64;
        q += 4;
    }
    if(n & 8) {
        q[0] = c64;
        q[1] = c64;
        q += 2;
    }
    if(n & 4) *q++ = c64;
    p = (uint16_t *)(void *)q;
    if(n & 2) {
        p[0] = c;
        p[1] = c;
        p += 2;
    }
    if(n & 1) *p = c;
}

/* A colour over n pixels at alpha a; runs of equal pixels (the common case) are mixed once. */
static void blend16(uint16_t * p, int32_t n, uint16_t c, uint32_t a)
{
    if(a >= 255) {
        fill16(p, n, c);
        return;
    }
    if(a == 0 || n <= 0) return;
    uint16_t last_in = p[0];
    uint16_t last_out = mix565(c, last_in, a);
    for(int32_t i = 0; i < n; i++) {
        if(p[i] != last_in) {
            last_in = p[i];
            last_out = mix565(c, last_in, a);
        }
        p[i] = last_out;
    }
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
    uint16_t c16 = to565(color);
    uint32_t alpha = opa >= LV_OPA_MAX ? 255u : opa;
    int32_t w = a.x2 - a.x1 + 1;
    for(int32_t y = a.y1; y <= a.y2; y++) blend16(px_at(t, a.x1, y), w, c16, alpha);
}

/**********************
 * Rounded rectangles
 **********************/

/* A rounded box in continuous coordinates: [x1, x2) x [y1, y2), corner radius r; centre (cx, cy) and
 * the half sizes of its straight part (hx, hy) kept for the distance computations. */
typedef struct {
    float x1, y1, x2, y2, r;
    float cx, cy, hx, hy;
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
    b.cx = (x1 + x2) * 0.5f;
    b.cy = (y1 + y2) * 0.5f;
    b.hx = (x2 - x1) * 0.5f - r;
    b.hy = (y2 - y1) * 0.5f - r;
    return b;
}

/* Coverage (0..1) of the pixel whose centre is (px, py) by a rounded box. */
static inline float rbox_cov(const rbox_t * b, float px, float py)
{
    if(b->empty) return 0.0f;
    float qx = fabsf(px - b->cx) - b->hx;
    float qy = fabsf(py - b->cy) - b->hy;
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

/* One row of a rounded box: columns [full1, full2] are covered completely; the other columns of
 * [any1, any2] may be covered partly (their coverage is computed per pixel, most are edge pixels). */
typedef struct {
    int32_t any1, any2, full1, full2;
} row_span_t;

/* Columns whose centre lies within `reach` of the box's vertical middle line, for distance
 * threshold t: with the box's signed distance d, pixels with d <= t. */
static void rbox_reach(const rbox_t * b, float py, float t, int32_t * x1, int32_t * x2)
{
    float qy = fabsf(py - b->cy) - b->hy;
    float lim = t + b->r;
    *x1 = 1;
    *x2 = 0;
    if(qy > lim) return;
    /* Inside the straight part the distance is max(qx, qy) - r; in the corners it is the distance
     * to the corner circle: either way monotone in |x - cx|, so one bound per row. */
    float q = qy <= 0.0f ? lim : sqrtf(lim * lim - qy * qy);
    float half = b->hx + q;
    *x1 = ceil_i(b->cx - half - 0.5f);
    *x2 = floor_i(b->cx + half - 0.5f);
}

/* The bounds come from one square root per row; rounding can move them only across pixels whose
 * coverage is within a hair of 0 or 1, which draw the same either way. */
static void rbox_row(const rbox_t * b, float py, row_span_t * s)
{
    s->any1 = s->full1 = 1;
    s->any2 = s->full2 = 0;
    if(b->empty) return;
    rbox_reach(b, py, 0.5f, &s->any1, &s->any2);
    if(s->any1 > s->any2) return;
    rbox_reach(b, py, -0.5f, &s->full1, &s->full2);
}

static inline bool in_span(int32_t x, int32_t a, int32_t b)
{
    return x >= a && x <= b;
}

/* Fill `outer` minus `inner` (inner may be NULL or empty) with a colour at opa, anti-aliased. Per row
 * the parts covered completely are filled as spans; only the edge pixels get their coverage computed. */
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
    uint16_t c16 = to565(color);
    uint32_t solid = opa >= LV_OPA_MAX ? 255u : opa;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        float py = (float)y + 0.5f;
        row_span_t o, h = {1, 0, 1, 0};
        rbox_row(outer, py, &o);
        if(o.any1 < a.x1) o.any1 = a.x1;
        if(o.any2 > a.x2) o.any2 = a.x2;
        if(o.any1 > o.any2) continue;
        if(inner) rbox_row(inner, py, &h);
        /* row[i] is column a.x1 + i */
        uint16_t * row = px_at(t, a.x1, y);
        int32_t x = o.any1;
        while(x <= o.any2) {
            if(in_span(x, h.full1, h.full2)) {
                x = h.full2 + 1;
                continue;
            }
            if(in_span(x, o.full1, o.full2) && !in_span(x, h.any1, h.any2)) {
                int32_t end = o.full2 < o.any2 ? o.full2 : o.any2;
                if(h.any1 <= h.any2 && h.any1 > x && h.any1 - 1 < end) end = h.any1 - 1;
                blend16(row + (x - a.x1), end - x + 1, c16, solid);
                x = end + 1;
                continue;
            }
            float px = (float)x + 0.5f;
            float c = rbox_cov(outer, px, py);
            if(inner && c > 0.0f) c -= rbox_cov(inner, px, py);
            if(c > 0.0f) row[x - a.x1] = mix565(c16, row[x - a.x1], mask_opa(cov_to_mask(c), opa));
            x++;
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
    uint16_t shadow16 = to565(dsc->shadow_color);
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
            row[x - a.x1] = mix565(shadow16, row[x - a.x1], mask_opa(cov_to_mask(c), dsc->shadow_opa));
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
                    row[x] = mix565(row[x], old[x], cov_to_mask(cov));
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
    /* Each pixel of the frame once, so that a translucent frame has even corners. */
    lv_area_t edges[4] = {
        {x, y, x + w - 1, y},
        {x, y + h - 1, x + w - 1, y + h - 1},
        {x, y + 1, x, y + h - 2},
        {x + w - 1, y + 1, x + w - 1, y + h - 2},
    };
    int n = h > 1 ? (w > 1 ? 4 : 3) : 1;
    for(int i = 0; i < n; i++) lv_draw_sw_target_fill(&sub, &edges[i], color, opa);
}

/* Alpha of each glyph value (0..2^bpp-1) at the label's opacity. */
typedef struct {
    uint8_t alpha[256];
    lv_opa_t opa;
    uint32_t bpp;
} glyph_alpha_t;

static void glyph_alpha_make(glyph_alpha_t * ga, uint32_t bpp, lv_opa_t opa)
{
    uint32_t max = (1u << bpp) - 1u;
    for(uint32_t v = 0; v <= max; v++) ga->alpha[v] = (uint8_t)mask_opa(v * 255u / max, opa);
    ga->bpp = bpp;
    ga->opa = opa;
}

static void draw_glyph(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_font_glyph_dsc_t * g,
                       const uint8_t * bitmap, int32_t gx, int32_t gy, uint16_t c16, glyph_alpha_t * ga)
{
    lv_area_t box = {gx, gy, gx + g->box_w - 1, gy + g->box_h - 1};
    lv_area_t a;
    if(!area_intersect(&a, &box, clip)) return;
    uint32_t bpp = g->format;
    if(bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return;
    if(ga->bpp != bpp) glyph_alpha_make(ga, bpp, ga->opa);
    const uint8_t * alpha = ga->alpha;
    uint32_t mask = (1u << bpp) - 1u;
    int32_t w = a.x2 - a.x1 + 1;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        uint16_t * row = px_at(t, a.x1, y);
        /* Rows follow each other without padding; the first pixel sits in the high bits. */
        uint32_t bit = ((uint32_t)(y - gy) * g->box_w + (uint32_t)(a.x1 - gx)) * bpp;
        const uint8_t * src = bitmap + (bit >> 3);
        if(bpp == 4) {
            /* Two pixels per byte: an odd first pixel alone, then whole bytes (empty ones skipped). */
            int32_t x = 0;
            if(bit & 4u) {
                uint32_t v = *src++ & 0x0Fu;
                if(v != 0) row[0] = mix565(c16, row[0], alpha[v]);
                x = 1;
            }
            for(; x + 1 < w; x += 2) {
                uint32_t b = *src++;
                if(b == 0) continue;
                if(b >> 4) row[x] = mix565(c16, row[x], alpha[b >> 4]);
                if(b & 0x0Fu) row[x + 1] = mix565(c16, row[x + 1], alpha[b & 0x0Fu]);
            }
            if(x < w) {
                uint32_t v = *src >> 4;
                if(v != 0) row[x] = mix565(c16, row[x], alpha[v]);
            }
        }
        else {
            uint32_t shift = 8u - bpp - (bit & 7u);
            for(int32_t x = 0; x < w; x++) {
                uint32_t v = (*src >> shift) & mask;
                if(shift == 0) {
                    src++;
                    shift = 8u - bpp;
                }
                else {
                    shift -= bpp;
                }
                if(v != 0) row[x] = mix565(c16, row[x], alpha[v]);
            }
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

    uint16_t c16 = to565(dsc->color);
    glyph_alpha_t ga;
    glyph_alpha_make(&ga, 4, dsc->opa);

    const char * text = dsc->text;
    uint32_t pos = 0;
    int32_t y = coords->y1 + dsc->ofs_y;
    while(text[pos] != '\0') {
        if(y > area.y2) break;
        int32_t line_w = 0;
        /* Left-aligned lines need no width. */
        bool aligned = dsc->align == LV_TEXT_ALIGN_CENTER || dsc->align == LV_TEXT_ALIGN_RIGHT;
        uint32_t len = _lv_text_get_next_line(&text[pos], font, dsc->letter_space, max_w, aligned ? &line_w : NULL,
                                              dsc->flag);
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
                    /* A missing glyph shows as a one-pixel frame around its whole cell: its advance
                     * wide, a line (with the line space) high. */
                    draw_placeholder(t, &area, x, y, g.adv_w, line_height + dsc->line_space, dsc->color, dsc->opa);
                }
                else if(g.box_w > 0 && g.box_h > 0) {
                    const uint8_t * bmp = (const uint8_t *)lv_font_get_glyph_bitmap(&g, letter, NULL);
                    if(bmp) draw_glyph(t, &area, &g, bmp, gx, gy, c16, &ga);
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

static inline uint16_t argb_to565(uint32_t p)
{
    return (uint16_t)(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x1Fu));
}

/* An ARGB8888 pixel over an RGB565 one, at its own alpha. */
static inline uint16_t argb_over565(uint32_t p, uint16_t bg)
{
    uint32_t alpha = p >> 24;
    if(alpha == 255u) return argb_to565(p);
    if(alpha == 0) return bg;
    return mix888_565(p, bg, alpha);
}

static void blit_argb(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_image_source_decoded_t * img,
                      int32_t ox, int32_t oy, const lv_draw_image_dsc_t * dsc)
{
    lv_area_t box = {ox, oy, ox + img->w - 1, oy + img->h - 1};
    lv_area_t a;
    if(!area_intersect(&a, &box, clip)) return;
    lv_opa_t opa = dsc->opa;
    uint32_t rec = dsc->recolor_opa;
    int32_t w = a.x2 - a.x1 + 1;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        const uint32_t * src = img->argb + (size_t)(y - oy) * (size_t)img->w + (size_t)(a.x1 - ox);
        uint16_t * row = px_at(t, a.x1, y);
        if(rec <= LV_OPA_MIN && opa >= LV_OPA_MAX) {
            /* The common case: opaque pixels are converted and stored, transparent ones skipped,
             * four at a time where all four are alike (pictures are mostly one or the other). */
            int32_t x = 0;
            for(; x + 3 < w; x += 4) {
                uint32_t p0 = src[x], p1 = src[x + 1], p2 = src[x + 2], p3 = src[x + 3];
                uint32_t any = (p0 | p1 | p2 | p3) >> 24;
                if(any == 0) continue;
                if(((p0 & p1 & p2 & p3) >> 24) == 255u) {
                    row[x] = argb_to565(p0);
                    row[x + 1] = argb_to565(p1);
                    row[x + 2] = argb_to565(p2);
                    row[x + 3] = argb_to565(p3);
                    continue;
                }
                row[x] = argb_over565(p0, row[x]);
                row[x + 1] = argb_over565(p1, row[x + 1]);
                row[x + 2] = argb_over565(p2, row[x + 2]);
                row[x + 3] = argb_over565(p3, row[x + 3]);
            }
            for(; x < w; x++) row[x] = argb_over565(src[x], row[x]);
            continue;
        }
        for(int32_t x = 0; x < w; x++) {
            uint32_t p = src[x];
            uint32_t alpha = mask_opa(p >> 24, opa);
            if(alpha == 0) continue;
            if(rec > LV_OPA_MIN) {
                /* Recolouring mixes per 8-bit channel over 256, rounding down (so a full recolour
                 * gives the colour times 255/256). */
                uint32_t inv = 255u - rec;
                uint32_t r = (dsc->recolor.red * rec + ((p >> 16) & 0xFFu) * inv) >> 8;
                uint32_t g = (dsc->recolor.green * rec + ((p >> 8) & 0xFFu) * inv) >> 8;
                uint32_t b = (dsc->recolor.blue * rec + (p & 0xFFu) * inv) >> 8;
                p = (r << 16) | (g << 8) | b;
            }
            row[x] = mix888_565(p, row[x], alpha);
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
    uint16_t c16 = to565(dsc->color);
    /* Square distances of the ring's limits: outside reach nothing; between the two solid limits full. */
    float reach2 = (ro + 0.5f) * (ro + 0.5f);
    float solid_out2 = (ro - 0.5f) * (ro - 0.5f);
    float solid_in2 = ri > 0.0f ? (ri + 0.5f) * (ri + 0.5f) : 0.0f;
    float cap_reach2 = (cap_r + 0.5f) * (cap_r + 0.5f);
    for(int32_t y = a.y1; y <= a.y2; y++) {
        uint16_t * row = px_at(t, a.x1, y);
        float py = (float)y + 0.5f;
        float dy = py - cy;
        /* Only the ring's two spans in this row can be touched (caps stay inside the ring). */
        float reach = ro + 0.5f;
        if(dy * dy >= reach * reach) continue;
        float xo = sqrtf(reach * reach - dy * dy);
        float hole = ri - 0.5f;
        float xi = (hole > 0.0f && dy * dy < hole * hole) ? sqrtf(hole * hole - dy * dy) : -1.0f;
        int32_t spans[2][2] = {
            {floor_i(cx - xo - 0.5f) - 1, xi < 0.0f ? ceil_i(cx + xo - 0.5f) + 1 : ceil_i(cx - xi - 0.5f) + 1},
            {floor_i(cx + xi - 0.5f) - 1, ceil_i(cx + xo - 0.5f) + 1},
        };
        int nspans = xi < 0.0f ? 1 : 2;
        for(int k = 0; k < nspans; k++) {
            int32_t x1 = spans[k][0] < a.x1 ? a.x1 : spans[k][0];
            int32_t x2 = spans[k][1] > a.x2 ? a.x2 : spans[k][1];
            if(k == 1 && x1 <= spans[0][1]) x1 = spans[0][1] + 1;
            for(int32_t x = x1; x <= x2; x++) {
                float px = (float)x + 0.5f;
                float dx = px - cx;
                float d2 = dx * dx + dy * dy;
                float radial;
                if(d2 >= reach2) radial = 0.0f;
                else if(d2 <= solid_out2 && d2 >= solid_in2) radial = 1.0f;
                else {
                    float dist = sqrtf(d2);
                    radial = clamp01(ro - dist + 0.5f) * (ri > 0.0f ? clamp01(dist - ri + 0.5f) : 1.0f);
                }
                float cov = radial;
                if(!full && radial > 0.0f) {
                    float ds = clamp01(dx * nsx + dy * nsy + 0.5f);
                    float de = clamp01(dx * nex + dy * ney + 0.5f);
                    float ang = span <= 180 ? (ds < de ? ds : de) : (ds > de ? ds : de);
                    cov = radial * ang;
                }
                if(!full && dsc->rounded && cov < 1.0f) {
                    /* Caps only near the two ends: the square distance decides before any root. */
                    float ax = px - sx, ay = py - sy, bx = px - ex, by = py - ey;
                    float s2 = ax * ax + ay * ay, e2 = bx * bx + by * by;
                    float cap = 0.0f;
                    if(s2 < cap_reach2) cap = clamp01(cap_r - sqrtf(s2) + 0.5f);
                    if(e2 < cap_reach2) {
                        float ce = clamp01(cap_r - sqrtf(e2) + 0.5f);
                        if(ce > cap) cap = ce;
                    }
                    if(cap > cov) cov = cap;
                }
                if(cov <= 0.0f) continue;
                row[x - a.x1] = mix565(c16, row[x - a.x1], mask_opa(cov_to_mask(cov), dsc->opa));
            }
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

    uint16_t c16 = to565(dsc->color);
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
            row[x - a.x1] = mix565(c16, row[x - a.x1], mask_opa(cov_to_mask(cov), dsc->opa));
        }
    }
}
