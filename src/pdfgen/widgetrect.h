// A seal or widget rectangle in page space (lower left, upper right), shared by both interfaces'
// signature writers, and the rule that places a seal at the caller's point.
#pragma once

namespace ql {

struct WidgetRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The seal rectangle from the caller's point and the seal picture's size. Position type (the
// older multi-page signature's alignment) 1: (x, y) is the seal's centre; 2: 7/8 of its width
// right of its left edge, at half its height; any other: its lower left corner.
inline WidgetRect PlaceSeal(int x, int y, int posType, int width, int height) {
    if (posType == 1) {
        x -= width / 2;
        y -= height / 2;
    } else if (posType == 2) {
        x -= (7 * width) / 8;
        y -= height / 2;
    }
    return {x, y, x + width, y + height};
}

}  // namespace ql
