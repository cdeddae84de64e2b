#pragma once

// Fixture of the tests of single widgets: a fresh screen container and a fake model with an empty
// EVSE 1 record.

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace qvn::display::test {

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        container = prepareScreenContainer();
        uiSetModel(&model);
        model.setEvse(Evse{});
    }
    void TearDown() override { uiSetModel(nullptr); }

    FakeModel model;
    lv_obj_t* container = nullptr;
};

}  // namespace qvn::display::test
