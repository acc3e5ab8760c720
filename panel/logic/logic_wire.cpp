#include "logic_wire.h"

#include <algorithm>

namespace {
// Horizontal run after the output and before the input, pixels.
constexpr int kOutRun = 35;
constexpr int kInRun = 25;
// Spacing of the runs of neighbouring pins.
constexpr int kPinSpacing = 3;
// A return run above the source needs this much room above it.
constexpr int kAboveGap = 30;
constexpr int kAboveRun = 20;
constexpr int kBelowRun = 8;
// The leftmost run that is still drawn whole on the sheet (the pen is two
// pixels wide).
constexpr int kEdgeRun = 2;
}  // namespace

QPoint wire_pin_anchor(const QRect& box, bool output) {
  const int h = box.bottom() - box.top() + 1;
  return QPoint(output ? box.right() : box.left(), box.top() + h / 2);
}

std::vector<QPoint> wire_route(const WireEnds& e) {
  const QPoint a = e.out;
  const QPoint b = e.in;
  if (b.x() > a.x()) {
    const int s = b.y() < a.y() ? kPinSpacing * e.out_pin : -kPinSpacing * e.out_pin;
    const int x = a.x() + kOutRun + s;
    return {a, QPoint(x, a.y()), QPoint(x, b.y()), b};
  }
  const int x1 = a.x() + kOutRun + kPinSpacing * e.out_pin;
  int x2 = b.x() - kInRun - kPinSpacing * e.in_pin;
  // An input near the sheet's left edge: the run before it stays on the
  // sheet, between the edge and the input, so the wire reaches the pin.
  if (x2 < kEdgeRun)
    x2 = std::max(kEdgeRun, std::min(kEdgeRun + kPinSpacing * e.in_pin, b.x() - kEdgeRun));
  int y;
  if (e.target_y + e.target_h < e.source_y - kAboveGap) {
    y = e.source_y - kAboveRun - kPinSpacing * e.out_pin;
  } else {
    y = std::max(e.source_bottom, e.target_bottom) + kBelowRun + kPinSpacing * e.in_pin;
  }
  return {a, QPoint(x1, a.y()), QPoint(x1, y), QPoint(x2, y), QPoint(x2, b.y()), b};
}
