// brisel: shows the configured splash screen from boot until the display program takes the
// display over, then hands it over and ends.

#include "HandoverWait.h"
#include "HmiManager.h"
#include "LvglTick.h"
#include "SplashConfig.h"
#include "SplashScene.h"

#include <qvn/common/time/Timer.h>
#include <qvn/support/InputFile.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using qvn::common::time::Timer;

// Never destroyed: a stop signal may still arrive while the process ends.
qvn::display::HandoverWait& handoverWait = *new qvn::display::HandoverWait();

constexpr int kFailure = 255;

}  // namespace

extern "C" void on_signal(int /*signalNumber*/) {
    const int savedErrno = errno;
    static const char kLine[] = "Received signal, stopping...\n";
    const ssize_t written = ::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
    (void)written;
    handoverWait.release();
    errno = savedErrno;
}

namespace {

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Runs the splash screen; returns only on failure (the normal end leaves through std::exit so
// that LVGL and the display stay as they are until the process is gone).
int run() {
    installSignalHandlers();

    std::string text;
    try {
        text = qvn::support::readInputFile(qvn::splash::kConfigPath, qvn::support::kConfigFileLimit);
    } catch (const qvn::support::InputFileError& e) {
        // A missing file ends the program silently; anything else there is worth a word.
        if (e.kind() != qvn::support::InputFileError::Kind::Missing) {
            std::cerr << "Splash configuration " << e.what() << std::endl;
        }
        return kFailure;
    }
    const qvn::splash::Deserializer reader(text, qvn::splash::Deserializer::Options(1));

    auto lvglMutex = std::make_shared<std::mutex>();

    const qvn::splash::DisplaySettings display = qvn::splash::readDisplaySettings(reader);
    qvn::display::HmiManager hmiManager(display.width, display.height, {}, lvglMutex, display.framePort,
                                        display.keyinputPort);

    const std::uint32_t targetFps = qvn::splash::readTargetFps(reader);

    qvn::splash::buildSplashScene(reader, lv_screen_active());

    // LVGL reads the monotonic clock itself: no thread has to wake up every millisecond.
    lv_tick_set_cb(qvn::display::lvglTickMilliseconds);
    std::optional<Timer> refreshTimer;
    refreshTimer.emplace([] { lv_timer_handler(); }, qvn::splash::refreshPeriod(targetFps),
                         Timer::Recurrence::Periodic);

    hmiManager.takeOverFromPreviousApplication();

    refreshTimer->start();

    hmiManager.waitForNextApplication(handoverWait);

    refreshTimer.reset();
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        // Also a thread that cannot be started: one line with the cause, never std::terminate.
        std::cerr << "Splash screen failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Splash screen failed: unknown exception" << std::endl;
    }
    return kFailure;
}
