#include "MaskingBars.h"

#include <algorithm>

namespace qvn::display {

std::vector<MaskingBarSize> maskingBarSizes(std::int32_t panelWidth, std::int32_t panelHeight,
                                            std::int32_t width, std::int32_t height) {
    if (panelWidth <= width && panelHeight <= height) {
        return {};
    }
    // 64-bit so that extreme configured sizes cannot overflow the difference.
    const auto half = [](std::int64_t panel, std::int64_t window) {
        return static_cast<std::int32_t>(std::max<std::int64_t>(0, (panel - window) / 2));
    };
    const std::int32_t barHeight = half(panelHeight, height);
    const std::int32_t barWidth = half(panelWidth, width);
    return {
        {MaskingBarSide::Top, panelWidth, barHeight},
        {MaskingBarSide::Bottom, panelWidth, barHeight},
        {MaskingBarSide::Left, barWidth, panelHeight},
        {MaskingBarSide::Right, barWidth, panelHeight},
    };
}

}  // namespace qvn::display
