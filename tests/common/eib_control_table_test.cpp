// The page control types are one table: each type is one row with its own
// number, name and place in the editor's list, and one more row is all a
// new type needs to be looked up, offered and given its properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "eib_control_table.h"
#include "test_support/control_dummy_type.h"

namespace {

using namespace control_flag;

std::vector<ControlTypeEntry> TableEntries() {
  size_t count = 0;
  const ControlTypeEntry* entries = control_type_entries(count);
  return std::vector<ControlTypeEntry>(entries, entries + count);
}

TEST(ControlTypeTable, EveryTypeIsOneRow) {
  std::set<int> numbers;
  std::set<std::string> names;
  std::set<int> ranks;
  for (const ControlTypeEntry& e : TableEntries()) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(numbers.insert(e.typ).second);
    EXPECT_TRUE(names.insert(e.name).second);
    ASSERT_NE(control_type_entry(e.typ), nullptr);
    EXPECT_STREQ(control_type_entry(e.typ)->name, e.name);
    EXPECT_GE(e.typ, 0);
    EXPECT_LE(e.typ, 255);  // the record's Typ is one byte
    if (e.editor_rank != 0) {
      EXPECT_TRUE(ranks.insert(e.editor_rank).second) << "two types at one place";
      EXPECT_STRNE(e.editor_entry, "");
      EXPECT_STRNE(e.editor_icon, "");
    }
    EXPECT_GT(e.width, 0);
    EXPECT_GT(e.height, 0);
  }
  // The enum names the rows' numbers.
  EXPECT_STREQ(control_type_entry(CONTROL_TYP_BUTTON_RMO)->name, "BUTTON_RMO");
  EXPECT_STREQ(control_type_entry(CONTROL_TYP_FUELLST)->editor_entry, "Füllstand");
  for (int typ : {20, 34, -1, 255}) EXPECT_EQ(control_type_entry(typ), nullptr) << typ;
}

// A number without a row has no property: the daemon neither links nor
// serves it, the panel shows it as a label that paints its caption.
TEST(ControlTypeTable, PropertiesOfARowOnly) {
  EXPECT_TRUE(control_typ_has(CONTROL_TYP_LABEL, MOBILE | SHARES_VALUE));
  EXPECT_FALSE(control_typ_has(CONTROL_TYP_ALARM, MOBILE | IMAGES));
  EXPECT_TRUE(control_typ_has(CONTROL_TYP_SPINBOX, NO_PAINTED_CAPTION));
  for (int typ : {20, 34, 255}) {
    for (uint32_t flag = 1; flag <= MOBILE; flag <<= 1)
      EXPECT_FALSE(control_typ_has(typ, flag)) << typ << " " << flag;
  }
}

TEST(ControlTypeTable, OneRowAddsAControlType) {
  std::vector<ControlTypeEntry> rows = TableEntries();
  const ControlTypeEntry added[] = {CONTROL_DUMMY_TYPE_ROW(CONTROL_ENTRY_OF_ROW)};
  rows.insert(rows.end(), std::begin(added), std::end(added));

  const ControlTypeEntry* dummy = row_of_typ(rows.data(), rows.size(), CONTROL_TYP_DUMMY);
  ASSERT_NE(dummy, nullptr);
  EXPECT_STREQ(dummy->name, "DUMMY");
  EXPECT_EQ(dummy->flags, uint32_t{OPTIONS | MOBILE});
  EXPECT_EQ(control_type_entry(CONTROL_TYP_DUMMY), nullptr);

  // The editor offers it at its rank; the table's types keep their order.
  std::vector<int> order = control_editor_order();
  const std::vector<int> with_dummy = control_editor_order(rows.data(), rows.size());
  const auto after = std::find(order.begin(), order.end(), CONTROL_TYP_BUTTON_CODE);
  ASSERT_NE(after, order.end());
  order.insert(after + 1, CONTROL_TYP_DUMMY);
  EXPECT_EQ(with_dummy, order);
}

}  // namespace
