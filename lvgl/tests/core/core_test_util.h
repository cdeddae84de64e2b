// Fixture of the core tests: the library initialised with one display of the station's size.
#pragma once

#include <gtest/gtest.h>

#include "lvgl.h"

namespace ctest {

class LvglTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lv_init();
        disp = lv_display_create(1024, 600);
        ASSERT_NE(disp, nullptr);
        scr = lv_screen_active();
    }
    void TearDown() override { lv_deinit(); }

    // Advances the tick in steps of the refresh period and runs the timers after each step.
    static void run_for(uint32_t ms, uint32_t step = 33)
    {
        for(uint32_t t = 0; t < ms; t += step) {
            lv_tick_inc(step);
            lv_timer_handler();
        }
    }

    // A plain object without the theme's padding, border and radius.
    static lv_obj_t * plain(lv_obj_t * parent, int32_t w, int32_t h)
    {
        lv_obj_t * o = lv_obj_create(parent);
        lv_obj_remove_style_all(o);
        lv_obj_set_size(o, w, h);
        return o;
    }

    lv_display_t * disp = nullptr;
    lv_obj_t * scr = nullptr;
};

inline lv_area_t coords(const lv_obj_t * obj)
{
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    return a;
}

}  // namespace ctest
