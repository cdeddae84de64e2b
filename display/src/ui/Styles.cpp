#include "Styles.h"

namespace qvn::display {

namespace {

lv_style_t screenStyle;
lv_style_t topBarStyle;
lv_style_t overlayTextStyle;
lv_style_t titleStyle;
lv_style_t contentStyle;
lv_style_t contentTextStyle;
lv_style_t contentImageAreaStyle;
lv_style_t infoRowStyle;
lv_style_t infoRowNameStyle;
lv_style_t infoRowValueStyle;
lv_style_t infoRowUnitStyle;
lv_style_t pillContainerStyle;
lv_style_t langListStyle;
lv_style_t langListItemStyle;
lv_style_t langListItemActiveStyle;
lv_style_t langListItemFocusedStyle;
lv_style_t pillOutlineStyle;
lv_style_t pillFilledStyle;
lv_style_t pillWhiteStyle;
lv_style_t pillSelectedStyle;
lv_style_t pillMutedStyle;
lv_style_t batteryBarStyle;
lv_style_t batteryIndicatorStyle;
lv_style_t batteryTextStyle;

void setText(lv_style_t* style, uint32_t color, const lv_font_t* font) {
    lv_style_set_text_color(style, lv_color_hex(color));
    lv_style_set_text_font(style, font);
}

void setBackground(lv_style_t* style, uint32_t color, lv_opa_t opa) {
    lv_style_set_bg_color(style, lv_color_hex(color));
    lv_style_set_bg_opa(style, opa);
}

void setPadding(lv_style_t* style, int32_t horizontal, int32_t vertical) {
    lv_style_set_pad_left(style, horizontal);
    lv_style_set_pad_right(style, horizontal);
    lv_style_set_pad_top(style, vertical);
    lv_style_set_pad_bottom(style, vertical);
}

// Background, padding, no border and no outline: the common frame of most styles.
void setFrame(lv_style_t* style, uint32_t bgColor, lv_opa_t bgOpa, int32_t padH, int32_t padV) {
    setBackground(style, bgColor, bgOpa);
    setPadding(style, padH, padV);
    lv_style_set_border_width(style, 0);
    lv_style_set_outline_width(style, 0);
}

void setLangListItem(lv_style_t* style, uint32_t textColor, const lv_font_t* font, uint32_t bgColor, lv_opa_t bgOpa) {
    setText(style, textColor, font);
    lv_style_set_text_opa(style, LV_OPA_COVER);
    setBackground(style, bgColor, bgOpa);
    setPadding(style, 0, 0);
    lv_style_set_border_width(style, 1);
    lv_style_set_outline_width(style, 0);
    lv_style_set_radius(style, 0);
}

void setPill(lv_style_t* style, uint32_t textColor, uint32_t bgColor, lv_opa_t bgOpa, int32_t borderWidth,
             uint32_t borderColor, lv_opa_t borderOpa) {
    setText(style, textColor, &fontBold32);
    setBackground(style, bgColor, bgOpa);
    setPadding(style, 0, 0);
    lv_style_set_border_width(style, borderWidth);
    lv_style_set_border_color(style, lv_color_hex(borderColor));
    lv_style_set_border_opa(style, borderOpa);
    lv_style_set_outline_width(style, 0);
    lv_style_set_shadow_opa(style, LV_OPA_TRANSP);
    lv_style_set_radius(style, 160);
}

}  // namespace

int stylesInit() {
    lv_style_t* all[] = {&screenStyle, &topBarStyle, &overlayTextStyle, &titleStyle, &contentStyle,
                         &contentTextStyle, &contentImageAreaStyle, &infoRowStyle, &infoRowNameStyle,
                         &infoRowValueStyle, &infoRowUnitStyle, &pillContainerStyle, &langListStyle,
                         &langListItemStyle, &langListItemActiveStyle, &langListItemFocusedStyle,
                         &pillOutlineStyle, &pillFilledStyle, &pillWhiteStyle, &pillSelectedStyle,
                         &pillMutedStyle, &batteryBarStyle, &batteryIndicatorStyle, &batteryTextStyle};
    for (lv_style_t* style : all) lv_style_init(style);

    setText(&screenStyle, kColorDarkSlate, &fontMedium31);
    setFrame(&screenStyle, kColorBackground, LV_OPA_COVER, 0, 0);

    setText(&topBarStyle, kColorDarkSlate, &fontLight31);
    setFrame(&topBarStyle, kColorBackground, LV_OPA_TRANSP, 8, 8);

    setText(&overlayTextStyle, kColorDarkSlate, &fontBold32);
    setFrame(&overlayTextStyle, kColorBackground, LV_OPA_TRANSP, 0, 0);

    setText(&titleStyle, kColorDarkSlate, &fontLight54);
    setFrame(&titleStyle, kColorBackground, LV_OPA_TRANSP, 24, 0);

    setFrame(&contentStyle, kColorBackground, LV_OPA_TRANSP, 24, 0);

    setText(&contentTextStyle, kColorDarkSlate, &fontMedium31);
    setFrame(&contentTextStyle, kColorBackground, LV_OPA_TRANSP, 24, 8);

    setFrame(&contentImageAreaStyle, kColorBackground, LV_OPA_TRANSP, 24, 0);

    setFrame(&infoRowStyle, kColorWhite, LV_OPA_COVER, 16, 6);
    lv_style_set_radius(&infoRowStyle, 0);

    setText(&infoRowNameStyle, kColorDarkSlate, &fontMedium31);
    setFrame(&infoRowNameStyle, kColorWhite, LV_OPA_TRANSP, 0, 0);

    setText(&infoRowValueStyle, kColorDarkSlate, &fontBold32);
    setFrame(&infoRowValueStyle, kColorWhite, LV_OPA_TRANSP, 0, 0);

    setText(&infoRowUnitStyle, kColorDarkSlate, &fontLight31);
    setFrame(&infoRowUnitStyle, kColorWhite, LV_OPA_TRANSP, 0, 0);

    setFrame(&pillContainerStyle, kColorBackground, LV_OPA_TRANSP, 0, 0);
    lv_style_set_radius(&pillContainerStyle, 0);

    setBackground(&langListStyle, kColorBackground, LV_OPA_TRANSP);
    setPadding(&langListStyle, 0, 0);
    lv_style_set_pad_row(&langListStyle, 0);
    lv_style_set_border_width(&langListStyle, 2);
    lv_style_set_outline_width(&langListStyle, 0);
    lv_style_set_radius(&langListStyle, 12);
    lv_style_set_clip_corner(&langListStyle, true);

    setLangListItem(&langListItemStyle, kColorBlack, &fontMedium31, kColorWhite, LV_OPA_COVER);
    setLangListItem(&langListItemActiveStyle, kColorBlue, &fontBold32, kColorBlue, 25);
    setLangListItem(&langListItemFocusedStyle, kColorWhite, &fontMedium31, kColorBlue, LV_OPA_COVER);

    setPill(&pillOutlineStyle, kColorDarkBlue, kColorDarkSlate, LV_OPA_TRANSP, 2, kColorDarkSlate, 92);
    setPill(&pillFilledStyle, kColorWhite, kColorBlue, LV_OPA_COVER, 2, kColorBlue, LV_OPA_COVER);
    setPill(&pillWhiteStyle, kColorBlue, kColorWhite, LV_OPA_COVER, 2, kColorDarkSlate, 92);
    setPill(&pillSelectedStyle, kColorDarkBlue, kColorBlue, 25, 4, kColorBlue, LV_OPA_COVER);
    setPill(&pillMutedStyle, kColorMutedText, kColorWhite, LV_OPA_COVER, 2, kColorDarkSlate, 92);

    setBackground(&batteryBarStyle, kColorWhite, LV_OPA_COVER);
    lv_style_set_radius(&batteryBarStyle, 6);
    lv_style_set_clip_corner(&batteryBarStyle, true);
    lv_style_set_anim_duration(&batteryBarStyle, 500);

    setBackground(&batteryIndicatorStyle, kColorBlue, LV_OPA_COVER);
    lv_style_set_radius(&batteryIndicatorStyle, 6);
    lv_style_set_clip_corner(&batteryIndicatorStyle, true);

    setText(&batteryTextStyle, kColorWhite, &fontBold44);
    lv_style_set_text_opa(&batteryTextStyle, LV_OPA_COVER);
    lv_style_set_bg_opa(&batteryTextStyle, LV_OPA_TRANSP);

    return 0;
}

lv_style_t getScreenStyle() { return screenStyle; }
lv_style_t getTopBarStyle() { return topBarStyle; }
lv_style_t getOverlayTextStyle() { return overlayTextStyle; }
lv_style_t getTitleStyle() { return titleStyle; }
lv_style_t getContentStyle() { return contentStyle; }
lv_style_t getContentTextStyle() { return contentTextStyle; }
lv_style_t getContentImageAreaStyle() { return contentImageAreaStyle; }
lv_style_t getInfoRowStyle() { return infoRowStyle; }
lv_style_t getInfoRowNameStyle() { return infoRowNameStyle; }
lv_style_t getInfoRowValueStyle() { return infoRowValueStyle; }
lv_style_t getInfoRowUnitStyle() { return infoRowUnitStyle; }
lv_style_t getPillContainerStyle() { return pillContainerStyle; }
lv_style_t getLangListStyle() { return langListStyle; }
lv_style_t getLangListItemStyle() { return langListItemStyle; }
lv_style_t getLangListItemActiveStyle() { return langListItemActiveStyle; }
lv_style_t getLangListItemFocusedStyle() { return langListItemFocusedStyle; }
lv_style_t getPillOutlineStyle() { return pillOutlineStyle; }
lv_style_t getPillFilledStyle() { return pillFilledStyle; }
lv_style_t getPillWhiteStyle() { return pillWhiteStyle; }
lv_style_t getPillSelectedStyle() { return pillSelectedStyle; }
lv_style_t getPillMutedStyle() { return pillMutedStyle; }
lv_style_t getBatteryBarStyle() { return batteryBarStyle; }
lv_style_t getBatteryIndicatorStyle() { return batteryIndicatorStyle; }
lv_style_t getBatteryTextStyle() { return batteryTextStyle; }

}  // namespace qvn::display
