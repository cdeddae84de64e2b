/**
 * @file lv_label.h
 * Text labels.
 */
#ifndef LV_LABEL_H
#define LV_LABEL_H

#ifdef __cplusplus
extern "C" {
#endif

#include "../../core/lv_obj.h"
#include "../../draw/lv_draw_label.h"

#define LV_LABEL_WAIT_CHAR_COUNT 3
#define LV_LABEL_DOT_NUM 3
#define LV_LABEL_POS_LAST 0xFFFF
#define LV_LABEL_TEXT_SELECTION_OFF LV_DRAW_LABEL_NO_TXT_SEL

/** What a label does with text longer than its size. */
enum {
    LV_LABEL_LONG_WRAP,             /**< keep the width, wrap lines, grow in height when the height is content */
    LV_LABEL_LONG_DOT,              /**< keep the size, replace the end with dots */
    LV_LABEL_LONG_SCROLL,           /**< keep the size, scroll back and forth */
    LV_LABEL_LONG_SCROLL_CIRCULAR,  /**< keep the size, scroll round */
    LV_LABEL_LONG_CLIP,             /**< keep the size, clip the text */
};
typedef uint8_t lv_label_long_mode_t;

extern const lv_obj_class_t lv_label_class;

lv_obj_t * lv_label_create(lv_obj_t * parent);
/** Copies @p text; NULL refreshes the current text. */
void lv_label_set_text(lv_obj_t * obj, const char * text);
void lv_label_set_text_fmt(lv_obj_t * obj, const char * fmt, ...) LV_FORMAT_ATTRIBUTE(2, 3);
/** Uses @p text in place: it must stay valid while the label shows it. */
void lv_label_set_text_static(lv_obj_t * obj, const char * text);
void lv_label_set_long_mode(lv_obj_t * obj, lv_label_long_mode_t long_mode);
void lv_label_set_text_selection_start(lv_obj_t * obj, uint32_t index);
void lv_label_set_text_selection_end(lv_obj_t * obj, uint32_t index);
char * lv_label_get_text(const lv_obj_t * obj);
lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t * obj);
void lv_label_ins_text(lv_obj_t * obj, uint32_t pos, const char * txt);
void lv_label_cut_text(lv_obj_t * obj, uint32_t pos, uint32_t cnt);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LV_LABEL_H */
