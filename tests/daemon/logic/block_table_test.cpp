// The daemon's block factory is derived from the block type rows: every
// type the rows give a block class is created, every other number is not,
// and one more row is all a new type needs.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "logic/logic_factory.h"
#include "logic_block_table.h"
#include "test_support/logic_dummy_type.h"

// The class a new type brings.
class CLogic_GUI_Control_DUMMY : public CLogic_GUI_Control {};

namespace {

TEST(BlockTable, EveryTypeOfTheEditorsTableHasABlock) {
  int count = 0;
  const LogicBlockShape* shapes = logic_block_shapes(count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i)
    EXPECT_NE(create_logic_block(shapes[i].typ), nullptr) << shapes[i].typ;
  // The editor's comment box and numbers without a row make no block.
  for (int typ : {int{LOGIC_TYP_COMMENT}, 60, 75, 76, 77, 80, -1}) {
    EXPECT_EQ(create_logic_block(typ), nullptr) << typ;
  }
}

TEST(BlockTable, OneRowAddsABlockType) {
  size_t count = 0;
  const LogicBlockMakerRow* table = logic_block_makers(count);
  std::vector<LogicBlockMakerRow> rows(table, table + count);
  const LogicBlockMakerRow added[] = {
      LOGIC_DUMMY_TYPE_ROW(LOGIC_BLOCK_MAKER_OF_ROW, LOGIC_NO_BLOCK_MAKER)};
  rows.insert(rows.end(), std::begin(added), std::end(added));

  const auto block = create_logic_block(rows.data(), rows.size(), LOGIC_TYP_DUMMY);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(typeid(*block), typeid(CLogic_GUI_Control_DUMMY));
  EXPECT_EQ(create_logic_block(LOGIC_TYP_DUMMY), nullptr);
  // The table's types keep their classes.
  for (size_t i = 0; i < count; ++i) {
    const auto a = create_logic_block(rows.data(), rows.size(), table[i].typ);
    const auto b = create_logic_block(table[i].typ);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(typeid(*a), typeid(*b)) << table[i].typ;
  }
}

}  // namespace
