/**
 * @file lv_draw_sw_corner.h
 * Corner tables of circles and the row masks of rounded boxes made from them (internal to the
 * software renderer).
 */
#ifndef LV_DRAW_SW_CORNER_H
#define LV_DRAW_SW_CORNER_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdbool.h>
#include <stdint.h>

#include "../../misc/lv_area.h"
#include "../../misc/lv_color.h"

/**
 * The anti-aliased edge of a quarter circle of radius r, as the displays' reference renderer steps
 * it. Row 0 is the row through the centre, row r - 1 the last one before the top. Row y holds the
 * coverage (0..240) of the edge pixels cov[first[y] .. first[y + 1]), the outermost first; they are
 * read as consecutive pixels ending at x0[y] (counted from the centre), the innermost.
 */
typedef struct {
    int32_t r;
    uint8_t * cov;
    uint32_t * first;
    uint32_t * x0;
    uint32_t small[16];
} corner_t;

/** Largest radius a corner table is made for: the edge is traced at four times the resolution. */
#define LV_DRAW_SW_CORNER_MAX_RADIUS (INT32_MAX / 4)

/**
 * Makes the table of radius r (1 .. LV_DRAW_SW_CORNER_MAX_RADIUS) into c.
 * @return false (c holds no table) for a radius out of range or without memory
 */
bool lv_draw_sw_corner_make(corner_t * c, int32_t r);

/** Frees what lv_draw_sw_corner_make took. */
void lv_draw_sw_corner_free(corner_t * c);

/** The table of radius r, shared while in use; NULL without memory. Give it back with lv_draw_sw_corner_put. */
const corner_t * lv_draw_sw_corner_get(int32_t r);

/** Gives back a table of lv_draw_sw_corner_get (NULL is ignored). */
void lv_draw_sw_corner_put(const corner_t * c);

/** What a mask did to a row. ROW_UNKNOWN: an edge that says nothing about the row (it lies in the
 * other half plane). */
typedef enum { ROW_TRANSP, ROW_FULL, ROW_CHANGED, ROW_UNKNOWN } row_res_t;

/**
 * A rounded box as a mask on one row: `keep_inside` keeps what lies inside the box, otherwise what
 * lies outside.
 */
typedef struct {
    lv_area_t box;
    int32_t r;
    bool keep_inside;
    const corner_t * corner;
} rmask_t;

/**
 * The mask of `box` with corner radius r (cut to half the shorter side).
 * @return false without memory for the corner table (nothing to free then)
 */
bool lv_draw_sw_rmask_init(rmask_t * k, const lv_area_t * box, int32_t r, bool keep_inside);

void lv_draw_sw_rmask_free(rmask_t * k);

/**
 * Applies the mask to the len values of m that cover columns [x, x + len) of row y. What it returns
 * decides how the row is blended (a row left untouched is blended without a mask), so it follows
 * the reference exactly.
 */
row_res_t lv_draw_sw_rmask_row(const rmask_t * k, uint8_t * m, int32_t x, int32_t y, int32_t len);

/** Masks applied one after the other; the first that hides the whole row ends it. */
row_res_t lv_draw_sw_rmask_apply(const rmask_t * const * ks, int nk, uint8_t * m, int32_t x, int32_t y, int32_t len);

static inline int32_t lv_draw_sw_clampi(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

/* A mask value times a coverage, rounded the reference way (x * 0x8081 >> 23 ~ x / 255). The second
 * operand decides the shortcuts (near full keeps the first, near empty clears it): corner masks
 * pass the mask row's value second, straight edges their own coverage. */
static inline uint8_t lv_draw_sw_mask_mul(uint32_t cov, uint8_t m)
{
    if(m >= LV_OPA_MAX) return (uint8_t)cov;
    if(m <= LV_OPA_MIN) return 0;
    return (uint8_t)((cov * m * 0x8081u) >> 23);
}

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_DRAW_SW_CORNER_H*/
