// The display program: translations (which bring the model up), then the UI until a signal.

#include "I18n.h"
#include "ui/Ui.h"

#include <cstdlib>
#include <exception>

#include <qvn/logging/Logger.h>

int main() {
    // Start-up has no recovery: what stops it (a display that cannot be made, a lock or a thread
    // that fails) ends the program with one line that names it, and a failure status.
    try {
        qvn::display::i18nInit();
        qvn::display::uiInit();
    } catch (const std::exception& e) {
        const auto logger = qvn::logging::getLogger("quillon");
        SPDLOG_LOGGER_CRITICAL(logger, "Start-up failed: {}", e.what());
        logger->flush();
        return EXIT_FAILURE;
    }
    return 0;
}
