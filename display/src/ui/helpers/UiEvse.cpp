#include "UiEvse.h"

#include <stdexcept>

#include <qvn/logging/Logger.h>

#include "Ui.h"

namespace qvn::display {

Evse readUiEvse() {
    try {
        return uiModel().getEvse(kUiEvseId);
    } catch (const std::out_of_range& e) {
        static const auto logger = qvn::logging::getLogger("quillon");
        SPDLOG_LOGGER_ERROR(logger, "No record for EVSE {}: {}", kUiEvseId, e.what());
        return Evse{};
    }
}

}  // namespace qvn::display
