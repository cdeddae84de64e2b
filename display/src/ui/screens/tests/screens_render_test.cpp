// Draws every screen with the overlay on the headless 1024 x 600 display and writes one PNG per
// screen into the build tree (screens-render/), for a look at the layout.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvglLock.h"
#include "Overlay.h"
#include "TestSupport.h"
#include "screens/Screens.h"

#include <qvn/display/drivers/HeadlessDisplay.h>

namespace qvn::display {
namespace {

struct RenderCase {
    const char* file;
    int (*create)();
    int (*destroy)();
};

const RenderCase kScreens[] = {
    {"01-auth-rfid", authRfidScreenCreate, authRfidScreenDestroy},
    {"02-charging", chargingScreenCreate, chargingScreenDestroy},
    {"03-charging-result", chargingResultScreenCreate, chargingResultScreenDestroy},
    {"04-language", languageScreenCreate, languageScreenDestroy},
    {"05-maintenance", maintenanceScreenCreate, maintenanceScreenDestroy},
    {"06-available", availableScreenCreate, availableScreenDestroy},
    {"07-rfid-invalid", rfidInvalidScreenCreate, rfidInvalidScreenDestroy},
    {"08-stop-charging-info", stopChargingInfoScreenCreate, stopChargingInfoScreenDestroy},
    {"09-connect-vehicle", chargingConnectVehicleScreenCreate, chargingConnectVehicleScreenDestroy},
    {"10-vehicle-connected", chargingVehicleConnectedScreenCreate, chargingVehicleConnectedScreenDestroy},
    {"11-disconnect-vehicle", chargingDisconnectVehicleScreenCreate, chargingDisconnectVehicleScreenDestroy},
    {"12-maintenance-details", maintenanceDetailsScreenCreate, maintenanceDetailsScreenDestroy},
    {"13-emergency-stop", emergencyStopScreenCreate, emergencyStopScreenDestroy},
    {"14-unconfigured", unconfiguredScreenCreate, unconfiguredScreenDestroy},
    {"15-terminating-info", terminatingInfoScreenCreate, terminatingInfoScreenDestroy},
};

constexpr uint16_t kBackground565 = ((0xF3 >> 3) << 11) | ((0xF5 >> 2) << 5) | (0xF5 >> 3);

TEST(ScreensRender, EveryScreenWithTheOverlay) {
    // Without a compiled catalogue the screens show their message keys.
    test::useEnglishCatalogue();
    test::FakeModel model;
    test::fillSampleModel(model);
    uiSetModel(&model);
    test::ensureLvgl();
    uiOverlayInit();

    const std::string dir = QVN_RENDER_OUTPUT_DIR;
    ::mkdir(dir.c_str(), 0755);
    const bool picturesInstalled = ::access("/usr/share/qvn/zavi/display/assets/images/rfidcard.png", R_OK) == 0;

    for (const RenderCase& screen : kScreens) {
        SCOPED_TRACE(screen.file);
        const std::string path = dir + "/" + screen.file + ".png";
        {
            LvglLockGuard lock;
            test::prepareScreenContainer();
            screen.create();
            test::runLvgl(99);
            lv_refr_now(test::testDisplay());
            ASSERT_TRUE(qvn::display::drivers::writeSnapshotPng(test::testDisplay(), path));

            if (picturesInstalled && screen.create == authRfidScreenCreate) {
                // The card picture fills the middle of the content area.
                int32_t w = 0;
                int32_t h = 0;
                const uint16_t* frame = qvn::display::drivers::headlessFrame(test::testDisplay(), &w, &h);
                ASSERT_NE(frame, nullptr);
                EXPECT_NE(frame[338 * w + 512], kBackground565);
            }
        }
        screen.destroy();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_GT(info.st_size, 1000);
    }

    uiOverlayStop();
    uiOverlayJoin();
    uiSetModel(nullptr);
}

}  // namespace
}  // namespace qvn::display
