#include <qvn/common/DynamicLibrary.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TestPlugin.h"

extern "C" {
__attribute__((visibility("default"))) int testPluginRootDestroyed = 0;
}

using qvn::common::loadDynamicLibrary;

namespace {
const std::map<std::string, std::string> kNoOptions;

bool isLoaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
}
}  // namespace

TEST(commonPlugin, LoadsRootAndSymbolsAndUnloadsOnDestruction) {
    testPluginRootDestroyed = 0;
    auto lib = loadDynamicLibrary(TEST_PLUGIN_PATH, kNoOptions);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->path(), TEST_PLUGIN_PATH);
    EXPECT_TRUE(isLoaded(TEST_PLUGIN_PATH));

    auto* root = lib->root<ITestPlugin>();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->answer(), 42);

    auto twice = lib->function<int (*)(int)>("testPluginTwice");
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(lib->findSymbol("noSuchSymbol"), nullptr);
    EXPECT_THROW(lib->symbol("noSuchSymbol"), std::runtime_error);

    lib.reset();
    EXPECT_EQ(testPluginRootDestroyed, 1);
    EXPECT_FALSE(isLoaded(TEST_PLUGIN_PATH));
}

TEST(commonPlugin, RefusedAndFailingLoads) {
    EXPECT_THROW(loadDynamicLibrary("", kNoOptions), std::invalid_argument);
    EXPECT_THROW(loadDynamicLibrary("libqvn_test_plugin.so", kNoOptions), std::invalid_argument);
    EXPECT_THROW(loadDynamicLibrary("./libqvn_test_plugin.so", kNoOptions), std::invalid_argument);
    EXPECT_THROW(loadDynamicLibrary(TEST_PLUGIN_PATH, {{"binding", "sometimes"}}), std::invalid_argument);
    try {
        loadDynamicLibrary("/nonexistent/libnothing.so", kNoOptions);
        FAIL() << "loading a missing library must throw";
    } catch (const std::runtime_error& e) {
        // The loader's own message names the file.
        EXPECT_NE(std::string(e.what()).find("/nonexistent/libnothing.so"), std::string::npos) << e.what();
    }
    auto lazy = loadDynamicLibrary(TEST_PLUGIN_PATH, {{"binding", "lazy"}, {"scope", "local"}});
    EXPECT_NE(lazy->root(), nullptr);
}
