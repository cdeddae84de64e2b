#include "Overlay.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <locale>
#include <mutex>
#include <sstream>
#include <thread>

#include <qvn/support/Calendar.h>
#include <qvn/logging/Logger.h>

#include "LvglLock.h"
#include "OverlayBars.h"
#include "Ui.h"

namespace qvn::display {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}

struct OverlayState {
    OverlayBars bars;
    StationBar stationBar;
    std::thread clockThread;
    std::string lastFriendlyName;
    int subscriptionId = 0;
    // Shut-down's stop request for the clock thread.
    std::mutex stopMutex;
    std::condition_variable stopCondition;
    bool stop = false;
};

OverlayState state;

}  // namespace

int uiOverlayInit() {
    overlayBarsCreate(&state.bars);
    stationBarCreate(&state.stationBar);
    {
        std::lock_guard<std::mutex> lock(state.stopMutex);
        state.stop = false;
    }
    state.clockThread = std::thread(overlayClockTask);
    state.lastFriendlyName = uiModel().getStation().friendlyName;
    state.subscriptionId = uiModel().subscribe(Subscriber{overlayModelCallback, nullptr});
    SPDLOG_LOGGER_TRACE(logger(), "Subscribe return: {}", state.subscriptionId);
    return 0;
}

void uiOverlayStop() {
    {
        std::lock_guard<std::mutex> lock(state.stopMutex);
        state.stop = true;
    }
    state.stopCondition.notify_all();
    if (state.subscriptionId != 0) {
        uiModel().unsubscribe(state.subscriptionId);
        state.subscriptionId = 0;
    }
}

void uiOverlayJoin() {
    if (state.clockThread.joinable()) state.clockThread.join();
}

void overlayClockTask() {
    std::unique_lock<std::mutex> stopLock(state.stopMutex);
    while (!state.stop) {
        stopLock.unlock();
        try {
            LvglLockGuard lock;
            overlayBarsUpdateClock(&state.bars);
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(logger(), "Clock update failed: {}", e.what());
        }
        stopLock.lock();
        state.stopCondition.wait_for(stopLock, std::chrono::seconds(1), [] { return state.stop; });
    }
}

void overlayModelCallback(void*) {
    try {
        {
            LvglLockGuard lock;
            overlayBarsUpdate(&state.bars);
        }
        const std::string name = uiModel().getStation().friendlyName;
        if (name == state.lastFriendlyName) return;
        {
            LvglLockGuard lock;
            stationBarUpdateName(&state.stationBar);
        }
        state.lastFriendlyName = name;
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Overlay model callback failed: {}", e.what());
    }
}

std::string toFixedString(double value, int precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(precision) << value;
    return out.str();
}

std::string toFixedString(float value, int precision) { return toFixedString(static_cast<double>(value), precision); }

std::string formatDuration(std::chrono::seconds duration) {
    const long long s = duration.count();
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setfill('0') << std::setw(2) << s / 3600 << 'h' << std::setw(2) << (s / 60) % 60 << 'm'
        << std::setw(2) << s % 60 << 's';
    return out.str();
}

namespace {

// A year from 2009 to 2037 that starts on the same weekday as `year` and is as long: its dates
// fall on the same weekdays, so zone rules such as "last Sunday of March" change on the same
// dates of both.
std::int64_t equivalentYear(std::int64_t year) {
    using qvn::support::daysFromCivil;
    using qvn::support::isLeapYear;
    const auto weekdayOfNewYear = [](std::int64_t y) { return ((daysFromCivil(y, 1, 1) + 4) % 7 + 7) % 7; };
    for (std::int64_t candidate = 2037; candidate >= 2009; --candidate) {
        if (isLeapYear(candidate) == isLeapYear(year) && weekdayOfNewYear(candidate) == weekdayOfNewYear(year)) {
            return candidate;
        }
    }
    return 2037;  // not reached: 28 consecutive years hold every kind of year
}

bool fitsTimeT(std::int64_t time) {
    if constexpr (sizeof(std::time_t) >= sizeof(std::int64_t)) {
        return true;
    } else {
        return time >= std::numeric_limits<std::time_t>::min() && time <= std::numeric_limits<std::time_t>::max();
    }
}

}  // namespace

bool isTimeZoneName(const std::string& zone) {
    if (zone.size() > 255) return false;
    const std::string name = !zone.empty() && zone[0] == ':' ? zone.substr(1) : zone;
    if (!name.empty() && name[0] == '/') return false;
    for (const char c : name) {
        if (c <= ' ' || c > '~') return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == ".." || part == ".") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

std::tm localTimeIn(const std::string& requested, std::int64_t time) {
    // setenv while another thread reads the environment is a data race, and localtime_r does
    // not look at TZ again by itself: change it only when the zone changes, then re-read it.
    static std::mutex mutex;
    static bool applied = false;
    static std::string appliedZone;
    static std::string lastRefused;
    std::lock_guard<std::mutex> lock(mutex);
    const bool valid = isTimeZoneName(requested);
    if (!valid && requested != lastRefused) {
        SPDLOG_LOGGER_ERROR(logger(), "Time zone '{}' is not a time-zone name; the clock shows UTC", requested);
        lastRefused = requested;
    }
    const std::string zone = valid ? requested : "UTC0";
    if (!applied || zone != appliedZone) {
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
        appliedZone = zone;
        applied = true;
    }
    std::tm local{};
    if (fitsTimeT(time)) {
        const auto t = static_cast<std::time_t>(time);
        ::localtime_r(&t, &local);
        return local;
    }
    // Beyond time_t: the zone's offset at the same moment of an equivalent year, added in 64 bits.
    const auto utc = qvn::support::utcCalendar(time);
    if (!utc) return local;
    const std::int64_t year = utc->tm_year + std::int64_t{1900};
    const std::int64_t shift =
        (qvn::support::daysFromCivil(year, 1, 1) - qvn::support::daysFromCivil(equivalentYear(year), 1, 1)) *
        86400;
    const auto probe = static_cast<std::time_t>(time - shift);
    std::tm probeLocal{};
    if (::localtime_r(&probe, &probeLocal) == nullptr) return local;
    auto shifted = qvn::support::utcCalendar(time + probeLocal.tm_gmtoff);
    if (!shifted) return local;
    shifted->tm_isdst = probeLocal.tm_isdst;
    shifted->tm_gmtoff = probeLocal.tm_gmtoff;
    shifted->tm_zone = probeLocal.tm_zone;
    return *shifted;
}

std::string formatClock(const std::string& zone, std::int64_t time) {
    const std::tm local = localTimeIn(zone, time);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

}  // namespace qvn::display
