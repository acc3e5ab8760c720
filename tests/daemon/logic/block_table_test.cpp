// The block table the logic editor builds its widgets from names only
// types the daemon runs.
#include <gtest/gtest.h>

#include "logic/logic_factory.h"
#include "logic_block_table.h"

namespace {

TEST(BlockTable, EveryTypeOfTheEditorsTableHasABlock) {
  int count = 0;
  const LogicBlockShape* shapes = logic_block_shapes(count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i)
    EXPECT_NE(create_logic_block(shapes[i].typ), nullptr) << shapes[i].typ;
}

}  // namespace
