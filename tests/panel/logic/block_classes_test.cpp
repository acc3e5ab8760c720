// The editor's widget factory is derived from the block type rows: every
// row gives its type a widget, the catalogue offers only and every row's
// type, and one more row is all a new type needs.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "logic/block_classes.h"
#include "logic/block_desc.h"
#include "logic/block_widget.h"
#include "logic/logic_catalogue.h"
#include "panel/logic/logic_test_support.h"
#include "test_support/logic_dummy_type.h"

// The widget class a new type brings.
class CQFrame_Logic_GUI_Control_DUMMY : public CQFrame_Logic_GUI_Control {
 public:
  explicit CQFrame_Logic_GUI_Control_DUMMY(QWidget* parent) : CQFrame_Logic_GUI_Control(parent) {}
};

namespace logic_widget_test {
namespace {

using BlockClasses = BlockTest;

TEST_F(BlockClasses, EveryRowGivesItsTypeAWidget) {
  size_t count = 0;
  const BlockClassEntry* rows = block_classes(count);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].typ);
    if (i > 0) {
      EXPECT_LT(rows[i - 1].typ, rows[i].typ);
    }
    std::unique_ptr<CQFrame_Logic_GUI_Control> block(new_block_widget(rows[i].typ, m_canvas.get()));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->parentWidget(), m_canvas.get());
    // A type shown by the description widget has its entry.
    if (dynamic_cast<CQFrame_Logic_GUI_Control_Desc*>(block.get()) != nullptr) {
      EXPECT_NE(block_widget_desc(rows[i].typ), nullptr);
    }
  }
  for (const BlockWidgetDesc& desc : block_widget_descs()) {
    EXPECT_FALSE(block_typ_refused(desc.typ)) << desc.typ;
  }
}

// Every type of the rows is offered by an entry of the catalogue.
TEST_F(BlockClasses, TheCatalogueOffersEveryRowsType) {
  std::set<int> offered;
  for (const LogicCatalogueEntry& e : logic_catalogue()) {
    if (e.text) offered.insert(e.block.typ);
  }
  size_t count = 0;
  const BlockClassEntry* rows = block_classes(count);
  for (size_t i = 0; i < count; ++i) EXPECT_TRUE(offered.count(rows[i].typ)) << rows[i].typ;
}

TEST_F(BlockClasses, OneRowAddsABlockType) {
  size_t count = 0;
  const BlockClassEntry* table = block_classes(count);
  std::vector<BlockClassEntry> rows(table, table + count);
  const BlockClassEntry added[] = {LOGIC_DUMMY_TYPE_ROW(BLOCK_CLASS_OF_ROW, BLOCK_CLASS_OF_TOOL)};
  rows.insert(rows.end(), std::begin(added), std::end(added));

  std::unique_ptr<CQFrame_Logic_GUI_Control> block(
      new_block_widget(rows.data(), rows.size(), LOGIC_TYP_DUMMY, m_canvas.get()));
  ASSERT_NE(block, nullptr);
  EXPECT_NE(dynamic_cast<CQFrame_Logic_GUI_Control_DUMMY*>(block.get()), nullptr);
  EXPECT_EQ(new_block_widget(LOGIC_TYP_DUMMY, m_canvas.get()), nullptr);
  // The table's types keep their classes.
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<CQFrame_Logic_GUI_Control> a(
        new_block_widget(rows.data(), rows.size(), table[i].typ, m_canvas.get()));
    std::unique_ptr<CQFrame_Logic_GUI_Control> b(new_block_widget(table[i].typ, m_canvas.get()));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->metaObject()->className(), b->metaObject()->className()) << table[i].typ;
  }
}

}  // namespace
}  // namespace logic_widget_test
