#pragma once

#include <cstdint>
#include <vector>

namespace qvn::display {

enum class MaskingBarSide { Top, Bottom, Left, Right };

struct MaskingBarSize {
    MaskingBarSide side;
    std::int32_t width;
    std::int32_t height;

    bool operator==(const MaskingBarSize& other) const {
        return side == other.side && width == other.width && height == other.height;
    }
};

// Bars that hide the panel area outside a window of width x height centred on a panel of
// panelWidth x panelHeight. Empty when the panel is not larger in either direction; as soon as
// one direction is larger all four bars are returned (top, bottom, left, right). A direction in
// which the panel is not larger gets a thickness of 0, never a negative one.
std::vector<MaskingBarSize> maskingBarSizes(std::int32_t panelWidth, std::int32_t panelHeight,
                                            std::int32_t width, std::int32_t height);

}  // namespace qvn::display
