/**
 * @file lv_text.h
 * Text measurement, line breaking and UTF-8 decoding.
 */
#ifndef LV_TEXT_H
#define LV_TEXT_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdbool.h>
#include <stdint.h>

#include "lv_area.h"
#include "../font/lv_font.h"

#define LV_TXT_ENC_UTF8 1
#define LV_TXT_ENC_ASCII 2

/** Characters after which a line may be broken. */
#define LV_TXT_BREAK_CHARS " ,.;:-_)]}"

/** Options for text rendering. */
enum _lv_text_flag_t {
    LV_TEXT_FLAG_NONE = 0x00,
    LV_TEXT_FLAG_EXPAND = 0x01, /**< ignore max-width: no automatic wrapping */
    LV_TEXT_FLAG_FIT = 0x02,    /**< max-width already equals the longest line */
};
typedef uint8_t lv_text_flag_t;

/** Label align policy. */
enum _lv_text_align_t {
    LV_TEXT_ALIGN_AUTO,
    LV_TEXT_ALIGN_LEFT,
    LV_TEXT_ALIGN_CENTER,
    LV_TEXT_ALIGN_RIGHT,
};
typedef uint8_t lv_text_align_t;

/**
 * Get the size of a text.
 * @param size_res      the result: width of the longest line, height of all lines
 * @param text          UTF-8 text; "\n", "\r" and "\r\n" break lines
 * @param font          font of the text
 * @param letter_space  extra space between characters
 * @param line_space    extra space between lines
 * @param max_width     wrap lines longer than this (LV_COORD_MAX: no wrapping)
 * @param flag          lv_text_flag_t values
 */
void lv_text_get_size(lv_point_t * size_res, const char * text, const lv_font_t * font, int32_t letter_space,
                      int32_t line_space, int32_t max_width, lv_text_flag_t flag);

/**
 * Length in bytes of the next line of a text, including the line break that ends it.
 * @param used_width  if not NULL, receives the width of the line without trailing break
 */
uint32_t _lv_text_get_next_line(const char * txt, const lv_font_t * font, int32_t letter_space,
                                int32_t max_width, int32_t * used_width, lv_text_flag_t flag);

/** Width of the first `length` bytes of a text (a single line). */
int32_t lv_text_get_width(const char * txt, uint32_t length, const lv_font_t * font, int32_t letter_space);

/**
 * Insert a text into another.
 * @param txt_buf  '\0'-terminated text, with room for the result
 * @param pos      character (not byte) position: 0 before the first character
 * @param ins_txt  '\0'-terminated text to insert
 */
void _lv_text_ins(char * txt_buf, uint32_t pos, const char * ins_txt);

/**
 * Delete characters from a text.
 * @param txt  '\0'-terminated, writable text
 * @param pos  character (not byte) position of the first one to delete
 * @param len  number of characters to delete (fewer when the text ends first)
 */
void _lv_text_cut(char * txt, uint32_t pos, uint32_t len);

/** True for a character that may end a line. */
bool _lv_text_is_break_char(uint32_t letter);

/** Size in bytes of the UTF-8 sequence starting at txt (1 for invalid lead bytes). */
extern uint8_t (*_lv_text_encoded_size)(const char *);

/**
 * Decode the next character of a UTF-8 text.
 * @param txt  the text
 * @param i    byte index; advanced past the character (may be NULL)
 * @return     the code point; an invalid or cut-off sequence yields 0 and advances by one byte
 */
extern uint32_t (*_lv_text_encoded_next)(const char *, uint32_t *);

/** Decode the character before byte index *i and move *i back to its start. */
extern uint32_t (*_lv_text_encoded_prev)(const char *, uint32_t *);

/** Number of characters in a UTF-8 text. */
extern uint32_t (*_lv_text_get_encoded_length)(const char *);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*LV_TEXT_H*/
