/**
 * @file lv_draw_buf.h
 * A buffer of pixels with its header.
 */
#ifndef LV_DRAW_BUF_H
#define LV_DRAW_BUF_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

#include "lv_image_dsc.h"

typedef struct {
    lv_image_header_t header;
    uint32_t data_size;     /**< size of data in bytes */
    uint8_t * data;
    void * unaligned_data;  /**< the allocation data lies in, when it was aligned */
} lv_draw_buf_t;

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_DRAW_BUF_H*/
