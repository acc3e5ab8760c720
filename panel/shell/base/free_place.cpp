/*
 * Finds room for a new rectangle among those already placed. The preferred corner is tried first;
 * failing that, candidate corners are formed from the area's edges, the anchor and the neighbours'
 * edges, sorted by distance to the anchor, and the first free one wins.
 */
#include "free_place.h"

#include <algorithm>
#include <tuple>

namespace {

bool IsFree(const QRect& area, const QRect& place, const std::vector<QRect>& taken, int gap) {
  if (!area.contains(place)) return false;
  for (const QRect& other : taken) {
    // The neighbour is grown by the gap. With gap 4 and a right edge at 99, x 103 still collides
    // and 104 is free.
    if (place.intersects(other.adjusted(-gap, -gap, gap, gap))) return false;
  }
  return true;
}

}  // namespace

std::optional<QPoint> FreePlace(const QRect& area, const QSize& size,
                                const std::vector<QRect>& taken, int gap, const QPoint& preferred,
                                const QPoint& anchor) {
  if (size.isEmpty() || size.width() > area.width() || size.height() > area.height()) {
    return std::nullopt;
  }
  // Only what reaches into the area can be in the way.
  std::vector<QRect> near;
  for (const QRect& other : taken) {
    if (other.adjusted(-gap, -gap, gap, gap).intersects(area)) near.push_back(other);
  }
  if (IsFree(area, QRect(preferred, size), near, gap)) return preferred;

  // A free place, slid up and left until it meets the area's edge or
  // another item, lands on one of these lines: so the nearest free place
  // is among their crossings.
  std::vector<int> xs = {area.left(), anchor.x(), area.right() + 1 - size.width()};
  // QRect's right() and bottom() are the last pixel inside, hence the + 1: an area from 0 to 799
  // and a width of 100 give 700 as the last x.
  std::vector<int> ys = {area.top(), anchor.y(), area.bottom() + 1 - size.height()};
  for (const QRect& other : near) {
    xs.push_back(other.right() + 1 + gap);
    // For a neighbour at 200, gap 4 and width 100 this is 96; the item then ends at 195, just
    // before the grown neighbour.
    xs.push_back(other.left() - gap - size.width());
    ys.push_back(other.bottom() + 1 + gap);
    ys.push_back(other.top() - gap - size.height());
  }
  struct Candidate {
    long long distance;
    bool above;
    bool left;
    int y;
    int x;
  };
  std::vector<Candidate> candidates;
  for (int x : xs) {
    if (x < area.left() || x + size.width() - 1 > area.right()) continue;
    for (int y : ys) {
      if (y < area.top() || y + size.height() - 1 > area.bottom()) continue;
      const long long dx = x - anchor.x();
      const long long dy = y - anchor.y();
      // The squares are summed as long long because an int square overflows from 46341 on.
      candidates.push_back({dx * dx + dy * dy, dy < 0, dx < 0, y, x});
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // False sorts before true, so at equal distance below beats above, then right beats left. The
    // closing y and x make the result independent of the order of taken.
    return std::tie(a.distance, a.above, a.left, a.y, a.x) <
           std::tie(b.distance, b.above, b.left, b.y, b.x);
  });
  for (const Candidate& c : candidates) {
    if (IsFree(area, QRect(QPoint(c.x, c.y), size), near, gap)) return QPoint(c.x, c.y);
  }
  return std::nullopt;
}
