#pragma once

// Shared fixtures of the screen and widget tests: a fake model, a recorder of the screen
// requests the screens make, a headless 1024 x 600 LVGL display with a scripted keypad, and
// getters over the object tree.

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lvgl.h"

#include "IModel.h"
#include "Ui.h"

namespace qvn::display::test {

class FakeModel : public IModel {
public:
    Cluster getCluster() override;
    Station getStation() override;
    Evse getEvse(std::uint32_t evseId) override;
    void skipTimeout(std::uint32_t evseId) override;
    void stopCharging(std::uint32_t evseId) override;
    std::string getLanguage() override;
    std::string getEvseLanguage(std::uint32_t evseId) override;
    void setLanguage(const std::string& language) override;
    void setEvseLanguage(std::uint32_t evseId, const std::string& language) override;
    int subscribe(Subscriber subscriber) override;
    bool unsubscribe(int id) override;

    // Calls every subscriber once, on the calling thread, as a notification pass does.
    void notify();

    // Record access, under the model's lock.
    void setStation(const Station& station);
    void setCluster(const Cluster& cluster);
    void setEvse(const Evse& evse);  // EVSE 1
    void removeEvse();
    void setEvseLanguageValue(const std::string& language);
    Evse evse();

    std::size_t subscriberCount();
    std::vector<std::string> actions();  // "skipTimeout:1", "stopCharging:1", "setEvseLanguage:1:de_DE"
    void clearActions();

private:
    std::mutex mutex_;
    Station station_;
    Cluster cluster_;
    std::map<std::uint32_t, Evse> evses_;
    std::string language_ = "en_GB";
    std::map<int, Subscriber> subscribers_;
    std::vector<std::string> actions_;
};

// A station, cluster and charging EVSE with every field the screens show filled in (three active
// alarms, DC 50 kW, a transaction of an hour), for drawing every screen.
void fillSampleModel(FakeModel& model);

// The screen requests the screens made, as "temporary:<id>", "restore", "goto:<id>", "refresh".
class RequestLog {
public:
    static RequestLog& instance();
    void add(const std::string& request);
    std::vector<std::string> take();
    // Waits until a request arrives (true) or the timeout passes (false).
    bool waitForAny(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;
};

// LVGL with a headless 1024 x 600 display, the shared styles, a default input group and a
// keypad whose keys the tests script. Built once per test program.
void ensureLvgl();
lv_display_t* testDisplay();
lv_indev_t* testKeypad();

// An LVGL image source for a picture straight from the repository's assets (so that it has its
// real size), e.g. repoAsset("icons/stop.png").
std::string repoAsset(const char* name);

// Binds the message catalogue of the build tree's English translation, as the display program
// binds the installed one. False when that catalogue has not been compiled (no msgfmt).
bool useEnglishCatalogue();

// Empties the active screen and makes the screen container as the screen manager does.
lv_obj_t* prepareScreenContainer();
// Advances LVGL's clock by `ms` in 33 ms steps, running the timer handler at each step.
void runLvgl(std::uint32_t ms);

void keyDown(std::uint32_t key);
void keyUp();

// Tree getters.
std::vector<lv_obj_t*> descendants(lv_obj_t* root);
std::vector<lv_obj_t*> ofClass(lv_obj_t* root, const lv_obj_class_t* cls);
std::string labelText(lv_obj_t* label);
std::string imageSource(lv_obj_t* image);
std::uint32_t textColour(lv_obj_t* obj);  // 0xRRGGBB of the effective main text colour
lv_area_t coordsOf(lv_obj_t* obj);

// What a pill shows, read back from its button.
struct PillView {
    int position;  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    int style;     // 0..4, -1 when the look matches none
    std::string icon;
    std::string label;
    bool checkMark;
};
std::vector<PillView> pillsOf(lv_obj_t* screen);

// The screen's title and content, read back by position in the container.
struct ScreenView {
    std::string title;
    std::uint32_t titleColour;
    bool hasContentText;
    std::string contentText;
    std::string contentImage;  // empty when there is no picture
    int spinners;
    int bars;
    std::vector<std::string> rowValues;  // info-row value labels, top to bottom
};
ScreenView viewOf(lv_obj_t* screen);

}  // namespace qvn::display::test
