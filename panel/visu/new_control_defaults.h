// The record of a new control of a chosen type: the defaults every type
// gets, then the type's name, size and own defaults. Placement and the
// phone-app page number are the page widget's (slot_new_control).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTime>
#include <cstdint>
#include <vector>

#include "eib_control.h"

// Fills record (zeroed first) for type typ on page `page` holding
// `control_count` controls. now: the time appended to the names of types 5
// and 26; global_bg: the style's GlobalBgColor (0x00RRGGBB, type 28).
// x, y, AndroidPage and Page stay 0.
void FillNewControlRecord(_eib_control& record, int typ, int page, int control_count,
                          const QTime& now, uint32_t global_bg);

// The position of a new control of size `size` on a page of size `page`,
// cascading from cascade (which is moved on as the page widget keeps it).
// Where the cascade would put it on one of the `taken` places (the page's
// controls), it goes to the free place on the page nearest to cascade, and
// cascade moves there; only a page without room leaves it on the cascade.
QPoint PlaceNewControl(QPoint& cascade, const QSize& page, const QSize& size,
                       const std::vector<QRect>& taken);

// Colours as stored in records.
constexpr uint32_t RecordRgb(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}
