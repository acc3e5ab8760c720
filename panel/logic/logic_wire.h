// The route of one wire between two blocks of the same logic page: a pure
// function of the two pin anchors, the pin numbers and the blocks'
// positions, so the shapes can be checked without widgets.
#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

struct WireEnds {
  QPoint out;         // output anchor of the source pin (canvas)
  QPoint in;          // input anchor of the target pin (canvas)
  int out_pin;        // output number at the source, 0..15
  int in_pin;         // input number at the target, 0..15
  int source_y;       // the source record's Y
  int target_y;       // the target record's Y
  int target_h;       // the target record's H
  int source_bottom;  // bottom edge of the source widget (y + height)
  int target_bottom;  // bottom edge of the target widget
};

// The anchor of a pin (in the pin row's coordinates) from its marker box:
// an output at its right edge, an input at its left edge, each at the
// box's middle height.
QPoint wire_pin_anchor(const QRect& pin_box, bool output);

// The corner points of the wire, from the output anchor to the input
// anchor. Forward (input right of the output): out to a vertical run 35
// pixels right of the output (3 more per output number, right for a rising
// and left for a falling wire), then to the input. Backward: out, right,
// along a return run above the source (target wholly more than 30 pixels
// above it) or below both blocks, left of the input, to the input. The run
// left of the input never leaves the sheet: near the left edge it lies
// between the edge and the input.
std::vector<QPoint> wire_route(const WireEnds& ends);
