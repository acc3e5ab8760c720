// Every block the toolbox adds shows each of its parts whole at the size it
// is added with: every pin row, label, button and field lies inside the
// block, and no pin is squeezed below its height.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <string>

#include "logic/logic_catalogue.h"
#include "panel/logic/logic_test_support.h"

namespace logic_widget_test {
namespace {

using BlockSizes = BlockTest;

TEST_F(BlockSizes, EveryAddedBlockShowsItsPartsWhole) {
  m_canvas->resize(1200, 900);
  int checked = 0;
  for (const LogicCatalogueEntry& entry : logic_catalogue()) {
    if (!entry.slot) continue;
    _logic_gui_control rec = logic_new_block_record(entry.block);
    rec.X = 10;
    rec.Y = 10;
    CQFrame_Logic_GUI_Control* block = Make(rec);
    if (!block) continue;
    block->show();
    QApplication::processEvents();
    ++checked;
    const std::string name = entry.slot;
    const QSize size = block->size();
    const QSize need = block->minimumSizeHint();
    if (need.isValid()) {
      EXPECT_LE(need.height(), size.height()) << name;
      EXPECT_LE(need.width(), size.width()) << name;
    }
    for (QWidget* w : block->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(block) || w->isWindow()) continue;
      const QRect in_block(w->mapTo(block, QPoint(0, 0)), w->size());
      EXPECT_TRUE(block->rect().contains(in_block))
          << name << " " << w->metaObject()->className() << " at " << in_block.x() << ","
          << in_block.y() << " " << in_block.width() << "x" << in_block.height() << " in "
          << size.width() << "x" << size.height();
    }
    // Each pin row as wide as its values need.
    for (auto* row : block->findChildren<CQFrame_Logic_GUI_Control_Eib_Button_Grp*>()) {
      if (!row->isVisibleTo(block) || row->pin_count() == 0) continue;
      const int text = QFontMetrics(QFont("Courier", 8)).horizontalAdvance("(0.0)");
      for (int i = 0; i < row->pin_count(); ++i) {
        EXPECT_GE(row->cells(i).value.width(), text * 3 / 4) << name << " pin " << i;
        EXPECT_GE(row->cells(i).label.united(row->cells(i).value).width(), text)
            << name << " pin " << i;
      }
    }
    delete block;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace logic_widget_test

namespace logic_widget_test {
namespace {

// A monitor made as small as it goes still shows its eight pins with their
// values.
TEST_F(BlockSizes, SmallestMonitorShowsItsPins) {
  CQFrame_Logic_GUI_Control* block = Make(Record(LOGIC_TYP_TGM_MON));
  block->show();
  block->set_geometry(10, 10, 20, 20);
  QApplication::processEvents();
  auto* row = block->outputs();
  ASSERT_EQ(row->pin_count(), 8);
  const int text = QFontMetrics(QFont("Courier", 8)).horizontalAdvance("(0.0)");
  for (int i = 0; i < 8; ++i) {
    EXPECT_GE(row->cells(i).label.united(row->cells(i).value).width(), text) << i;
    EXPECT_TRUE(block->rect().contains(QRect(row->mapTo(block, QPoint()), row->size())));
  }
}

}  // namespace
}  // namespace logic_widget_test
