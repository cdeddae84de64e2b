// The UI functions the screens call, recorded instead of carried out, and the model they read.

#include <atomic>
#include <stdexcept>
#include <string>

#include "TestSupport.h"
#include "Ui.h"

namespace qvn::display {

namespace {
std::atomic<IModel*> testModel{nullptr};
}

IModel& uiModel() {
    IModel* model = testModel.load();
    if (model == nullptr) {
        throw std::logic_error("no test model set");
    }
    return *model;
}

void uiSetModel(IModel* model) {
    testModel.store(model);
}

void uiGoToScreen(ScreenId id, bool, bool) {
    test::RequestLog::instance().add("goto:" + std::to_string(static_cast<unsigned>(id)));
}

void uiGoToTemporaryScreen(ScreenId id) {
    test::RequestLog::instance().add("temporary:" + std::to_string(static_cast<unsigned>(id)));
}

void uiRefreshScreen() {
    test::RequestLog::instance().add("refresh");
}

void uiRestoreScreenFlow() {
    test::RequestLog::instance().add("restore");
}

}  // namespace qvn::display
