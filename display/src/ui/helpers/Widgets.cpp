#include "Widgets.h"

#include "Assets.h"
#include "Styles.h"
#include "UiEvse.h"

namespace qvn::display {

namespace {

constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kTitleHeight = 54;
constexpr int32_t kTitleTop = 72;
constexpr int32_t kContentHeight = 425;
constexpr int32_t kContentTop = 126;
// Height shared by the text and the image area below it.
constexpr int32_t kContentTextAndAreaHeight = 376;
constexpr int32_t kPictureGap = 24;

constexpr int32_t kRowWidth = 975;
constexpr int32_t kRowHeight = 54;
constexpr int32_t kRowLabelHeight = 33;

constexpr int32_t kBatteryWidth = 975;
constexpr int32_t kBatteryHeight = 64;
constexpr int32_t kBatteryBoxWidth = 192;

// LVGL keeps a pointer to the points of a line, so they live for the whole program.
const lv_point_precise_t kBatterySeparatorPoints[2] = {{0, 0}, {0, kBatteryHeight}};

// Gives an icon the effective text colour of `from` at full recolour opacity.
void tintLikeText(lv_obj_t* icon, lv_obj_t* from) {
    const lv_style_value_t colour = lv_obj_get_style_prop(from, LV_PART_MAIN, LV_STYLE_TEXT_COLOR);
    lv_obj_set_style_image_recolor(icon, colour.color, 0);
    lv_obj_set_style_image_recolor_opa(icon, LV_OPA_COVER, 0);
}

// The image area fills what the text leaves of the content; the picture follows the text.
void placeBelowText(Content* content) {
    lv_obj_update_layout(content->label);
    lv_obj_set_size(content->imageArea, kScreenWidth,
                    kContentTextAndAreaHeight - lv_obj_get_height(content->label));
    lv_obj_align_to(content->imageArea, content->label, LV_ALIGN_OUT_BOTTOM_MID, 0, 0);
    if (content->image != nullptr) {
        lv_obj_update_layout(content->image);
        lv_obj_update_layout(content->label);
        lv_obj_align_to(content->image, content->label, LV_ALIGN_OUT_BOTTOM_MID, 0, kPictureGap);
    }
}

}  // namespace

lv_obj_t* screenContainer() {
    return lv_obj_get_child(lv_display_get_screen_active(lv_display_get_default()), 0);
}

int titleCreate(Title* title, const char* text) {
    lv_obj_t* parent = screenContainer();
    title->container = lv_obj_create(parent);
    title->style = getTitleStyle();
    lv_obj_add_style(title->container, &title->style, 0);
    lv_obj_set_size(title->container, kScreenWidth, kTitleHeight);
    lv_obj_align(title->container, LV_ALIGN_TOP_MID, 0, kTitleTop);

    title->label = lv_label_create(title->container);
    lv_label_set_text_fmt(title->label, "%s", text);
    lv_obj_align(title->label, LV_ALIGN_CENTER, 0, 0);

    lv_obj_set_scrollbar_mode(title->container, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_scrollbar_mode(title->label, LV_SCROLLBAR_MODE_OFF);
    return 0;
}

int titleSetText(Title* title, const char* text) {
    lv_label_set_text_fmt(title->label, "%s", text);
    lv_obj_align(title->label, LV_ALIGN_CENTER, 0, 0);
    return 0;
}

int contentCreate(Content* content, const char* text, const char* imageSource) {
    content->container = lv_obj_create(screenContainer());
    content->containerStyle = getContentStyle();
    lv_obj_add_style(content->container, &content->containerStyle, 0);
    lv_obj_set_size(content->container, kScreenWidth, kContentHeight);
    lv_obj_align(content->container, LV_ALIGN_TOP_MID, 0, kContentTop);
    lv_obj_set_scrollbar_mode(content->container, LV_SCROLLBAR_MODE_OFF);

    content->image = nullptr;
    if (imageSource != nullptr) {
        content->image = lv_image_create(content->container);
        lv_image_set_src(content->image, imageSource);
        lv_obj_set_size(content->image, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
        lv_obj_align(content->image, LV_ALIGN_CENTER, 0, 0);
        lv_obj_set_scrollbar_mode(content->image, LV_SCROLLBAR_MODE_OFF);
    }

    content->label = nullptr;
    if (text != nullptr) {
        content->label = lv_label_create(content->container);
        lv_label_set_text(content->label, text);
        lv_obj_set_height(content->label, LV_SIZE_CONTENT);
        lv_obj_align(content->label, LV_ALIGN_TOP_MID, 0, 0);
        lv_obj_set_style_text_align(content->label, LV_TEXT_ALIGN_CENTER, 0);
        content->textStyle = getContentTextStyle();
        lv_obj_add_style(content->label, &content->textStyle, 0);
        lv_obj_set_scrollbar_mode(content->label, LV_SCROLLBAR_MODE_OFF);
    }

    content->imageArea = lv_obj_create(content->container);
    if (content->label != nullptr) {
        placeBelowText(content);
    } else {
        lv_obj_set_size(content->imageArea, kScreenWidth, kContentHeight);
        lv_obj_align(content->imageArea, LV_ALIGN_TOP_MID, 0, 0);
    }
    content->imageAreaStyle = getContentImageAreaStyle();
    lv_obj_add_style(content->imageArea, &content->imageAreaStyle, 0);
    lv_obj_set_scrollbar_mode(content->imageArea, LV_SCROLLBAR_MODE_OFF);
    return 0;
}

int contentSetText(Content* content, const char* text) {
    // A content made without text has no label to write to; the screens that change their text
    // make their content with "".
    if (content->label == nullptr) {
        return 0;
    }
    lv_label_set_text(content->label, text);
    lv_obj_set_height(content->label, LV_SIZE_CONTENT);
    lv_obj_align(content->label, LV_ALIGN_TOP_MID, 0, 0);
    placeBelowText(content);
    return 0;
}

lv_obj_t* contentGetImageArea(Content* content) {
    return content->imageArea;
}

namespace {

// Between the name and the value, as between the icon and the name.
constexpr int32_t kValueNameGap = 24;

// The value ends 8 pixels left of the unit. A value wider than the room left of that, after the
// name, is cut and ends in dots rather than drawn over the name.
void fitInfoRowValue(InfoRow* row) {
    lv_label_set_long_mode(row->valueLabel, LV_LABEL_LONG_WRAP);
    lv_obj_set_width(row->valueLabel, LV_SIZE_CONTENT);
    lv_obj_update_layout(row->container);
    lv_area_t name;
    lv_area_t unit;
    lv_obj_get_coords(row->nameLabel, &name);
    lv_obj_get_coords(row->unitLabel, &unit);
    const int32_t room = unit.x1 - 8 - (name.x2 + 1) - kValueNameGap;
    if (lv_obj_get_width(row->valueLabel) > room) {
        lv_label_set_long_mode(row->valueLabel, LV_LABEL_LONG_DOT);
        lv_obj_set_width(row->valueLabel, room > 0 ? room : 0);
    }
    lv_obj_align_to(row->valueLabel, row->unitLabel, LV_ALIGN_OUT_LEFT_MID, -8, 0);
}

}  // namespace

int infoRowCreate(InfoRow* row, lv_obj_t* parent, const char* iconSource, const char* name,
                  const char* value, const char* unit) {
    row->container = lv_obj_create(parent);
    row->rowStyle = getInfoRowStyle();
    lv_obj_add_style(row->container, &row->rowStyle, 0);
    lv_obj_set_size(row->container, kRowWidth, kRowHeight);
    lv_obj_align(row->container, LV_ALIGN_TOP_MID, 0, 0);
    lv_obj_set_scrollbar_mode(row->container, LV_SCROLLBAR_MODE_OFF);

    row->icon = lv_image_create(row->container);
    lv_image_set_src(row->icon, iconSource);
    lv_obj_set_size(row->icon, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_align(row->icon, LV_ALIGN_LEFT_MID, 0, 0);
    lv_obj_set_scrollbar_mode(row->icon, LV_SCROLLBAR_MODE_OFF);

    row->nameLabel = lv_label_create(row->container);
    lv_label_set_text(row->nameLabel, name);
    lv_obj_set_height(row->nameLabel, kRowLabelHeight);
    lv_obj_align_to(row->nameLabel, row->icon, LV_ALIGN_OUT_RIGHT_MID, 24, 0);
    row->nameStyle = getInfoRowNameStyle();
    lv_obj_add_style(row->nameLabel, &row->nameStyle, 0);
    lv_obj_set_scrollbar_mode(row->nameLabel, LV_SCROLLBAR_MODE_OFF);

    tintLikeText(row->icon, row->nameLabel);

    row->unitLabel = lv_label_create(row->container);
    lv_obj_set_height(row->unitLabel, kRowLabelHeight);
    lv_obj_align(row->unitLabel, LV_ALIGN_RIGHT_MID, 0, 0);
    row->unitStyle = getInfoRowUnitStyle();
    lv_obj_add_style(row->unitLabel, &row->unitStyle, 0);
    lv_label_set_text(row->unitLabel, unit);
    lv_obj_set_scrollbar_mode(row->unitLabel, LV_SCROLLBAR_MODE_OFF);

    row->valueLabel = lv_label_create(row->container);
    row->valueStyle = getInfoRowValueStyle();
    lv_obj_add_style(row->valueLabel, &row->valueStyle, 0);
    lv_label_set_text(row->valueLabel, value);
    lv_obj_set_height(row->valueLabel, kRowLabelHeight);
    lv_obj_set_scrollbar_mode(row->valueLabel, LV_SCROLLBAR_MODE_OFF);
    fitInfoRowValue(row);
    return 0;
}

int infoRowSetValue(InfoRow* row, const char* value) {
    lv_label_set_text(row->valueLabel, value);
    fitInfoRowValue(row);
    return 0;
}

lv_obj_t* infoRowGetObj(InfoRow* row) {
    return row->container;
}

int batteryShownPercent(int percent) {
    return percent >= 0 && percent <= 100 ? percent : -1;
}

std::string batteryPercentText(int percent) {
    return std::to_string(batteryShownPercent(percent)) + " %";
}

int batteryBarValue(int percent) {
    return 81 * batteryShownPercent(percent) / 100 + 19;
}

int batteryCreate(Battery* battery, lv_obj_t* parent) {
    battery->barStyle = getBatteryBarStyle();
    battery->indicatorStyle = getBatteryIndicatorStyle();
    battery->textStyle = getBatteryTextStyle();

    battery->bar = lv_bar_create(parent);
    lv_obj_add_style(battery->bar, &battery->barStyle, 0);
    lv_obj_add_style(battery->bar, &battery->indicatorStyle, LV_PART_INDICATOR);
    lv_obj_set_size(battery->bar, kBatteryWidth, kBatteryHeight);
    lv_bar_set_range(battery->bar, 0, 100);

    const int percent = readUiEvse().transaction.batteryLevelLast;
    lv_bar_set_value(battery->bar, batteryBarValue(percent), LV_ANIM_OFF);
    lv_obj_set_scrollbar_mode(battery->bar, LV_SCROLLBAR_MODE_OFF);

    battery->box = lv_obj_create(battery->bar);
    lv_obj_set_size(battery->box, kBatteryBoxWidth, kBatteryHeight);
    lv_obj_align(battery->box, LV_ALIGN_LEFT_MID, 0, 0);
    lv_obj_set_scrollbar_mode(battery->box, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_style_radius(battery->box, 0, 0);
    lv_obj_set_style_bg_color(battery->box, lv_color_hex(kColorBlue), 0);
    lv_obj_set_style_bg_opa(battery->box, LV_OPA_COVER, 0);
    lv_obj_set_style_outline_width(battery->box, 0, 0);
    lv_obj_set_style_border_width(battery->box, 0, 0);
    lv_obj_set_style_pad_left(battery->box, 0, 0);
    lv_obj_set_style_pad_right(battery->box, 0, 0);
    lv_obj_set_style_pad_top(battery->box, 0, 0);
    lv_obj_set_style_pad_bottom(battery->box, 0, 0);

    battery->icon = lv_image_create(battery->box);
    lv_image_set_src(battery->icon, assetSource("icons/battery.png").c_str());
    lv_obj_set_size(battery->icon, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_align(battery->icon, LV_ALIGN_LEFT_MID, 16, 0);

    battery->label = lv_label_create(battery->box);
    lv_label_set_text(battery->label, batteryPercentText(percent).c_str());
    lv_obj_set_style_text_align(battery->label, LV_TEXT_ALIGN_RIGHT, 0);
    lv_obj_set_size(battery->label, 103, 49);
    lv_obj_align_to(battery->label, battery->icon, LV_ALIGN_OUT_RIGHT_MID, 16, 0);
    lv_obj_add_style(battery->label, &battery->textStyle, 0);

    tintLikeText(battery->icon, battery->label);

    battery->line = lv_line_create(battery->box);
    lv_line_set_points(battery->line, kBatterySeparatorPoints, 2);
    lv_obj_set_style_line_width(battery->line, 2, 0);
    lv_obj_set_style_line_color(battery->line, lv_color_hex(kColorBatterySeparator), 0);
    lv_obj_align(battery->line, LV_ALIGN_RIGHT_MID, 0, 0);
    return 0;
}

int batterySetPercent(Battery* battery, int percent) {
    lv_bar_set_value(battery->bar, batteryBarValue(percent), LV_ANIM_ON);
    lv_label_set_text(battery->label, batteryPercentText(percent).c_str());
    return 0;
}

lv_obj_t* batteryGetObj(Battery* battery) {
    return battery->bar;
}

}  // namespace qvn::display
