/*
 * Expands the CONTROL_TYPES rows into a constant table and answers from it: the entry of a type
 * number, whether a type has certain flags, and the order in which the editor offers the types.
 */
#include "eib_control_table.h"

#include <algorithm>
#include <iterator>

namespace {

using namespace control_flag;

constexpr ControlTypeEntry kEntries[] = {CONTROL_TYPES(CONTROL_ENTRY_OF_ROW)};

static_assert(typs_rise(kEntries), "control type rows sorted by number, each number once");

}  // namespace

const ControlTypeEntry* control_type_entry(int typ) {
  return row_of_typ(kEntries, std::size(kEntries), typ);
}

const ControlTypeEntry* control_type_entries(size_t& count) {
  count = std::size(kEntries);
  return kEntries;
}

bool control_typ_has(int typ, uint32_t flags) {
  const ControlTypeEntry* entry = control_type_entry(typ);
  // All bits of flags must be set, not just one; with flags 0 the answer is true for every type in
  // the table.
  return entry != nullptr && (entry->flags & flags) == flags;
}

std::vector<int> control_editor_order(const ControlTypeEntry* entries, size_t count) {
  std::vector<const ControlTypeEntry*> offered;
  for (size_t i = 0; i < count; ++i) {
    // Rank 0 keeps a type out of the editor's list.
    if (entries[i].editor_rank != 0) offered.push_back(&entries[i]);
  }
  std::stable_sort(offered.begin(), offered.end(),
                   [](const ControlTypeEntry* a, const ControlTypeEntry* b) {
                     // Equal ranks keep their table order because the sort is stable.
                     return a->editor_rank < b->editor_rank;
                   });
  std::vector<int> order;
  for (const ControlTypeEntry* entry : offered) order.push_back(entry->typ);
  return order;
}

std::vector<int> control_editor_order() {
  return control_editor_order(kEntries, std::size(kEntries));
}
