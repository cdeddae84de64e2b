// What the pixel tables share: a tick the test sets, a display that draws the whole screen into a
// buffer of the test's, the hash of that buffer, and the switch that prints computed rows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lvgl.h"

namespace ptest {

// The tick the library reads (once a case gives it tick_cb): the case moves it.
inline uint32_t g_now = 0;

inline uint32_t tick_cb()
{
    return g_now;
}

inline void flush_cb(lv_display_t * disp, const lv_area_t *, uint8_t *)
{
    lv_display_flush_ready(disp);
}

// A display of `w` x `h` drawing straight into `buf` (its RGB565 values, `w` * `h` of them).
inline lv_display_t * buffer_display(std::vector<uint16_t> & buf, int32_t w, int32_t h)
{
    lv_display_t * disp = lv_display_create(w, h);
    lv_display_set_flush_cb(disp, flush_cb);
    lv_display_set_buffers(disp, buf.data(), nullptr, static_cast<uint32_t>(w * h * 2), LV_DISPLAY_RENDER_MODE_DIRECT);
    return disp;
}

// FNV-1a over the buffer's RGB565 values.
inline uint32_t hash_pixels(const std::vector<uint16_t> & buf)
{
    uint32_t h = 2166136261u;
    for(uint16_t px : buf) {
        h = (h ^ (px & 0xFFu)) * 16777619u;
        h = (h ^ (px >> 8)) * 16777619u;
    }
    return h;
}

// Draws the whole active screen into `buf` (the display's buffer) and hashes it.
inline uint32_t frame(const std::vector<uint16_t> & buf)
{
    lv_obj_invalidate(lv_screen_active());
    lv_refr_now(nullptr);
    return hash_pixels(buf);
}

// Whether the computed rows are to be printed as table rows (QVN_PIXELS_PRINT=1).
inline bool printing()
{
    const char * p = std::getenv("QVN_PIXELS_PRINT");
    return p != nullptr && p[0] == '1';
}

}  // namespace ptest
