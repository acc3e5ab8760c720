#include <gtest/gtest.h>

#include "logic_block_table.h"

namespace {

TEST(LogicBlockTable, FieldsNameTheirRecordMembers) {
  _logic_gui_control rec = logic_control_zero();
  EXPECT_EQ(logic_field_double(rec, logic_param_field(0)), &rec.Param[0]);
  EXPECT_EQ(logic_field_double(rec, logic_param_field(15)), &rec.Param[15]);
  EXPECT_EQ(logic_field_double(rec, LOGIC_FIELD_VALUE_OUT_ON), &rec.ValueOutOn);
  EXPECT_EQ(logic_field_double(rec, LOGIC_FIELD_VALUE_OUT_OFF), &rec.ValueOutOff);
  EXPECT_EQ(logic_field_double(rec, LOGIC_FIELD_TYP_LOGIC), nullptr);
  EXPECT_EQ(logic_field_int(rec, LOGIC_FIELD_TYP_LOGIC), &rec.TypLogic);
  EXPECT_EQ(logic_field_int(rec, LOGIC_FIELD_USE_VALUE_OUT_ON), &rec.UseValueOutOn);
  EXPECT_EQ(logic_field_int(rec, LOGIC_FIELD_USE_VALUE_OUT_OFF), &rec.UseValueOutOff);
  EXPECT_EQ(logic_field_int(rec, logic_param_field(3)), nullptr);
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

}  // namespace
