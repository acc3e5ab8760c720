/*
 * Checks the logic block table from both sides: field numbers must lead to the right members of a
 * control record, and type numbers to the right shape. The last test expands the type list itself
 * and compares it with the shapes built for lookup.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "logic_block_table.h"

namespace {

TEST(LogicBlockTable, FieldsNameTheirRecordMembers) {
  _logic_gui_control rec = logic_control_zero();
  // Compares addresses, so the accessor must point into this record. A field of the other kind
  // gives nullptr, which tells double fields from int fields.
  EXPECT_EQ(logic_field_double(rec, logic_param_field(0)), &rec.Param[0]);
  EXPECT_EQ(logic_field_double(rec, logic_param_field(15)), &rec.Param[15]);
  EXPECT_EQ(logic_field_double(rec, LOGIC_FIELD_VALUE_OUT_ON), &rec.ValueOutOn);
  EXPECT_EQ(logic_field_double(rec, LOGIC_FIELD_VALUE_OUT_OFF), &rec.ValueOutOff);
  EXPECT_EQ(logic_field_double(rec, LOGIC_FIELD_TYP_LOGIC), nullptr);
  EXPECT_EQ(logic_field_int(rec, LOGIC_FIELD_TYP_LOGIC), &rec.TypLogic);
  EXPECT_EQ(logic_field_int(rec, LOGIC_FIELD_USE_VALUE_OUT_ON), &rec.UseValueOutOn);
  EXPECT_EQ(logic_field_int(rec, LOGIC_FIELD_USE_VALUE_OUT_OFF), &rec.UseValueOutOff);
  EXPECT_EQ(logic_field_int(rec, logic_param_field(3)), nullptr);
  // First parameter and count: (9, 2) covers parameters 9 and 10.
  EXPECT_EQ(logic_param_bits(9, 2),
            logic_field_bit(logic_param_field(9)) | logic_field_bit(logic_param_field(10)));
}

TEST(LogicBlockTable, LooksTypesUp) {
  const LogicBlockShape* and8 = logic_block_shape(LOGIC_TYP_AND_8);
  ASSERT_NE(and8, nullptr);
  EXPECT_EQ(and8->inputs, 8);
  EXPECT_EQ(and8->outputs, 1);
  EXPECT_EQ(logic_block_shape(60), nullptr);
  EXPECT_EQ(logic_block_shape(-1), nullptr);
  EXPECT_EQ(logic_block_shape(1000), nullptr);
}

// Every block type is one row: its number once, a shape for each type the
// daemon runs and none for the editor's own comment box.
TEST(LogicBlockTable, EveryTypeIsOneRow) {
  std::vector<int> blocks;
  std::vector<int> tools;
// The list calls one macro per block row and the other per tool row; both keep the number and drop
// the remaining columns.
#define LOGIC_BLOCK_NUMBER(name, number, ...) blocks.push_back(number);
#define LOGIC_TOOL_NUMBER(name, number, ...) tools.push_back(number);
  LOGIC_BLOCK_TYPES(LOGIC_BLOCK_NUMBER, LOGIC_TOOL_NUMBER)
#undef LOGIC_BLOCK_NUMBER
#undef LOGIC_TOOL_NUMBER
  EXPECT_EQ(tools, std::vector<int>{LOGIC_TYP_COMMENT});
  std::set<int> numbers(blocks.begin(), blocks.end());
  numbers.insert(tools.begin(), tools.end());
  // A number used twice, within or across both lists, would make the set smaller than the sum.
  EXPECT_EQ(numbers.size(), blocks.size() + tools.size());
  int count = 0;
  const LogicBlockShape* shapes = logic_block_shapes(count);
  // Must hold before the loop, which indexes blocks by the shape count and expects list order.
  ASSERT_EQ(static_cast<size_t>(count), blocks.size());
  for (int i = 0; i < count; ++i) EXPECT_EQ(shapes[i].typ, blocks[i]);
  EXPECT_EQ(logic_block_shape(LOGIC_TYP_COMMENT), nullptr);
}

}  // namespace
