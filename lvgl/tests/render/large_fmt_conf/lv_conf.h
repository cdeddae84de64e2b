/* The project's configuration with the large glyph descriptors of the text font format: the
 * font code has to see it exactly as the generated fonts do. */
#include "../../../lv_conf.h"

#undef LV_FONT_FMT_TXT_LARGE
#define LV_FONT_FMT_TXT_LARGE 1
