#include "MaskingBars.h"

#include <gtest/gtest.h>

using qvn::display::MaskingBarSide;
using qvn::display::MaskingBarSize;
using qvn::display::maskingBarSizes;

namespace {

struct BarCase {
    const char* name;
    int panelWidth, panelHeight, width, height;
    bool bars;
    int topBottomHeight;  // top and bottom bars are panelWidth wide
    int leftRightWidth;   // left and right bars are panelHeight high
};

class hmiMaskingBars : public ::testing::TestWithParam<BarCase> {};

TEST_P(hmiMaskingBars, Sizes) {
    const BarCase& c = GetParam();
    const auto bars = maskingBarSizes(c.panelWidth, c.panelHeight, c.width, c.height);
    if (!c.bars) {
        EXPECT_TRUE(bars.empty());
        return;
    }
    const std::vector<MaskingBarSize> expected{
        {MaskingBarSide::Top, c.panelWidth, c.topBottomHeight},
        {MaskingBarSide::Bottom, c.panelWidth, c.topBottomHeight},
        {MaskingBarSide::Left, c.leftRightWidth, c.panelHeight},
        {MaskingBarSide::Right, c.leftRightWidth, c.panelHeight},
    };
    EXPECT_EQ(bars, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, hmiMaskingBars,
    ::testing::Values(BarCase{"same_size", 1024, 600, 1024, 600, false, 0, 0},
                      BarCase{"smaller_panel", 800, 480, 1024, 600, false, 0, 0},
                      BarCase{"larger_both", 1280, 800, 1024, 600, true, 100, 128},
                      BarCase{"taller_only", 1024, 768, 1024, 600, true, 84, 0},
                      BarCase{"odd_difference", 1025, 600, 1024, 600, true, 0, 0},
                      BarCase{"wider_but_lower", 1280, 500, 1024, 600, true, 0, 128},
                      BarCase{"narrower_but_taller", 800, 768, 1024, 600, true, 84, 0}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

}  // namespace
