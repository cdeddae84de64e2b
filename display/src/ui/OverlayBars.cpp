#include "OverlayBars.h"

#include <chrono>
#include <string>

#include <qvn/logging/Logger.h>
#include <qvn/support/WallClock.h>

#include "Overlay.h"
#include "Styles.h"
#include "Ui.h"

namespace qvn::display {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}

const std::string kStationIcon = "A:/usr/share/qvn/zavi/display/assets/icons/ev-station.png";

lv_obj_t* topLayer() { return lv_display_get_layer_top(lv_display_get_default()); }

void tintWithTextColor(lv_obj_t* image, lv_obj_t* textSource) {
    const lv_style_value_t color = lv_obj_get_style_prop(textSource, LV_PART_MAIN, LV_STYLE_TEXT_COLOR);
    lv_obj_set_style_image_recolor(image, color.color, 0);
    lv_obj_set_style_image_recolor_opa(image, LV_OPA_COVER, 0);
}

}  // namespace

void overlayBarsCreate(OverlayBars* bars) {
    bars->container = lv_obj_create(topLayer());
    lv_obj_set_size(bars->container, 1024, 56);
    bars->barStyle = getTopBarStyle();
    bars->textStyle = getOverlayTextStyle();
    lv_obj_add_style(bars->container, &bars->barStyle, 0);
    lv_obj_set_scrollbar_mode(bars->container, LV_SCROLLBAR_MODE_OFF);

    bars->clockLabel = lv_label_create(bars->container);
    lv_obj_align(bars->clockLabel, LV_ALIGN_RIGHT_MID, -8, 0);
    lv_obj_add_style(bars->clockLabel, &bars->textStyle, 0);
    lv_obj_set_scrollbar_mode(bars->clockLabel, LV_SCROLLBAR_MODE_OFF);

    PowerIndicator& power = bars->power;
    power.box = lv_obj_create(bars->container);
    power.typeLabel = lv_label_create(power.box);
    power.powerLabel = lv_label_create(power.box);
    for (lv_obj_t* obj : {power.box, power.typeLabel, power.powerLabel}) {
        lv_obj_add_style(obj, &bars->textStyle, 0);
        lv_obj_set_scrollbar_mode(obj, LV_SCROLLBAR_MODE_OFF);
    }
    lv_obj_set_size(power.box, 150, 33);
    lv_obj_set_size(power.typeLabel, 33, 33);
    lv_obj_set_size(power.powerLabel, 28, 33);
    lv_obj_align(power.box, LV_ALIGN_LEFT_MID, 8, 0);
    lv_obj_align(power.typeLabel, LV_ALIGN_LEFT_MID, 0, 0);
    lv_obj_align_to(power.powerLabel, power.typeLabel, LV_ALIGN_OUT_RIGHT_MID, 8, -1);

    lv_obj_align(bars->container, LV_ALIGN_CENTER, 0, -272);
    overlayBarsUpdate(bars);
}

void overlayBarsUpdate(OverlayBars* bars) {
    updateClock(bars->clockLabel);
    updatePower(&bars->power);
}

void overlayBarsUpdateClock(OverlayBars* bars) { updateClock(bars->clockLabel); }

void updateClock(lv_obj_t* label) {
    const std::string zone = uiModel().getStation().timezone;
    const auto now = qvn::support::wallClockNow().time_since_epoch();
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    const std::string text = formatClock(zone, seconds);
    // Setting the same text would still redraw the label every second.
    const char* shown = lv_label_get_text(label);
    if (shown == nullptr || text != shown) {
        lv_label_set_text(label, text.c_str());
    }
}

void updatePower(PowerIndicator* power) {
    std::string type;
    const Identification specifications = uiModel().getStation().specifications;
    switch (specifications.topology) {
        case Topology::AC:
            type = "AC";
            break;
        case Topology::DC:
            type = "DC";
            break;
        default:
            SPDLOG_LOGGER_ERROR(logger(), "Error topology unknown {}", specifications.topology);
            break;
    }
    lv_label_set_text(power->typeLabel, type.c_str());
    lv_label_set_text(power->powerLabel, specifications.commercialPower.c_str());
    lv_obj_set_width(power->typeLabel, LV_SIZE_CONTENT);
    lv_obj_set_width(power->powerLabel, LV_SIZE_CONTENT);
    lv_obj_align(power->typeLabel, LV_ALIGN_LEFT_MID, 0, 0);
    lv_obj_align_to(power->powerLabel, power->typeLabel, LV_ALIGN_OUT_RIGHT_MID, 8, -1);
}

void stationBarCreate(StationBar* bar) {
    bar->container = lv_obj_create(topLayer());
    bar->style = getOverlayTextStyle();
    lv_obj_add_style(bar->container, &bar->style, 0);
    lv_obj_set_size(bar->container, 600, 49);
    lv_obj_align(bar->container, LV_ALIGN_CENTER, 0, 276);

    bar->icon = lv_image_create(bar->container);
    lv_image_set_src(bar->icon, kStationIcon.c_str());
    lv_obj_set_size(bar->icon, 24, 24);

    bar->label = lv_label_create(bar->container);
    const std::string name = uiModel().getStation().friendlyName;
    lv_label_set_text(bar->label, name.c_str());

    tintWithTextColor(bar->icon, bar->label);

    lv_obj_align(bar->label, LV_ALIGN_CENTER, 16, 0);
    lv_obj_align_to(bar->icon, bar->label, LV_ALIGN_OUT_LEFT_MID, -8, 0);
}

void stationBarUpdateName(StationBar* bar) {
    const std::string name = uiModel().getStation().friendlyName;
    lv_label_set_text(bar->label, name.c_str());
    lv_obj_update_layout(bar->label);
    lv_obj_align(bar->label, LV_ALIGN_CENTER, 16, 0);
    lv_obj_align_to(bar->icon, bar->label, LV_ALIGN_OUT_LEFT_TOP, -8, 0);
}

}  // namespace qvn::display
