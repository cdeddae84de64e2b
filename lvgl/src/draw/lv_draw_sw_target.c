/**
 * @file lv_draw_sw_target.c
 * Software renderer into RGB565 buffers: rounded rectangles, borders and arcs through integer row
 * masks (corner coverage tables and straight edges) rounded as the displays' reference renderer
 * rounds them, box shadows from a blurred corner, A4 glyphs, ARGB8888 images, lines; transparent
 * ARGB8888 layers for the corner rows of clip-corner boxes. Only pixels inside the target's clip area
 * (and buffer) change.
 */
#include "sw/lv_draw_sw_target.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "../libs/lv_image_source.h"
#include "sw/lv_draw_sw_corner.h"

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

/* Layers (ARGB8888) mix as the reference renderer's 32-bit layers do: in 8-bit colour over 256, the
 * result's alpha from the "over" operator, with alphas within LV_OPA_MIN/LV_OPA_MAX of the ends
 * taken as the ends. */
static inline uint32_t mix_rgb(uint32_t fg, uint32_t bg, uint32_t a)
{
    uint32_t ia = 255u - a;
    uint32_t r = (((fg >> 16) & 0xFFu) * a + ((bg >> 16) & 0xFFu) * ia) >> 8;
    uint32_t g = (((fg >> 8) & 0xFFu) * a + ((bg >> 8) & 0xFFu) * ia) >> 8;
    uint32_t b = ((fg & 0xFFu) * a + (bg & 0xFFu) * ia) >> 8;
    return (r << 16) | (g << 8) | b;
}

/* Colour rgb (0xRRGGBB) at alpha a over an ARGB8888 pixel. */
static inline uint32_t mix32(uint32_t rgb, uint32_t bg, uint32_t a)
{
    uint32_t ba = bg >> 24;
    if(a >= LV_OPA_MAX || ba <= LV_OPA_MIN) return rgb | (a << 24);
    if(a <= LV_OPA_MIN) return bg;
    if(ba == 255u) return mix_rgb(rgb, bg, a) | 0xFF000000u;
    uint32_t ra = 255u - (((255u - a) * (255u - ba)) >> 8);
    uint32_t ratio = a * 255u / ra;
    uint32_t c = ratio >= LV_OPA_MAX ? rgb : ratio <= LV_OPA_MIN ? (bg & 0xFFFFFFu) : mix_rgb(rgb, bg, ratio);
    return c | (ra << 24);
}

/* rgb at alpha a over n layer pixels (a = 255: a plain fill, opaque). */
static void blend32(uint32_t * p, int32_t n, uint32_t rgb, uint32_t a)
{
    if(a >= 255u) {
        uint32_t c = rgb | 0xFF000000u;
        for(int32_t i = 0; i < n; i++) p[i] = c;
        return;
    }
    if(a == 0 || n <= 0) return;
    uint32_t last_in = p[0];
    uint32_t last_out = mix32(rgb, last_in, a);
    for(int32_t i = 0; i < n; i++) {
        if(p[i] != last_in) {
            last_in = p[i];
            last_out = mix32(rgb, last_in, a);
        }
        p[i] = last_out;
    }
}

/* A colour as the blenders take it: RGB565 for the screen, 8-bit (0xRRGGBB) for layers. */
typedef struct {
    uint16_t c16;
    uint32_t rgb;
} pen_t;

static inline pen_t pen_of(lv_color_t c)
{
    pen_t p = {to565(c), ((uint32_t)c.red << 16) | ((uint32_t)c.green << 8) | c.blue};
    return p;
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

/* The writable area of a target (RGB565 or layer): clip area within the buffer. */
static bool target_clip(const lv_draw_sw_target_t * t, lv_area_t * out)
{
    if(t == NULL || (t->buf == NULL && t->buf32 == NULL) || t->stride <= 0) return false;
    return area_intersect(out, &t->clip_area, &t->buf_area);
}

static inline uint16_t * px_at(const lv_draw_sw_target_t * t, int32_t x, int32_t y)
{
    return t->buf + (size_t)(y - t->buf_area.y1) * (size_t)t->stride + (size_t)(x - t->buf_area.x1);
}

static inline uint32_t * px32_at(const lv_draw_sw_target_t * t, int32_t x, int32_t y)
{
    return t->buf32 + (size_t)(y - t->buf_area.y1) * (size_t)t->stride + (size_t)(x - t->buf_area.x1);
}

/* A colour at alpha over an area (within the target), in either kind of target. */
static void blend_area(const lv_draw_sw_target_t * t, const lv_area_t * a, pen_t pen, uint32_t alpha)
{
    int32_t w = a->x2 - a->x1 + 1;
    if(t->buf32 != NULL) {
        uint32_t rgb = pen.rgb;
        for(int32_t y = a->y1; y <= a->y2; y++) blend32(px32_at(t, a->x1, y), w, rgb, alpha);
        return;
    }
    uint16_t c16 = pen.c16;
    for(int32_t y = a->y1; y <= a->y2; y++) blend16(px_at(t, a->x1, y), w, c16, alpha);
}

void lv_draw_sw_target_fill(const lv_draw_sw_target_t * t, const lv_area_t * area, lv_color_t color, lv_opa_t opa)
{
    lv_area_t clip;
    if(area == NULL || opa <= LV_OPA_MIN || !target_clip(t, &clip)) return;
    lv_area_t a;
    if(!area_intersect(&a, area, &clip)) return;
    blend_area(t, &a, pen_of(color), opa >= LV_OPA_MAX ? 255u : opa);
}

/**********************
 * Rounded boxes
 **********************/

/* A colour over an area at opa, within the clip. */
static void blend_fill(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_area_t * area, pen_t pen,
                       lv_opa_t opa)
{
    lv_area_t a;
    if(opa <= LV_OPA_MIN || !area_intersect(&a, area, clip)) return;
    blend_area(t, &a, pen, opa >= LV_OPA_MAX ? 255u : opa);
}

/* A colour over row y from column x through the mask m (len values from x), at opa; a row the masks
 * left untouched is blended as a plain fill. */
static void blend_row(const lv_draw_sw_target_t * t, const lv_area_t * clip, int32_t x, int32_t y, int32_t len,
                      const uint8_t * m, row_res_t res, pen_t pen, lv_opa_t opa)
{
    if(res == ROW_TRANSP || opa <= LV_OPA_MIN || y < clip->y1 || y > clip->y2) return;
    int32_t x1 = x > clip->x1 ? x : clip->x1;
    int32_t x2 = x + len - 1 < clip->x2 ? x + len - 1 : clip->x2;
    if(x1 > x2) return;
    if(res == ROW_FULL) {
        lv_area_t a = {x1, y, x2, y};
        blend_area(t, &a, pen, opa >= LV_OPA_MAX ? 255u : opa);
        return;
    }
    m += x1 - x;
    int32_t n = x2 - x1 + 1;
    if(t->buf32 != NULL) {
        uint32_t * row32 = px32_at(t, x1, y);
        uint32_t rgb = pen.rgb;
        /* A zero mask value is blended too: over an almost transparent pixel (alpha <= LV_OPA_MIN)
         * the reference takes the new colour at its alpha, 0 included, which clears that pixel. */
        for(int32_t i = 0; i < n; i++) {
            uint32_t v = m[i];
            if(opa < LV_OPA_MAX) v = (v * (uint32_t)opa) >> 8;
            row32[i] = mix32(rgb, row32[i], v);
        }
        return;
    }
    uint16_t c16 = pen.c16;
    uint16_t * row = px_at(t, x1, y);
    /* Masks are mostly long runs of one value (0 outside, 255 or the opacity inside): those go
     * eight at a time, as one skip or one blend of a run; only the pixels in between are mixed one
     * by one. */
    int32_t i = 0;
    while(i < n) {
        if(i + 8 <= n) {
            uint64_t word;
            memcpy(&word, m + i, sizeof(word));
            uint32_t v = m[i];
            if(word == (uint64_t)v * 0x0101010101010101ull) {
                int32_t j = i + 8;
                for(; j + 8 <= n; j += 8) {
                    memcpy(&word, m + j, sizeof(word));
                    if(word != (uint64_t)v * 0x0101010101010101ull) break;
                }
                while(j < n && m[j] == v) j++;
                if(opa < LV_OPA_MAX) v = (v * (uint32_t)opa) >> 8;
                blend16(row + i, j - i, c16, v);
                i = j;
                continue;
            }
        }
        uint32_t v = m[i];
        if(v != 0) {
            if(opa < LV_OPA_MAX) v = (v * (uint32_t)opa) >> 8;
            row[i] = mix565(c16, row[i], v);
        }
        i++;
    }
}

/* A rounded box filled with a colour at opa: the corner rows through the radius mask (top row and
 * its mirror at the bottom share one mask row), the rows between as one plain fill. */
static void fill_rounded(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_area_t * box, int32_t radius,
                         lv_color_t color, lv_opa_t opa)
{
    if(opa <= LV_OPA_MIN) return;
    lv_area_t vis;
    if(!area_intersect(&vis, box, clip)) return;
    pen_t pen = pen_of(color);
    int32_t w = box->x2 - box->x1 + 1, h = box->y2 - box->y1 + 1;
    int32_t r = radius;
    int32_t half = (w < h ? w : h) >> 1;
    if(r > half) r = half;
    if(opa >= LV_OPA_MAX) opa = LV_OPA_COVER;
    if(r <= 0) {
        blend_fill(t, clip, box, pen, opa);
        return;
    }
    rmask_t k;
    if(!lv_draw_sw_rmask_init(&k, box, r, true)) return;
    const rmask_t * ks[1] = {&k};
    int32_t len = vis.x2 - vis.x1 + 1;
    uint8_t stack[256];
    uint8_t * m = len <= (int32_t)sizeof(stack) ? stack : malloc((size_t)len);
    if(m != NULL) {
        for(int32_t i = 0; i < r; i++) {
            int32_t top = box->y1 + i, bottom = box->y2 - i;
            if(top < vis.y1 && bottom > vis.y2) continue;
            /* The opacity goes into the mask, blended at full opacity. */
            memset(m, opa, (size_t)len);
            row_res_t res = lv_draw_sw_rmask_apply(ks, 1, m, vis.x1, top, len);
            if(res == ROW_FULL) res = ROW_CHANGED;
            blend_row(t, clip, vis.x1, top, len, m, res, pen, LV_OPA_COVER);
            blend_row(t, clip, vis.x1, bottom, len, m, res, pen, LV_OPA_COVER);
        }
        lv_area_t mid = {box->x1, box->y1 + r, box->x2, box->y2 - r};
        blend_fill(t, clip, &mid, pen, opa);
        if(m != stack) free(m);
    }
    lv_draw_sw_rmask_free(&k);
}

/* A border: `outer` minus `inner` (corner radii rout and rin), the sides missing from the border
 * having their inner edge pushed out of the box. Straight parts are plain fills, the corner
 * regions go row by row through both masks. */
#define BORDER_SPLIT_LIMIT 50
static void draw_border(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_area_t * outer, int32_t radius,
                        int32_t width, uint8_t side, lv_color_t color, lv_opa_t opa)
{
    if(opa <= LV_OPA_MIN || width == 0 || side == 0) return;
    int32_t w = outer->x2 - outer->x1 + 1, h = outer->y2 - outer->y1 + 1;
    int32_t rout = radius;
    int32_t half = (w < h ? w : h) >> 1;
    if(rout > half) rout = half;
    lv_area_t in = *outer;
    in.x1 += (side & BORDER_SIDE_LEFT) ? width : -(width + rout);
    in.x2 -= (side & BORDER_SIDE_RIGHT) ? width : -(width + rout);
    in.y1 += (side & BORDER_SIDE_TOP) ? width : -(width + rout);
    in.y2 -= (side & BORDER_SIDE_BOTTOM) ? width : -(width + rout);
    int32_t rin = rout - width;
    if(rin < 0) rin = 0;
    pen_t pen = pen_of(color);
    bool top = outer->y1 <= in.y1, bottom = outer->y2 >= in.y2;
    bool left = outer->x1 <= in.x1, right = outer->x2 >= in.x2;

    if(rout == 0 && rin == 0) {
        lv_area_t a = {outer->x1, outer->y1, outer->x2, in.y1 - 1};
        if(top) blend_fill(t, clip, &a, pen, opa);
        a.y1 = in.y2 + 1;
        a.y2 = outer->y2;
        if(bottom) blend_fill(t, clip, &a, pen, opa);
        a.x2 = in.x1 - 1;
        a.y1 = top ? in.y1 : outer->y1;
        a.y2 = bottom ? in.y2 : outer->y2;
        if(left) blend_fill(t, clip, &a, pen, opa);
        a.x1 = in.x2 + 1;
        a.x2 = outer->x2;
        if(right) blend_fill(t, clip, &a, pen, opa);
        return;
    }

    lv_area_t vis;
    if(!area_intersect(&vis, outer, clip)) return;
    rmask_t kin, kout;
    if(!lv_draw_sw_rmask_init(&kin, &in, rin, false)) return;
    if(rout > 0 && !lv_draw_sw_rmask_init(&kout, outer, rout, true)) {
        lv_draw_sw_rmask_free(&kin);
        return;
    }
    const rmask_t * ks[2] = {&kin, &kout};
    int nk = rout > 0 ? 2 : 1;

    lv_area_t core = {outer->x1 + rout > in.x1 ? outer->x1 + rout : in.x1,
                      outer->y1 + rout > in.y1 ? outer->y1 + rout : in.y1,
                      outer->x2 - rout < in.x2 ? outer->x2 - rout : in.x2,
                      outer->y2 - rout < in.y2 ? outer->y2 - rout : in.y2
                     };
    int32_t core_w = core.x2 - core.x1 + 1;
    bool split = !(left && right && top && bottom && core_w < BORDER_SPLIT_LIMIT);
    lv_area_t a;
    if(top && split) {
        a = (lv_area_t){core.x1, outer->y1, core.x2, in.y1 - 1};
        blend_fill(t, clip, &a, pen, opa);
    }
    if(bottom && split) {
        a = (lv_area_t){core.x1, in.y2 + 1, core.x2, outer->y2};
        blend_fill(t, clip, &a, pen, opa);
    }
    if(in.x1 >= in.x2 && left && right) {
        a = (lv_area_t){outer->x1, core.y1, outer->x2, core.y2};
        blend_fill(t, clip, &a, pen, opa);
    }
    else {
        if(left) {
            a = (lv_area_t){outer->x1, core.y1, in.x1 - 1, core.y2};
            blend_fill(t, clip, &a, pen, opa);
        }
        if(right) {
            a = (lv_area_t){in.x2 + 1, core.y1, outer->x2, core.y2};
            blend_fill(t, clip, &a, pen, opa);
        }
    }

    int32_t len = vis.x2 - vis.x1 + 1;
    uint8_t stack[256];
    uint8_t * m = len <= (int32_t)sizeof(stack) ? stack : malloc((size_t)len);
    if(m != NULL) {
        if(!split) {
            /* Both corners of a row at once; the top rows mirrored to the bottom. */
            int32_t rows = rout > in.y1 - outer->y1 ? rout : in.y1 - outer->y1;
            for(int32_t i = 0; i < rows; i++) {
                int32_t ty = outer->y1 + i, by = outer->y2 - i;
                if(ty < vis.y1 && by > vis.y2) continue;
                memset(m, 0xFF, (size_t)len);
                row_res_t res = lv_draw_sw_rmask_apply(ks, nk, m, vis.x1, ty, len);
                if(ty >= vis.y1) blend_row(t, clip, vis.x1, ty, len, m, res, pen, opa);
                if(by <= vis.y2) blend_row(t, clip, vis.x1, by, len, m, res, pen, opa);
            }
        }
        else {
            /* The left corner columns, then the right ones, each over the rows above and below the core. */
            int32_t xs[2][2] = {{vis.x1, vis.x2 < core.x1 - 1 ? vis.x2 : core.x1 - 1},
                {vis.x1 > core.x2 + 1 ? vis.x1 : core.x2 + 1, vis.x2}
            };
            bool sides[2] = {left, right};
            for(int s = 0; s < 2; s++) {
                int32_t n = xs[s][1] - xs[s][0] + 1;
                if(n <= 0) continue;
                if(sides[s] || top) {
                    for(int32_t y = vis.y1; y < core.y1; y++) {
                        memset(m, 0xFF, (size_t)n);
                        row_res_t res = lv_draw_sw_rmask_apply(ks, nk, m, xs[s][0], y, n);
                        blend_row(t, clip, xs[s][0], y, n, m, res, pen, opa);
                    }
                }
                if(sides[s] || bottom) {
                    for(int32_t y = core.y2 + 1; y <= vis.y2; y++) {
                        memset(m, 0xFF, (size_t)n);
                        row_res_t res = lv_draw_sw_rmask_apply(ks, nk, m, xs[s][0], y, n);
                        blend_row(t, clip, xs[s][0], y, n, m, res, pen, opa);
                    }
                }
            }
        }
        if(m != stack) free(m);
    }
    lv_draw_sw_rmask_free(&kin);
    if(rout > 0) lv_draw_sw_rmask_free(&kout);
}

/* The background of a rounded box, kept inside another rounded box (the holder), composed as the
 * reference renderer does it: the box goes into a transparent 32-bit layer (its alpha is the box's
 * coverage), the holder's corners scale that alpha (x * m >> 8), and the layer is then mixed over
 * the target in 8-bit colour. */
void lv_draw_sw_target_fill_in(const lv_draw_sw_target_t * t, const lv_area_t * box, int32_t radius, lv_color_t color,
                               lv_opa_t opa, const lv_area_t * holder, int32_t holder_radius)
{
    lv_area_t clip, vis;
    if(box == NULL || holder == NULL || opa <= LV_OPA_MIN || !target_clip(t, &clip) || !area_intersect(&vis, box, &clip))
        return;
    int32_t w = box->x2 - box->x1 + 1, h = box->y2 - box->y1 + 1;
    int32_t half = (w < h ? w : h) >> 1;
    int32_t r = radius > half ? half : radius;
    if(opa >= LV_OPA_MAX) opa = LV_OPA_COVER;
    rmask_t kbox, khold;
    if(!lv_draw_sw_rmask_init(&kbox, box, r, true)) return;
    if(!lv_draw_sw_rmask_init(&khold, holder, holder_radius, true)) {
        lv_draw_sw_rmask_free(&kbox);
        return;
    }
    int32_t len = vis.x2 - vis.x1 + 1;
    uint8_t * a = malloc((size_t)len * 2u);
    uint8_t * m = a != NULL ? a + len : NULL;
    uint32_t rgb = ((uint32_t)color.red << 16) | ((uint32_t)color.green << 8) | color.blue;
    for(int32_t y = vis.y1; a != NULL && y <= vis.y2; y++) {
        memset(a, opa, (size_t)len);
        if(r > 0 && (y < box->y1 + r || y > box->y2 - r)) {
            if(lv_draw_sw_rmask_row(&kbox, a, vis.x1, y, len) == ROW_TRANSP) continue;
        }
        memset(m, 0xFF, (size_t)len);
        row_res_t res = lv_draw_sw_rmask_row(&khold, m, vis.x1, y, len);
        if(res == ROW_TRANSP) continue;
        for(int32_t i = 0; i < len; i++) {
            uint32_t v = a[i];
            if(res != ROW_FULL && m[i] != 255u) v = (v * m[i]) >> 8;
            if(v == 0) continue;
            if(t->buf32 != NULL) {
                uint32_t * p = px32_at(t, vis.x1 + i, y);
                *p = mix32(rgb, *p, v);
            }
            else {
                uint16_t * p = px_at(t, vis.x1 + i, y);
                *p = mix888_565(rgb, *p, v);
            }
        }
    }
    free(a);
    lv_draw_sw_rmask_free(&kbox);
    lv_draw_sw_rmask_free(&khold);
}

/* Background: under a covering border of more than a pixel one pixel smaller on the bordered
 * sides, so that its anti-aliased corners do not show through the border's. */
static lv_area_t bg_box(const lv_draw_rect_dsc_t * dsc, const lv_area_t * coords)
{
    lv_area_t bg = *coords;
    if(dsc->border_width > 1 && dsc->border_opa >= LV_OPA_MAX && dsc->radius != 0) {
        if(dsc->border_side & BORDER_SIDE_LEFT) bg.x1++;
        if(dsc->border_side & BORDER_SIDE_TOP) bg.y1++;
        if(dsc->border_side & BORDER_SIDE_RIGHT) bg.x2--;
        if(dsc->border_side & BORDER_SIDE_BOTTOM) bg.y2--;
    }
    return bg;
}

/**********************
 * Box shadows
 **********************/

/* A shadow is drawn as the reference renderer draws it: one blurred corner, size x size values
 * (size = blur width + radius), laid out as the top right corner (row 0 the outermost row,
 * column 0 the innermost column) and read mirrored for the other three; the sides repeat its
 * innermost column or last row, the middle is solid. The corner is the radius mask of the
 * shadow's core, blurred twice with a running box sum in values scaled by 64 (each pass half the
 * width; widths below 4 are not blurred), and its rounding is kept bit for bit. */
#define SHADOW_SCALE_SHIFT 6

/* Scratch memory of one corner blur. */
typedef struct {
    uint16_t * out;  /* size x size: the column pass's result */
    uint16_t * row;  /* size: one row's sums */
    uint16_t * prev; /* size: the last row summed, as it was before */
    int32_t * acc;   /* size: the column sums */
} shadow_scratch_t;

/* One running box sum of width bw over each row, then over each column, in place. The rows are
 * summed from their end with the window [x - lo, x + hi] (missing values on the right count as 0,
 * on the left as the row's first value, and the sum starts as bw times the last value), then
 * divided by bw; the columns from their start, the window [y - hi, y + lo] (before the top the
 * value of the current row is taken off, after the bottom the last row's is added). A row equal
 * to the one before it (most rows below the rounding) takes that one's result. */
static void shadow_blur(uint16_t * v, int32_t size, int32_t bw, const shadow_scratch_t * w)
{
    int32_t hi = bw >> 1;
    int32_t lo = (bw & 1) ? hi : hi - 1;
    size_t row_bytes = (size_t)size * sizeof(uint16_t);
    for(int32_t y = 0; y < size; y++) {
        uint16_t * row = v + (size_t)y * (size_t)size;
        if(y > 0 && memcmp(row, w->prev, row_bytes) == 0) {
            memcpy(row, row - size, row_bytes);
            continue;
        }
        memcpy(w->prev, row, row_bytes);
        int32_t acc = (int32_t)row[size - 1] * bw;
        for(int32_t x = size - 1; x >= 0; x--) {
            w->row[x] = (uint16_t)acc;
            if(x + hi < size) acc -= row[x + hi];
            acc += x - lo - 1 < 0 ? row[0] : row[x - lo - 1];
        }
        for(int32_t x = 0; x < size; x++) row[x] = (uint16_t)(w->row[x] / bw);
    }
    /* The columns all at once, row after row. */
    for(int32_t x = 0; x < size; x++) w->acc[x] = (int32_t)v[x] * bw;
    for(int32_t y = 0; y < size; y++) {
        const uint16_t * off = v + (size_t)(y - hi <= 0 ? y : y - hi) * (size_t)size;
        const uint16_t * on = v + (size_t)(y + lo + 1 < size ? y + lo + 1 : size - 1) * (size_t)size;
        uint16_t * o = w->out + (size_t)y * (size_t)size;
        for(int32_t x = 0; x < size; x++) {
            int32_t sum = w->acc[x];
            o[x] = (uint16_t)(sum < 0 ? 0 : sum >> SHADOW_SCALE_SHIFT);
            w->acc[x] = sum - off[x] + on[x];
        }
    }
    memcpy(v, w->out, row_bytes * (size_t)size);
}

/* Whether the corner of a shadow of the given size (size x size values, five bytes each with the
 * blur's scratch) and a row of `row` values can be had at all: larger shadows are not drawn. The
 * corner's own coordinates stay within 32 bits up to 2^29. */
static bool shadow_fits(int64_t size, int32_t row)
{
    if(size <= 0) return true;
    if(size > ((int64_t)1 << 29) || row < 0) return false;
    uint64_t n = (uint64_t)size * (uint64_t)size;
    return n * 5u + (uint64_t)size * 9u + (uint64_t)row <= SIZE_MAX;
}

/* The corner of a shadow of blur width sw and radius r whose core is cw x ch pixels, into out
 * (size x size bytes). */
static bool shadow_corner_make(uint8_t * out, int32_t sw, int32_t r, int32_t cw, int32_t ch)
{
    int32_t size = sw + r;
    /* The core placed so that its top right corner falls into the buffer as the reference places
     * it (one pixel wider and taller than the core). */
    lv_area_t core;
    core.x2 = sw / 2 + r - 1 - ((sw & 1) ? 0 : 1);
    core.y1 = sw / 2 + 1;
    core.x1 = core.x2 - cw;
    core.y2 = core.y1 + ch;
    rmask_t k;
    if(!lv_draw_sw_rmask_init(&k, &core, r, true)) return false;
    size_t n = (size_t)size * (size_t)size;
    int32_t * acc = malloc(n * 2u * sizeof(uint16_t) + (size_t)size * (sizeof(int32_t) + 2u * sizeof(uint16_t) + 1u));
    if(acc == NULL) {
        lv_draw_sw_rmask_free(&k);
        return false;
    }
    uint16_t * v = (uint16_t *)(void *)(acc + size);
    shadow_scratch_t w = {v + n, v + 2u * n, v + 2u * n + size, acc};
    uint8_t * m = (uint8_t *)(w.prev + size);
    int32_t bw = sw == 1 ? 1 : sw >> 1;
    for(int32_t y = 0; y < size; y++) {
        uint16_t * row = v + (size_t)y * (size_t)size;
        memset(m, 0xFF, (size_t)size);
        if(lv_draw_sw_rmask_row(&k, m, 0, y, size) == ROW_TRANSP) memset(row, 0, (size_t)size * sizeof(uint16_t));
        else
            for(int32_t x = 0; x < size; x++) row[x] = (uint16_t)(((uint32_t)m[x] << SHADOW_SCALE_SHIFT) / (uint32_t)bw);
    }
    lv_draw_sw_rmask_free(&k);
    if(bw == 1) {
        for(size_t i = 0; i < n; i++) out[i] = (uint8_t)(v[i] >> SHADOW_SCALE_SHIFT);
    }
    else {
        shadow_blur(v, size, bw, &w);
        /* The second pass is one wider for odd widths. */
        bw += sw & 1;
        for(size_t i = 0; i < n; i++) v[i] = (uint16_t)(((uint32_t)v[i] << SHADOW_SCALE_SHIFT) / (uint32_t)bw);
        shadow_blur(v, size, bw, &w);
        for(size_t i = 0; i < n; i++) out[i] = (uint8_t)v[i];
    }
    free(acc);
    return true;
}

/* Corners met last, copied in and out under a lock (a frame drawn in bands draws the same shadow
 * once per band). A core larger than twice the corner in a direction gives the same corner as any
 * larger one, so sizes are kept up to that. */
#define SHADOW_CACHE_SIZE 4
#define SHADOW_CACHE_MAX 96
static struct {
    int32_t sw, r, cw, ch;
    uint32_t last_use;
    uint8_t * buf;
} shadow_cache[SHADOW_CACHE_SIZE];
static uint32_t shadow_clock;
static pthread_mutex_t shadow_lock = PTHREAD_MUTEX_INITIALIZER;

static bool shadow_corner_get(uint8_t * out, int32_t sw, int32_t r, int32_t cw, int32_t ch)
{
    int32_t size = sw + r;
    if(cw > 2 * size) cw = 2 * size;
    if(ch > 2 * size) ch = 2 * size;
    if(size > SHADOW_CACHE_MAX) return shadow_corner_make(out, sw, r, cw, ch);
    size_t bytes = (size_t)size * (size_t)size;
    pthread_mutex_lock(&shadow_lock);
    int oldest = 0;
    for(int i = 0; i < SHADOW_CACHE_SIZE; i++) {
        if(shadow_cache[i].buf != NULL && shadow_cache[i].sw == sw && shadow_cache[i].r == r &&
           shadow_cache[i].cw == cw && shadow_cache[i].ch == ch) {
            memcpy(out, shadow_cache[i].buf, bytes);
            shadow_cache[i].last_use = ++shadow_clock;
            pthread_mutex_unlock(&shadow_lock);
            return true;
        }
        if(shadow_cache[i].last_use < shadow_cache[oldest].last_use) oldest = i;
    }
    pthread_mutex_unlock(&shadow_lock);
    if(!shadow_corner_make(out, sw, r, cw, ch)) return false;
    uint8_t * copy = malloc((size_t)SHADOW_CACHE_MAX * SHADOW_CACHE_MAX);
    if(copy == NULL) return true;
    memcpy(copy, out, bytes);
    pthread_mutex_lock(&shadow_lock);
    uint8_t * old = shadow_cache[oldest].buf;
    shadow_cache[oldest].buf = copy;
    shadow_cache[oldest].sw = sw;
    shadow_cache[oldest].r = r;
    shadow_cache[oldest].cw = cw;
    shadow_cache[oldest].ch = ch;
    shadow_cache[oldest].last_use = ++shadow_clock;
    pthread_mutex_unlock(&shadow_lock);
    free(old);
    return true;
}

/* Whether a point lies on a rounded box the way the reference decides it for skipping parts of a
 * shadow: corners as whole-pixel circles, tried top left, bottom left, bottom right, top right. */
static bool shadow_point_on(const lv_area_t * a, int32_t x, int32_t y, int32_t r)
{
    if(x < a->x1 || x > a->x2 || y < a->y1 || y > a->y2) return false;
    if(r <= 0) return true;
    int32_t hw = (a->x2 - a->x1 + 1) / 2, hh = (a->y2 - a->y1 + 1) / 2;
    if(r > hw) r = hw;
    if(r > hh) r = hh;
    bool left = x <= a->x1 + r, right = x >= a->x2 - r;
    bool top = y <= a->y1 + r, bottom = y >= a->y2 - r;
    int32_t cx, cy;
    if(left && top) cx = a->x1 + r, cy = a->y1 + r;
    else if(left && bottom) cx = a->x1 + r, cy = a->y2 - r;
    else if(right && bottom) cx = a->x2 - r, cy = a->y2 - r;
    else if(right && top) cx = a->x2 - r, cy = a->y1 + r;
    else return true;
    int64_t dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= (int64_t)r * r;
}

static bool shadow_area_in(const lv_area_t * a, const lv_area_t * holder, int32_t r)
{
    if(a->x1 < holder->x1 || a->y1 < holder->y1 || a->x2 > holder->x2 || a->y2 > holder->y2) return false;
    if(r == 0) return true;
    return shadow_point_on(holder, a->x1, a->y1, r) && shadow_point_on(holder, a->x2, a->y1, r) &&
           shadow_point_on(holder, a->x1, a->y2, r) && shadow_point_on(holder, a->x2, a->y2, r);
}

/* Where a part of the shadow takes its values from the corner. */
typedef enum { SH_ROW_TOP, SH_ROW_BOTTOM, SH_ROW_LAST, SH_ROW_NONE } sh_row_t;
typedef enum { SH_COL_RIGHT, SH_COL_LEFT, SH_COL_FIRST, SH_COL_NONE } sh_col_t;

typedef struct {
    const lv_draw_sw_target_t * t;
    const lv_area_t * clip;
    const lv_area_t * sh;   /* the shadow's whole area */
    const lv_area_t * bg;   /* the box one pixel smaller: what it covers */
    int32_t r_bg;
    const uint8_t * corner;
    int32_t size;
    const rmask_t * keep_out; /* NULL when the box's background covers what it hides */
    /* The opaque background drawn next (NULL if none): the pixels it overwrites are skipped. */
    const lv_area_t * cover;
    int32_t cover_r;
    const corner_t * cover_corner;
    uint8_t * m;
    pen_t pen;
    lv_opa_t opa;
} shadow_ctx_t;

static lv_area_t area_make(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    lv_area_t a = {x1, y1, x2, y2};
    return a;
}

/* Columns x1..x2 of row y of one part. */
static void shadow_row(const shadow_ctx_t * s, int32_t y, int32_t x1, int32_t x2, sh_row_t rows, sh_col_t cols)
{
    int32_t w = x2 - x1 + 1;
    const lv_area_t * sh = s->sh;
    int32_t size = s->size;
    const rmask_t * const ks[1] = {s->keep_out};
    const uint8_t * src = NULL;
    if(rows != SH_ROW_NONE) {
        int32_t ry = rows == SH_ROW_TOP ? y - sh->y1 : rows == SH_ROW_BOTTOM ? sh->y2 - y : size - 1;
        src = s->corner + (size_t)ry * (size_t)size;
    }
    if(cols == SH_COL_NONE) {
        /* The solid middle: plain where nothing is hidden. */
        if(s->keep_out == NULL) {
            lv_area_t row = {x1, y, x2, y};
            blend_fill(s->t, s->clip, &row, s->pen, s->opa);
            return;
        }
        memset(s->m, 0xFF, (size_t)w);
        row_res_t res = lv_draw_sw_rmask_apply(ks, 1, s->m, x1, y, w);
        blend_row(s->t, s->clip, x1, y, w, s->m, res, s->pen, s->opa);
        return;
    }
    if(cols == SH_COL_FIRST) {
        if(s->keep_out == NULL) {
            /* A side of plain rows: the corner's value becomes the opacity. */
            uint32_t o = s->opa > LV_OPA_MAX ? src[0] : ((uint32_t)src[0] * s->opa) >> 8;
            lv_area_t row = {x1, y, x2, y};
            blend_fill(s->t, s->clip, &row, s->pen, (lv_opa_t)o);
            return;
        }
        memset(s->m, src[0], (size_t)w);
    }
    else if(cols == SH_COL_RIGHT) {
        const uint8_t * from = src + (x1 - (sh->x2 - size + 1));
        if(s->keep_out == NULL) {
            blend_row(s->t, s->clip, x1, y, w, from, ROW_CHANGED, s->pen, s->opa);
            return;
        }
        memcpy(s->m, from, (size_t)w);
    }
    else {
        const uint8_t * from = src + (size - 1 - (x1 - sh->x1));
        for(int32_t i = 0; i < w; i++) s->m[i] = from[-i];
    }
    row_res_t res = ROW_CHANGED;
    if(s->keep_out != NULL) {
        res = lv_draw_sw_rmask_apply(ks, 1, s->m, x1, y, w);
        if(res == ROW_FULL) res = ROW_CHANGED;
    }
    blend_row(s->t, s->clip, x1, y, w, s->m, res, s->pen, s->opa);
}

static void shadow_part(const shadow_ctx_t * s, lv_area_t part, sh_row_t rows, sh_col_t cols)
{
    lv_area_t a;
    if(!area_intersect(&a, &part, s->clip) || shadow_area_in(&a, s->bg, s->r_bg)) return;
    const lv_area_t * b = s->cover;
    for(int32_t y = a.y1; y <= a.y2; y++) {
        /* The background's columns of full coverage on this row: all of them between its corners,
         * inside the anti-aliased edge pixels on a corner row. */
        int32_t h1 = 1, h2 = 0;
        if(b != NULL && y >= b->y1 && y <= b->y2) {
            int32_t r = s->cover_r, in = 0;
            if(y < b->y1 + r || y > b->y2 - r) {
                int32_t crow = y < b->y1 + r ? r - (y - b->y1) - 1 : y - (b->y2 - r + 1);
                in = r - (int32_t)s->cover_corner->x0[crow];
            }
            h1 = b->x1 + in;
            h2 = b->x2 - in;
        }
        if(h1 > h2 || a.x2 < h1 || a.x1 > h2) {
            shadow_row(s, y, a.x1, a.x2, rows, cols);
            continue;
        }
        if(a.x1 < h1) shadow_row(s, y, a.x1, h1 - 1, rows, cols);
        if(a.x2 > h2) shadow_row(s, y, h2 + 1, a.x2, rows, cols);
    }
}

static void draw_shadow(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_draw_rect_dsc_t * dsc,
                        const lv_area_t * coords)
{
    int32_t sw = dsc->shadow_width, sp = dsc->shadow_spread;
    if(sw <= 0) return; /* a negative width (only a style gives one) draws nothing */
    lv_area_t core = {coords->x1 + dsc->shadow_offset_x - sp, coords->y1 + dsc->shadow_offset_y - sp,
                      coords->x2 + dsc->shadow_offset_x + sp, coords->y2 + dsc->shadow_offset_y + sp
                     };
    int32_t ext = sw / 2 + 1;
    lv_area_t sh = {core.x1 - ext, core.y1 - ext, core.x2 + ext, core.y2 + ext};
    lv_area_t vis;
    if(!area_intersect(&vis, &sh, clip)) return;
    lv_area_t bg = {coords->x1 + 1, coords->y1 + 1, coords->x2 - 1, coords->y2 - 1};
    int32_t bw = bg.x2 - bg.x1 + 1, bh = bg.y2 - bg.y1 + 1;
    int32_t r_bg = dsc->radius;
    if(r_bg > (bw < bh ? bw : bh) >> 1) r_bg = (bw < bh ? bw : bh) >> 1;
    int32_t cw = core.x2 - core.x1 + 1, ch = core.y2 - core.y1 + 1;
    if(cw <= 0 || ch <= 0) return;
    int32_t r_sh = dsc->radius;
    if(r_sh > (cw < ch ? cw : ch) >> 1) r_sh = (cw < ch ? cw : ch) >> 1;
    int32_t shw = sh.x2 - sh.x1 + 1, shh = sh.y2 - sh.y1 + 1;
    if(!shadow_fits((int64_t)sw + r_sh, shw)) return;
    int32_t size = sw + r_sh;
    uint8_t * mem = malloc((size_t)size * (size_t)size + (size_t)shw);
    if(mem == NULL) return;
    rmask_t keep_out;
    bool masked = dsc->bg_opa < LV_OPA_COVER;
    if(!shadow_corner_get(mem, sw, r_sh, cw, ch) || (masked && !lv_draw_sw_rmask_init(&keep_out, &bg, r_bg, false))) {
        free(mem);
        return;
    }
    /* What an opaque background will overwrite need not be drawn: the box and corner rows as
     * fill_rounded draws them. */
    lv_area_t cover = bg_box(dsc, coords);
    int32_t cover_r = 0;
    const corner_t * cover_corner = NULL;
    if(!masked) {
        int32_t cvw = cover.x2 - cover.x1 + 1, cvh = cover.y2 - cover.y1 + 1;
        cover_r = LV_MIN(dsc->radius, LV_MIN(cvw, cvh) >> 1);
        if(cover_r > 0) cover_corner = lv_draw_sw_corner_get(cover_r);
    }
    bool covered = !masked && (cover_r <= 0 || cover_corner != NULL);
    shadow_ctx_t s = {t, clip, &sh, &bg, r_bg, mem, size, masked ? &keep_out : NULL,
                      covered ? &cover : NULL, cover_r, cover_corner,
                      mem + (size_t)size * (size_t)size, pen_of(dsc->shadow_color), dsc->shadow_opa
                     };
    /* The parts meet at the middle column and row (the right and lower ones take it) and never
     * overlap. */
    int32_t xm = sh.x1 + shw / 2, ym = sh.y1 + shh / 2;
    int32_t top_end = LV_MIN(sh.y1 + size - 1, ym), bottom_start = LV_MAX(sh.y2 - size + 1, ym + 1);
    int32_t side_y1 = LV_MIN(sh.y1 + size, ym + 1), side_y2 = LV_MAX(sh.y2 - size, ym);
    int32_t right_start = LV_MAX(sh.x2 - size + 1, xm), left_end = LV_MIN(sh.x1 + size - 1, xm - 1);
    shadow_part(&s, area_make(right_start, sh.y1, sh.x2, top_end), SH_ROW_TOP, SH_COL_RIGHT);
    shadow_part(&s, area_make(right_start, bottom_start, sh.x2, sh.y2), SH_ROW_BOTTOM, SH_COL_RIGHT);
    shadow_part(&s, area_make(sh.x1 + size, sh.y1, sh.x2 - size, top_end), SH_ROW_TOP, SH_COL_FIRST);
    shadow_part(&s, area_make(sh.x1 + size, bottom_start, sh.x2 - size, sh.y2), SH_ROW_BOTTOM, SH_COL_FIRST);
    shadow_part(&s, area_make(right_start, side_y1, sh.x2, side_y2), SH_ROW_LAST, SH_COL_RIGHT);
    shadow_part(&s, area_make(sh.x1, side_y1, left_end, side_y2), SH_ROW_LAST, SH_COL_LEFT);
    shadow_part(&s, area_make(sh.x1, sh.y1, left_end, top_end), SH_ROW_TOP, SH_COL_LEFT);
    shadow_part(&s, area_make(sh.x1, bottom_start, left_end, sh.y2), SH_ROW_BOTTOM, SH_COL_LEFT);
    shadow_part(&s, area_make(sh.x1 + size, side_y1, sh.x2 - size, side_y2), SH_ROW_NONE, SH_COL_NONE);
    if(masked) lv_draw_sw_rmask_free(&keep_out);
    lv_draw_sw_corner_put(cover_corner);
    free(mem);
}

void lv_draw_sw_target_rect(const lv_draw_sw_target_t * t, const lv_draw_rect_dsc_t * dsc, const lv_area_t * coords)
{
    lv_area_t clip;
    if(dsc == NULL || coords == NULL || !target_clip(t, &clip)) return;
    int32_t w = coords->x2 - coords->x1 + 1;
    int32_t h = coords->y2 - coords->y1 + 1;
    if(w <= 0 || h <= 0) return;

    /* No shadow without blur width; a 1 px one only when spread or offset make it show. */
    if(dsc->shadow_opa > LV_OPA_MIN && dsc->shadow_width != 0 &&
       !(dsc->shadow_width == 1 && dsc->shadow_spread <= 0 && dsc->shadow_offset_x == 0 && dsc->shadow_offset_y == 0)) {
        draw_shadow(t, &clip, dsc, coords);
    }

    if(dsc->bg_opa > LV_OPA_MIN) {
        lv_area_t bg = bg_box(dsc, coords);
        fill_rounded(t, &clip, &bg, dsc->radius, dsc->bg_color, dsc->bg_opa);
    }

    if(dsc->border_width > 0 && !dsc->border_post)
        draw_border(t, &clip, coords, dsc->radius, dsc->border_width, dsc->border_side, dsc->border_color,
                    dsc->border_opa);

    /* Outline: a border around the box, outline_pad away from it */
    int32_t ow = dsc->outline_width;
    if(ow > 0 && dsc->outline_opa > LV_OPA_MIN) {
        int32_t grow = ow + dsc->outline_pad;
        lv_area_t out = {coords->x1 - grow, coords->y1 - grow, coords->x2 + grow, coords->y2 + grow};
        /* A radius beyond half the box draws as half the box: the sum only has to stay that large. */
        int64_t grown = (int64_t)dsc->radius + grow;
        int32_t radius = dsc->radius == LV_RADIUS_CIRCLE ? LV_RADIUS_CIRCLE
                         : (int32_t)(grown > INT32_MAX ? INT32_MAX : grown < INT32_MIN ? INT32_MIN : grown);
        draw_border(t, &clip, &out, radius, ow, BORDER_SIDE_FULL, dsc->outline_color, dsc->outline_opa);
    }
}

/**********************
 * Layers
 **********************/

bool lv_draw_sw_target_layer_create(const lv_draw_sw_target_t * parent, const lv_area_t * area,
                                    lv_draw_sw_target_t * layer)
{
    lv_area_t clip, a;
    if(area == NULL || layer == NULL || !target_clip(parent, &clip) || !area_intersect(&a, area, &clip)) return false;
    int32_t w = a.x2 - a.x1 + 1;
    int32_t h = a.y2 - a.y1 + 1;
    uint32_t * px = calloc((size_t)w * (size_t)h, sizeof(uint32_t));
    if(px == NULL) return false;
    memset(layer, 0, sizeof(*layer));
    layer->buf32 = px;
    layer->stride = w;
    layer->buf_area = a;
    layer->clip_area = a;
    return true;
}

/* n layer pixels over the parent's (an RGB565 row or, for a layer in a layer, an ARGB8888 one), their
 * alpha scaled by the mask m where given. */
static void compose_span(const uint32_t * src, uint16_t * row, uint32_t * row32, const uint8_t * m, int32_t n)
{
    if(m == NULL && row32 == NULL) {
        /* The common case: runs of untouched (transparent) and of opaque pixels. */
        for(int32_t i = 0; i < n; i++) {
            uint32_t p = src[i];
            if(p < 0x01000000u) continue;
            row[i] = mix888_565(p, row[i], p >> 24);
        }
        return;
    }
    for(int32_t i = 0; i < n; i++) {
        uint32_t p = src[i];
        uint32_t alpha = p >> 24;
        if(m != NULL && m[i] != 255u) alpha = (alpha * m[i]) >> 8;
        if(row32 != NULL) row32[i] = mix32(p & 0xFFFFFFu, row32[i], alpha);
        else if(alpha != 0) row[i] = mix888_565(p, row[i], alpha);
    }
}

void lv_draw_sw_target_layer_compose(const lv_draw_sw_target_t * parent, lv_draw_sw_target_t * layer,
                                     const lv_area_t * coords, int32_t radius)
{
    if(layer == NULL || layer->buf32 == NULL) return;
    lv_area_t clip, a;
    rmask_t k;
    const lv_area_t * ba = &layer->buf_area;
    bool masked = coords != NULL && radius > 0;
    if(target_clip(parent, &clip) && area_intersect(&a, ba, &clip) &&
       (!masked || lv_draw_sw_rmask_init(&k, coords, radius, true))) {
        int32_t len = a.x2 - a.x1 + 1;
        /* Only the columns of the corners go through the mask (the layer's alpha cut by the coverage,
         * x * m >> 8); between them the layer is composed as it is. */
        int32_t l = masked ? lv_draw_sw_clampi(coords->x1 + k.r - a.x1, 0, len) : 0;
        int32_t r = masked ? lv_draw_sw_clampi(coords->x2 - k.r + 1 - a.x1, l, len) : len;
        uint8_t * m = masked ? malloc((size_t)len) : NULL;
        for(int32_t y = a.y1; y <= a.y2 && (m != NULL || !masked); y++) {
            const uint32_t * src = layer->buf32 + (size_t)(y - ba->y1) * (size_t)layer->stride + (size_t)(a.x1 - ba->x1);
            uint32_t * row32 = parent->buf32 != NULL ? px32_at(parent, a.x1, y) : NULL;
            uint16_t * row = row32 != NULL ? NULL : px_at(parent, a.x1, y);
            if(masked && (y < coords->y1 + k.r || y > coords->y2 - k.r)) {
                memset(m, 0xFF, (size_t)l);
                memset(m + r, 0xFF, (size_t)(len - r));
                if(l > 0 && lv_draw_sw_rmask_row(&k, m, a.x1, y, l) != ROW_TRANSP) compose_span(src, row, row32, m, l);
                if(r < len && lv_draw_sw_rmask_row(&k, m + r, a.x1 + r, y, len - r) != ROW_TRANSP)
                    compose_span(src + r, row ? row + r : NULL, row32 ? row32 + r : NULL, m + r, len - r);
            }
            else {
                compose_span(src, row, row32, NULL, l);
                compose_span(src + r, row ? row + r : NULL, row32 ? row32 + r : NULL, NULL, len - r);
            }
            compose_span(src + l, row ? row + l : NULL, row32 ? row32 + l : NULL, NULL, r - l);
        }
        free(m);
        if(masked) lv_draw_sw_rmask_free(&k);
    }
    free(layer->buf32);
    layer->buf32 = NULL;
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
                       const uint8_t * bitmap, int32_t gx, int32_t gy, pen_t pen, glyph_alpha_t * ga)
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
    if(t->buf32 != NULL) {
        uint32_t rgb = pen.rgb;
        for(int32_t y = a.y1; y <= a.y2; y++) {
            uint32_t * row = px32_at(t, a.x1, y);
            uint32_t bit = ((uint32_t)(y - gy) * g->box_w + (uint32_t)(a.x1 - gx)) * bpp;
            for(int32_t x = 0; x < w; x++, bit += bpp) {
                uint32_t v = (bitmap[bit >> 3] >> (8u - bpp - (bit & 7u))) & mask;
                /* Empty pixels too (alpha 0): they clear almost transparent layer pixels. */
                row[x] = mix32(rgb, row[x], alpha[v]);
            }
        }
        return;
    }
    uint16_t c16 = pen.c16;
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
    /* Glyphs are cut by the clip area only: they may reach out of the text's box. */
    area = clip;
    const lv_font_t * font = dsc->font ? dsc->font : lv_font_default();
    int32_t line_height = lv_font_get_line_height(font);
    int32_t box_w = coords->x2 - coords->x1 + 1;
    int32_t max_w = (dsc->flag & LV_TEXT_FLAG_EXPAND) ? LV_COORD_MAX : box_w;

    pen_t pen = pen_of(dsc->color);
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
                    if(bmp) draw_glyph(t, &area, &g, bmp, gx, gy, pen, &ga);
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
        uint32_t * row32 = t->buf32 != NULL ? px32_at(t, a.x1, y) : NULL;
        uint16_t * row = row32 != NULL ? NULL : px_at(t, a.x1, y);
        if(rec <= LV_OPA_MIN && opa >= LV_OPA_MAX && row != NULL) {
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
            /* In a layer a transparent pixel still clears an almost transparent one. */
            if(alpha == 0 && row32 == NULL) continue;
            if(rec > LV_OPA_MIN) {
                /* Recolouring mixes per 8-bit channel over 256, rounding down (so a full recolour
                 * gives the colour times 255/256). */
                uint32_t inv = 255u - rec;
                uint32_t r = (dsc->recolor.red * rec + ((p >> 16) & 0xFFu) * inv) >> 8;
                uint32_t g = (dsc->recolor.green * rec + ((p >> 8) & 0xFFu) * inv) >> 8;
                uint32_t b = (dsc->recolor.blue * rec + (p & 0xFFu) * inv) >> 8;
                p = (r << 16) | (g << 8) | b;
            }
            if(row32 != NULL) row32[x] = mix32(p & 0xFFFFFFu, row32[x], alpha);
            else row[x] = mix888_565(p, row[x], alpha);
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

static int32_t sin_deg(int32_t d);

/* sin of 0..90 degrees in 1/32768: round(sin(d) * 32768). */
static const uint16_t sin_q15[91] = {
    0,     572,   1144,  1715,  2286,  2856,  3425,  3993,  4560,  5126,  5690,  6252,  6813,  7371,  7927,  8481,
    9032,  9580,  10126, 10668, 11207, 11743, 12275, 12803, 13328, 13848, 14365, 14876, 15384, 15886, 16384, 16877,
    17364, 17847, 18324, 18795, 19261, 19720, 20174, 20622, 21063, 21498, 21926, 22348, 22763, 23170, 23571, 23965,
    24351, 24730, 25102, 25466, 25822, 26170, 26510, 26842, 27166, 27482, 27789, 28088, 28378, 28660, 28932, 29197,
    29452, 29698, 29935, 30163, 30382, 30592, 30792, 30983, 31164, 31336, 31499, 31651, 31795, 31928, 32052, 32166,
    32270, 32365, 32449, 32524, 32588, 32643, 32688, 32723, 32748, 32763, 32768
};

int32_t lv_draw_sw_sin(int32_t deg)
{
    return sin_deg(deg);
}

static int32_t sin_deg(int32_t d)
{
    d %= 360;
    if(d < 0) d += 360;
    if(d < 90) return sin_q15[d];
    if(d < 180) return sin_q15[180 - d];
    if(d < 270) return -(int32_t)sin_q15[d - 180];
    return -(int32_t)sin_q15[360 - d];
}

/* One side of a straight edge through an origin, as a row mask with anti-aliased crossing pixels.
 * Slopes are kept in 1/1024: xy is x per y, yx is y per x; "flat" edges are closer to horizontal. */
typedef enum { EDGE_KEEP_LEFT, EDGE_KEEP_RIGHT, EDGE_KEEP_TOP, EDGE_KEEP_BOTTOM } edge_side_t;

typedef struct {
    int32_t ox, oy;
    int32_t xy, yx, steep, spx;
    edge_side_t side;
    bool flat, inv;
} edge_t;

static void edge_init(edge_t * e, int32_t x1, int32_t y1, int32_t x2, int32_t y2, edge_side_t side)
{
    memset(e, 0, sizeof(*e));
    if(y1 == y2 && side == EDGE_KEEP_BOTTOM) {
        y1--;
        y2--;
    }
    if(y1 > y2) {
        int32_t t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
    }
    e->ox = x1;
    e->oy = y1;
    e->side = side;
    int32_t dx = x2 - x1, dy = y2 - y1;
    e->flat = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
    if(dx) e->yx = (((int32_t)(1 << 20) / dx) * dy) >> 10;
    if(dy) e->xy = (((int32_t)(1 << 20) / dy) * dx) >> 10;
    e->steep = e->flat ? e->yx : e->xy;
    switch(side) {
        case EDGE_KEEP_LEFT: e->inv = false; break;
        case EDGE_KEEP_RIGHT: e->inv = true; break;
        case EDGE_KEEP_TOP: e->inv = e->steep > 0; break;
        default: e->inv = !(e->steep > 0); break;
    }
    e->spx = e->steep >> 2;
    if(e->steep < 0) e->spx = -e->spx;
}

/* The edge through (x, y) at `deg` degrees (the same line for deg and deg - 180). */
static void edge_init_angle(edge_t * e, int32_t x, int32_t y, int32_t deg, edge_side_t side)
{
    if(deg > 180) deg -= 180;
    edge_init(e, x, y, (sin_deg(deg + 90) >> 5) + x, (sin_deg(deg) >> 5) + y, side);
}

static inline uint8_t inv_if(bool inv, int32_t m)
{
    return (uint8_t)(inv ? 255 - m : m);
}

/* Nearly horizontal edges: a row meets the edge over several pixels. */
static row_res_t edge_row_flat(const edge_t * e, uint8_t * m, int32_t x, int32_t y, int32_t len)
{
    int32_t yx = e->yx;
    int32_t ya = (yx * x) >> 10;
    if(yx > 0 ? ya > y : ya < y) return e->inv ? ROW_FULL : ROW_TRANSP;
    int32_t yb = (yx * (x + len)) >> 10;
    if(yx > 0 ? yb < y : yb > y) return e->inv ? ROW_TRANSP : ROW_FULL;

    int32_t xe = yx > 0 ? ((y * 256) * e->xy) >> 10 : (((y + 1) * 256) * e->xy) >> 10;
    int32_t xei = xe >> 8, xef = xe & 0xFF;
    int32_t px_h = xef == 0 ? 255 : 255 - (((255 - xef) * e->spx) >> 8);
    int32_t k = xei - x;
    if(xef) {
        if(k >= 0 && k < len) m[k] = lv_draw_sw_mask_mul(m[k], inv_if(e->inv, 255 - (((255 - xef) * (255 - px_h)) >> 9)));
        k++;
    }
    while(px_h > e->spx) {
        if(k >= 0 && k < len) m[k] = lv_draw_sw_mask_mul(m[k], inv_if(e->inv, px_h - (e->spx >> 1)));
        px_h -= e->spx;
        k++;
        if(k >= len) break;
    }
    if(k < len && k >= 0) {
        int32_t xi = (px_h * e->xy) >> 10;
        uint8_t v = (uint8_t)((xi * px_h) >> 9);
        if(yx < 0) v = (uint8_t)(255 - v);
        m[k] = lv_draw_sw_mask_mul(m[k], inv_if(e->inv, v));
    }
    if(e->inv) {
        k = xei - x;
        if(k > len) return ROW_TRANSP;
        if(k >= 0) memset(m, 0, (size_t)k);
    }
    else {
        k++;
        if(k < 0) return ROW_TRANSP;
        if(k <= len) memset(m + k, 0, (size_t)(len - k));
    }
    return ROW_CHANGED;
}

/* Steep edges: a row meets the edge in one or two pixels. */
static row_res_t edge_row_steep(const edge_t * e, uint8_t * m, int32_t x, int32_t y, int32_t len)
{
    int32_t xy = e->xy;
    int32_t xa = (xy * y) >> 10;
    if(xy > 0) xa++;
    if(xa < x) return e->inv ? ROW_FULL : ROW_TRANSP;
    if(((xy * y) >> 10) > x + len) return e->inv ? ROW_TRANSP : ROW_FULL;

    int32_t xs = ((y * 256) * xy) >> 10, xsi = xs >> 8, xsf = xs & 0xFF;
    int32_t xe = (((y + 1) * 256) * xy) >> 10, xei = xe >> 8, xef = xe & 0xFF;
    int32_t k = xsi - x;
    if(xsi != xei && (xy < 0 && xsf == 0)) {
        xsf = 0xFF;
        xsi = xei;
        k--;
    }
    if(xsi == xei) {
        if(k >= 0 && k < len) m[k] = lv_draw_sw_mask_mul(m[k], inv_if(e->inv, (xsf + xef) >> 1));
        k++;
        if(e->inv) {
            k = xsi - x;
            if(k >= len) return ROW_TRANSP;
            if(k >= 0) memset(m, 0, (size_t)k);
        }
        else {
            if(k > len) k = len;
            if(k == 0) return ROW_TRANSP;
            if(k > 0) memset(m + k, 0, (size_t)(len - k));
        }
        return ROW_CHANGED;
    }
    if(xy < 0) {
        int32_t yi = (xsf * (-e->yx)) >> 10;
        if(k >= 0 && k < len) m[k] = lv_draw_sw_mask_mul(m[k], inv_if(e->inv, (yi * xsf) >> 9));
        k--;
        int32_t xi = ((255 - yi) * (-xy)) >> 10;
        if(k >= 0 && k < len) m[k] = lv_draw_sw_mask_mul(m[k], inv_if(e->inv, 255 - (((255 - yi) * xi) >> 9)));
        k += 2;
        if(e->inv) {
            k = xsi - x - 1;
            if(k > len) k = len;
            else if(k > 0) memset(m, 0, (size_t)k);
        }
        else {
            if(k > len) return ROW_FULL;
            if(k >= 0) memset(m + k, 0, (size_t)(len - k));
        }
        return ROW_CHANGED;
    }
    int32_t yi = ((255 - xsf) * e->yx) >> 10;
    if(k >= 0 && k < len) m[k] = lv_draw_sw_mask_mul(m[k], inv_if(e->inv, 255 - ((yi * (255 - xsf)) >> 9)));
    k++;
    int32_t xi = ((255 - yi) * xy) >> 10;
    if(k >= 0 && k < len) m[k] = lv_draw_sw_mask_mul(m[k], inv_if(e->inv, ((255 - yi) * xi) >> 9));
    k++;
    if(e->inv) {
        k = xsi - x;
        if(k > len) return ROW_TRANSP;
        if(k >= 0) memset(m, 0, (size_t)k);
    }
    else {
        if(k > len) k = len;
        if(k == 0) return ROW_TRANSP;
        if(k > 0) memset(m + k, 0, (size_t)(len - k));
    }
    return ROW_CHANGED;
}

static row_res_t edge_row(const edge_t * e, uint8_t * m, int32_t x, int32_t y, int32_t len)
{
    x -= e->ox;
    y -= e->oy;
    if(e->steep == 0) {
        if(e->flat) {
            /* Horizontal: only above/below make sense. */
            if(e->side == EDGE_KEEP_LEFT || e->side == EDGE_KEEP_RIGHT) return ROW_FULL;
            if(e->side == EDGE_KEEP_TOP && y < 0) return ROW_FULL;
            if(e->side == EDGE_KEEP_BOTTOM && y > 0) return ROW_FULL;
            return ROW_TRANSP;
        }
        /* Vertical: only left/right make sense. */
        if(e->side == EDGE_KEEP_TOP || e->side == EDGE_KEEP_BOTTOM) return ROW_FULL;
        if(e->side == EDGE_KEEP_RIGHT && x > 0) return ROW_FULL;
        if(e->side == EDGE_KEEP_LEFT) {
            if(x + len < 0) return ROW_FULL;
            int32_t k = -x;
            if(k < 0) return ROW_TRANSP;
            if(k < len) memset(m + k, 0, (size_t)(len - k));
            return ROW_CHANGED;
        }
        if(x + len < 0) return ROW_TRANSP;
        int32_t k = -x;
        if(k < 0) k = 0;
        if(k >= len) return ROW_TRANSP;
        memset(m, 0, (size_t)k);
        return ROW_CHANGED;
    }
    return e->flat ? edge_row_flat(e, m, x, y, len) : edge_row_steep(e, m, x, y, len);
}

/* The pie slice between two angles (clockwise from start to end) around a vertex, from two edges. */
typedef struct {
    int32_t vx, vy, start, end;
    edge_t s, e;
} slice_t;

static void slice_init(slice_t * p, int32_t vx, int32_t vy, int32_t start, int32_t end)
{
    start = lv_draw_sw_clampi(start, 0, 359);
    end = lv_draw_sw_clampi(end, 0, 359);
    p->vx = vx;
    p->vy = vy;
    p->start = start;
    p->end = end;
    edge_init_angle(&p->s, vx, vy, start, start < 180 ? EDGE_KEEP_LEFT : EDGE_KEEP_RIGHT);
    edge_init_angle(&p->e, vx, vy, end, end < 180 ? EDGE_KEEP_RIGHT : EDGE_KEEP_LEFT);
}

/* Where a slice wider than a half turn lies in one half plane, the row splits between the edges. */
static int32_t slice_last_limit(const slice_t * p, int32_t v, int32_t ang)
{
    if(ang > 270 && ang <= 359 && v < 0) return 0;
    if(ang > 0 && ang <= 90 && v < 0) return 0;
    if(ang > 90 && ang < 270 && v > 0) return 0;
    (void)p;
    return v;
}

static row_res_t slice_row(const slice_t * p, uint8_t * m, int32_t x, int32_t y, int32_t len)
{
    int32_t ry = y - p->vy, rx = x - p->vx;
    bool lower = p->start < 180 && p->end < 180 && p->start != 0 && p->end != 0 && p->start > p->end;
    bool upper = p->start > 180 && p->end > 180 && p->start > p->end;
    if(lower || upper) {
        if(lower ? y < p->vy : y > p->vy) return ROW_FULL;
        int32_t end_first = (ry * p->e.xy) >> 10;
        int32_t start_last = ((ry + 1) * p->s.xy) >> 10;
        start_last = slice_last_limit(p, start_last, p->start);
        start_last = slice_last_limit(p, start_last, p->end);
        int32_t dist = (end_first - start_last) >> 1;
        const edge_t * first = lower ? &p->s : &p->e;
        const edge_t * second = lower ? &p->e : &p->s;
        row_res_t r1 = ROW_FULL, r2;
        int32_t split = start_last + dist - rx;
        if(split > len) split = len;
        if(split > 0) {
            r1 = edge_row(first, m, x, y, split);
            if(r1 == ROW_TRANSP) memset(m, 0, (size_t)split);
        }
        if(split < 0) split = 0;
        r2 = edge_row(second, m + split, x + split, y, len - split);
        if(r2 == ROW_TRANSP) memset(m + split, 0, (size_t)(len - split));
        return r1 == r2 ? r1 : ROW_CHANGED;
    }
    row_res_t r1, r2;
    if(p->start == 180) r1 = y < p->vy ? ROW_FULL : ROW_UNKNOWN;
    else if(p->start == 0) r1 = y < p->vy ? ROW_UNKNOWN : ROW_FULL;
    else if((p->start < 180 && y < p->vy) || (p->start > 180 && y >= p->vy)) r1 = ROW_UNKNOWN;
    else r1 = edge_row(&p->s, m, x, y, len);
    if(p->end == 180) r2 = y < p->vy ? ROW_UNKNOWN : ROW_FULL;
    else if(p->end == 0) r2 = y < p->vy ? ROW_FULL : ROW_UNKNOWN;
    else if((p->end < 180 && y < p->vy) || (p->end > 180 && y >= p->vy)) r2 = ROW_UNKNOWN;
    else r2 = edge_row(&p->e, m, x, y, len);
    if(r1 == ROW_TRANSP || r2 == ROW_TRANSP) return ROW_TRANSP;
    if(r1 == ROW_UNKNOWN && r2 == ROW_UNKNOWN) return ROW_TRANSP;
    if(r1 == ROW_FULL && r2 == ROW_FULL) return ROW_FULL;
    return ROW_CHANGED;
}

/* One axis of a rounded arc end's square, from the end point's offset in 1/256 pixel: on pixel
 * centres, half a pixel towards the centre; an even thickness loses one pixel on the side towards the centre. */
static void arc_end_span(int32_t c, int32_t half, int32_t even, int32_t * lo, int32_t * hi)
{
    if(c > 0) {
        c = (c - 128) >> 8;
        *lo = c - half + even;
        *hi = c + half;
    }
    else {
        c = (c + 128) >> 8;
        *lo = c - half;
        *hi = c + half - even;
    }
}

/* The square around a rounded end's circle: centred on the ring's middle line at `deg`. */
static lv_area_t cap_area(int32_t deg, int32_t radius, int32_t thickness, lv_point_t c)
{
    int32_t half = thickness / 2;
    int32_t even = (thickness & 1) ? 0 : 1;
    int32_t cx = ((radius - half) * sin_deg(deg + 90)) >> 7;
    int32_t cy = ((radius - half) * sin_deg(deg)) >> 7;
    lv_area_t a;
    arc_end_span(cx, half, even, &a.x1, &a.x2);
    arc_end_span(cy, half, even, &a.y1, &a.y2);
    a.x1 += c.x;
    a.x2 += c.x;
    a.y1 += c.y;
    a.y2 += c.y;
    return a;
}

/* Adds row y of a rounded end's circle (the mask kc of a width x width square, placed at the cap's
 * top left corner) into the mask, saturating; `row` is scratch of len values. */
static void cap_add(const rmask_t * kc, const lv_area_t * cap, uint8_t * m, uint8_t * row, int32_t x, int32_t y,
                    int32_t len)
{
    int32_t x1 = cap->x1 > x ? cap->x1 : x;
    int32_t x2 = cap->x2 < x + len - 1 ? cap->x2 : x + len - 1;
    int32_t n = x2 - x1 + 1;
    if(n <= 0) return;
    memset(row, 0xFF, (size_t)n);
    if(lv_draw_sw_rmask_row(kc, row, x1 - cap->x1, y - cap->y1, n) == ROW_TRANSP) memset(row, 0, (size_t)n);
    for(int32_t i = 0; i < n; i++) {
        uint32_t v = (uint32_t)m[x1 - x + i] + row[i];
        m[x1 - x + i] = (uint8_t)(v > 255u ? 255u : v);
    }
}

void lv_draw_sw_target_arc(const lv_draw_sw_target_t * t, const lv_draw_arc_dsc_t * dsc)
{
    lv_area_t clip;
    if(dsc == NULL || dsc->opa <= LV_OPA_MIN || dsc->width <= 0 || !target_clip(t, &clip)) return;
    if(dsc->start_angle == dsc->end_angle) return;
    int32_t width = dsc->width;
    if(width > dsc->radius) width = dsc->radius;
    lv_area_t out = {dsc->center.x - dsc->radius, dsc->center.y - dsc->radius, dsc->center.x + dsc->radius - 1,
                     dsc->center.y + dsc->radius - 1
                    };
    lv_area_t vis;
    if(!area_intersect(&vis, &out, &clip)) return;
    if(dsc->start_angle + 360 == dsc->end_angle || dsc->start_angle == dsc->end_angle + 360) {
        /* A whole ring is a round border. */
        draw_border(t, &clip, &out, LV_RADIUS_CIRCLE, width, BORDER_SIDE_FULL, dsc->color, dsc->opa);
        return;
    }
    lv_area_t in = {out.x1 + dsc->width, out.y1 + dsc->width, out.x2 - dsc->width, out.y2 - dsc->width};
    int32_t start = dsc->start_angle, end = dsc->end_angle;
    while(start >= 360) start -= 360;
    while(end >= 360) end -= 360;

    slice_t slice;
    slice_init(&slice, dsc->center.x, dsc->center.y, start, end);
    rmask_t kout, kin;
    if(!lv_draw_sw_rmask_init(&kout, &out, LV_RADIUS_CIRCLE, true)) return;
    bool has_in = in.x2 - in.x1 + 1 > 0 && in.y2 - in.y1 + 1 > 0;
    if(has_in && !lv_draw_sw_rmask_init(&kin, &in, LV_RADIUS_CIRCLE, false)) {
        lv_draw_sw_rmask_free(&kout);
        return;
    }
    int32_t len = vis.x2 - vis.x1 + 1;
    /* The mask row, and for rounded ends a row of their circle. */
    uint8_t * m = malloc((size_t)len * (dsc->rounded ? 2u : 1u));
    /* The rounded ends: a circle of the ring's width, its rows from the corner masks as they are
     * needed. */
    rmask_t kc;
    bool capped = false;
    lv_area_t caps[2];
    if(m != NULL && dsc->rounded) {
        lv_area_t sq = {0, 0, width - 1, width - 1};
        capped = lv_draw_sw_rmask_init(&kc, &sq, width / 2, true);
        caps[0] = cap_area(start, dsc->radius, (uint8_t)width, dsc->center);
        caps[1] = cap_area(end, dsc->radius, (uint8_t)width, dsc->center);
    }
    pen_t pen = pen_of(dsc->color);
    for(int32_t y = vis.y1; m != NULL && y <= vis.y2; y++) {
        memset(m, 0xFF, (size_t)len);
        row_res_t res = slice_row(&slice, m, vis.x1, y, len);
        if(res != ROW_TRANSP) {
            row_res_t r = lv_draw_sw_rmask_row(&kout, m, vis.x1, y, len);
            if(r == ROW_TRANSP) res = ROW_TRANSP;
            else if(r == ROW_CHANGED) res = ROW_CHANGED;
        }
        if(res != ROW_TRANSP && has_in) {
            row_res_t r = lv_draw_sw_rmask_row(&kin, m, vis.x1, y, len);
            if(r == ROW_TRANSP) res = ROW_TRANSP;
            else if(r == ROW_CHANGED) res = ROW_CHANGED;
        }
        if(res == ROW_UNKNOWN) res = ROW_FULL;
        for(int i = 0; capped && i < 2; i++) {
            if(y < caps[i].y1 || y > caps[i].y2) continue;
            if(res == ROW_TRANSP) {
                memset(m, 0, (size_t)len);
                res = ROW_CHANGED;
            }
            cap_add(&kc, &caps[i], m, m + len, vis.x1, y, len);
        }
        blend_row(t, &clip, vis.x1, y, len, m, res, pen, dsc->opa);
    }
    free(m);
    if(capped) lv_draw_sw_rmask_free(&kc);
    lv_draw_sw_rmask_free(&kout);
    if(has_in) lv_draw_sw_rmask_free(&kin);
}

/**********************
 * Lines
 **********************/

/* Dashes along a horizontal line: one mask row for every row of it. The counter starts at the first
 * visible column modulo the period and wraps one step late, so after the first dash every dash is
 * one pixel longer than asked for (the reference's pattern). */
static void line_dash_row(uint8_t * m, int32_t len, int32_t x1, int32_t dash, int32_t gap)
{
    int32_t period = dash + gap;
    int32_t c = x1 % period;
    for(int32_t i = 0; i < len; i++, c++) {
        if(c > period) c = 0;
        m[i] = c > dash ? 0 : 0xFF;
    }
}

/* Horizontal and vertical lines: `width` pixels across, centred on the points (the extra pixel of an
 * even width above / left), the end point left out. */
static void line_straight(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_draw_line_dsc_t * dsc,
                          pen_t pen)
{
    int32_t x1 = dsc->p1.x, y1 = dsc->p1.y, x2 = dsc->p2.x, y2 = dsc->p2.y;
    int32_t h0 = (dsc->width - 1) >> 1;
    int32_t h1 = h0 + ((dsc->width - 1) & 1);
    bool hor = y1 == y2;
    lv_area_t a;
    if(hor) a = (lv_area_t){x1 < x2 ? x1 : x2, y1 - h1, (x1 < x2 ? x2 : x1) - 1, y1 + h0};
    else a = (lv_area_t){x1 - h1, y1 < y2 ? y1 : y2, x1 + h0, (y1 < y2 ? y2 : y1) - 1};
    lv_area_t vis;
    if(!area_intersect(&vis, &a, clip)) return;
    if(dsc->dash_width == 0 || dsc->dash_gap == 0) {
        blend_fill(t, clip, &vis, pen, dsc->opa);
        return;
    }
    if(hor) {
        /* Every row has the same dashes; they go through the mask (so opacity rounds as masked). */
        int32_t len = vis.x2 - vis.x1 + 1;
        uint8_t * m = malloc((size_t)len);
        if(m == NULL) return;
        line_dash_row(m, len, vis.x1, dsc->dash_width, dsc->dash_gap);
        for(int32_t y = vis.y1; y <= vis.y2; y++) blend_row(t, clip, vis.x1, y, len, m, ROW_CHANGED, pen, dsc->opa);
        free(m);
        return;
    }
    /* Vertical dashes: whole rows drawn or skipped; the first dash is one row longer. */
    int32_t period = dsc->dash_width + dsc->dash_gap;
    int32_t c = vis.y1 % period;
    for(int32_t y = vis.y1; y <= vis.y2; y++) {
        if(c <= dsc->dash_width) {
            lv_area_t row = {vis.x1, y, vis.x2, y};
            blend_fill(t, clip, &row, pen, dsc->opa);
        }
        if(c >= period) c = 0;
        c++;
    }
}

/* A skew line's width is measured along the rows (flat lines: along the columns), so it is widened
 * by 1 / cos of its angle: round(128 * sqrt(1 + (i / 32)^2)) for the slope i / 32. */
static const uint8_t line_widen[33] = {
    128, 128, 128, 129, 129, 130, 130, 131, 132, 133, 134, 135, 137, 138, 140, 141, 143,
    145, 147, 149, 151, 153, 155, 158, 160, 162, 165, 167, 170, 173, 175, 178, 181
};

/* A skew line: a band between two parallel edges, cut square at the points by two edges along the
 * normal. Every row goes through the mask, also the rows the edges leave whole. */
static void line_skew(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_draw_line_dsc_t * dsc,
                      pen_t pen)
{
    /* a is the upper point. */
    bool swap = dsc->p1.y > dsc->p2.y;
    int32_t ax = swap ? dsc->p2.x : dsc->p1.x, ay = swap ? dsc->p2.y : dsc->p1.y;
    int32_t bx = swap ? dsc->p1.x : dsc->p2.x, by = swap ? dsc->p1.y : dsc->p2.y;
    int32_t dx = bx - ax, dy = by - ay;
    int32_t adx = dx < 0 ? -dx : dx;
    bool flat = adx > dy;
    int32_t slope = flat ? (dy << 5) / adx : (adx << 5) / dy;
    int32_t w = (dsc->width * line_widen[slope] + 63) >> 7;
    int32_t h0 = w >> 1, h1 = h0 + (w & 1);

    lv_area_t area = {(ax < bx ? ax : bx) - w, ay - w, (ax < bx ? bx : ax) + w, by + w};
    lv_area_t vis;
    if(!area_intersect(&vis, &area, clip)) return;

    edge_t e[4];
    int n = 2;
    if(flat) {
        /* For a line going left the upper side is the one kept on the right. */
        int32_t lo = dx > 0 ? -h0 : h1, hi = dx > 0 ? h1 : -h0;
        edge_init(&e[0], ax, ay + lo, bx, by + lo, EDGE_KEEP_LEFT);
        edge_init(&e[1], ax, ay + hi, bx, by + hi, EDGE_KEEP_RIGHT);
    }
    else {
        edge_init(&e[0], ax + h1, ay, bx + h1, by, EDGE_KEEP_LEFT);
        edge_init(&e[1], ax - h0, ay, bx - h0, by, EDGE_KEEP_RIGHT);
    }
    if(!dsc->raw_end) {
        edge_init(&e[2], ax, ay, ax - dy, ay + dx, EDGE_KEEP_BOTTOM);
        edge_init(&e[3], bx, by, bx - dy, by + dx, EDGE_KEEP_TOP);
        n = 4;
    }

    int32_t len = vis.x2 - vis.x1 + 1;
    uint8_t stack[256];
    uint8_t * m = len <= (int32_t)sizeof(stack) ? stack : malloc((size_t)len);
    if(m == NULL) return;
    for(int32_t y = vis.y1; y <= vis.y2; y++) {
        memset(m, 0xFF, (size_t)len);
        int i = 0;
        while(i < n && edge_row(&e[i], m, vis.x1, y, len) != ROW_TRANSP) i++;
        if(i == n) blend_row(t, clip, vis.x1, y, len, m, ROW_CHANGED, pen, dsc->opa);
        else if(t->buf32 != NULL) {
            /* The reference blends the empty rows of the line's area too, which in a layer clears
             * almost transparent pixels. */
            memset(m, 0, (size_t)len);
            blend_row(t, clip, vis.x1, y, len, m, ROW_CHANGED, pen, dsc->opa);
        }
    }
    if(m != stack) free(m);
}

/* A round end: a circle of the line's width (an even width one pixel less right and below) filled
 * over the line. */
static void line_cap(const lv_draw_sw_target_t * t, const lv_area_t * clip, const lv_draw_line_dsc_t * dsc, int32_t x,
                     int32_t y)
{
    int32_t r = dsc->width >> 1;
    int32_t even = (dsc->width & 1) ? 0 : 1;
    lv_area_t a = {x - r, y - r, x + r - even, y + r - even};
    fill_rounded(t, clip, &a, LV_RADIUS_CIRCLE, dsc->color, dsc->opa);
}

void lv_draw_sw_target_line(const lv_draw_sw_target_t * t, const lv_draw_line_dsc_t * dsc)
{
    lv_area_t clip;
    if(dsc == NULL || dsc->opa <= LV_OPA_MIN || dsc->width <= 0 || !target_clip(t, &clip)) return;
    int32_t x1 = dsc->p1.x, y1 = dsc->p1.y, x2 = dsc->p2.x, y2 = dsc->p2.y;
    if(x1 == x2 && y1 == y2) return;
    int32_t half = dsc->width / 2;
    lv_area_t reach = {(x1 < x2 ? x1 : x2) - half, (y1 < y2 ? y1 : y2) - half, (x1 > x2 ? x1 : x2) + half,
                       (y1 > y2 ? y1 : y2) + half
                      };
    if(!area_intersect(&reach, &reach, &clip)) return;
    pen_t pen = pen_of(dsc->color);
    if(x1 == x2 || y1 == y2) line_straight(t, &clip, dsc, pen);
    else line_skew(t, &clip, dsc, pen);
    if(dsc->round_start) line_cap(t, &clip, dsc, x1, y1);
    if(dsc->round_end) line_cap(t, &clip, dsc, x2, y2);
}
