// The display program: translations (which bring the model up), then the UI until a signal.

#include "I18n.h"
#include "ui/Ui.h"

int main() {
    qvn::display::i18nInit();
    qvn::display::uiInit();
    return 0;
}
