// Every block the toolbox adds shows each of its parts whole at the size it
// is added with, with the panel's own font and with the fonts pages
// commonly use (13 pt, normal and bold): every pin row, label, button and
// field lies inside the block with room for its text, no pin is squeezed
// below its height, the title shows the block's label and number and its
// state whole, and the title's tip names the block.
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <string>

#include "logic/block_title.h"
#include "logic/logic_catalogue.h"
#include "panel/logic/logic_test_support.h"

namespace logic_widget_test {
namespace {

using BlockSizes = BlockTest;

// The text a child shows, empty for one without text.
QString TextOf(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  return QString();
}

TEST_F(BlockSizes, EveryAddedBlockShowsItsPartsWhole) {
  m_canvas->resize(1200, 900);
  const QFont panel_font = QApplication::font();
  QFont page_normal(QStringLiteral("Sans Serif"), 13);
  QFont page_bold = page_normal;
  page_bold.setBold(true);
  const QFontMetrics title(QFont("Courier", 8));
  int checked = 0;
  for (const QFont& font : {panel_font, page_normal, page_bold}) {
    // The blocks take the font of the canvas they lie on.
    m_canvas->setFont(font);
    for (const LogicCatalogueEntry& entry : logic_catalogue()) {
      if (!entry.slot) continue;
      _logic_gui_control rec = logic_new_block_record(entry.block);
      rec.X = 10;
      rec.Y = 10;
      rec.ID = 1234;
      const std::string block_name = logic_generated_name(entry.block, 1, rec.ID, 0);
      CopyText(rec.Name, sizeof(rec.Name), block_name.c_str());
      CQFrame_Logic_GUI_Control* block = Make(rec);
      if (!block) continue;
      block->show();
      QApplication::processEvents();
      ++checked;
      const std::string name = std::string(entry.slot) + " at " + std::to_string(font.pointSize()) +
                               " pt" + (font.bold() ? " bold" : "");
      const QSize size = block->size();
      const QSize need = block->minimumSizeHint();
      if (need.isValid()) {
        EXPECT_LE(need.height(), size.height()) << name;
        EXPECT_LE(need.width(), size.width()) << name;
      }
      for (QWidget* w : block->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(block) || w->isWindow()) continue;
        const QRect in_block(w->mapTo(block, QPoint(0, 0)), w->size());
        const std::string what =
            name + " " + w->metaObject()->className() + " '" + TextOf(w).toStdString() + "' at " +
            std::to_string(in_block.x()) + "," + std::to_string(in_block.y()) + " " +
            std::to_string(in_block.width()) + "x" + std::to_string(in_block.height()) + " in " +
            std::to_string(size.width()) + "x" + std::to_string(size.height());
        EXPECT_TRUE(block->rect().contains(in_block)) << what;
        const QString text = TextOf(w);
        if (text.isEmpty()) continue;
        const QSize text_need = QFontMetrics(w->font()).size(0, text);
        EXPECT_GE(w->width(), text_need.width()) << what;
        EXPECT_GE(w->height(), text_need.height()) << what;
      }
      // The title: label and number, and the state, each whole.
      if (auto* top = block->top(); top->isVisibleTo(block)) {
        const QString label = block_title_text(block->m_control);
        EXPECT_GE(top->label_rect().width(), title.horizontalAdvance(label))
            << name << " " << label.toStdString();
        EXPECT_GE(top->state_rect().width(),
                  title.horizontalAdvance(block_state_text(block->m_control)))
            << name;
        EXPECT_TRUE(top->rect().contains(top->label_rect().united(top->state_rect()))) << name;
        EXPECT_TRUE(top->toolTip().contains(QString::fromLatin1(rec.Name))) << name;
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
