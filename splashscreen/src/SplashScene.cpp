#include "SplashScene.h"

#include <qvn/support/InputFile.h>
#include <qvn/support/image_limits.h>

#include <iostream>

namespace qvn::splash {

lv_color_t readColour(const Deserializer& reader, const Token& object, const std::string& key) {
    return lv_color_hex(readColourValue(reader, object, key));
}

void styleScreen(lv_obj_t* screen, lv_color_t backgroundColor) {
    lv_obj_set_scrollbar_mode(screen, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_style_bg_color(screen, backgroundColor, LV_PART_MAIN);
}

std::optional<std::string> splashImageProblem(const std::string& path) {
    std::string head;
    try {
        head = qvn::support::readInputFileHead(path, QVN_IMAGE_FILE_LIMIT, QVN_PNG_HEADER_BYTES);
    } catch (const qvn::support::InputFileError& e) {
        return e.reason();
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    char why[160];
    if (qvn_png_check_header(reinterpret_cast<const unsigned char*>(head.data()), head.size(), &w, &h, why,
                             sizeof why) != 0) {
        return std::string(why);
    }
    return std::nullopt;
}

lv_obj_t* createImage(lv_obj_t* screen, const ImageSettings& settings) {
    lv_obj_t* image = lv_image_create(screen);
    // The image is decoded on the drawing thread: one that would block it (a FIFO) or take more
    // memory than the display can show stays out, like a missing file.
    if (const auto problem = splashImageProblem(settings.file)) {
        std::cerr << "Splash image " << settings.file << " not shown: " << *problem << std::endl;
    } else {
        const std::string source = "A:" + settings.file;
        // LVGL copies a file source, so the local text may go.
        lv_image_set_src(image, source.c_str());
    }
    lv_obj_align(image, LV_ALIGN_CENTER, settings.offsetX, settings.offsetY);
    lv_obj_set_style_image_opa(image, settings.opacity, LV_PART_MAIN);
    return image;
}

lv_obj_t* createSpinner(lv_obj_t* screen, const SpinnerSettings& settings) {
    lv_obj_t* spinner = lv_spinner_create(screen);
    lv_obj_set_size(spinner, settings.size, settings.size);
    lv_obj_align(spinner, LV_ALIGN_CENTER, settings.offsetX, settings.offsetY);
    lv_spinner_set_anim_params(spinner, settings.spinDuration, settings.indicatorAngle);
    lv_obj_set_style_arc_color(spinner, lv_color_hex(settings.backgroundColor), LV_PART_MAIN);
    lv_obj_set_style_arc_color(spinner, lv_color_hex(settings.indicatorColor), LV_PART_INDICATOR);
    lv_obj_set_style_arc_width(spinner, settings.indicatorWidth, LV_PART_INDICATOR);
    lv_obj_set_style_arc_rounded(spinner, settings.indicatorRounded, LV_PART_INDICATOR);
    lv_obj_set_style_arc_opa(spinner, settings.backgroundOpacity, LV_PART_MAIN);
    lv_obj_set_style_arc_opa(spinner, settings.indicatorOpacity, LV_PART_INDICATOR);
    return spinner;
}

lv_obj_t* createLabel(lv_obj_t* screen, const LabelSettings& settings) {
    lv_obj_t* label = lv_label_create(screen);
    lv_label_set_text(label, settings.text.c_str());
    lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN);
    lv_obj_align(label, LV_ALIGN_CENTER, settings.offsetX, settings.offsetY);
    lv_obj_set_style_text_color(label, lv_color_hex(settings.color), LV_PART_MAIN);
    lv_obj_set_style_text_font(label, &fontLight54, LV_PART_MAIN);
    lv_obj_set_style_text_opa(label, settings.opacity, LV_PART_MAIN);
    return label;
}

SplashObjects buildSplashScene(const Deserializer& reader, lv_obj_t* screen) {
    // Without a screen (LVGL made no display) the configuration is still read in full, so that
    // a bad one is rejected the same way.
    SplashObjects objects;
    const lv_color_t background = readColour(reader, reader.getMember(reader.root(), "display"), "backgroundColor");
    if (screen != nullptr) {
        styleScreen(screen, background);
    }
    if (const auto image = readImageSettings(reader); image && screen != nullptr) {
        objects.image = createImage(screen, *image);
    }
    if (const auto spinner = readSpinnerSettings(reader); spinner && screen != nullptr) {
        objects.spinner = createSpinner(screen, *spinner);
    }
    if (const auto label = readLabelSettings(reader); label && screen != nullptr) {
        objects.label = createLabel(screen, *label);
    }
    return objects;
}

}  // namespace qvn::splash
