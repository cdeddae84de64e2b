/**
 * @file lv_draw_sw_corner.c
 * Corner tables of circles, rounded as the displays' reference renderer rounds them, a small cache
 * of them, and the row masks of rounded boxes that read them.
 */
#include "sw/lv_draw_sw_corner.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/**********************
 * Corner tables
 **********************/

/* Edge pixels as they are found: first the first octant (from the centre row up to the diagonal),
 * then its mirror. */
typedef struct {
    int32_t * x;
    int32_t * y;
    uint8_t * cov;
    int32_t n;
    int32_t cap;
} octant_t;

static bool octant_add(octant_t * o, int32_t x, int32_t y, uint32_t cov)
{
    if(o->n >= o->cap) return false;
    o->x[o->n] = x;
    o->y[o->n] = y;
    o->cov[o->n] = (uint8_t)cov;
    o->n++;
    return true;
}

static uint64_t isqrt64(uint64_t v)
{
    uint64_t q = 0;
    for(uint64_t bit = (uint64_t)1 << 62; bit != 0; bit >>= 2) {
        if(v >= q + bit) {
            v -= q + bit;
            q = (q >> 1) + bit;
        }
        else q >>= 1;
    }
    return q;
}

/* r / sqrt(2) in 1/1024: the whole pixels into *whole, the rest (0..1023) into *frac. */
static void diagonal_exact(int32_t r, int32_t * whole, int32_t * frac)
{
    uint64_t r2 = (uint64_t)r * (uint64_t)r;
    uint64_t m = isqrt64(r2 / 2u);
    /* (1024 m + f)^2 <= 2^19 r^2, taken apart so that nothing overflows. */
    uint64_t room = (r2 - 2u * m * m) << 19;
    uint64_t f = m > 0 ? room / (2048u * m) : 1023u;
    if(f > 1023u) f = 1023u;
    while(f > 0 && 2048u * m * f + f * f > room) f--;
    *whole = (int32_t)m;
    *frac = (int32_t)f;
}

bool lv_draw_sw_corner_make(corner_t * c, int32_t r)
{
    c->r = 0;
    if(r <= 0 || r > LV_DRAW_SW_CORNER_MAX_RADIUS) return false;
    /* Rows 0 .. r and one more for the end of the last; at most 2r + 3 edge pixels. */
    uint64_t rows = (uint64_t)r + 2u;
    uint64_t points = rows * 2u;
    uint64_t bytes = rows * 2u * sizeof(uint32_t) + points;
    if(bytes > SIZE_MAX || points * 2u * sizeof(int32_t) > SIZE_MAX) return false;
    void * mem = bytes <= sizeof(c->small) ? (void *)c->small : malloc((size_t)bytes);
    if(mem == NULL) return false;
    c->first = (uint32_t *)mem;
    c->x0 = c->first + rows;
    c->cov = (uint8_t *)(c->x0 + rows);
    c->r = r;
    if(r == 1) {
        c->cov[0] = 180;
        c->first[0] = 0;
        c->first[1] = 1;
        c->x0[0] = 0;
        return true;
    }
    int32_t * xy = malloc((size_t)(points * 2u * sizeof(int32_t)));
    if(xy == NULL) {
        lv_draw_sw_corner_free(c);
        return false;
    }
    octant_t o = {xy, xy + points, c->cov, 0, (int32_t)points};
    bool ok = true;
    /* Midpoint circle of radius 4r from (4r, 0) while y <= x, four steps per row; a pixel's coverage
     * is the number of its covered sub-pixels times 16. */
    int32_t x = r * 4, y = 0;
    int64_t d = 1 - (int64_t)r * 4;
    for(int32_t row = 0; ok; row++) {
        int32_t xi[4];
        uint32_t xf[4];
        int i;
        for(i = 0; i < 4; i++) {
            if(d <= 0) d += 2 * (int64_t)y + 3;
            else {
                d += 2 * ((int64_t)y - x) + 5;
                x--;
            }
            y++;
            if(y > x) break;
            xi[i] = x >> 2;
            xf[i] = (uint32_t)x & 3u;
        }
        if(i != 4) break;
        /* The sub-rows whose x falls one pixel further in cover that pixel fully (4 sub-pixels). */
        int split = xi[0] != xi[1] ? 1 : xi[0] != xi[2] ? 2 : xi[0] != xi[3] ? 3 : 4;
        uint32_t outer = 0, inner = (uint32_t)split * 4u;
        for(int k = 0; k < 4; k++) {
            if(k < split) outer += xf[k];
            else inner += xf[k];
        }
        ok = octant_add(&o, xi[0], row, outer * 16u);
        if(ok && split != 4) ok = octant_add(&o, xi[0] - 1, row, inner * 16u);
    }
    /* The pixel on the diagonal. The reference takes r / sqrt(2) as r * 723 / 1024, which falls
     * more than a pixel short from r = 922 on; where it lands in a row the trace has passed, the
     * exact value is taken, which always lands in the last row traced or the next one. */
    int64_t mid = (int64_t)r * 723;
    int32_t mid_int = (int32_t)(mid >> 10), f = (int32_t)(mid & 1023);
    if(o.n > 0 && mid_int < o.y[o.n - 1]) diagonal_exact(r, &mid_int, &f);
    if(ok && (o.n == 0 || o.x[o.n - 1] != mid_int || o.y[o.n - 1] != mid_int)) {
        int32_t v = f <= 512 ? (f * f * 2) >> 16 : 15 - (((1024 - f) * (1024 - f) * 2) >> 16);
        ok = octant_add(&o, mid_int, mid_int, (uint32_t)v * 16u);
    }
    /* The second octant mirrors the first across the diagonal. */
    for(int32_t i = o.n - 2; ok && i >= 0; i--) ok = octant_add(&o, o.y[i], o.x[i], o.cov[i]);
    /* Rows in order; a row no pixel falls on starts where the next one does. */
    int32_t row = 0;
    for(int32_t i = 0; ok && i < o.n && row <= r; row++) {
        c->first[row] = (uint32_t)i;
        c->x0[row] = (uint32_t)o.x[i];
        for(; i < o.n && o.y[i] == row; i++) {
            if((uint32_t)o.x[i] < c->x0[row]) c->x0[row] = (uint32_t)o.x[i];
        }
        if(row == r && i < o.n) ok = false;
    }
    if(ok) c->first[row] = (uint32_t)o.n;
    free(xy);
    if(!ok || row != r + 1) {
        lv_draw_sw_corner_free(c);
        return false;
    }
    return true;
}

void lv_draw_sw_corner_free(corner_t * c)
{
    if(c->r > 0 && c->first != c->small) free(c->first);
    c->r = 0;
}

/* Corner tables of the radii met last, shared while in use (a frame draws the same radii again and
 * again); when every entry is busy a table of one's own is made. */
#define CORNER_CACHE_SIZE 8
static struct {
    corner_t c;
    uint32_t refs;
    uint32_t last_use;
} corner_cache[CORNER_CACHE_SIZE];
static uint32_t corner_clock;
static pthread_mutex_t corner_lock = PTHREAD_MUTEX_INITIALIZER;

const corner_t * lv_draw_sw_corner_get(int32_t r)
{
    pthread_mutex_lock(&corner_lock);
    int free_i = -1;
    for(int i = 0; i < CORNER_CACHE_SIZE; i++) {
        if(corner_cache[i].c.r == r) {
            corner_cache[i].refs++;
            corner_cache[i].last_use = ++corner_clock;
            pthread_mutex_unlock(&corner_lock);
            return &corner_cache[i].c;
        }
        if(corner_cache[i].refs == 0 && (free_i < 0 || corner_cache[i].last_use < corner_cache[free_i].last_use)) free_i = i;
    }
    if(free_i >= 0) {
        corner_t * c = &corner_cache[free_i].c;
        lv_draw_sw_corner_free(c);
        const corner_t * res = NULL;
        if(lv_draw_sw_corner_make(c, r)) {
            corner_cache[free_i].refs = 1;
            corner_cache[free_i].last_use = ++corner_clock;
            res = c;
        }
        pthread_mutex_unlock(&corner_lock);
        return res;
    }
    pthread_mutex_unlock(&corner_lock);
    corner_t * own = malloc(sizeof(corner_t));
    if(own != NULL && !lv_draw_sw_corner_make(own, r)) {
        free(own);
        own = NULL;
    }
    return own;
}

void lv_draw_sw_corner_put(const corner_t * c)
{
    if(c == NULL) return;
    for(int i = 0; i < CORNER_CACHE_SIZE; i++) {
        if(c == &corner_cache[i].c) {
            pthread_mutex_lock(&corner_lock);
            corner_cache[i].refs--;
            pthread_mutex_unlock(&corner_lock);
            return;
        }
    }
    corner_t * own = (corner_t *)c;
    lv_draw_sw_corner_free(own);
    free(own);
}

/**********************
 * Rounded box masks
 **********************/

bool lv_draw_sw_rmask_init(rmask_t * k, const lv_area_t * box, int32_t r, bool keep_inside)
{
    int32_t w = box->x2 - box->x1 + 1, h = box->y2 - box->y1 + 1;
    int32_t half = (w < h ? w : h) >> 1;
    if(r > half) r = half;
    if(r < 0) r = 0;
    k->box = *box;
    k->r = r;
    k->keep_inside = keep_inside;
    k->corner = r > 0 ? lv_draw_sw_corner_get(r) : NULL;
    return r == 0 || k->corner != NULL;
}

void lv_draw_sw_rmask_free(rmask_t * k)
{
    lv_draw_sw_corner_put(k->corner);
    k->corner = NULL;
}

row_res_t lv_draw_sw_rmask_row(const rmask_t * k, uint8_t * m, int32_t x, int32_t y, int32_t len)
{
    const lv_area_t * b = &k->box;
    int32_t r = k->r;
    if(y < b->y1 || y > b->y2) return k->keep_inside ? ROW_TRANSP : ROW_FULL;
    if((x >= b->x1 + r && x + len <= b->x2 - r) || (y >= b->y1 + r && y <= b->y2 - r)) {
        /* A straight part: the box's columns only. */
        if(k->keep_inside) {
            int32_t left = b->x1 - x;
            if(left > len) return ROW_TRANSP;
            if(left >= 0) memset(m, 0, (size_t)left);
            int32_t right = b->x2 - x + 1;
            if(right <= 0) return ROW_TRANSP;
            if(right < len) memset(m + right, 0, (size_t)(len - right));
            return left == 0 && right == len ? ROW_FULL : ROW_CHANGED;
        }
        int32_t from = b->x1 - x;
        if(from < 0) from = 0;
        if(from <= len) {
            int32_t n = b->x2 - x - from + 1;
            if(from + n > len) n = len - from;
            if(n >= 0) memset(m + from, 0, (size_t)n);
        }
        return ROW_CHANGED;
    }
    int32_t h = b->y2 - b->y1 + 1;
    int32_t crow = y - b->y1 < r ? r - (y - b->y1) - 1 : (y - b->y1) - (h - r);
    const corner_t * c = k->corner;
    int32_t n = (int32_t)(c->first[crow + 1] - c->first[crow]);
    const uint8_t * cov = c->cov + c->first[crow];
    int32_t x0 = (int32_t)c->x0[crow];
    int32_t right = b->x2 + 1 - r + x0 - x; /* first edge pixel on the right, in m */
    int32_t left = b->x1 + r - x0 - 1 - x;  /* its mirror on the left */
    for(int32_t i = 0; i < n; i++) {
        uint32_t v = k->keep_inside ? cov[n - 1 - i] : 255u - cov[n - 1 - i];
        if(right + i >= 0 && right + i < len) m[right + i] = lv_draw_sw_mask_mul(v, m[right + i]);
        if(left - i >= 0 && left - i < len) m[left - i] = lv_draw_sw_mask_mul(v, m[left - i]);
    }
    if(k->keep_inside) {
        int32_t r0 = lv_draw_sw_clampi(right + n, 0, len);
        memset(m + r0, 0, (size_t)(len - r0));
        int32_t l0 = lv_draw_sw_clampi(left - n + 1, 0, len);
        memset(m, 0, (size_t)l0);
    }
    else {
        int32_t from = lv_draw_sw_clampi(left + 1, 0, len);
        int32_t cnt = lv_draw_sw_clampi(right - from, 0, len - from);
        memset(m + from, 0, (size_t)cnt);
    }
    return ROW_CHANGED;
}

row_res_t lv_draw_sw_rmask_apply(const rmask_t * const * ks, int nk, uint8_t * m, int32_t x, int32_t y, int32_t len)
{
    bool changed = false;
    for(int i = 0; i < nk; i++) {
        row_res_t res = lv_draw_sw_rmask_row(ks[i], m, x, y, len);
        if(res == ROW_TRANSP) return ROW_TRANSP;
        if(res == ROW_CHANGED) changed = true;
    }
    return changed ? ROW_CHANGED : ROW_FULL;
}
