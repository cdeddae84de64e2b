#pragma once

// The shared look of the display program: palette, fonts and the twenty-four styles. The
// getters return a copy of a style header; the copy shares the static style's properties, so a
// widget keeps the copies it applies in its own record (LVGL keeps a pointer to each).

#include "lvgl.h"

namespace qvn::display {

// Palette (24-bit RGB).
inline constexpr uint32_t kColorDarkSlate = 0x424E54;
inline constexpr uint32_t kColorBackground = 0xF3F5F5;
inline constexpr uint32_t kColorBlue = 0x007BC1;
inline constexpr uint32_t kColorDarkBlue = 0x0073BB;
inline constexpr uint32_t kColorMutedText = 0xB9BFC2;
inline constexpr uint32_t kColorWhite = 0xFFFFFF;
inline constexpr uint32_t kColorBlack = 0x000000;
// Set directly on objects by their widgets.
inline constexpr uint32_t kColorBatterySeparator = 0x268FCA;
inline constexpr uint32_t kColorAlertTitle = 0xCA3C3D;

// Fills every style once; call after LVGL is initialised and before any widget exists.
int stylesInit();

lv_style_t getScreenStyle();
lv_style_t getTopBarStyle();
lv_style_t getOverlayTextStyle();
lv_style_t getTitleStyle();
lv_style_t getContentStyle();
lv_style_t getContentTextStyle();
lv_style_t getContentImageAreaStyle();
lv_style_t getInfoRowStyle();
lv_style_t getInfoRowNameStyle();
lv_style_t getInfoRowValueStyle();
lv_style_t getInfoRowUnitStyle();
lv_style_t getPillContainerStyle();
lv_style_t getLangListStyle();
lv_style_t getLangListItemStyle();
lv_style_t getLangListItemActiveStyle();
lv_style_t getLangListItemFocusedStyle();
lv_style_t getPillOutlineStyle();
lv_style_t getPillFilledStyle();
lv_style_t getPillWhiteStyle();
lv_style_t getPillSelectedStyle();
lv_style_t getPillMutedStyle();
lv_style_t getBatteryBarStyle();
lv_style_t getBatteryIndicatorStyle();
lv_style_t getBatteryTextStyle();

}  // namespace qvn::display
