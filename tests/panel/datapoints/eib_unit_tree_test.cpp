// The group tree of the data-point table (groups by write address, group
// names, tree and table following each other, the tree menu) and the find.
#include <QSignalSpy>
#include <QMessageBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstring>

#include "eib_unit_test_support.h"
#include "link_path.h"
#include "msg_ids.h"
#include "shell/base/line_edit.h"

namespace {

using Table = CDlg_Select_Eib_Unit_Table;

class PanelEibUnitTree : public PanelEibUnitTable {
 protected:
  // The items of the tree level by level: "main|middle|unit" texts of column 0.
  std::vector<std::string> TreeTexts() {
    std::vector<std::string> out;
    QTreeWidget* tree = m_frame->m_tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* main = tree->topLevelItem(i);
      for (int j = 0; j < main->childCount(); ++j) {
        QTreeWidgetItem* middle = main->child(j);
        for (int k = 0; k < middle->childCount(); ++k) {
          out.push_back((main->text(0) + "|" + middle->text(0) + "|" + middle->child(k)->text(0))
                            .toStdString());
        }
      }
    }
    return out;
  }
  QTreeWidgetItem* TreeUnit(int main, int middle, int unit) {
    return m_frame->m_tree->topLevelItem(main)->child(middle)->child(unit);
  }
  void Find(const QString& text) {
    m_frame->m_edit_find->setText(text);
    m_frame->slot_find_returnPressed();
  }
  QPoint CurrentCell() {
    return QPoint(m_frame->m_table->currentRow(), m_frame->m_table->currentColumn());
  }
};

TEST_F(PanelEibUnitTree, GroupsByWriteAddressWithTheirNames) {
  g_config.EibUnits().Clear();
  m_frame->slot_load();
  EXPECT_EQ(m_frame->m_tree->topLevelItemCount(), 0);
  g_config.EibUnits().Replace({Unit("Licht", 1, 1, 2, 3), Unit("Rollo", 1, 1, 5, 7)});
  m_frame->slot_load();
  ASSERT_EQ(m_frame->m_tree->topLevelItemCount(), 1);
  QTreeWidgetItem* main = m_frame->m_tree->topLevelItem(0);
  EXPECT_EQ(main->text(0), QStringLiteral("  1 - Hauptgruppe"));
  EXPECT_EQ(main->type(), Table::TREE_MAIN);
  ASSERT_EQ(main->childCount(), 2);
  EXPECT_EQ(main->child(0)->text(0), QStringLiteral("  2 - Mittelgruppe"));
  EXPECT_EQ(main->child(1)->text(0), QStringLiteral("  5 - Mittelgruppe"));
  EXPECT_EQ(main->child(1)->child(0)->text(0), QStringLiteral("  7 - Rollo"));
  EXPECT_EQ(main->child(1)->child(0)->text(3), Addr(1, 5, 7));
  EXPECT_EQ(main->child(1)->child(0)->type(), Table::TREE_UNIT);

  // Named groups, numeric order, constants and units without address
  // under 0/0.
  WriteConfigFile(Table::NAMES_FILE, "[Name_HG]\n1=Licht\n10=Heizung\n\n[Name_MG]\n1_2=EG\n\n");
  _eib_unit constant;
  constant.set_name("#5");
  g_config.EibUnits().Replace({Unit("Vorlauf", 5, 10, 0, 1), Unit("Flur", 1, 1, 2, 3),
                               Unit("Bad", 1, 1, 2, 1), constant, Unit("Neu", 1, 0, 0, 0)});
  m_frame->slot_load();
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{
                             "  0 - Hauptgruppe|  0 - Mittelgruppe|  0 - #5",
                             "  0 - Hauptgruppe|  0 - Mittelgruppe|  0 - Neu",
                             "  1 - Licht|  2 - EG|  1 - Bad",
                             "  1 - Licht|  2 - EG|  3 - Flur",
                             " 10 - Heizung|  0 - Mittelgruppe|  1 - Vorlauf",
                         }));
}

// The tree shows the addresses the table holds, saved or not: a typed
// write address moves the data point to its group at once, also while the
// edit is kept over the book another panel saved; the open groups stay
// open.
TEST_F(PanelEibUnitTree, ShowsTheEditedAddressWhileTheEditIsKept) {
  Edit();
  auto unit_item = [this](const QString& name) -> QTreeWidgetItem* {
    for (QTreeWidgetItemIterator it(m_frame->m_tree); *it != nullptr; ++it) {
      if ((*it)->type() == Table::TREE_UNIT && (*it)->text(2) == name) return *it;
    }
    return nullptr;
  };
  m_frame->m_tree->topLevelItem(0)->setExpanded(true);  // main group 1
  const int dimmer = m_frame->find_unit_row(QStringLiteral("Dimmer"));
  TypeIntoCell(m_frame->m_table, dimmer, Table::COL_WRITE, QStringLiteral("3/1/9"));
  QCoreApplication::processEvents();
  QTreeWidgetItem* item = unit_item(QStringLiteral("Dimmer"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(3), Addr(3, 1, 9));
  EXPECT_EQ(item->parent()->parent()->text(0), QStringLiteral("  3 - Hauptgruppe"));
  EXPECT_TRUE(m_frame->m_tree->topLevelItem(0)->isExpanded());

  // Another panel saves the book: the edit is kept, and so is its place.
  _eib_unit lamp = Unit("Licht Flur", 1, 1, 2, 5);
  g_config.EibUnits().Replace({lamp, Unit("Temperatur", 5, 2, 0, 10), Unit("Dimmer", 6, 1, 2, 4)});
  m_prompt.push(QMessageBox::No);
  QByteArray payload(FILE_HEADER_SIZE + 4, '\0');
  payload.replace(FILE_FIELD_SIZE, static_cast<int>(std::strlen(Table::UNITS_FILE)),
                  Table::UNITS_FILE);
  m_main.dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.constData());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  QCoreApplication::processEvents();
  item = unit_item(QStringLiteral("Dimmer"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(3), Addr(3, 1, 9));
  EXPECT_EQ(unit_item(QStringLiteral("Licht Flur"))->text(3), Addr(1, 2, 3)) << "the table's";
}

TEST_F(PanelEibUnitTree, TreeAndTableFollowEachOther) {
  m_frame->slot_load();
  // Tree: main 1 (middle 2: Licht Flur 3, Dimmer 4), main 2 (middle 0: Temperatur).
  QTreeWidgetItem* dimmer = TreeUnit(0, 0, 1);
  ASSERT_EQ(dimmer->text(2), QStringLiteral("Dimmer"));
  dimmer->setSelected(true);
  EXPECT_EQ(CurrentCell(), QPoint(2, Table::COL_NAME));

  // A group changes nothing in the table.
  m_frame->m_tree->clearSelection();
  m_frame->m_tree->topLevelItem(1)->setSelected(true);
  EXPECT_EQ(CurrentCell(), QPoint(2, Table::COL_NAME));

  m_frame->m_table->setCurrentCell(1, Table::COL_WRITE);
  EXPECT_EQ(m_frame->m_tree->currentItem(), TreeUnit(1, 0, 0));

  // Select mode: double click and right click on the tree pick the row.
  QSignalSpy picked(m_frame, &Table::signal_selected);
  m_frame->slot_tree_itemDoubleClicked(TreeUnit(1, 0, 0), 0);
  m_frame->slot_tree_customContextMenuRequested(QPoint(1, 1));
  ASSERT_EQ(picked.count(), 2);
  EXPECT_EQ(picked[0][0].toString(), QStringLiteral("Temperatur"));
  EXPECT_EQ(picked[1][0].toString(), QStringLiteral("Temperatur"));

  // Edit mode: no picking.
  Edit();
  m_frame->slot_tree_itemDoubleClicked(TreeUnit(0, 0, 0), 0);
  EXPECT_EQ(picked.count(), 2);
}

TEST_F(PanelEibUnitTree, GroupRenameWritesTheNameFileAndFolding) {
  WriteConfigFile(Table::NAMES_FILE, "[Name_HG]\n2=Heizung\n\n");
  Edit();
  QTreeWidgetItem* main = m_frame->m_tree->topLevelItem(0);
  m_frame->m_tree->setCurrentItem(main);
  m_prompt.push_text(QStringLiteral("Beleuchtung"));
  m_frame->run_tree_menu_action(Table::TREE_MENU_RENAME);
  EXPECT_EQ(main->text(0), QStringLiteral("  1 - Beleuchtung"));
  m_frame->m_tree->setCurrentItem(main->child(0));
  m_prompt.push_text(QStringLiteral("Erdgeschoss"));
  m_frame->run_tree_menu_action(Table::TREE_MENU_RENAME);
  m_prompt.push(0);  // cancelled: no change
  m_frame->run_tree_menu_action(Table::TREE_MENU_RENAME);
  EXPECT_EQ(main->child(0)->text(0), QStringLiteral("  2 - Erdgeschoss"));
  // Written at once, and sent as every saved file; the groups met while
  // building the tree are in it too.
  EXPECT_EQ(ConfigFile(Table::NAMES_FILE),
            "[Name_HG]\n2=Heizung\n1=Beleuchtung\n\n[Name_MG]\n1_2=Erdgeschoss\n\n");
  EXPECT_EQ(m_main.log, std::vector<std::string>(2, std::string("file ") + Table::NAMES_FILE));
  // The next tree shows the names.
  m_frame->build_group_tree();
  EXPECT_EQ(m_frame->m_tree->topLevelItem(0)->child(0)->text(0),
            QStringLiteral("  2 - Erdgeschoss"));

  m_frame->m_tree->setCurrentItem(m_frame->m_tree->topLevelItem(0));
  m_frame->run_tree_menu_action(Table::TREE_MENU_EXPAND);
  EXPECT_TRUE(m_frame->m_tree->topLevelItem(1)->child(0)->isExpanded());
  m_frame->run_tree_menu_action(Table::TREE_MENU_COLLAPSE);
  EXPECT_FALSE(m_frame->m_tree->topLevelItem(0)->isExpanded());
  // On a data point the menu does nothing.
  m_frame->m_tree->setCurrentItem(TreeUnit(0, 0, 0));
  m_frame->run_tree_menu_action(Table::TREE_MENU_EXPAND);
  EXPECT_FALSE(m_frame->m_tree->topLevelItem(1)->isExpanded());
}

TEST_F(PanelEibUnitTree, FindAddressesAndStepThroughResults) {
  Edit();
  // 1/2/3 is the write address of row 0 and a listen address of row 2.
  m_frame->m_table->set_cell_text(2, Table::COL_LISTEN_1, Addr(1, 2, 3));
  m_frame->m_table->set_cell_text(1, Table::COL_LISTEN_3, Addr(1, 2, 3));
  Find(QStringLiteral("1.2.3"));
  EXPECT_EQ(m_frame->m_find_text, Addr(1, 2, 3));
  ASSERT_EQ(m_frame->m_find_items.size(), 3);
  EXPECT_EQ(CurrentCell(), QPoint(0, Table::COL_WRITE));
  EXPECT_EQ(m_frame->m_table->item(0, Table::COL_WRITE)->background().color(), QColor(Qt::cyan));
  EXPECT_EQ(m_frame->m_table->item(2, Table::COL_LISTEN_1)->background().color(),
            QColor(Qt::green));
  EXPECT_EQ(m_frame->m_table->item(1, Table::COL_LISTEN_3)->background().style(), Qt::NoBrush);

  // Find-next shows the first once more, then the next in columns 0 to 5,
  // skipping "Mith. 3", and starts again.
  std::vector<QPoint> shown;
  for (int i = 0; i < 4; ++i) {
    m_frame->m_table->setCurrentCell(1, 0);
    QTest::keyRelease(m_frame, Qt::Key_F3);
    shown.push_back(CurrentCell());
  }
  EXPECT_EQ(shown, (std::vector<QPoint>{QPoint(0, 3), QPoint(2, 5), QPoint(1, 0), QPoint(0, 3)}));

  // Names are found case-insensitively; an empty box steps the old results.
  Find(QStringLiteral("dimm"));
  EXPECT_EQ(CurrentCell(), QPoint(2, Table::COL_NAME));
  EXPECT_EQ(m_frame->m_table->item(0, Table::COL_WRITE)->background().color(), QColor(Qt::white));
  Find(QString());
  EXPECT_EQ(CurrentCell(), QPoint(2, Table::COL_NAME));

  // A removed row's result is never touched; a reload empties the results.
  m_frame->m_table->removeRow(2);
  m_frame->m_table->setCurrentCell(0, 0);
  Find(QString());
  Find(QString());
  EXPECT_EQ(CurrentCell(), QPoint(0, 0));
  m_frame->slot_button_update();
  EXPECT_TRUE(m_frame->m_find_items.isEmpty());
  Find(QStringLiteral("kein Treffer"));
  EXPECT_TRUE(m_frame->m_find_items.isEmpty());
}

}  // namespace
