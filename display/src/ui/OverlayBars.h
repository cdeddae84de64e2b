#pragma once

// The overlay's two bars on LVGL's top layer: the top bar (station type and commercial power on
// the left, the local time on the right) and the station bar (icon and friendly name). Every
// function runs with the LVGL lock held, except during start-up before anything else drives LVGL.

#include "lvgl.h"

namespace qvn::display {

struct PowerIndicator {
    lv_obj_t* box = nullptr;
    lv_obj_t* typeLabel = nullptr;   // "AC", "DC" or empty
    lv_obj_t* powerLabel = nullptr;  // the commercial power text
};

struct OverlayBars {
    lv_obj_t* container = nullptr;
    lv_obj_t* clockLabel = nullptr;
    PowerIndicator power;
    lv_style_t barStyle{};
    lv_style_t textStyle{};
};

struct StationBar {
    lv_obj_t* container = nullptr;
    lv_obj_t* icon = nullptr;
    lv_obj_t* label = nullptr;
    lv_style_t style{};
};

void overlayBarsCreate(OverlayBars* bars);
// Clock, then type and power.
void overlayBarsUpdate(OverlayBars* bars);
void overlayBarsUpdateClock(OverlayBars* bars);
void updateClock(lv_obj_t* label);
void updatePower(PowerIndicator* power);

void stationBarCreate(StationBar* bar);
void stationBarUpdateName(StationBar* bar);

}  // namespace qvn::display
