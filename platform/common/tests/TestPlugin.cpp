#include <qvn/common/DynamicLibrary.h>

#include "TestPlugin.h"

namespace {
class Root : public ITestPlugin {
public:
    ~Root() override {
        // The flag lives in the executable that loaded the plug-in.
        testPluginRootDestroyed = 1;
    }
    int answer() const override { return 42; }
};
}  // namespace

QVN_COMMON_PLUGIN_ROOT(ITestPlugin, Root)

extern "C" __attribute__((visibility("default"))) int testPluginTwice(int x) { return 2 * x; }
