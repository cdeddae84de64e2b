#pragma once

// The list of the twelve display languages on the language screen: native names, the language
// in force marked, a focus moved with wrap-around that skips the marked entry. Runs with the
// LVGL lock held.

#include <cstdint>

#include "lvgl.h"

namespace qvn::display {

inline constexpr int kLanguageCount = 12;

struct LanguageRow {
    const char* code;        // underscore form, as the model hands languages out
    const char* nativeName;  // UTF-8, shown untranslated
};

extern const LanguageRow languageTable[kLanguageCount];

struct LangListItem {
    lv_obj_t* container;
    lv_obj_t* label;
    lv_obj_t* icon;
    bool active;
    lv_style_t normalStyle;
    lv_style_t activeStyle;
    lv_style_t focusedStyle;
};

struct LangList {
    lv_obj_t* container;
    lv_style_t style;
    LangListItem items[kLanguageCount];
    std::uint32_t focused;
};

// Builds the list on `parent`; EVSE 1's language is the active entry, the focus is on the first
// other entry.
void langListCreate(LangList* list, lv_obj_t* parent);
void langListItemCreate(lv_obj_t* parent, LangListItem* item, const char* nativeName, bool active);
void langListItemFocus(LangListItem* item);
void langListItemSetFocused(LangListItem* item, bool focused);
// Moves the focus by step (+1 or -1), wrapping around and skipping the active entry.
void langListMoveFocus(LangList* list, int step);
void langListNext(LangList* list);
void langListPrev(LangList* list);
const char* langListSelectedCode(LangList* list);

}  // namespace qvn::display
