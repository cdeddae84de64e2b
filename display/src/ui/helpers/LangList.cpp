#include "LangList.h"

#include <cstring>
#include <string>

#include <qvn/logging/Logger.h>

#include "Assets.h"
#include "Styles.h"
#include "Ui.h"

namespace qvn::display {

const LanguageRow languageTable[kLanguageCount] = {
    {"cs_CZ", "Čeština"},
    {"de_DE", "Deutsch"},
    {"en_GB", "English"},
    {"es_ES", "Español"},
    {"fr_FR", "Français"},
    {"it_IT", "Italiano"},
    {"nl_NL", "Nederlands"},
    {"nn_NO", "Norsk"},
    {"pl_PL", "Polski"},
    {"pt_PT", "Português"},
    {"ro_RO", "Română"},
    {"tr_TR", "Türkçe"},
};

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}

constexpr int32_t kListWidth = 326;
constexpr int32_t kListHeight = 369;
constexpr int32_t kItemHeight = 62;
constexpr int32_t kNameWidth = 214;
constexpr int32_t kCheckSize = 32;

}  // namespace

void langListCreate(LangList* list, lv_obj_t* parent) {
    list->container = lv_obj_create(parent);
    lv_obj_set_flex_flow(list->container, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_size(list->container, kListWidth, kListHeight);
    lv_obj_align(list->container, LV_ALIGN_CENTER, 0, 0);
    list->style = getLangListStyle();
    lv_obj_add_style(list->container, &list->style, 0);
    lv_obj_set_scroll_dir(list->container, LV_DIR_VER);

    for (int i = 0; i < kLanguageCount; ++i) {
        const bool active = uiModel().getEvseLanguage(1) == languageTable[i].code;
        if (active) {
            SPDLOG_LOGGER_DEBUG(logger(), "Active language is: {}", languageTable[i].code);
        }
        langListItemCreate(list->container, &list->items[i], languageTable[i].nativeName, active);
    }

    list->focused = list->items[0].active ? 1 : 0;
    langListItemFocus(&list->items[list->focused]);
}

void langListItemCreate(lv_obj_t* parent, LangListItem* item, const char* nativeName, bool active) {
    item->container = lv_obj_create(parent);
    item->normalStyle = getLangListItemStyle();
    item->activeStyle = getLangListItemActiveStyle();
    item->focusedStyle = getLangListItemFocusedStyle();

    item->icon = lv_image_create(item->container);
    if (active) {
        lv_image_set_src(item->icon, assetSource("icons/select.png").c_str());
        item->active = true;
    }

    item->label = lv_label_create(item->container);
    lv_label_set_text(item->label, nativeName);

    lv_obj_set_size(item->container, kListWidth, kItemHeight);
    lv_obj_set_size(item->label, kNameWidth, LV_SIZE_CONTENT);
    lv_obj_set_size(item->icon, kCheckSize, kCheckSize);

    if (active) {
        lv_obj_add_style(item->container, &item->activeStyle, 0);
        const lv_style_value_t colour = lv_obj_get_style_prop(item->container, LV_PART_MAIN, LV_STYLE_TEXT_COLOR);
        lv_obj_set_style_image_recolor(item->icon, colour.color, 0);
        lv_obj_set_style_image_recolor_opa(item->icon, LV_OPA_COVER, 0);
    } else {
        lv_obj_add_style(item->container, &item->normalStyle, 0);
    }

    lv_obj_align(item->label, LV_ALIGN_LEFT_MID, 32, 0);
    lv_obj_align_to(item->icon, item->label, LV_ALIGN_OUT_RIGHT_MID, 16, 0);
}

void langListItemFocus(LangListItem* item) {
    lv_obj_replace_style(item->container, &item->normalStyle, &item->focusedStyle, 0);
}

void langListItemSetFocused(LangListItem* item, bool focused) {
    if (focused) {
        langListItemFocus(item);
    } else {
        lv_obj_replace_style(item->container, &item->focusedStyle, &item->normalStyle, 0);
    }
}

void langListMoveFocus(LangList* list, int step) {
    langListItemSetFocused(&list->items[list->focused], false);

    int i = static_cast<int>(list->focused);
    int wrapTarget = -1;
    // At most one entry is active, so this ends within two rounds.
    do {
        i += step;
        if (i < 0) {
            i += kLanguageCount;
            wrapTarget = kLanguageCount - 1;
        } else if (i > kLanguageCount - 1) {
            i -= kLanguageCount;
            wrapTarget = 0;
        }
    } while (list->items[i].active);

    langListItemFocus(&list->items[i]);
    lv_obj_scroll_to_view(list->items[wrapTarget >= 0 ? wrapTarget : i].container, LV_ANIM_OFF);
    list->focused = static_cast<std::uint32_t>(i);
}

void langListNext(LangList* list) {
    langListMoveFocus(list, +1);
}

void langListPrev(LangList* list) {
    langListMoveFocus(list, -1);
}

const char* langListSelectedCode(LangList* list) {
    return languageTable[list->focused].code;
}

}  // namespace qvn::display
