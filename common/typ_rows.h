// Look-ups in the tables derived from a type row list (the logic block
// types, the page control types): arrays of rows with a member typ, sorted
// by it.
#pragma once

#include <algorithm>
#include <cstddef>

// The row of type typ among rows sorted by their member typ, or nullptr.
template <class Row>
const Row* row_of_typ(const Row* rows, size_t count, int typ) {
  const Row* end = rows + count;
  const Row* it =
      std::lower_bound(rows, end, typ, [](const Row& row, int t) { return row.typ < t; });
  return it != end && it->typ == typ ? it : nullptr;
}

// True when every row's typ is above the one before: sorted, each number
// once.
template <class Row, size_t N>
constexpr bool typs_rise(const Row (&rows)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (rows[i - 1].typ >= rows[i].typ) return false;
  }
  return true;
}
