#include "TestSupport.h"

#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <stdexcept>

#include "Styles.h"

#include <qvn/display/drivers/HeadlessDisplay.h>

namespace qvn::display::test {

// --- FakeModel ---------------------------------------------------------------------------------

Cluster FakeModel::getCluster() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cluster_;
}

Station FakeModel::getStation() {
    std::lock_guard<std::mutex> lock(mutex_);
    return station_;
}

Evse FakeModel::getEvse(std::uint32_t evseId) {
    std::lock_guard<std::mutex> lock(mutex_);
    return evses_.at(evseId);
}

void FakeModel::skipTimeout(std::uint32_t evseId) {
    std::lock_guard<std::mutex> lock(mutex_);
    evses_.at(evseId);
    actions_.push_back("skipTimeout:" + std::to_string(evseId));
}

void FakeModel::stopCharging(std::uint32_t evseId) {
    std::lock_guard<std::mutex> lock(mutex_);
    evses_.at(evseId);
    actions_.push_back("stopCharging:" + std::to_string(evseId));
}

std::string FakeModel::getLanguage() {
    std::lock_guard<std::mutex> lock(mutex_);
    return language_;
}

std::string FakeModel::getEvseLanguage(std::uint32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    return language_;
}

void FakeModel::setLanguage(const std::string& language) {
    std::lock_guard<std::mutex> lock(mutex_);
    actions_.push_back("setLanguage:" + language);
}

void FakeModel::setEvseLanguage(std::uint32_t evseId, const std::string& language) {
    std::lock_guard<std::mutex> lock(mutex_);
    actions_.push_back("setEvseLanguage:" + std::to_string(evseId) + ":" + language);
}

int FakeModel::subscribe(Subscriber subscriber) {
    std::lock_guard<std::mutex> lock(mutex_);
    int id = 1;
    while (subscribers_.count(id) != 0) {
        ++id;
    }
    subscribers_[id] = std::move(subscriber);
    return id;
}

bool FakeModel::unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribers_.erase(id) != 0;
}

void FakeModel::notify() {
    std::map<int, Subscriber> copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        copy = subscribers_;
    }
    for (auto& entry : copy) {
        entry.second.callback(entry.second.userData);
    }
}

void FakeModel::setStation(const Station& station) {
    std::lock_guard<std::mutex> lock(mutex_);
    station_ = station;
}

void FakeModel::setCluster(const Cluster& cluster) {
    std::lock_guard<std::mutex> lock(mutex_);
    cluster_ = cluster;
}

void FakeModel::setEvse(const Evse& evse) {
    std::lock_guard<std::mutex> lock(mutex_);
    evses_[1] = evse;
}

void FakeModel::removeEvse() {
    std::lock_guard<std::mutex> lock(mutex_);
    evses_.erase(1);
}

void FakeModel::setEvseLanguageValue(const std::string& language) {
    std::lock_guard<std::mutex> lock(mutex_);
    language_ = language;
}

Evse FakeModel::evse() {
    std::lock_guard<std::mutex> lock(mutex_);
    return evses_.at(1);
}

std::size_t FakeModel::subscriberCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribers_.size();
}

std::vector<std::string> FakeModel::actions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return actions_;
}

void FakeModel::clearActions() {
    std::lock_guard<std::mutex> lock(mutex_);
    actions_.clear();
}

// --- RequestLog --------------------------------------------------------------------------------

RequestLog& RequestLog::instance() {
    static RequestLog log;
    return log;
}

void RequestLog::add(const std::string& request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    changed_.notify_all();
}

std::vector<std::string> RequestLog::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(requests_);
    return taken;
}

bool RequestLog::waitForAny(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !requests_.empty(); });
}

void fillSampleModel(FakeModel& model) {
    Station station;
    station.friendlyName = "Harbour car park 2";
    station.specifications.topology = Topology::DC;
    station.specifications.commercialPower = "50 kW";
    station.creditCardPaymentAvailable = true;
    model.setStation(station);

    Cluster cluster;
    cluster.authorizationMode = 2;
    for (const char* code : {"QJ402", "CX17", "QJ306"}) {
        qwz::CAlarmUpdate alarm;
        alarm.trigger = qwz::CAlarmTrigger{2, code};
        cluster.activeAlarms.push_back(alarm);
    }
    model.setCluster(cluster);

    Evse evse;
    evse.transaction.state = TransactionState::Charging;
    evse.transaction.energyMeterStart = 1000.0;
    evse.transaction.energyMeterLast = 13346.0;
    evse.transaction.timeStart = qvn::common::time::UnixTime(1700000000.0);
    evse.transaction.timeLast = qvn::common::time::UnixTime(1700003725.0);
    evse.transaction.instantaneousActivePower = 48200.0f;
    evse.transaction.batteryLevelLast = 64;
    evse.transaction.stopReason = StopReason::StoppedByEv;
    evse.authorization.lastStatus = AuthorizationStatus::Expired;
    model.setEvse(evse);
}

// --- LVGL --------------------------------------------------------------------------------------

namespace {

lv_display_t* display = nullptr;
lv_indev_t* keypad = nullptr;
lv_style_t screenStyle;

std::mutex keyMutex;
bool keyPressed = false;
std::uint32_t keyCode = 0;

void readKeypad(lv_indev_t*, lv_indev_data_t* data) {
    std::lock_guard<std::mutex> lock(keyMutex);
    data->state = keyPressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
    data->key = keyCode;
}

}  // namespace

void ensureLvgl() {
    if (display != nullptr) {
        return;
    }
    lv_init();
    display = qvn::display::drivers::createHeadlessDisplay(1024, 600);
    stylesInit();
    screenStyle = getScreenStyle();

    lv_group_t* group = lv_group_create();
    lv_group_set_default(group);
    keypad = lv_indev_create();
    lv_indev_set_type(keypad, LV_INDEV_TYPE_KEYPAD);
    lv_indev_set_read_cb(keypad, readKeypad);
    lv_indev_set_group(keypad, group);
}

lv_display_t* testDisplay() {
    return display;
}

lv_indev_t* testKeypad() {
    return keypad;
}

std::string repoAsset(const char* name) {
    return std::string("A:") + QVN_TEST_ASSET_DIR + name;
}

bool useEnglishCatalogue() {
    const std::string catalogue = std::string(QVN_CATALOGUE_DIR) + "/en_GB/LC_MESSAGES/quillon.mo";
    if (::access(catalogue.c_str(), R_OK) != 0) {
        return false;
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    ::setenv("LANGUAGE", "en_GB", 1);
    bindtextdomain("quillon", QVN_CATALOGUE_DIR);
    bind_textdomain_codeset("quillon", "UTF-8");
    textdomain("quillon");
    return true;
}

lv_obj_t* prepareScreenContainer() {
    ensureLvgl();
    lv_obj_t* screen = lv_display_get_screen_active(display);
    lv_obj_clean(screen);
    lv_obj_add_style(screen, &screenStyle, 0);
    lv_obj_t* container = lv_obj_create(screen);
    lv_obj_remove_style_all(container);
    lv_obj_set_size(container, 1024, 600);
    lv_obj_align(container, LV_ALIGN_CENTER, 0, 0);
    return container;
}

void runLvgl(std::uint32_t ms) {
    for (std::uint32_t done = 0; done < ms; done += 33) {
        lv_tick_inc(33);
        lv_timer_handler();
    }
}

void keyDown(std::uint32_t key) {
    std::lock_guard<std::mutex> lock(keyMutex);
    keyPressed = true;
    keyCode = key;
}

void keyUp() {
    std::lock_guard<std::mutex> lock(keyMutex);
    keyPressed = false;
}

// --- Tree getters ------------------------------------------------------------------------------

std::vector<lv_obj_t*> descendants(lv_obj_t* root) {
    std::vector<lv_obj_t*> out;
    const uint32_t count = lv_obj_get_child_count(root);
    for (uint32_t i = 0; i < count; ++i) {
        lv_obj_t* child = lv_obj_get_child(root, static_cast<int32_t>(i));
        out.push_back(child);
        const auto below = descendants(child);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

std::vector<lv_obj_t*> ofClass(lv_obj_t* root, const lv_obj_class_t* cls) {
    std::vector<lv_obj_t*> out;
    for (lv_obj_t* obj : descendants(root)) {
        if (lv_obj_check_type(obj, cls)) {
            out.push_back(obj);
        }
    }
    return out;
}

std::string labelText(lv_obj_t* label) {
    const char* text = lv_label_get_text(label);
    return text != nullptr ? text : "";
}

std::string imageSource(lv_obj_t* image) {
    const void* src = lv_image_get_src(image);
    return src != nullptr ? static_cast<const char*>(src) : "";
}

std::uint32_t textColour(lv_obj_t* obj) {
    const lv_color_t c = lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_TEXT_COLOR).color;
    return (static_cast<std::uint32_t>(c.red) << 16) | (static_cast<std::uint32_t>(c.green) << 8) | c.blue;
}

lv_area_t coordsOf(lv_obj_t* obj) {
    lv_area_t area;
    lv_obj_get_coords(obj, &area);
    return area;
}

namespace {

int pillStyleOf(lv_obj_t* button) {
    const std::uint32_t text = textColour(button);
    const auto bgOpa = lv_obj_get_style_prop(button, LV_PART_MAIN, LV_STYLE_BG_OPA).num;
    const auto border = lv_obj_get_style_prop(button, LV_PART_MAIN, LV_STYLE_BORDER_WIDTH).num;
    if (text == kColorDarkBlue && bgOpa == 0 && border == 2) return 0;
    if (text == kColorBlue && bgOpa == 255 && border == 2) return 1;
    if (text == kColorWhite && bgOpa == 255) return 2;
    if (text == kColorDarkBlue && bgOpa == 25 && border == 4) return 3;
    if (text == kColorMutedText) return 4;
    return -1;
}

}  // namespace

std::vector<PillView> pillsOf(lv_obj_t* screen) {
    lv_obj_update_layout(screen);
    const uint32_t count = lv_obj_get_child_count(screen);
    lv_obj_t* pills = lv_obj_get_child(screen, static_cast<int32_t>(count) - 1);
    const lv_area_t box = coordsOf(pills);
    const int32_t midX = (box.x1 + box.x2) / 2;
    const int32_t midY = (box.y1 + box.y2) / 2;

    std::vector<PillView> out;
    for (uint32_t i = 0; i < lv_obj_get_child_count(pills); ++i) {
        lv_obj_t* button = lv_obj_get_child(pills, static_cast<int32_t>(i));
        if (!lv_obj_check_type(button, &lv_button_class)) {
            continue;
        }
        const lv_area_t area = coordsOf(button);
        PillView view;
        view.position = ((area.x1 + area.x2) / 2 < midX ? 0 : 1) + ((area.y1 + area.y2) / 2 < midY ? 0 : 2);
        view.style = pillStyleOf(button);
        view.icon = imageSource(lv_obj_get_child(button, 0));
        view.label = labelText(lv_obj_get_child(button, 1));
        view.checkMark = lv_obj_get_child_count(button) > 2;
        out.push_back(view);
    }
    std::sort(out.begin(), out.end(), [](const PillView& a, const PillView& b) { return a.position < b.position; });
    return out;
}

ScreenView viewOf(lv_obj_t* screen) {
    lv_obj_update_layout(screen);
    ScreenView view{};
    lv_obj_t* title = lv_obj_get_child(screen, 0);
    lv_obj_t* titleLabel = lv_obj_get_child(title, 0);
    view.title = labelText(titleLabel);
    view.titleColour = textColour(titleLabel);

    lv_obj_t* content = lv_obj_get_child(screen, 1);
    lv_obj_t* imageArea = nullptr;
    for (uint32_t i = 0; i < lv_obj_get_child_count(content); ++i) {
        lv_obj_t* child = lv_obj_get_child(content, static_cast<int32_t>(i));
        if (lv_obj_check_type(child, &lv_label_class)) {
            view.hasContentText = true;
            view.contentText = labelText(child);
        } else if (lv_obj_check_type(child, &lv_image_class)) {
            view.contentImage = imageSource(child);
        } else {
            imageArea = child;
        }
    }
    view.spinners = static_cast<int>(ofClass(content, &lv_spinner_class).size());
    view.bars = static_cast<int>(ofClass(content, &lv_bar_class).size());

    if (imageArea != nullptr) {
        std::vector<std::pair<int32_t, std::string>> rows;
        for (uint32_t i = 0; i < lv_obj_get_child_count(imageArea); ++i) {
            lv_obj_t* row = lv_obj_get_child(imageArea, static_cast<int32_t>(i));
            if (lv_obj_get_child_count(row) == 4 && lv_obj_check_type(lv_obj_get_child(row, 3), &lv_label_class)) {
                rows.emplace_back(coordsOf(row).y1, labelText(lv_obj_get_child(row, 3)));
            }
        }
        std::sort(rows.begin(), rows.end());
        for (const auto& row : rows) {
            view.rowValues.push_back(row.second);
        }
    }
    return view;
}

}  // namespace qvn::display::test
