#pragma once

// Shared helpers of the UI tests: a fake model, LVGL on an in-memory display, a capture of the
// "quillon" logger and waits with deadlines.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <qvn/display/drivers/HeadlessDisplay.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <qvn/logging/Logger.h>

#include "IModel.h"
#include "LogCapture.h"
#include "LvglLock.h"
#include "lvgl.h"

namespace uitest {

using namespace std::chrono_literals;
using qvn::display::Cluster;
using qvn::display::Evse;
using qvn::display::Station;
using qvn::display::Subscriber;
using qvn::display::TransactionState;

inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A model held in memory; subscribers are called by notify() on the caller's thread, under a
// recursive callback mutex as the real model does.
class FakeModel : public qvn::display::IModel {
public:
    FakeModel() {
        station.evseCount = 1;
        evses[1] = Evse{};
    }

    Cluster getCluster() override {
        std::lock_guard<std::mutex> lock(mutex);
        return cluster;
    }
    Station getStation() override {
        std::lock_guard<std::mutex> lock(mutex);
        return station;
    }
    Evse getEvse(std::uint32_t evseId) override {
        std::lock_guard<std::mutex> lock(mutex);
        return evses.at(evseId);
    }
    void skipTimeout(std::uint32_t) override {}
    void stopCharging(std::uint32_t) override {}
    std::string getLanguage() override {
        std::lock_guard<std::mutex> lock(mutex);
        return language;
    }
    std::string getEvseLanguage(std::uint32_t) override { return getLanguage(); }
    void setLanguage(const std::string& value) override {
        std::lock_guard<std::mutex> lock(mutex);
        language = value;
    }
    void setEvseLanguage(std::uint32_t, const std::string& value) override { setLanguage(value); }
    int subscribe(Subscriber subscriber) override {
        std::lock_guard<std::mutex> lock(mutex);
        const int id = nextId++;
        subscribers[id] = std::move(subscriber);
        return id;
    }
    bool unsubscribe(int id) override {
        bool removed = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            removed = subscribers.erase(id) > 0;
        }
        if (removed) std::lock_guard<std::recursive_mutex> wait(callbackMutex);
        return removed;
    }

    // One notification pass.
    void notify() {
        std::lock_guard<std::recursive_mutex> pass(callbackMutex);
        std::map<int, Subscriber> copy;
        {
            std::lock_guard<std::mutex> lock(mutex);
            copy = subscribers;
        }
        for (auto& entry : copy) entry.second.callback(entry.second.userData);
    }

    template <typename F> void edit(F&& change) {
        std::lock_guard<std::mutex> lock(mutex);
        change(station, cluster, evses);
    }
    void setState(TransactionState state) {
        edit([state](Station&, Cluster&, std::map<std::uint32_t, Evse>& e) { e[1].transaction.state = state; });
    }
    std::size_t subscriberCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return subscribers.size();
    }

private:
    std::mutex mutex;
    std::recursive_mutex callbackMutex;
    Station station;
    Cluster cluster;
    std::map<std::uint32_t, Evse> evses;
    std::string language = "en_GB";
    std::map<int, Subscriber> subscribers;
    int nextId = 1;
};

// LVGL with one in-memory 1024 x 600 display for the whole test program.
class LvglEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        lv_init();
        lv_group_set_default(lv_group_create());
        display_ = qvn::display::drivers::createHeadlessDisplay(1024, 600);
        lv_display_set_default(display_);
    }
    void TearDown() override { lv_deinit(); }
    static lv_display_t* display() { return display_; }

private:
    static inline lv_display_t* display_ = nullptr;
};

// Collects the messages of the "quillon" logger at every level.
class LogCapture : public displaytest::LogCapture {
public:
    LogCapture() : displaytest::LogCapture(Levels::All) {}
};

}  // namespace uitest
