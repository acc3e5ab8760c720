// The logic editor's operations on blocks and pins: click-to-wire, copy,
// paste, cut, delete, copy to a page, the tree's context menus, the page
// import and the find dialog.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <cstring>
#include <set>
#include <string>

#include "clock.h"
#include "ini_file.h"
#include "logic/block_pins.h"
#include "logic/block_widget.h"
#include "logic/logic_find.h"
#include "logic/logic_options.h"
#include "panel/arriving_file_question.h"
#include "panel/modal_driver.h"
#include "shell/base/keyboard.h"
#include "logic_gui_test_support.h"
#include "shell/base/qtable.h"
#include "test_support/units.h"

namespace {

using test_support::LogCapture;

class LogicGuiOps : public LogicGuiTest {
 protected:
  // An editor with n blocks of the type on page 0 (IDs 0..n-1).
  CQFrame_Logic_GUI* MakeWith(int n, const char* slot = "slot_button_add_assign_11") {
    CQFrame_Logic_GUI* gui = MakeGui();
    for (int i = 0; i < n; ++i) EXPECT_TRUE(gui->slot_button_add(slot));
    return gui;
  }
  CQFrame_Logic_GUI_Control* Block(int i) { return m_gui->controls()[i].get(); }
  // Connect mode for one connection without running the menu.
  void Arm(bool continuous = false) {
    m_gui->m_connect_state = CONNECT_WAIT_OUTPUT;
    m_gui->m_connect_continuous = continuous;
  }
  void Wire(int out_block, int out_pin, int in_block, int in_pin) {
    m_gui->slot_io_clicked(Block(out_block), PIN_ROW_OUTPUTS, out_pin);
    m_gui->slot_io_clicked(Block(in_block), PIN_ROW_INPUTS, in_pin);
  }
  QTreeWidgetItem* BlockItem(int page, int index) {
    return m_gui->m_tree->topLevelItem(page)->child(index);
  }
  // A page export file in the test's folder holding the keys
  // (section, key, value); its path.
  QString WritePageFile(const char* file, std::initializer_list<std::array<const char*, 3>> keys) {
    const QString path = m_dir.path() + "/" + file;
    CIniFile ini(path.toStdString());
    for (const auto& key : keys) ini.PutString(key[0], key[1], key[2]);
    EXPECT_EQ(ini.Write(), 1);
    return path;
  }
  // Imports the page file onto the current page, choosing it in the file
  // dialog.
  void ImportPage(const QString& path) {
    m_prompt.push_fn([path](QDialog* dlg) {
      static_cast<QFileDialog*>(dlg)->selectFile(path);
      return 1;
    });
    m_gui->slot_page_import();
  }
  // Chooses entry id of the tree's menus on item.
  void Popup(QTreeWidgetItem* item, int id) {
    m_gui->m_tree->setCurrentItem(item);
    m_gui->slot_popup_tree(id);
  }
};

TEST_F(LogicGuiOps, ClickToWireFollowsTheNameRules) {
  struct Case {
    const char* out;
    const char* in;
    const char* expected_out;  // nullptr: a fresh connection name on both
    const char* expected_in;
  };
  const Case cases[] = {
      {"Licht", "", "Licht", "Licht"},
      {"", "_@ac_9", "_@ac_9", "_@ac_9"},
      {"Licht", "Taster", "Licht", "Licht"},
      {"#1", "#2", nullptr, nullptr},
      {"", "", nullptr, nullptr},
      {"_@ac_7", "#3", nullptr, nullptr},
      {"#1", "Taster", nullptr, nullptr},
  };
  CQFrame_Logic_GUI* gui = MakeWith(2);
  for (const Case& c : cases) {
    Block(0)->m_control.EibUnitOut[0].set_name(c.out);
    Block(1)->m_control.EibUnitIn[0].set_name(c.in);
    Arm();
    Wire(0, 0, 1, 0);
    const char* out = Block(0)->m_control.EibUnitOut[0].Name;
    const char* in = Block(1)->m_control.EibUnitIn[0].Name;
    if (c.expected_out) {
      EXPECT_STREQ(out, c.expected_out) << c.out << "/" << c.in;
      EXPECT_STREQ(in, c.expected_in) << c.out << "/" << c.in;
    } else {
      EXPECT_EQ(std::strncmp(out, "_@ac_", 5), 0) << c.out << "/" << c.in;
      EXPECT_STREQ(out, in) << c.out << "/" << c.in;
      EXPECT_STRNE(out, "_@ac_7");
    }
    EXPECT_EQ(gui->m_connect_state, CONNECT_IDLE);
  }
}

TEST_F(LogicGuiOps, ConnectStatesIgnoreToolBlocksAndSecondOutputs) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  gui->slot_button_add("slot_button_add_eibtest");
  Arm(true);
  gui->slot_io_clicked(Block(1), PIN_ROW_INPUTS, 0);
  EXPECT_EQ(gui->m_connect_state, CONNECT_WAIT_OUTPUT) << "an input while waiting for an output";
  gui->slot_io_clicked(Block(2), PIN_ROW_OUTPUTS, 0);
  EXPECT_EQ(gui->m_connect_state, CONNECT_WAIT_OUTPUT) << "the preset-values block";
  gui->slot_io_clicked(Block(0), PIN_ROW_OUTPUTS, 0);
  gui->slot_io_clicked(Block(1), PIN_ROW_OUTPUTS, 0);
  EXPECT_EQ(gui->m_connect_out_control, Block(0)) << "the first output stays";
  // Any deletion forgets the chosen output.
  EXPECT_EQ(gui->m_connect_state, CONNECT_WAIT_INPUT);
  gui->slot_cut(Block(1));
  EXPECT_EQ(gui->m_connect_out_control, nullptr);
  EXPECT_EQ(gui->m_connect_state, CONNECT_WAIT_OUTPUT);
  gui->slot_io_clicked(Block(0), PIN_ROW_INPUTS, 0);
  EXPECT_STREQ(Block(0)->m_control.EibUnitIn[0].Name, "");
  // Continuous: back to waiting for an output after each wire.
  Wire(0, 0, 0, 0);
  EXPECT_EQ(gui->m_connect_state, CONNECT_WAIT_OUTPUT);
  EXPECT_TRUE(gui->m_connect_continuous);
}

// The output pin is clicked on its block, which so takes the keyboard
// focus; Escape, pressed there while the input is still to be chosen, ends
// connect mode all the same, whether the wire was to be one or many.
TEST_F(LogicGuiOps, EscapeOnTheClickedBlockEndsConnectMode) {
  CQFrame_Logic_GUI* gui = MakeWith(1);
  CQFrame_Logic_GUI_Control* block = Block(0);
  for (const bool continuous : {false, true}) {
    Arm(continuous);
    QTest::mouseClick(block->outputs(), Qt::LeftButton, Qt::NoModifier,
                      block->outputs()->cells(0).label.center());
    ASSERT_EQ(gui->m_connect_state, CONNECT_WAIT_INPUT) << continuous;
    QTest::keyClick(block, Qt::Key_Escape);
    EXPECT_EQ(gui->m_connect_state, CONNECT_IDLE) << continuous;
    EXPECT_EQ(gui->m_connect_out_control, nullptr) << continuous;
    EXPECT_FALSE(gui->m_connect_continuous) << continuous;
  }
}

TEST_F(LogicGuiOps, ConnectionNamesAreUniqueOnTheSheet) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  CManualClock clock(0);
  SetClock(&clock);
  const QString first = gui->new_connection_name(0);
  Block(0)->m_control.EibUnitOut[0].set_name(first.toLatin1().constData());
  const QString second = gui->new_connection_name(0);
  SetClock(nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.startsWith("_@ac_")) << first.toStdString();
}

TEST_F(LogicGuiOps, PasteCascadesWithoutConnectionNames) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  Arm();
  Wire(0, 0, 1, 0);
  Block(0)->m_control.EibUnitIn[0].set_name("Taster");
  gui->slot_paste(nullptr);
  EXPECT_EQ(gui->controls().size(), 2u) << "nothing copied yet";
  gui->slot_copy(Block(0));
  gui->slot_paste(nullptr);
  gui->slot_paste(nullptr);
  ASSERT_EQ(gui->controls().size(), 4u);
  for (int i : {2, 3}) {
    const _logic_gui_control& rec = Block(i)->m_control;
    EXPECT_EQ(rec.X, Block(0)->m_control.X + 10 * (i - 1));
    EXPECT_EQ(rec.ID, i);
    EXPECT_STREQ(rec.EibUnitOut[0].Name, "");
    EXPECT_STREQ(rec.EibUnitIn[0].Name, "Taster");
  }
  EXPECT_TRUE(Block(3)->is_selected());
  EXPECT_FALSE(Block(2)->is_selected());
}

TEST_F(LogicGuiOps, CopyToPageAsksForThePageAndKeepsTheWires) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  Arm();
  Wire(0, 0, 1, 0);
  Block(0)->m_control.EibUnitIn[0].set_name("Taster");
  struct Case {
    const char* typed;
    int page;
  };
  for (const Case& c : {Case{"2", 2}, Case{"99", 0}, Case{"-1", 0}, Case{"x", 0}}) {
    m_prompt.push_text(c.typed);
    gui->slot_copy_to(Block(0));
    const _logic_gui_control& copy = gui->controls().back()->m_control;
    EXPECT_EQ(copy.Page, c.page) << c.typed;
    EXPECT_EQ(copy.X, Block(0)->m_control.X + 10);
    EXPECT_STREQ(copy.EibUnitIn[0].Name, "Taster");
    // The copy's output carries the same connection: it draws the copied
    // block's wire to block 1.
    EXPECT_STREQ(copy.EibUnitOut[0].Name, Block(0)->m_control.EibUnitOut[0].Name);
    EXPECT_TRUE(logic_is_wire(copy, 0, Block(1)->m_control, 0)) << c.typed;
    EXPECT_TRUE(gui->controls().back()->is_selected());
  }
  EXPECT_EQ(gui->m_tab_widget->currentIndex(), 0);
  m_prompt.push(0);
  gui->slot_copy_to(Block(0));
  EXPECT_EQ(gui->controls().size(), 6u);
}

TEST_F(LogicGuiOps, DeleteSelectsTheNextAndClearsFindResults) {
  CQFrame_Logic_GUI* gui = MakeWith(3);
  Block(0)->m_control.EibUnitIn[0].set_name("Taster");
  gui->m_find->slot_button_find("");
  EXPECT_EQ(gui->m_find->m_results->numRows(), 1);
  gui->slot_delete(Block(0));
  EXPECT_EQ(gui->controls().size(), 2u);
  EXPECT_EQ(gui->m_find->m_results->numRows(), 0);
  EXPECT_TRUE(gui->m_find->m_result_controls.empty());
  EXPECT_TRUE(Block(0)->is_selected());
  // A block of another page is not deleted by the key.
  Block(1)->m_control.Page = 3;
  gui->slot_delete(Block(1));
  EXPECT_EQ(gui->controls().size(), 2u);
  // Cut keeps the whole record in the block clipboard.
  Block(0)->m_control.OutputValue[0] = 4.5;
  gui->slot_cut(Block(0));
  EXPECT_EQ(gui->m_copy_control.OutputValue[0], 4.5);
  EXPECT_EQ(gui->controls().size(), 1u);
}

TEST_F(LogicGuiOps, KeysDeleteAndCutABlockOnlyAfterItsKeyHandler) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Case& c :
       {Case{Qt::Key_Delete, Qt::NoModifier}, Case{Qt::Key_X, Qt::ControlModifier}}) {
    CQFrame_Logic_GUI* gui = MakeWith(2);
    QPointer<CQFrame_Logic_GUI_Control> block = Block(0);
    block->setFocus();
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(block, &press);
    // Off the sheet at once, but the widget outlives the handler that Qt
    // is still running on it.
    ASSERT_FALSE(block.isNull()) << "deleted inside its own key handler";
    EXPECT_EQ(gui->controls().size(), 1u);
    EXPECT_NE(Block(0), block.data());
    EXPECT_FALSE(block->isVisible());
    // The release of the same key press still reaches the widget.
    QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers);
    QApplication::sendEvent(block, &release);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(block.isNull());
  }
}

TEST_F(LogicGuiOps, ReloadClearsFindResultsAndThePendingConnection) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  Block(0)->m_control.EibUnitIn[0].set_name("Taster");
  gui->m_find->slot_button_find("");
  ASSERT_EQ(gui->m_find->m_results->numRows(), 1);
  Arm(true);
  gui->slot_io_clicked(Block(0), PIN_ROW_OUTPUTS, 0);
  ASSERT_EQ(gui->m_connect_out_control, Block(0));
  gui->read_config();  // nothing saved: an empty sheet
  EXPECT_TRUE(gui->controls().empty());
  EXPECT_EQ(gui->m_find->m_results->numRows(), 0);
  EXPECT_TRUE(gui->m_find->m_result_controls.empty());
  EXPECT_EQ(gui->m_connect_out_control, nullptr);
  EXPECT_EQ(gui->m_connect_state, CONNECT_WAIT_OUTPUT);
}

TEST_F(LogicGuiOps, SelectingShowsTheBlockInTheTree) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  gui->slot_control_selected(Block(1), true);
  EXPECT_TRUE(Block(1)->is_selected());
  EXPECT_FALSE(Block(0)->is_selected());
  EXPECT_EQ(gui->m_tree->currentItem(), BlockItem(0, 1));
  EXPECT_TRUE(BlockItem(0, 1)->isExpanded());
  gui->slot_control_selected(Block(0), false);
  EXPECT_TRUE(Block(1)->is_selected());
  // A pin entry shows its page and selects its block.
  gui->m_tree->setCurrentItem(BlockItem(0, 0)->child(0));
  EXPECT_TRUE(Block(0)->is_selected());
  EXPECT_FALSE(Block(1)->is_selected());
}

TEST_F(LogicGuiOps, PinMenuBindsClipsAndPastesNames) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  QTreeWidgetItem* in0 = BlockItem(0, 0)->child(0);
  m_prompt.push_text("#5");
  Popup(in0, POPUP_IO_NAME);
  EXPECT_STREQ(Block(0)->m_control.EibUnitIn[0].Name, "#5");
  EXPECT_EQ(in0->text(TREE_COL_UNIT), "#5");
  Popup(in0, POPUP_IO_DELETE);
  EXPECT_STREQ(Block(0)->m_control.EibUnitIn[0].Name, "");
  EXPECT_EQ(gui->m_io_clipboard, "#5");
  QTreeWidgetItem* other = BlockItem(0, 1)->child(0);
  Popup(other, POPUP_IO_PASTE);
  EXPECT_STREQ(Block(1)->m_control.EibUnitIn[0].Name, "#5");
  // Copy puts the name on the system clipboard too; the lock is a pin.
  QTreeWidgetItem* lock = BlockItem(0, 1)->child(BlockItem(0, 1)->childCount() - 1);
  m_prompt.push_text("Sperre_DP");
  Popup(lock, POPUP_IO_NAME);
  EXPECT_STREQ(Block(1)->m_control.EibUnitSperre.Name, "Sperre_DP");
  Popup(lock, POPUP_IO_COPY);
  EXPECT_EQ(QApplication::clipboard()->text(), "Sperre_DP");
  // A pin that leaves a data point for a wire, a constant or nothing keeps
  // nothing of the data point: its tip names no address.
  g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, 3, EIS_SWITCH)});
  for (const char* next : {"_@ac_1", "#1", ""}) {
    SCOPED_TRACE(next);
    m_prompt.push_text("Licht");
    Popup(in0, POPUP_IO_NAME);
    ASSERT_EQ(Block(0)->m_control.EibUnitIn[0].Eis_Typ, EIS_SWITCH);
    m_prompt.push_text(next);
    Popup(in0, POPUP_IO_NAME);
    const _eib_unit& unit = Block(0)->m_control.EibUnitIn[0];
    EXPECT_STREQ(unit.Name, next);
    EXPECT_EQ(unit.Eis_Typ, EIS_NONE);
    EXPECT_EQ(unit.Addr_Write[0] + unit.Addr_Write[1] + unit.Addr_Write[2], 0);
  }
}

TEST_F(LogicGuiOps, BlockAndPageMenus) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  Popup(BlockItem(0, 0), POPUP_BLOCK_OFF);
  EXPECT_EQ(Block(0)->m_control.Active, 0);
  m_prompt.push_text("Flur");
  Popup(BlockItem(0, 0), POPUP_BLOCK_NAME);
  EXPECT_STREQ(Block(0)->m_control.Name, "Flur");
  EXPECT_EQ(BlockItem(0, 0)->text(TREE_COL_TEXT), "0 - Flur");
  Popup(BlockItem(0, 0), POPUP_BLOCK_DELETE);
  EXPECT_EQ(gui->controls().size(), 1u);
  EXPECT_EQ(gui->m_tree->topLevelItem(0)->childCount(), 1);
  // Pages: rename, add, remove the last one with its blocks.
  m_prompt.push_text("a=b");
  Popup(gui->m_tree->topLevelItem(0), POPUP_PAGE_NAME);
  EXPECT_EQ(gui->m_tab_widget->tabText(0), "a_b");
  Popup(gui->m_tree->topLevelItem(0), POPUP_PAGE_ADD);
  EXPECT_EQ(gui->m_page_count, 17);
  EXPECT_EQ(gui->m_tab_widget->tabText(16), "Seite 17");
  m_prompt.push_text("16");
  gui->slot_copy_to(Block(0));
  ASSERT_EQ(gui->controls().size(), 2u);
  // The last page holds a block: removed only after a yes to the question
  // that names the page and how many blocks go with it.
  m_prompt.clear();
  m_prompt.push(QMessageBox::No);
  Popup(gui->m_tree->topLevelItem(0), POPUP_PAGE_REMOVE);
  EXPECT_EQ(gui->m_page_count, 17);
  EXPECT_EQ(gui->controls().size(), 2u);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text,
            QString::fromUtf8("Die letzte Seite \"Seite 17\" enthält 1 Bausteine. Seite mit den "
                              "Bausteinen löschen?"));
  m_prompt.push(QMessageBox::Yes);
  Popup(gui->m_tree->topLevelItem(0), POPUP_PAGE_REMOVE);
  EXPECT_EQ(gui->m_page_count, 16);
  EXPECT_EQ(gui->controls().size(), 1u);
  EXPECT_EQ(gui->m_tab_widget->currentIndex(), 15);
  // A last page without blocks goes without a question.
  m_prompt.clear();
  Popup(gui->m_tree->topLevelItem(0), POPUP_PAGE_REMOVE);
  EXPECT_EQ(gui->m_page_count, 15);
  EXPECT_TRUE(m_prompt.asked().empty());
}

// A pin, block or page name the logic file cannot hold as typed (longer
// than its field, a character beyond Latin-1, a control character) is
// refused with a notice and changes nothing; the longest names that fit
// read back whole from the saved file.
TEST_F(LogicGuiOps, NamesTheFileCannotHoldAsTypedAreRefused) {
  CQFrame_Logic_GUI* gui = MakeWith(1);
  const QString pin_63(63, 'p'), block_255(255, 'b');
  const auto pin = [&] { return BlockItem(0, 0)->child(0); };
  const auto block = [&] { return BlockItem(0, 0); };
  const auto page = [&] { return gui->m_tree->topLevelItem(0); };
  m_prompt.push_text(pin_63);
  Popup(pin(), POPUP_IO_NAME);
  m_prompt.push_text(block_255);
  Popup(block(), POPUP_BLOCK_NAME);
  m_prompt.push_text("Küche");
  Popup(page(), POPUP_PAGE_NAME);
  ASSERT_EQ(m_prompt.pending(), 0u);

  struct Case {
    int id;
    QString typed;
  };
  const Case cases[] = {
      {POPUP_IO_NAME, pin_63 + "x"},
      {POPUP_IO_NAME, QString::fromUtf8("Licht_€")},
      {POPUP_BLOCK_NAME, block_255 + "x"},
      {POPUP_BLOCK_NAME, QString::fromUtf8("Zähler ₂")},
      {POPUP_PAGE_NAME, QString::fromUtf8("Wärme ✓")},
      {POPUP_PAGE_NAME, "Heizung\tKeller"},
  };
  for (const Case& c : cases) {
    m_prompt.clear();
    m_prompt.push_text(c.typed);
    QTreeWidgetItem* item = c.id == POPUP_IO_NAME      ? pin()
                            : c.id == POPUP_BLOCK_NAME ? block()
                                                       : page();
    Popup(item, c.id);
    ASSERT_EQ(m_prompt.asked().size(), 2u) << c.typed.toStdString();
    EXPECT_EQ(m_prompt.asked()[1].kind, PromptKind::Notice);
    EXPECT_EQ(m_prompt.asked()[1].text, "Ungültiger Name: " + c.typed);
    EXPECT_EQ(QString::fromLatin1(Block(0)->m_control.EibUnitIn[0].Name), pin_63);
    EXPECT_EQ(pin()->text(TREE_COL_UNIT), pin_63);
    EXPECT_EQ(QString::fromLatin1(Block(0)->m_control.Name), block_255);
    EXPECT_EQ(gui->m_tab_widget->tabText(0), "Küche");
  }

  ASSERT_TRUE(gui->save_config());
  gui->read_config();
  ASSERT_EQ(gui->controls().size(), 1u);
  EXPECT_EQ(QString::fromLatin1(Block(0)->m_control.EibUnitIn[0].Name), pin_63);
  EXPECT_EQ(QString::fromLatin1(Block(0)->m_control.Name), block_255);
  EXPECT_EQ(gui->m_tab_widget->tabText(0), "Küche");
}

TEST_F(LogicGuiOps, ABlockWithSixteenInputsAndOutputsHasThirtyThreePinEntries) {
  CQFrame_Logic_GUI* gui = MakeWith(0);
  gui->slot_button_add("slot_button_add_tgm_read_16");
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) Block(0)->inputs()->set_pin_text(i, "E");
  gui->update_tree();
  QTreeWidgetItem* block = BlockItem(0, 0);
  ASSERT_EQ(block->childCount(), 33);
  EXPECT_EQ(block->child(32)->text(TREE_COL_TEXT), "Sperre");
  EXPECT_EQ(block->child(16)->text(TREE_COL_TEXT).left(2), "A1");
}

TEST_F(LogicGuiOps, ImportingOneFileTwiceGivesIndependentWires) {
  const QString path = WritePageFile("seite.gux", {{"Control_0", "UseIt", "1"},
                                                   {"Control_0", "Typ", "27"},
                                                   {"Control_0", "Page", "7"},
                                                   {"Control_0", "X", "50"},
                                                   {"Control_0", "EibUnitOut_0", "_@ac_1"},
                                                   {"Control_0", "EibUnitIn_0", "_@ac_extern"},
                                                   {"Control_1", "UseIt", "1"},
                                                   {"Control_1", "Typ", "27"},
                                                   {"Control_1", "EibUnitIn_0", "_@ac_1"},
                                                   {"Control_2", "UseIt", "1"},
                                                   {"Control_2", "Typ", "60"}});
  CQFrame_Logic_GUI* gui = MakeWith(1);
  gui->m_tab_widget->setCurrentIndex(2);
  for (int round = 0; round < 2; ++round) {
    LogCapture::clear();
    ImportPage(path);
    EXPECT_TRUE(LogCapture::contains("logc cound: " + std::to_string(3 + 2 * round)));
  }
  ASSERT_EQ(gui->controls().size(), 5u);
  const _logic_gui_control& a1 = Block(1)->m_control;
  const _logic_gui_control& b1 = Block(2)->m_control;
  const _logic_gui_control& a2 = Block(3)->m_control;
  const _logic_gui_control& b2 = Block(4)->m_control;
  EXPECT_EQ(a1.Page, 2);
  EXPECT_EQ(a1.X, 50);
  EXPECT_EQ(a1.ID, 1);
  EXPECT_EQ(b2.ID, 4);
  EXPECT_STREQ(a1.EibUnitOut[0].Name, b1.EibUnitIn[0].Name);
  EXPECT_STREQ(a2.EibUnitOut[0].Name, b2.EibUnitIn[0].Name);
  EXPECT_STRNE(a1.EibUnitOut[0].Name, a2.EibUnitOut[0].Name);
  EXPECT_STRNE(a1.EibUnitOut[0].Name, "_@ac_1");
  EXPECT_STREQ(a1.EibUnitIn[0].Name, "_@ac_extern") << "not driven from the file";
  EXPECT_FALSE(gui->m_loading);
}

// The daemon keeps a counter's totals and writes a CSV logger's file under
// the block's name: a pasted, copied or imported copy gets a name of its
// own while its original is on the sheet, so the two never overwrite each
// other's totals or write one file. A moved (cut and pasted) block, an
// import onto a sheet without that name and a comment keep their names.
TEST_F(LogicGuiOps, CopiesOfABlockGetNamesOfTheirOwn) {
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_TRUE(gui->slot_button_add("slot_button_add_count_puls"));
  ASSERT_TRUE(gui->slot_button_add("slot_button_add_csv_log_einfach"));
  ASSERT_TRUE(gui->slot_button_add("slot_button_add_comment"));
  CopyText(Block(0)->m_control.Name, LOGIC_NAME_SIZE, "Strom Zaehler");
  CopyText(Block(1)->m_control.Name, LOGIC_NAME_SIZE, "Log.csv");
  const auto name = [&](size_t i) { return std::string(gui->controls()[i]->m_control.Name); };

  gui->slot_copy(Block(0));
  gui->slot_paste(nullptr);
  gui->slot_paste(nullptr);
  EXPECT_EQ(name(3), "Strom Zaehler_3");
  EXPECT_EQ(name(4), "Strom Zaehler_4");
  gui->slot_copy(Block(1));
  gui->slot_paste(nullptr);
  EXPECT_EQ(name(5), "Log_5.csv");
  gui->slot_copy(Block(2));
  gui->slot_paste(nullptr);
  EXPECT_EQ(name(6), "KOMMENTAR") << "a comment's name is its text";
  m_prompt.push_text("0");
  gui->slot_copy_to(Block(0));
  EXPECT_EQ(name(7), "Strom Zaehler_7");

  // Renamed in the tree to a name another block carries: refused, said.
  m_prompt.clear();
  m_prompt.push_text("Strom Zaehler");
  Popup(BlockItem(0, 1), POPUP_BLOCK_NAME);
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[1].text,
            QString::fromUtf8("Ein anderer Baustein trägt bereits den Namen Strom Zaehler"));
  EXPECT_EQ(name(1), "Log.csv");
  m_prompt.push_text("Log.csv");  // its own name again
  Popup(BlockItem(0, 1), POPUP_BLOCK_NAME);
  EXPECT_EQ(name(1), "Log.csv");
  m_prompt.push_text("Strom Zaehler");  // a comment's text may repeat a name
  Popup(BlockItem(0, 2), POPUP_BLOCK_NAME);
  EXPECT_EQ(name(2), "Strom Zaehler");
  m_prompt.push_text("KOMMENTAR");
  Popup(BlockItem(0, 2), POPUP_BLOCK_NAME);

  // Cut and pasted: the block moves and keeps its name and its totals.
  gui->slot_cut(Block(1));
  gui->slot_paste(nullptr);
  EXPECT_EQ(gui->controls().back()->m_control.Name, std::string("Log.csv"));

  // A page file: imported onto a sheet without its names it keeps them,
  // imported a second time its blocks get names of their own.
  const QString path = WritePageFile("zaehler.gux", {{"Control_0", "UseIt", "1"},
                                                     {"Control_0", "Typ", "10"},
                                                     {"Control_0", "Name", "Waermepumpe"},
                                                     {"Control_1", "UseIt", "1"},
                                                     {"Control_1", "Typ", "46"},
                                                     {"Control_1", "Name", "/var/log/wp.csv"}});
  ImportPage(path);
  ImportPage(path);
  const size_t n = gui->controls().size();
  ASSERT_EQ(n, 12u);
  EXPECT_EQ(name(n - 4), "Waermepumpe");
  EXPECT_EQ(name(n - 3), "/var/log/wp.csv");
  EXPECT_EQ(name(n - 2), "Waermepumpe_" + std::to_string(gui->controls()[n - 2]->m_control.ID));
  EXPECT_EQ(name(n - 1),
            "/var/log/wp_" + std::to_string(gui->controls()[n - 1]->m_control.ID) + ".csv");

  // Every block name the daemon keys its state by is now once on the sheet.
  std::set<std::string> names;
  for (size_t i = 0; i < n; ++i) {
    if (gui->controls()[i]->m_control.Typ != LOGIC_TYP_COMMENT) {
      EXPECT_TRUE(names.insert(name(i)).second) << name(i);
    }
  }
}

TEST_F(LogicGuiOps, FindListsNamedPinsAndLeadsToTheBlock) {
  CQFrame_Logic_GUI* gui = MakeWith(2);
  Block(0)->m_control.EibUnitIn[0].set_name("Licht_Flur");
  Block(1)->m_control.EibUnitOut[0].set_name("licht_bad");
  Block(1)->m_control.EibUnitSperre.set_name("Licht_Sperre");
  Block(1)->m_control.Page = 4;
  Block(1)->m_control.OutputValue[0] = 2.25;
  Block(1)->m_control.LockValue = 1.0;
  CQFrame_Logic_GUI_Find* find = gui->m_find;
  gui->m_io_clipboard = "LICHT";
  gui->OnFKey(LOGIC_KEY_FIND);
  EXPECT_EQ(find->m_search_text, "LICHT");
  EXPECT_TRUE(find->isVisible());
  m_prompt.push_text("LICHT");
  find->slot_button_find_name();
  EXPECT_EQ(find->windowTitle(), "LICHT");
  // The lock pin is listed too: a data point that only locks a block is in
  // use.
  ASSERT_EQ(find->m_results->numRows(), 3);
  EXPECT_EQ(find->m_results->text(0, FIND_COL_NAME), "Licht_Flur");
  EXPECT_EQ(find->m_results->text(0, FIND_COL_TYP), "Eingang");
  EXPECT_EQ(find->m_results->text(1, FIND_COL_PAGE), "4");
  EXPECT_EQ(find->m_results->text(1, FIND_COL_TYP), "Ausgang");
  EXPECT_EQ(find->m_results->text(1, FIND_COL_VALUE), "2.3");
  EXPECT_EQ(find->m_results->text(2, FIND_COL_NAME), "Licht_Sperre");
  EXPECT_EQ(find->m_results->text(2, FIND_COL_TYP), "Sperre");
  EXPECT_EQ(find->m_results->text(2, FIND_COL_VALUE), "1.0");
  find->slot_tab_eib_unit_doubleClicked(2, 0, 0, QPoint());
  EXPECT_EQ(gui->m_tab_widget->currentIndex(), 4);
  EXPECT_TRUE(Block(1)->is_selected());
  // A cancelled keyboard leaves the results.
  m_prompt.push(0);
  find->slot_button_find_name();
  EXPECT_EQ(find->m_results->numRows(), 3);
}

// The find dialog opens wide enough for all its columns: page, kind,
// value, name and description sit in view without a horizontal scroll bar
// (the test screen is 800 pixels wide).
TEST_F(LogicGuiOps, FindOpensWithEveryColumnInView) {
  CQFrame_Logic_GUI* gui = MakeWith(1);
  Block(0)->m_control.EibUnitIn[0].set_name("Licht_Flur");
  gui->show();
  CQFrame_Logic_GUI_Find* find = gui->m_find;
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_FIND], Qt::LeftButton);
  ASSERT_TRUE(find->isVisible());
  find->slot_button_find("");
  ASSERT_EQ(find->m_results->numRows(), 1);
  QApplication::processEvents();
  CQTable* table = find->m_results;
  EXPECT_GE(table->viewport()->width(), table->horizontalHeader()->length());
  EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
  // The last column, the block's description, ends inside the view.
  const int last =
      table->columnViewportPosition(FIND_COL_BLOCK) + table->columnWidth(FIND_COL_BLOCK);
  EXPECT_LE(last, table->viewport()->width());
  // On a screen too narrow for the description's full width it is the one
  // made shorter; the dialog stays on the screen.
  EXPECT_EQ(table->columnWidth(FIND_COL_NAME), 150);
  EXPECT_GE(table->columnWidth(FIND_COL_BLOCK), 150);
  EXPECT_LE(find->width(), find->screen()->availableGeometry().width());
}

// The overview tree beside the pages opens at its share of the width (3 to
// the pages' 10), so its block names can be read without dragging the
// splitter first.
TEST_F(LogicGuiOps, TheOverviewTreeOpensAtItsShareOfTheWidth) {
  CQFrame_Logic_GUI* gui = MakeWith(1);
  gui->resize(1000, 700);
  gui->show();
  QApplication::processEvents();
  const int pages = gui->m_tab_widget->width();
  const int tree = gui->m_tree->width();
  ASSERT_GT(pages + tree, 0);
  EXPECT_NEAR(static_cast<double>(tree) / (pages + tree), 3.0 / 13.0, 0.03)
      << "pages " << pages << " px, tree " << tree << " px";
}

TEST_F(LogicGuiOps, KeysCopyAndPasteTheSelectedBlock) {
  CQFrame_Logic_GUI* gui = MakeWith(1);
  gui->slot_control_selected(Block(0), true);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(gui, &copy);
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(gui, &paste);
  EXPECT_EQ(gui->controls().size(), 2u);
}

TEST_F(LogicGuiOps, OptionsDialogSavesTheCanvasSizeInItsRealLoop) {
  CQFrame_Logic_GUI* gui = MakeWith(0);
  SetPrompt(nullptr);  // the toolkit's modal loop
  ModalDriver driver(
      {ModalDriver::On<CQFrame_Logic_GUI_Options>([](CQFrame_Logic_GUI_Options* dlg) {
         EXPECT_EQ(dlg->m_width->value(), 2000);
         dlg->m_width->setValue(3000.7);
         dlg->m_height->setValue(2500);
         dlg->m_button_ok->click();
       }),
       ModalDriver::On<QMessageBox>([](QMessageBox* box) { box->done(0); })});
  Popup(gui->m_tree->topLevelItem(0), POPUP_PAGE_OPTIONS);
  SetPrompt(&m_prompt);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(gui->m_scroll_w, 3001);
  EXPECT_EQ(gui->m_scroll_h, 2500);
  EXPECT_TRUE(ReadConfigFile(LOGIC_FILE_NAME).contains("Logic_ScrollView_W=3001\n"));
  // Built before: the page keeps its size until the next load.
  EXPECT_EQ(gui->container(0)->minimumWidth(), 2000);
  gui->read_config();
  EXPECT_EQ(gui->container(0)->minimumWidth(), 3001);
  // "Abbrechen" stores nothing.
  CQFrame_Logic_GUI_Options cancel(gui);
  cancel.m_width->setValue(900);
  cancel.slot_button_cancel();
  EXPECT_EQ(gui->m_scroll_w, 3001);
}

// Every save of the sheet ("Speichern", "Zurück" answered Yes, the page
// options' OK, the quit question's Yes) over a logic file another panel
// saved since the sheet was read asks, naming the file: the wires number
// the blocks, so the two sheets are not merged. The default (a closed box)
// keeps both: the other panel's file stays and nothing is sent, the edits
// stay on screen unsaved. Yes writes the sheet and sends it. Without edits
// the arriving file is shown at once, unasked.
class LogicGuiSaveOver : public LogicGuiOps, public ::testing::WithParamInterface<const char*> {
 protected:
  // Saves the sheet the way named; whether the editor was left.
  bool Save(const std::string& how, const std::vector<int>& answers) {
    if (how == "Speichern") {
      for (int a : answers) m_prompt.push(a);
      QTest::mouseClick(m_gui->m_fkey[LOGIC_KEY_SAVE], Qt::LeftButton);
      return false;
    }
    if (how == "Optionen") {
      m_prompt.push_fn([](QDialog* dlg) {
        QTest::mouseClick(static_cast<CQFrame_Logic_GUI_Options*>(dlg)->m_button_ok,
                          Qt::LeftButton);
        return dlg->result();
      });
      for (int a : answers) m_prompt.push(a);
      Popup(m_gui->m_tree->topLevelItem(0), POPUP_PAGE_OPTIONS);
      return false;
    }
    m_prompt.push(QMessageBox::Yes);  // "Änderungen speichern?"
    for (int a : answers) m_prompt.push(a);
    if (how == "Zurück") {
      QTest::mouseClick(m_gui->m_fkey[LOGIC_KEY_BACK], Qt::LeftButton);
      return !m_gui->isVisible();
    }
    return LeaveAllEditors();  // the quit question
  }
  int Asked(const QString& text) const {
    int n = 0;
    for (const auto& a : m_prompt.asked()) n += a.text == text ? 1 : 0;
    return n;
  }
};

TEST_P(LogicGuiSaveOver, AsksAndKeepsBothByDefault) {
  const std::string how = GetParam();
  const QByteArray mine = "[Control_0]\nUseIt=1\nTyp=0\nName=Eins\n\n";
  WriteConfigFile(LOGIC_FILE_NAME, mine);
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_EQ(gui->controls().size(), 1u);
  const QByteArray msg = FileMessage(LOGIC_FILE_NAME);
  // Another panel's save reaches this panel: the shell writes the file and
  // hands it on.
  auto other_panel_saves = [&](const QByteArray& text) {
    WriteConfigFile(LOGIC_FILE_NAME, text);
    m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  };
  const QByteArray two = mine + "[Control_1]\nUseIt=1\nTyp=0\nName=Zwei\n\n";
  other_panel_saves(two);
  EXPECT_EQ(gui->controls().size(), 2u) << "no edits: the arrived file is shown";
  EXPECT_TRUE(m_prompt.asked().empty());

  // An edit here; another panel's save arrives and the edit is kept.
  gui->slot_button_add("slot_button_add_or_2n");
  const QByteArray other = two + "[Control_2]\nUseIt=1\nTyp=0\nName=Fremd\n\n";
  m_prompt.push(QMessageBox::No);
  other_panel_saves(other);
  ASSERT_EQ(gui->controls().size(), 3u);
  m_prompt.clear();
  m_main_logic.files.clear();
  const QString question = SaveOverQuestion(LOGIC_FILE_NAME);

  // No answer for it: the box is closed, as by Escape.
  EXPECT_FALSE(Save(how, {}));
  EXPECT_EQ(Asked(question), 1);
  EXPECT_EQ(ReadConfigFile(LOGIC_FILE_NAME), other) << "the other panel's sheet stays";
  EXPECT_TRUE(m_main_logic.files.empty()) << "nothing for the daemon";
  EXPECT_TRUE(m_log.contains("kept both copies of " + std::string(LOGIC_FILE_NAME)));
  EXPECT_TRUE(gui->has_unsaved_changes());
  EXPECT_EQ(gui->controls().size(), 3u) << "the edit stays on screen";

  // No: still both.
  EXPECT_FALSE(Save(how, {QMessageBox::No}));
  EXPECT_EQ(Asked(question), 2);
  EXPECT_EQ(ReadConfigFile(LOGIC_FILE_NAME), other);
  EXPECT_TRUE(m_main_logic.files.empty());

  // Yes writes the sheet here over the other panel's and sends it.
  const bool left = Save(how, {QMessageBox::Yes});
  EXPECT_EQ(Asked(question), 3);
  EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LOGIC_FILE_NAME}));
  EXPECT_EQ(ReadConfigFile(LOGIC_FILE_NAME).count("[Control_"), 3);
  EXPECT_FALSE(ReadConfigFile(LOGIC_FILE_NAME).contains("Name=Fremd"));
  EXPECT_FALSE(gui->has_unsaved_changes());
  EXPECT_EQ(left, how == "Zurück" || how == "Beenden");

  // The file is the sheet's now: the next save asks nothing.
  if (left) gui->show_page();
  gui->slot_button_add("slot_button_add_or_2n");
  Save(how, {});
  EXPECT_EQ(Asked(question), 3);
  EXPECT_EQ(ReadConfigFile(LOGIC_FILE_NAME).count("[Control_"), 4);
}

INSTANTIATE_TEST_SUITE_P(Callers, LogicGuiSaveOver,
                         ::testing::Values("Speichern", "Zurück", "Optionen", "Beenden"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string p = info.param;
                           return p == "Zurück" ? std::string("Zurueck") : p;
                         });

// A sheet without edits whose file another panel saved while this panel
// missed its arrival: "Speichern" asks before it writes the older sheet.
// The question runs its real loop: Return keeps both.
TEST_F(LogicGuiOps, ReturnOnTheSaveOverAnotherPanelsSheetKeepsBoth) {
  const QByteArray mine = "[Control_0]\nUseIt=1\nTyp=0\nName=Eins\n\n";
  WriteConfigFile(LOGIC_FILE_NAME, mine);
  CQFrame_Logic_GUI* gui = MakeGui();
  const QByteArray other = mine + "[Control_1]\nUseIt=1\nTyp=0\nName=Fremd\n\n";
  WriteConfigFile(LOGIC_FILE_NAME, other);
  m_main_logic.files.clear();
  SetPrompt(nullptr);  // the toolkit's modal loop
  QString asked;
  ModalDriver driver({ModalDriver::On<QMessageBox>([&asked](QMessageBox* box) {
    asked = box->text();
    box->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_Return);
  })});
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_SAVE], Qt::LeftButton);
  SetPrompt(&m_prompt);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(asked, SaveOverQuestion(LOGIC_FILE_NAME));
  EXPECT_EQ(ReadConfigFile(LOGIC_FILE_NAME), other);
  EXPECT_TRUE(m_main_logic.files.empty());
  EXPECT_EQ(gui->controls().size(), 1u);
}

}  // namespace
