#pragma once

// The basic widgets the screens are built from: the title line, the content area, info rows and
// the state-of-charge battery. Each is a record of LVGL object pointers plus the style copies
// it applies (LVGL keeps pointers to them, so the record must live as long as the objects).
// Every function runs with the LVGL lock held; none takes a lock. Objects are never deleted
// here: the screen manager deletes them with the screen.

#include <string>

#include "lvgl.h"

namespace qvn::display {

struct Title {
    lv_obj_t* container;
    lv_obj_t* label;
    lv_style_t style;
};

struct Content {
    lv_obj_t* container;
    lv_obj_t* label;  // null when made without text
    lv_obj_t* imageArea;
    lv_obj_t* image;  // null when made without picture
    lv_style_t containerStyle;
    lv_style_t textStyle;
    lv_style_t imageAreaStyle;
};

struct InfoRow {
    lv_obj_t* container;
    lv_obj_t* icon;
    lv_obj_t* nameLabel;
    lv_obj_t* valueLabel;
    lv_obj_t* unitLabel;
    lv_style_t rowStyle;
    lv_style_t nameStyle;
    lv_style_t valueStyle;
    lv_style_t unitStyle;
};

struct Battery {
    lv_style_t barStyle;
    lv_style_t indicatorStyle;
    lv_style_t textStyle;
    lv_obj_t* bar;
    lv_obj_t* box;
    lv_obj_t* icon;
    lv_obj_t* label;
    lv_obj_t* line;
};

// The container the screen manager made for the shown screen: child 0 of the active screen of
// the default display.
lv_obj_t* screenContainer();

int titleCreate(Title* title, const char* text);
// Shows the text as it is ("%" included) and centres it again.
int titleSetText(Title* title, const char* text);

// A centred text at the top (when text is not null; "" is enough to set one later), a picture
// (when imageSource is not null) and an image area below the text for a screen's own objects.
int contentCreate(Content* content, const char* text, const char* imageSource);
// Replaces the text and moves the image area and the picture below it. Does nothing on a
// content made without text.
int contentSetText(Content* content, const char* text);
lv_obj_t* contentGetImageArea(Content* content);

int infoRowCreate(InfoRow* row, lv_obj_t* parent, const char* iconSource, const char* name,
                  const char* value, const char* unit);
// A value too wide for the room between the name and the unit ends in dots.
int infoRowSetValue(InfoRow* row, const char* value);
lv_obj_t* infoRowGetObj(InfoRow* row);

// Shows EVSE 1's last state of charge.
int batteryCreate(Battery* battery, lv_obj_t* parent);
// Glides the bar to the new value and rewrites the percentage.
int batterySetPercent(Battery* battery, int percent);
// A level outside 0 to 100 (some equipment sends a "not available" marker such as INT32_MAX) is
// shown as an unknown level, -1.
int batteryShownPercent(int percent);
// "42 %", "-1 %".
std::string batteryPercentText(int percent);
// The bar value for a percentage: the first 19 of 100 lie under the box at the bar's left.
int batteryBarValue(int percent);
lv_obj_t* batteryGetObj(Battery* battery);

}  // namespace qvn::display
