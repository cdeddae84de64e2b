/**
 * @file lv_types.h
 * Basic types shared by every part of the graphics layer.
 */
#ifndef LV_TYPES_H
#define LV_TYPES_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>
#include <stdbool.h>
#include <stddef.h>

#include "../lv_conf_internal.h"

#define LV_EXPORT_CONST_INT(int_value) struct _silence_gcc_warning
#define LV_UNUSED(x) ((void)x)
#define LV_ATTRIBUTE_FAST_MEM
#define LV_ATTRIBUTE_LARGE_CONST
#define LV_ATTRIBUTE_EXTERN_DATA
#define LV_ATTRIBUTE_MEM_ALIGN
#define LV_FORMAT_ATTRIBUTE(fmtstr, vararg) __attribute__((format(printf, fmtstr, vararg)))

/** Result of an operation that can fail or make its object invalid. */
enum _lv_result_t {
    LV_RESULT_INVALID = 0, /**< the object was deleted or the operation failed */
    LV_RESULT_OK,          /**< the object is still valid */
};
typedef uint8_t lv_result_t;

typedef uintptr_t lv_uintptr_t;
typedef intptr_t lv_intptr_t;
typedef int32_t lv_value_precise_t;

/* Forward declarations of the opaque and shared structures. */
typedef struct _lv_obj_t lv_obj_t;
typedef struct _lv_obj_class_t lv_obj_class_t;
typedef struct _lv_group_t lv_group_t;
typedef struct _lv_display_t lv_display_t;
typedef struct _lv_indev_t lv_indev_t;
typedef struct _lv_event_t lv_event_t;
typedef struct _lv_timer_t lv_timer_t;
typedef struct _lv_anim_t lv_anim_t;
typedef struct _lv_theme_t lv_theme_t;
typedef struct _lv_font_t lv_font_t;
typedef struct _lv_layer_t lv_layer_t;
typedef struct _lv_cache_entry_t lv_cache_entry_t;

typedef uint8_t lv_opa_t;
typedef uint16_t lv_state_t;
typedef uint32_t lv_part_t;
typedef uint32_t lv_style_selector_t;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_TYPES_H */
