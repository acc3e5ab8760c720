// Where a new item goes on a sheet that holds others already (controls on a
// page, blocks on a logic sheet): a place inside the visible area that
// covers none of them.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

// The top-left corner for an item of `size` inside `area` that keeps `gap`
// pixels from every rectangle of `taken`: `preferred` when that place is
// free, otherwise the free place nearest to `anchor` (of equally near
// places the one below and right of it first, then above, then left).
// Nothing when `area` has no such place.
std::optional<QPoint> FreePlace(const QRect& area, const QSize& size,
                                const std::vector<QRect>& taken, int gap, const QPoint& preferred,
                                const QPoint& anchor);
