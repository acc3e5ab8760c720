// The logic editor page: construction, factory, pages and wires, tree,
// loading, saving, live values, export and the messages it sends.
#include <algorithm>
#include <sys/stat.h>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QTimer>
#include <QTextEdit>
#include <QTreeWidget>
#include <cstring>
#include <iterator>

#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "panel/arriving_file_question.h"
#include "panel/book_rename.h"
#include "panel/shell/logic_editor_support.h"
#include "ini_file.h"
#include "logic/block_classes.h"
#include "logic/block_desc.h"
#include "logic/block_pins.h"
#include "logic/block_schema.h"
#include "logic/block_title.h"
#include "logic/block_tools.h"
#include "logic/block_widget.h"
#include "logic/logic_catalogue.h"
#include "logic/logic_find.h"
#include "logic/logic_wire.h"
#include "logic_gui_test_support.h"
#include "logic_test_support.h"
#include "msg_header.h"
#include "settings_files.h"
#include "test_support/units.h"
#include "shell/base/language.h"
#include "shell/base/translator.h"

namespace {

using test_support::LogCapture;

_logic_gui_control Rec(int typ) { return logic_widget_test::Record(typ, 10, 10); }

// --- wire routes (pure) ------------------------------------------------------------

TEST(LogicWireRoute, ShapesByPositionAndPinNumbers) {
  struct Case {
    const char* what;
    WireEnds ends;
    std::vector<QPoint> expected;
  };
  const Case cases[] = {
      {"forward, level",
       {{100, 50}, {300, 50}, 0, 0, 0, 0, 65, 65, 65},
       {{100, 50}, {135, 50}, {135, 50}, {300, 50}}},
      {"forward, rising output 2 shifts right",
       {{100, 50}, {300, 20}, 2, 0, 0, 0, 65, 65, 65},
       {{100, 50}, {141, 50}, {141, 20}, {300, 20}}},
      {"forward, falling output 2 shifts left",
       {{100, 50}, {300, 80}, 2, 0, 0, 0, 65, 65, 65},
       {{100, 50}, {129, 50}, {129, 80}, {300, 80}}},
      {"backward, target well above: run above the source",
       {{300, 250}, {100, 40}, 1, 2, 200, 10, 60, 265, 70},
       {{300, 250}, {338, 250}, {338, 177}, {69, 177}, {69, 40}, {100, 40}}},
      {"backward, overlapping: run below both blocks",
       {{300, 50}, {100, 60}, 0, 1, 10, 30, 65, 75, 95},
       {{300, 50}, {335, 50}, {335, 106}, {72, 106}, {72, 60}, {100, 60}}},
      {"backward to a block at the left edge: the last run stays on the sheet",
       {{300, 50}, {14, 60}, 0, 0, 10, 30, 65, 75, 95},
       {{300, 50}, {335, 50}, {335, 103}, {2, 103}, {2, 60}, {14, 60}}},
      {"backward to input 3 at the left edge: its own run, left of the input",
       {{300, 50}, {14, 60}, 0, 3, 10, 30, 65, 75, 95},
       {{300, 50}, {335, 50}, {335, 112}, {11, 112}, {11, 60}, {14, 60}}},
      {"backward to input 5 at the left edge: no further left than the input allows",
       {{300, 50}, {14, 60}, 0, 5, 10, 30, 65, 75, 95},
       {{300, 50}, {335, 50}, {335, 118}, {12, 118}, {12, 60}, {14, 60}}},
      {"backward to input 2 of a block at X=0: the sheet's first columns, right of the edge",
       {{300, 50}, {4, 81}, 0, 2, 10, 0, 100, 75, 123},
       {{300, 50}, {335, 50}, {335, 137}, {2, 137}, {2, 81}, {4, 81}}},
  };
  for (const Case& c : cases) EXPECT_EQ(wire_route(c.ends), c.expected) << c.what;
  // Anchors: the middle of the marker box at its outer edge.
  EXPECT_EQ(wire_pin_anchor(QRect(QPoint(150, 1), QPoint(199, 18)), true), QPoint(199, 10));
  EXPECT_EQ(wire_pin_anchor(QRect(QPoint(1, 21), QPoint(40, 38)), false), QPoint(1, 30));
}

TEST(LogicWire, EqualProperNamesBetweenTwoBlocksOnly) {
  _logic_gui_control a = Rec(LOGIC_TYP_AND);
  _logic_gui_control b = Rec(LOGIC_TYP_OR);
  a.EibUnitOut[1].set_name("_@ac_1");
  b.EibUnitIn[2].set_name("_@ac_1");
  EXPECT_TRUE(logic_is_wire(a, 1, b, 2));
  EXPECT_FALSE(logic_is_wire(a, 1, b, 1));
  EXPECT_FALSE(logic_is_wire(a, 1, a, 2)) << "an output and an input of one block";
  a.EibUnitOut[1].set_name("#1");
  b.EibUnitIn[2].set_name("#1");
  EXPECT_FALSE(logic_is_wire(a, 1, b, 2)) << "constants";
  a.EibUnitOut[1].set_name("Licht");
  b.EibUnitIn[2].set_name("Licht");
  EXPECT_TRUE(logic_is_wire(a, 1, b, 2)) << "a data point counts as a wire";
  for (int typ : {LOGIC_TYP_EIBTEST, LOGIC_TYP_TGM_MON}) {
    a.Typ = typ;
    EXPECT_FALSE(logic_is_wire(a, 1, b, 2)) << typ;
  }
}

// --- catalogue --------------------------------------------------------------------------

TEST(LogicCatalogue, NinetySevenEntriesEveryOneBuildsAWidgetType) {
  int entries = 0;
  for (const LogicCatalogueEntry& e : logic_catalogue()) {
    if (!e.text) continue;
    ++entries;
    EXPECT_FALSE(block_typ_refused(e.block.typ)) << e.slot;
    EXPECT_EQ(logic_catalogue_entry(e.slot), &e) << e.slot;
  }
  EXPECT_EQ(entries, 97);
  EXPECT_EQ(logic_catalogue_entry("slot_button_add_nothing"), nullptr);
}

TEST(LogicCatalogue, GeneratedNames) {
  const LogicCatalogueEntry* scene = logic_catalogue_entry("slot_button_add_szene");
  ASSERT_NE(scene, nullptr);
  const int t08 = 8 * 3600000 + 7;
  EXPECT_EQ(logic_generated_name(scene->block, 2, 5, t08), "SZENE_25080000007");
  const LogicCatalogueEntry* net = logic_catalogue_entry("slot_button_add_mischer_rl");
  ASSERT_NE(net, nullptr);
  const int t09 = (9 * 3600 + 5 * 60 + 3) * 1000 + 42;
  EXPECT_EQ(logic_generated_name(net->block, 1, 7, t09), "MISCHER_NETZ__17_090503042");
  const LogicCatalogueEntry* csv = logic_catalogue_entry("slot_button_add_csv_log_einfach");
  EXPECT_EQ(logic_generated_name(csv->block, 0, 17, (14 * 3600 + 32 * 60 + 5) * 1000 + 987),
            "CSV_LOG_EINFACH__017_143205987.csv");
  // The sun's latitude is the single-precision 15.4.
  const _logic_gui_control sun =
      logic_new_block_record(logic_catalogue_entry("slot_button_add_sun")->block);
  EXPECT_EQ(sun.Param[0], static_cast<double>(15.4f));
  const _logic_gui_control rgb =
      logic_new_block_record(logic_catalogue_entry("slot_button_add_rgb")->block);
  EXPECT_STREQ(rgb.EibUnitIn[11].Name, "#2");
  const LogicNewBlock& div = logic_catalogue_entry("slot_button_add_math_div")->block;
  EXPECT_EQ(div.typ, LOGIC_TYP_MATH);
  EXPECT_EQ(div.typ_logic, 3);
  EXPECT_STREQ(div.name, "DIVISION");
  EXPECT_EQ(rgb.Active, 1);
}

// --- the page ---------------------------------------------------------------------------

TEST_F(LogicGuiTest, BuiltWithToolboxKeysAndDefaultPages) {
  CQFrame_Logic_GUI* gui = MakeGui();
  EXPECT_EQ(g_frame_logic_gui, gui);
  QStringList buttons;
  int entries = 0;
  for (QWidget* w : gui->m_toolbox_buttons) {
    auto* button = qobject_cast<QPushButton*>(w);
    buttons << button->text();
    std::function<void(QMenu*)> count = [&](QMenu* menu) {
      for (QAction* a : menu->actions()) {
        if (a->menu()) {
          count(a->menu());
        } else if (!a->isSeparator()) {
          ++entries;
        }
      }
    };
    count(button->menu());
  }
  EXPECT_EQ(buttons, QStringList({"Bitlogik", "Vergleich", "Zeiten", "Berechnungen", "Zähler",
                                  "Heizungslogik", "Rollo", "Sonderfunktionen"}));
  EXPECT_EQ(entries, 97);
  QStringList keys;
  for (int i = 0; i < 6; ++i) keys << gui->m_fkey[i]->text();
  EXPECT_EQ(keys, QStringList({"Adressen bearbeiten", "Suchen", "EA Verbinden", "IO Namen/Werte",
                               "Speichern", "Zurück"}));
  // Without a logic file: 16 pages "Seite 0" .. "Seite 15", no block.
  ASSERT_EQ(gui->m_tab_widget->count(), 16);
  EXPECT_EQ(gui->m_tab_widget->tabText(0), "Seite 0");
  EXPECT_EQ(gui->m_tab_widget->tabText(15), "Seite 15");
  EXPECT_TRUE(LogCapture::contains("logic cound: 0"));
  EXPECT_EQ(gui->m_tree->topLevelItemCount(), 16);
  EXPECT_EQ(gui->m_tree->topLevelItem(1)->text(TREE_COL_TEXT), "2 - Seite 1");
  EXPECT_EQ(gui->m_pin_mode, 2);
}

TEST_F(LogicGuiTest, FirstOpeningSendsDisableThenEnableAndBackAsks) {
  auto gui = std::make_unique<CQFrame_Logic_GUI>(nullptr);
  gui->hide_page();
  gui->show_page();
  EXPECT_EQ(m_main_logic.sent, std::vector<int>({MSG_LOGIC_DEBUG_DISABLE, MSG_LOGIC_DEBUG_ENABLE}));
  m_main_logic.sent.clear();
  // Only looked at: "Zurück" asks nothing and writes nothing.
  gui->OnFKey(LOGIC_KEY_BACK);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_FALSE(gui->isVisible());
  EXPECT_EQ(m_main_logic.sent, std::vector<int>({MSG_LOGIC_DEBUG_DISABLE}));
  EXPECT_TRUE(ReadConfigFile(LOGIC_FILE_NAME).isEmpty());
  // Edited, answered No: nothing written, the edit dropped, debugging off.
  gui->show_page();
  gui->slot_button_add("slot_button_add_or_2n");
  m_main_logic.sent.clear();
  m_prompt.push(QMessageBox::No);
  gui->m_fkey[LOGIC_KEY_BACK]->click();
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, QString::fromUtf8("Änderungen speichern?"));
  EXPECT_FALSE(gui->isVisible());
  EXPECT_EQ(m_main_logic.sent, std::vector<int>({MSG_LOGIC_DEBUG_DISABLE}));
  EXPECT_TRUE(ReadConfigFile(LOGIC_FILE_NAME).isEmpty());
  EXPECT_TRUE(gui->controls().empty());
  EXPECT_FALSE(gui->has_unsaved_changes());
  // Nothing left to save: the next "Zurück" asks nothing.
  gui->show_page();
  gui->m_fkey[LOGIC_KEY_BACK]->click();
  EXPECT_EQ(m_prompt.asked().size(), 1u);
  // Edited again, answered Yes: saved and sent first.
  m_main_logic.sent.clear();
  gui->show_page();
  gui->slot_button_add("slot_button_add_or_2n");
  m_prompt.push(QMessageBox::Yes);
  gui->m_fkey[LOGIC_KEY_BACK]->click();
  EXPECT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_main_logic.sent,
            std::vector<int>({MSG_LOGIC_DEBUG_ENABLE, MSG_FILE_PUT, MSG_LOGIC_SAVED,
                              MSG_LOGIC_DEBUG_ENABLE, MSG_LOGIC_DEBUG_DISABLE}));
}

TEST_F(LogicGuiTest, BackLeavesNoFindWindowBehind) {
  CQFrame_Logic_GUI* gui = MakeGui();
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_FIND], Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(gui->m_find));
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_BACK], Qt::LeftButton);
  EXPECT_FALSE(gui->isVisible());
  EXPECT_FALSE(gui->m_find->isVisible());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<CQFrame_Logic_GUI_Find*>(window)) {
      EXPECT_FALSE(window->isVisible());
    }
  }
  // Opened again, the editor shows no find window until "Suchen" is pressed.
  gui->show_page();
  EXPECT_FALSE(gui->m_find->isVisible());
}

TEST_F(LogicGuiTest, SaveWritesSheetTransfersAndAnnounces) {
  CQFrame_Logic_GUI* gui = MakeGui();
  gui->OnFKey(LOGIC_KEY_SAVE);
  EXPECT_EQ(m_main_logic.sent,
            std::vector<int>({MSG_FILE_PUT, MSG_LOGIC_SAVED, MSG_LOGIC_DEBUG_ENABLE}));
  EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LOGIC_FILE_NAME}));
  const QByteArray text = ReadConfigFile(LOGIC_FILE_NAME);
  EXPECT_TRUE(
      text.startsWith("[Global]\nLogic_Pages=16\nLogic_ScrollView_W=2000\n"
                      "Logic_ScrollView_H=2000\n"))
      << text.constData();
  EXPECT_TRUE(text.contains("[Page_0]\nPageName=Seite 0\n"));
  EXPECT_FALSE(text.contains("[Control_0]"));
}

// "Speichern" without an edit (the sheet drawn offline, or saved while the
// link was down): the file is left alone, but sent and announced again each
// time, so the daemon gets it; leaving asks nothing.
TEST_F(LogicGuiTest, SaveOfAnUnchangedSheetSendsAndAnnouncesEachTime) {
  CQFrame_Logic_GUI* gui = MakeGui();
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_SAVE], Qt::LeftButton);
  struct stat first {};
  const std::string path = config_path(LOGIC_FILE_NAME);
  ASSERT_EQ(stat(path.c_str(), &first), 0);
  for (int round = 0; round < 2; ++round) {
    m_main_logic.sent.clear();
    m_main_logic.files.clear();
    QTest::mouseClick(gui->m_fkey[LOGIC_KEY_SAVE], Qt::LeftButton);
    EXPECT_EQ(m_main_logic.sent,
              std::vector<int>({MSG_FILE_PUT, MSG_LOGIC_SAVED, MSG_LOGIC_DEBUG_ENABLE}))
        << round;
    EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LOGIC_FILE_NAME})) << round;
  }
  struct stat again {};
  ASSERT_EQ(stat(path.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino) << "the file holding the sheet is not rewritten";
  EXPECT_EQ(again.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  EXPECT_FALSE(gui->has_unsaved_changes());
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_BACK], Qt::LeftButton);
  EXPECT_TRUE(m_prompt.asked().empty()) << "unchanged: leaving asks nothing";
  EXPECT_FALSE(gui->isVisible());
}

TEST_F(LogicGuiTest, AFailedWriteIsReportedAndNotTransferred) {
  // A folder in the file's place: the file cannot be replaced.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config_path(LOGIC_FILE_NAME))));
  CQFrame_Logic_GUI* gui = MakeGui();
  gui->OnFKey(LOGIC_KEY_SAVE);
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_TRUE(m_prompt.asked().back().text.startsWith("Fehler beim Speichern der Datei:\n"));
  EXPECT_TRUE(m_main_logic.files.empty());
  EXPECT_EQ(m_main_logic.sent, std::vector<int>({MSG_LOGIC_DEBUG_ENABLE}));
}

TEST_F(LogicGuiTest, LoadRaisesPagesDropsUnknownTypesAndCapsSizes) {
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Global]\nLogic_Pages=3\n\n[Page_4]\nPageName=Keller\n\n"
                  "[Control_0]\nUseIt=1\nTyp=0\nPage=5\nName=A\nX=10\nY=10\nW=200\nH=65\n\n"
                  "[Control_1]\nUseIt=1\nTyp=60\nName=B\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  EXPECT_EQ(gui->m_tab_widget->count(), 6);
  EXPECT_EQ(gui->m_page_count, 6);
  EXPECT_EQ(gui->m_tab_widget->tabText(4), "Keller");
  EXPECT_EQ(gui->m_tab_widget->tabText(3), "Seite 3");
  EXPECT_TRUE(LogCapture::contains("logic cound: 1"));
  EXPECT_TRUE(LogCapture::contains("Unknown Logic Control: 60"));
  ASSERT_EQ(gui->controls().size(), 1u);
  EXPECT_EQ(gui->controls()[0]->m_control.ID, 0);
  EXPECT_EQ(gui->m_next_id, 1);
  // The next save writes the raised page count.
  gui->save_config();
  EXPECT_TRUE(ReadConfigFile(LOGIC_FILE_NAME).contains("Logic_Pages=6\n"));

  // Too many pages, too large a canvas, a block on a page beyond: cut.
  WriteConfigFile(
      LOGIC_FILE_NAME,
      "[Global]\nLogic_Pages=100000\nLogic_ScrollView_W=90000\nLogic_ScrollView_H=500\n\n"
      "[Control_0]\nUseIt=1\nTyp=0\nPage=2000000\n\n");
  gui->read_config();
  EXPECT_EQ(gui->m_page_count, LOGIC_MAX_PAGES);
  EXPECT_EQ(gui->m_tab_widget->count(), LOGIC_MAX_PAGES);
  EXPECT_EQ(gui->m_scroll_w, LOGIC_MAX_CANVAS);
  EXPECT_EQ(gui->m_scroll_h, 600);
  ASSERT_EQ(gui->controls().size(), 1u);
  EXPECT_EQ(gui->controls()[0]->m_control.Page, LOGIC_MAX_PAGES - 1);
  EXPECT_TRUE(LogCapture::contains("Logic_Pages 100000 too large"));
}

TEST_F(LogicGuiTest, NextIdLiesAboveTheHighestLoadedId) {
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=0\n\n[Control_1]\nUseIt=1\nTyp=0\n\n"
                  "[Control_2]\nUseIt=1\nTyp=77\n\n[Control_3]\nUseIt=1\nTyp=1\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_EQ(gui->controls().size(), 3u);
  EXPECT_EQ(gui->controls()[2]->m_control.ID, 3);
  EXPECT_EQ(gui->m_next_id, 4);
  ASSERT_TRUE(gui->slot_button_add("slot_button_add_and_2n"));
  EXPECT_EQ(gui->controls().back()->m_control.ID, 4);
  EXPECT_EQ(gui->find_control(3), gui->controls()[2].get());
}

TEST_F(LogicGuiTest, FactoryTypesRefusalsAndPinMode) {
  CQFrame_Logic_GUI* gui = MakeGui();
  QWidget* canvas = gui->container(0);
  struct Case {
    int typ;
    const char* cls;
    int inputs;
    int outputs;
  };
  const Case cases[] = {
      {LOGIC_TYP_AND, "CQFrame_Logic_GUI_Control_AND", 2, 1},
      {LOGIC_TYP_AND_4, "CQFrame_Logic_GUI_Control_AND", 4, 1},
      {LOGIC_TYP_AND_8, "CQFrame_Logic_GUI_Control_AND", 8, 1},
      {LOGIC_TYP_OR_8, "CQFrame_Logic_GUI_Control_OR", 8, 1},
      {LOGIC_TYP_ASSIGN_1N, "CQFrame_Logic_GUI_Control_Assign_1N", 1, 8},
      {LOGIC_TYP_ASSIGN_1N_57, "CQFrame_Logic_GUI_Control_Assign_1N", 1, 2},
      {LOGIC_TYP_ASSIGN_1N_58, "CQFrame_Logic_GUI_Control_Assign_1N", 1, 4},
      {LOGIC_TYP_PID, "CQFrame_Logic_GUI_Control_Desc", -1, -1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CQFrame_Logic_GUI_Control> block(gui->create_control(Rec(c.typ), canvas));
    ASSERT_NE(block, nullptr) << c.typ;
    EXPECT_STREQ(block->metaObject()->className(), c.cls) << c.typ;
    if (c.inputs >= 0) {
      EXPECT_EQ(block->inputs()->pin_count(), c.inputs) << c.typ;
      EXPECT_EQ(block->outputs()->pin_count(), c.outputs) << c.typ;
    }
    EXPECT_EQ(block->parentWidget(), canvas);
  }
  for (int typ : {60, 75, 76, 77, 80, -1}) {
    LogCapture::clear();
    EXPECT_EQ(gui->create_control(Rec(typ), canvas), nullptr) << typ;
    EXPECT_TRUE(LogCapture::contains("Unknown Logic Control: " + std::to_string(typ)));
  }
  // A comment box has no title bar; the pin mode is the editor's.
  gui->m_pin_mode = PIN_MODE_NUMBERS;
  std::unique_ptr<CQFrame_Logic_GUI_Control> comment(
      gui->create_control(Rec(LOGIC_TYP_COMMENT), canvas));
  ASSERT_NE(comment, nullptr);
  EXPECT_FALSE(comment->top()->isVisible());
  EXPECT_EQ(comment->m_pin_mode, PIN_MODE_NUMBERS);
  // Every type with a description entry gets a widget of that entry.
  for (const BlockWidgetDesc& desc : block_widget_descs()) {
    std::unique_ptr<CQFrame_Logic_GUI_Control> block(gui->create_control(Rec(desc.typ), canvas));
    ASSERT_NE(block, nullptr) << desc.typ;
    EXPECT_EQ(block->inputs()->pin_count(), static_cast<int>(desc.inputs.size())) << desc.typ;
  }
}

TEST_F(LogicGuiTest, RenameConnectionTouchesInputsAndOutputsNotTheLock) {
  _logic_gui_control rec = Rec(LOGIC_TYP_AND);
  rec.EibUnitIn[3].set_name("_@ac_1");
  rec.EibUnitOut[0].set_name("_@ac_1");
  rec.EibUnitSperre.set_name("_@ac_1");
  rec.EibUnitIn[4].set_name("_@ac_12");
  CQFrame_Logic_GUI::rename_connection("_@ac_1", "_@ac_2", rec);
  EXPECT_STREQ(rec.EibUnitIn[3].Name, "_@ac_2");
  EXPECT_STREQ(rec.EibUnitOut[0].Name, "_@ac_2");
  EXPECT_STREQ(rec.EibUnitSperre.Name, "_@ac_1");
  EXPECT_STREQ(rec.EibUnitIn[4].Name, "_@ac_12");
}

// Each new block would cascade onto the one before: it goes below it.
TEST_F(LogicGuiTest, AddedBlocksGoFromTheScrollPositionOntoFreePlaces) {
  CQFrame_Logic_GUI* gui = MakeGui();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(gui->slot_button_add("slot_button_add_and_2n"));
  ASSERT_EQ(gui->controls().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const _logic_gui_control& rec = gui->controls()[i]->m_control;
    EXPECT_EQ(rec.X, 0);
    EXPECT_EQ(rec.Y, 75 * i);
    EXPECT_EQ(gui->controls()[i]->pos(), QPoint(rec.X, rec.Y));
    EXPECT_EQ(rec.ID, i);
    EXPECT_EQ(rec.W, 200);
    EXPECT_EQ(rec.H, 65);
    EXPECT_STREQ(rec.Name, "UND 2E:");
    EXPECT_EQ(rec.Param[0], 1.0);
  }
  // A tab change starts the offset again.
  gui->m_tab_widget->setCurrentIndex(1);
  gui->m_tab_widget->setCurrentIndex(0);
  ASSERT_TRUE(gui->slot_button_add("slot_button_add_or_4n"));
  const _logic_gui_control& next = gui->controls().back()->m_control;
  // The view's top left is taken, and the place beside the first block is
  // nearer than the one below the third.
  EXPECT_EQ(next.X, 210);
  EXPECT_EQ(next.Y, 0);
  EXPECT_EQ(next.Typ, LOGIC_TYP_OR_4);
  EXPECT_STREQ(next.Name, "ODER 4E");
  // Only the tree was rebuilt: a block entry per block under page 1.
  EXPECT_EQ(gui->m_tree->topLevelItem(0)->childCount(), 4);
  EXPECT_FALSE(gui->controls()[0]->is_selected());
}

// New blocks of several sizes on a scrolled sheet, the first one onto a
// block at the view's top left: each lies in the visible part of
// the sheet and covers no other block; once the view is full they go
// where the sheet has room and the view follows.
TEST_F(LogicGuiTest, NewBlocksCoverNoneAndLandInView) {
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_TRUE(gui->slot_button_add("slot_button_add_and_2n"));
  gui->controls().back()->move_to(300, 200);
  // A tab change starts the cascade again, at the view's top left.
  gui->m_tab_widget->setCurrentIndex(1);
  gui->m_tab_widget->setCurrentIndex(0);
  QScrollArea* area = gui->scroll_area(0);
  ASSERT_NE(area, nullptr);
  ASSERT_GT(area->viewport()->width(), 0);
  area->horizontalScrollBar()->setValue(300);
  area->verticalScrollBar()->setValue(200);
  const char* entries[] = {"slot_button_add_and_2n", "slot_button_add_or_4n", "slot_button_add_sun",
                           "slot_button_add_comment"};
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(gui->slot_button_add(entries[i % std::size(entries)])) << i;
    CQFrame_Logic_GUI_Control* block = gui->controls().back().get();
    const QRect view(
        QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
        area->viewport()->size());
    EXPECT_TRUE(view.contains(block->geometry())) << i << " " << block->m_control.Name;
    if (i == 0) {
      EXPECT_NE(block->geometry().topLeft(), QPoint(300, 200));
    }
    for (const auto& other : gui->controls()) {
      if (other.get() == block) continue;
      EXPECT_FALSE(block->geometry().intersects(other->geometry()))
          << i << " " << block->m_control.Name << " on " << other->m_control.Name;
    }
  }
}

// Every pin of the block's shown rows lies whole inside the block, at its
// full height, and the record holds the widget's size.
void ExpectPinsFit(const CQFrame_Logic_GUI_Control* block, const std::string& what) {
  EXPECT_EQ(block->m_control.W, block->width()) << what;
  EXPECT_EQ(block->m_control.H, block->height()) << what;
  for (const CQFrame_Logic_GUI_Control_Eib_Button_Grp* row : {block->inputs(), block->outputs()}) {
    if (row->isHidden() || row->pin_count() == 0) continue;
    // The bus test block's pins stand beside its button rows and take
    // their height; every other row is exactly as long as its pins.
    if (block->m_control.Typ == LOGIC_TYP_EIBTEST) {
      EXPECT_GE(row->height(), PIN_HEIGHT * row->pin_count()) << what;
    } else {
      EXPECT_EQ(row->height(), PIN_HEIGHT * row->pin_count()) << what;
    }
    const QRect area(row->mapTo(block, QPoint(0, 0)), row->size());
    EXPECT_TRUE(block->contentsRect().contains(area))
        << what << ": " << row->pin_count() << " pins at y " << area.top() << ".." << area.bottom()
        << " in a block " << block->height() << " high";
  }
}

TEST_F(LogicGuiTest, EveryAddedBlockIsAsLargeAsItsPinsNeed) {
  CQFrame_Logic_GUI* gui = MakeGui();
  for (const LogicCatalogueEntry& e : logic_catalogue()) {
    if (!e.text) continue;
    ASSERT_TRUE(gui->slot_button_add(e.slot)) << e.slot;
    const CQFrame_Logic_GUI_Control* block = gui->controls().back().get();
    EXPECT_GE(block->width(), e.block.w) << e.slot;
    EXPECT_GE(block->height(), e.block.h) << e.slot;
    ExpectPinsFit(block, e.slot);
  }
}

// Each pin's text of the block stands whole beside the value as the text
// display mode draws it, measured with the font the row draws with: the
// line of a new block is "(?0.0)" and the text on an input no value has
// reached yet, "(0.0)" and the text on an output; value_shown overrides
// both.
void ExpectPinTextsWhole(const CQFrame_Logic_GUI_Control* block, const std::string& what,
                         const QString& value_shown = QString()) {
  for (const auto* row : {block->inputs(), block->outputs()}) {
    if (row->isHidden()) continue;
    const QFontMetrics pin_font(row->font());
    const bool inputs = row == block->inputs();
    const QString value = !value_shown.isEmpty() ? value_shown
                          : inputs               ? QStringLiteral("(?0.0)")
                                                 : QStringLiteral("(0.0)");
    for (int i = 0; i < row->pin_count(); ++i) {
      if (row->pin_text(i).isEmpty()) continue;
      const QString shown = value + row->pin_text(i);
      const QRect cell = row->cells(i).label.united(row->cells(i).value).adjusted(1, 1, -1, -1);
      EXPECT_GE(cell.width(), pin_font.horizontalAdvance(shown))
          << what << " '" << shown.toStdString() << "' in a block " << block->width()
          << " wide, font " << row->font().toString().toStdString();
    }
  }
}

// What the text display mode draws of the block's pins: in every pin a
// band one blank of the row's font wide before the pin's right border
// holds no letter, so the longest text stands clear of the border.
void ExpectPinTextsClearOfBorder(CQFrame_Logic_GUI_Control* block, const std::string& what) {
  const int mode = block->m_pin_mode;
  block->m_pin_mode = PIN_MODE_TEXTS;
  for (auto* row : {block->inputs(), block->outputs()}) {
    if (row->isHidden() || row->pin_count() == 0) continue;
    const QImage drawn = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int margin = QFontMetrics(row->font()).horizontalAdvance(QLatin1Char(' '));
    for (int i = 0; i < row->pin_count(); ++i) {
      if (row->pin_text(i).isEmpty()) continue;
      // The pin's face inside its drawn border.
      const QRect face = row->cells(i).label.united(row->cells(i).value).adjusted(1, 1, -2, -2);
      const QRgb fill = drawn.pixel(face.left() + 1, face.top());
      int ink = 0;
      for (int x = face.right() - margin + 1; x <= face.right(); ++x) {
        for (int y = face.top(); y <= face.bottom(); ++y) ink += drawn.pixel(x, y) != fill;
      }
      EXPECT_EQ(ink, 0) << what << " '" << row->pin_text(i).toStdString() << "' in a pin "
                        << face.width() << " wide, block " << block->width();
    }
  }
  block->m_pin_mode = mode;
}

// The shipped German and English language tables.
void LoadShippedTables(CLanguage& german, CLanguage& english) {
  const QString tables = QStringLiteral(QUARZEL_SOURCE_DIR "/panel/resources/language/");
  ASSERT_TRUE(english.Load(tables + "english.txt", tables + "reference.txt", true));
  ASSERT_TRUE(german.Load(tables + "deutsch.txt", tables + "reference.txt", true));
}

// The panel speaks table's language while this lives (none: the texts as
// they stand).
class PanelLanguage {
 public:
  explicit PanelLanguage(CLanguage* table) {
    m_translator.m_language = table;
    if (table) QCoreApplication::installTranslator(&m_translator);
  }
  ~PanelLanguage() {
    if (m_translator.m_language) QCoreApplication::removeTranslator(&m_translator);
  }
  PanelLanguage(const PanelLanguage&) = delete;
  PanelLanguage& operator=(const PanelLanguage&) = delete;

 private:
  CQTranslator m_translator;
};

// Every block the toolbox adds, with the shipped German and English
// tables: each pin's text stands whole beside the new block's value where
// the text display mode draws it, so the room controller's three set
// points read apart; the blocks' names are the panel's language. The fit follows the font the pins
// are drawn with: given a wider font (a serif, a larger size), the block widens until every text
// stands whole again.
TEST_F(LogicGuiTest, EveryAddedBlockShowsItsPinTextsWholeInGermanAndEnglish) {
  CLanguage german, english;
  ASSERT_NO_FATAL_FAILURE(LoadShippedTables(german, english));
  struct Language {
    const char* name;
    CLanguage* table;
    QStringList set_points;
    QStringList heating_names;
    const char* temp_watch_first_pin;
  };
  const Language languages[] = {
      {"German",
       &german,
       {"Soll Komfort", "Soll Standby", "Soll Nacht"},
       {"MISCHER_EINFACH__", "MISCHER_WITTERUNGSG__", "MISCHER_NETZ__", "EINZELRR__"},
       "Isttemperatur"},
      {"English",
       &english,
       {"Comfort setpoint", "Standby setpoint", "Night setpoint"},
       {"MIXER_SIMPLE__", "MIXER_WEATHER_COMP__", "MIXER_RETURN_LIMIT__", "ROOM_CONTROL__"},
       "Actual temperature"},
  };
  for (const Language& language : languages) {
    const PanelLanguage panel_language(language.table);
    CQFrame_Logic_GUI* gui = MakeGui();
    QStringList heating_names;
    for (const LogicCatalogueEntry& e : logic_catalogue()) {
      if (!e.text) continue;
      ASSERT_TRUE(gui->slot_button_add(e.slot)) << e.slot;
      CQFrame_Logic_GUI_Control* block = gui->controls().back().get();
      block->grab();  // laid out as drawn
      const std::string what = std::string(language.name) + " " + e.slot;
      // The bus test and the telegram monitor show their pins' bindings only.
      const bool texts_shown = e.block.typ != LOGIC_TYP_EIBTEST && e.block.typ != LOGIC_TYP_TGM_MON;
      if (texts_shown) {
        ExpectPinTextsWhole(block, what);
        ExpectPinTextsClearOfBorder(block, what);
        for (const char* font : {"font-family: \"DejaVu Serif\"; font-size: 9pt;",
                                 "font-family: \"DejaVu Sans Mono\"; font-size: 11pt;"}) {
          for (auto* row : {block->inputs(), block->outputs()}) row->setStyleSheet(font);
          block->fit_pin_texts();
          block->grab();
          ExpectPinTextsWhole(block, what);
        }
      }
      EXPECT_EQ(block->m_control.W, block->width()) << what;
      if (e.block.typ == LOGIC_TYP_TEMP_WATCH) {
        EXPECT_EQ(block->inputs()->pin_text(0), QString::fromLatin1(language.temp_watch_first_pin));
      }
      if (e.slot == std::string("slot_button_add_einzelrr")) {
        QStringList inputs;
        for (int i = 1; i <= 3; ++i) inputs << block->inputs()->pin_text(i);
        EXPECT_EQ(inputs, language.set_points) << what;
      }
      // A name given as it stands comes from the table: in English no
      // German default ("PID Regelung") is left.
      QString table_name;
      if (language.table && e.block.name_kind == LogicNameKind::Translated) {
        EXPECT_TRUE(language.table->Find(QString::fromUtf8(e.block.name), table_name)) << what;
        EXPECT_EQ(QString::fromLatin1(block->m_control.Name), table_name) << what;
      }
      if (e.block.typ == LOGIC_TYP_MISCHER_STAND || e.block.typ == LOGIC_TYP_MISCHER_VL ||
          e.block.typ == LOGIC_TYP_MISCHER_RL || e.block.typ == LOGIC_TYP_EINZELRR) {
        heating_names << QString::fromLatin1(block->m_control.Name);
      }
    }
    ASSERT_EQ(heating_names.size(), language.heating_names.size()) << language.name;
    for (int i = 0; i < heating_names.size(); ++i) {
      EXPECT_TRUE(heating_names[i].startsWith(language.heating_names[i]))
          << language.name << " " << heating_names[i].toStdString();
    }
    m_gui.reset();
  }
}

// The toolbox names the heating-scheme block with the word its button and
// chooser use: "Heating scheme" and "Scheme 0 ..." on the English panel,
// "Heizungsschema" and "Schema 0 ..." on the German one.
TEST_F(LogicGuiTest, TheToolboxNamesTheHeatingSchemeAsItsButtonDoes) {
  const QString tables = QStringLiteral(QUARZEL_SOURCE_DIR "/panel/resources/language/");
  struct Case {
    const char* table;
    const char* entry;
    const char* button;
  };
  const Case cases[] = {{"deutsch.txt", "Heizungsschema", "Schema 0 ..."},
                        {"english.txt", "Heating scheme", "Scheme 0 ..."}};
  for (const Case& c : cases) {
    CLanguage table;
    ASSERT_TRUE(table.Load(tables + c.table, tables + "reference.txt", true));
    PanelLanguage language(&table);
    CQFrame_Logic_GUI* gui = MakeGui();
    QStringList entries;
    for (QWidget* w : gui->m_toolbox_buttons) {
      QMenu* menu = qobject_cast<QPushButton*>(w)->menu();
      for (QAction* a : menu->actions()) {
        if (a->menu() || a->isSeparator()) continue;
        const size_t before = gui->controls().size();
        a->trigger();
        if (gui->controls().size() == before) continue;
        auto* block = gui->controls().back().get();
        if (block->m_control.Typ != LOGIC_TYP_SCHEMA) continue;
        entries << a->text();
        EXPECT_EQ(static_cast<CQFrame_Logic_GUI_Control_SCHEMA*>(block)->m_button_image->text(),
                  c.button)
            << c.table;
      }
    }
    EXPECT_EQ(entries.join('|').toStdString(), c.entry) << c.table;
    m_gui.reset();
  }
}

// A heating scheme's pins read whole once the scheme is chosen on the
// sheet, and on a block the file brings at the narrow width of a block
// without a scheme; the tree names the chosen scheme's pins at once. The
// pins speak the panel's language: on the English panel each of the
// catalogue's German texts is the English table's text, on the German one
// it stays as it is.
TEST_F(LogicGuiTest, AHeatingSchemesPinsReadWholeChosenOrLoadedInGermanAndEnglish) {
  CLanguage german, english;
  ASSERT_NO_FATAL_FAILURE(LoadShippedTables(german, english));
  struct Language {
    const char* name;
    CLanguage* table;
    QStringList scheme_1_inputs;
    QString scheme_12_first_output;
  };
  const Language languages[] = {
      {"German",
       &german,
       {"T1:Fühler Kessel", "T2:Fühler Boiler", "T3:Soll Heizbetrieb", "T4:Soll Warmwasserbetrieb",
        "T5:Sperre Warmwasser", "T6:Sperre Heizbetrieb", "T7:", "T8:"},
       "A1:Pumpe Puffer"},
      {"English",
       &english,
       {"T1:Boiler sensor", "T2:Hot water tank sensor", "T3:Setpoint heating",
        "T4:Setpoint hot water", "T5:Lock hot water", "T6:Lock heating", "T7:", "T8:"},
       "A1:Pump buffer"},
  };
  // The German pin texts of each scheme, as the German panel shows them.
  std::vector<QStringList> german_pins(SCHEMA_COUNT);
  for (const Language& language : languages) {
    const PanelLanguage panel_language(language.table);
    CQFrame_Logic_GUI* gui = MakeGui();
    ASSERT_TRUE(gui->slot_button_add("slot_button_add_schema"));
    auto* block = static_cast<CQFrame_Logic_GUI_Control_SCHEMA*>(gui->controls().back().get());
    const auto tree_texts = [gui] {
      QStringList texts;
      for (QTreeWidgetItemIterator it(gui->m_tree); *it != nullptr; ++it) texts << (*it)->text(0);
      return texts;
    };
    const auto pins = [](CQFrame_Logic_GUI_Control* b) {
      return logic_widget_test::PinTexts(b->inputs()) + logic_widget_test::PinTexts(b->outputs());
    };
    std::vector<QStringList> chosen(SCHEMA_COUNT);
    QString file;
    for (int scheme = 0; scheme < SCHEMA_COUNT; ++scheme) {
      const std::string what = std::string(language.name) + " scheme " + std::to_string(scheme);
      // Chosen as the installer does: the picture chooser, its list, Ok.
      QTest::mouseClick(block->m_button_image, Qt::LeftButton);
      ASSERT_NE(block->m_dlg_image, nullptr);
      block->m_dlg_image->m_combo->setCurrentIndex(scheme);
      logic_widget_test::ClickButton(block->m_dlg_image, "Ok");
      block->grab();
      ExpectPinTextsWhole(block, what);
      ExpectPinTextsClearOfBorder(block, what);
      // The tree's line of the first input: "E1 - " on the German panel.
      const QString first_input = "1 - " + block->inputs()->pin_text(0);
      const QStringList tree = tree_texts();
      EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [&](const QString& t) {
        return t.endsWith(first_input);
      })) << what;
      chosen[scheme] = pins(block);
      // Words apart by blanks, umlauts as umlauts, in the pins and in the
      // parameters' texts.
      QStringList words = chosen[scheme];
      for (const QString& param : block->m_text_param) words << param;
      for (const QString& word : words) {
        EXPECT_FALSE(word.contains('_')) << what << " " << word.toStdString();
        for (const char* spelled_out : {"Fuehler", "Ueberh", "Ruecklauf", "Primaer"})
          EXPECT_FALSE(word.contains(QLatin1String(spelled_out)))
              << what << " " << word.toStdString();
      }
      if (language.table == &german) {
        german_pins[scheme] = chosen[scheme];
      } else {
        for (int i = 0; i < chosen[scheme].size(); ++i) {
          const QString& source = german_pins[scheme].value(i);
          if (source.endsWith(':')) continue;  // a bare prefix
          QString translated;
          EXPECT_TRUE(english.Find(source, translated)) << what << " " << source.toStdString();
          EXPECT_EQ(chosen[scheme][i], translated) << what;
        }
      }
      file += QString(
                  "[Control_%1]\nUseIt=1\nTyp=%2\nTypLogic=%3\nName=S%1\nX=10\nY=%4\nW=200\n"
                  "H=120\n\n")
                  .arg(scheme)
                  .arg(int(LOGIC_TYP_SCHEMA))
                  .arg(scheme)
                  .arg(10 + 130 * scheme);
    }
    EXPECT_EQ(chosen[1].mid(0, SCHEMA_PINS), language.scheme_1_inputs);
    EXPECT_EQ(chosen[12].value(SCHEMA_PINS), language.scheme_12_first_output);
    WriteConfigFile(LOGIC_FILE_NAME, file.toLatin1());
    gui->read_config();
    ASSERT_EQ(gui->controls().size(), size_t(SCHEMA_COUNT));
    for (const auto& loaded : gui->controls()) {
      const std::string what = std::string(language.name) + " loaded " + loaded->m_control.Name;
      loaded->grab();
      ExpectPinTextsWhole(loaded.get(), what);
      ExpectPinTextsClearOfBorder(loaded.get(), what);
      EXPECT_EQ(pins(loaded.get()), chosen[static_cast<size_t>(loaded->m_control.TypLogic)])
          << what;
    }
    EXPECT_FALSE(gui->has_unsaved_changes()) << "read, not edited";
    m_gui.reset();
  }
}

// The logic the project ships as its example reads whole as the newcomer
// first sees it: every pin's text beside its value, an unknown one too.
TEST_F(LogicGuiTest, TheShippedLogicShowsItsPinTextsWhole) {
  QFile shipped(QStringLiteral(QUARZEL_SOURCE_DIR "/config_default/") + LOGIC_FILE_NAME);
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  WriteConfigFile(LOGIC_FILE_NAME, shipped.readAll());
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_FALSE(gui->controls().empty());
  for (const auto& block : gui->controls()) {
    block->grab();  // laid out as drawn
    ExpectPinTextsWhole(block.get(), block->m_control.Name, QStringLiteral("(?0.0)"));
  }
}

TEST_F(LogicGuiTest, ALoadedBlockTooSmallForItsPinsGrowsAlsoOnAPageNotShown) {
  // The weekday clock's size of the catalogue, on page 5 and on the page
  // shown.
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=70\nW=298\nH=82\nPage=5\n\n"
                  "[Control_1]\nUseIt=1\nTyp=70\nW=298\nH=82\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_EQ(gui->controls().size(), 2u);
  const CQFrame_Logic_GUI_Control* hidden = gui->controls()[0].get();
  const CQFrame_Logic_GUI_Control* shown = gui->controls()[1].get();
  ExpectPinsFit(shown, "page shown");
  // Known at once, not only when the page is shown: the sheet as loaded is
  // the sheet as it would be saved.
  EXPECT_EQ(hidden->m_control.H, shown->m_control.H);
  EXPECT_EQ(hidden->height(), shown->height());
  EXPECT_FALSE(gui->has_unsaved_changes());
  gui->m_tab_widget->setCurrentIndex(5);
  ExpectPinsFit(hidden, "page 5");
  EXPECT_FALSE(gui->has_unsaved_changes());
}

TEST_F(LogicGuiTest, TreeListsBlocksAndPinsWithLockLast) {
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=21\nActive=0\nName=NN\nEibUnitIn_2=#5\n"
                  "EibUnitOut_0=_@ac_x\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  QTreeWidgetItem* block = gui->m_tree->topLevelItem(0)->child(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->text(TREE_COL_TEXT), "0 - NN");
  EXPECT_EQ(block->text(TREE_COL_KIND), "1");
  const CQFrame_Logic_GUI_Control* widget = gui->controls()[0].get();
  const int pins = widget->inputs()->pin_count() + widget->outputs()->pin_count();
  ASSERT_EQ(block->childCount(), pins + 1);
  EXPECT_EQ(block->child(pins)->text(TREE_COL_TEXT), "Sperre");
  EXPECT_EQ(block->child(pins)->text(TREE_COL_KIND), "4");
  EXPECT_EQ(block->child(2)->text(TREE_COL_UNIT), "#5");
  EXPECT_EQ(block->child(widget->inputs()->pin_count())->text(TREE_COL_UNIT), "_@ac_x");
  EXPECT_TRUE(block->child(0)->text(TREE_COL_TEXT).startsWith("E1 - "));
  EXPECT_TRUE(block->child(widget->inputs()->pin_count())->text(TREE_COL_TEXT).startsWith("A1 - "));
}

// A wire back to a block near the sheet's left edge is drawn on the sheet
// up to the input: its last runs lie between the edge and the block, or
// over the block's edge where it stands at the sheet's edge.
TEST_F(LogicGuiTest, AWireToABlockAtTheLeftEdgeReachesItsInput) {
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=27\nX=400\nY=20\nW=200\nH=50\n"
                  "EibUnitOut_0=_@ac_w\n\n"
                  "[Control_1]\nUseIt=1\nTyp=27\nX=12\nY=20\nW=200\nH=50\n"
                  "EibUnitIn_0=_@ac_w\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  CQFrame_Logic_GUI_Control* target = gui->controls()[1].get();
  QWidget* canvas = gui->container(0);
  const QPoint in =
      target->inputs()->mapTo(canvas, wire_pin_anchor(target->inputs()->cells(0).label, false));
  const QImage shot = canvas->grab().toImage();
  // Left of the block, from below it up to the input's height, a black run.
  const int below = target->geometry().bottom() + 4;
  int drawn = 0;
  for (int y = in.y() + 6; y <= below; ++y) {
    for (int x = 0; x < target->x(); ++x) {
      if (shot.pixelColor(x, y) == QColor(Qt::black)) {
        ++drawn;
        break;
      }
    }
  }
  EXPECT_GE(drawn, below - in.y() - 6) << "a vertical run left of the block on every row";

  // A block at the very edge, where the first toolbox block lands, has no
  // room on its left: each of its inputs still shows the wire reaching it.
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=27\nX=400\nY=20\nW=200\nH=50\n"
                  "EibUnitOut_0=_@ac_w\n\n"
                  "[Control_1]\nUseIt=1\nTyp=3\nX=0\nY=20\nW=200\nH=100\n"
                  "EibUnitIn_0=_@ac_w\nEibUnitIn_1=_@ac_w\nEibUnitIn_2=_@ac_w\n"
                  "EibUnitIn_3=_@ac_w\n\n");
  gui = MakeGui();
  CQFrame_Logic_GUI_Control* edge = gui->controls()[1].get();
  ASSERT_EQ(edge->x(), 0);
  ASSERT_EQ(edge->inputs()->pin_count(), 4);
  const QImage edge_shot = gui->container(0)->grab().toImage();
  for (int i = 0; i < edge->inputs()->pin_count(); ++i) {
    const QPoint pin = edge->inputs()->mapTo(
        gui->container(0), wire_pin_anchor(edge->inputs()->cells(i).label, false));
    ASSERT_GT(pin.x(), 0);
    bool reached = false;
    for (int x = 0; x < pin.x(); ++x) reached |= edge_shot.pixelColor(x, pin.y()) == Qt::black;
    EXPECT_TRUE(reached) << "input " << i << ": the wire shows beside the pin";
  }
}

TEST_F(LogicGuiTest, LiveValuesPaintTheWireAndOddSizesAreIgnored) {
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=27\nX=20\nY=20\nW=200\nH=50\n"
                  "EibUnitOut_0=_@ac_w\n\n"
                  "[Control_1]\nUseIt=1\nTyp=27\nX=400\nY=20\nW=200\nH=50\n"
                  "EibUnitIn_0=_@ac_w\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  CQFrame_Logic_GUI_Control* source = gui->controls()[0].get();
  CQFrame_Logic_GUI_Control* target = gui->controls()[1].get();
  QWidget* canvas = gui->container(0);
  const QPoint out =
      source->outputs()->mapTo(canvas, wire_pin_anchor(source->outputs()->cells(0).label, true));
  const QPoint in =
      target->inputs()->mapTo(canvas, wire_pin_anchor(target->inputs()->cells(0).label, false));
  // A point on the vertical run of the wire, between the blocks.
  const QPoint probe(out.x() + 35, (out.y() + in.y()) / 2);
  auto colour = [&] { return canvas->grab().toImage().pixelColor(probe); };
  EXPECT_EQ(colour(), QColor(Qt::black));
  // The output pin's cell turns green with a value other than 0.
  auto green_share = [&] {
    const PinCells& cell = source->outputs()->cells(0);
    const QImage image = source->outputs()->grab().toImage();
    const QRect area = cell.label.united(cell.value);
    int green = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        green += image.pixelColor(x, y) == QColor(Qt::green) ? 1 : 0;
      }
    }
    return double(green) / (area.width() * area.height());
  };
  EXPECT_EQ(green_share(), 0.0);

  _logic_debug_state state = make_logic_debug_state(source->m_control);
  state.ID = 0;
  state.OutputValue[0] = 1.5;
  m_main_logic.dispatch(MSG_LOGIC_DEBUG_BLOCK, sizeof(state) - 1,
                        reinterpret_cast<const char*>(&state));
  EXPECT_EQ(source->m_control.OutputValue[0], 0.0);
  m_main_logic.dispatch(MSG_LOGIC_DEBUG_BLOCK, sizeof(state),
                        reinterpret_cast<const char*>(&state));
  EXPECT_EQ(source->m_control.OutputValue[0], 1.5);
  EXPECT_EQ(colour(), QColor(Qt::green));
  EXPECT_GT(green_share(), 0.5);
  // A valid flag alone counts as a change.
  state.InputValid[0] = 1.0;
  m_main_logic.dispatch(MSG_LOGIC_DEBUG_BLOCK, sizeof(state),
                        reinterpret_cast<const char*>(&state));
  EXPECT_TRUE(source->m_control.InputValid[0]);
  // An unknown block changes nothing.
  state.ID = 9;
  state.OutputValue[0] = 0;
  m_main_logic.dispatch(MSG_LOGIC_DEBUG_BLOCK, sizeof(state),
                        reinterpret_cast<const char*>(&state));
  EXPECT_EQ(source->m_control.OutputValue[0], 1.5);
  // Live values are no edit: leaving asks nothing and writes nothing.
  const QByteArray file = ReadConfigFile(LOGIC_FILE_NAME);
  gui->OnFKey(LOGIC_KEY_BACK);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(ReadConfigFile(LOGIC_FILE_NAME), file);
}

// The installer keeps his own sheet when the daemon's comes: the daemon's
// live values name the blocks of the sheet it runs, so none lands on his
// blocks until his sheet has gone to the daemon.
TEST_F(LogicGuiTest, LiveValuesShowOnlyOnTheSheetTheDaemonRuns) {
  WriteConfigFile(LOGIC_FILE_NAME, "[Control_0]\nUseIt=1\nTyp=27\nX=20\nY=20\nW=200\nH=50\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  CQFrame_Logic_GUI_Control* block = gui->controls()[0].get();
  _logic_debug_state state = make_logic_debug_state(block->m_control);
  state.ID = 0;
  auto send_value = [&](double value) {
    state.OutputValue[0] = value;
    m_main_logic.dispatch(MSG_LOGIC_DEBUG_BLOCK, sizeof(state),
                          reinterpret_cast<const char*>(&state));
  };
  send_value(1.5);
  EXPECT_EQ(block->m_control.OutputValue[0], 1.5) << "the sheet read is the daemon's";

  gui->slot_button_add("slot_button_add_or_2n");
  WriteConfigFile(LOGIC_FILE_NAME, "[Control_0]\nUseIt=1\nTyp=0\nX=500\nY=20\n\n");
  const QByteArray msg = FileMessage(LOGIC_FILE_NAME);
  m_prompt.push(QMessageBox::No);
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  ASSERT_EQ(gui->controls().size(), 2u) << "his sheet stays";
  send_value(7);
  EXPECT_EQ(block->m_control.OutputValue[0], 1.5) << "the daemon's block 0 is another";

  // His save goes over the daemon's sheet: the values are his blocks' again.
  m_prompt.push(QMessageBox::Yes);
  gui->OnFKey(LOGIC_KEY_SAVE);
  ASSERT_EQ(m_main_logic.files.back(), LOGIC_FILE_NAME);
  send_value(7);
  EXPECT_EQ(block->m_control.OutputValue[0], 7.0);
}

TEST_F(LogicGuiTest, DebugDisableIsAnsweredOnlyWhileShown) {
  CQFrame_Logic_GUI* gui = MakeGui();
  m_main_logic.dispatch(MSG_LOGIC_DEBUG_DISABLE, 0, nullptr);
  EXPECT_EQ(m_main_logic.sent, std::vector<int>({MSG_LOGIC_DEBUG_ENABLE}));
  gui->hide();
  m_main_logic.sent.clear();
  m_main_logic.dispatch(MSG_LOGIC_DEBUG_DISABLE, 0, nullptr);
  EXPECT_TRUE(m_main_logic.sent.empty());
}

TEST_F(LogicGuiTest, ReceivedLogicFileReloadsButAsksBeforeDroppingEdits) {
  CQFrame_Logic_GUI* gui = MakeGui();
  WriteConfigFile(LOGIC_FILE_NAME, "[Control_0]\nUseIt=1\nTyp=0\n\n");
  QByteArray msg = FileMessage(LOGIC_FILE_NAME);
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  EXPECT_EQ(gui->controls().size(), 1u) << "no edits: reloaded without a question";
  EXPECT_TRUE(m_prompt.asked().empty());

  gui->slot_button_add("slot_button_add_or_2n");
  EXPECT_TRUE(gui->has_unsaved_changes());
  // The file comes again and again while the question is open (its loop
  // reads on): one question, whose answer stands for them all.
  m_prompt.push_fn([&](QDialog* box) {
    for (int i = 0; i < 20; ++i) m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
    // Return, meant for the sheet, answers No: the edit is kept.
    return PressReturnOnTheBox(box);
  });
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, ArrivingFileQuestion(LOGIC_FILE_NAME));
  EXPECT_EQ(gui->controls().size(), 2u) << "the edit stays";
  m_prompt.push(QMessageBox::Yes);
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  EXPECT_EQ(gui->controls().size(), 1u);
  EXPECT_FALSE(gui->has_unsaved_changes());
  // Another file, or a short message: nothing.
  msg = FileMessage("quarzel_dlg_0.ini");
  gui->slot_button_add("slot_button_add_or_2n");
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  m_main_logic.dispatch(MSG_FILE, 100, FileMessage(LOGIC_FILE_NAME).constData());
  EXPECT_EQ(gui->controls().size(), 2u);
}

// A panel started with an empty configuration folder on a daemon that has
// a sheet: the editor asks the daemon for the sheet, shows the daemon's
// blocks when it comes, and a block added then is saved beside them, not
// instead of them.
TEST_F(LogicGuiTest, ASheetWithoutItsFileShowsTheDaemonsAndSavesTheNewBlockBesideIt) {
  ASSERT_TRUE(ReadConfigFile(LOGIC_FILE_NAME).isEmpty());
  m_gui = std::make_unique<CQFrame_Logic_GUI>(nullptr);
  m_gui->setGeometry(0, 0, 1024, 700);
  m_gui->hide_page();
  m_gui->show_page();
  CQFrame_Logic_GUI* gui = m_gui.get();
  EXPECT_TRUE(gui->controls().empty());
  const bool asks = std::count(m_main_logic.asked.begin(), m_main_logic.asked.end(),
                               std::string(LOGIC_FILE_NAME)) > 0;
  EXPECT_TRUE(asks) << "the editor asks the daemon for its sheet";
  if (asks) {
    WriteConfigFile(LOGIC_FILE_NAME,
                    "[Control_0]\nUseIt=1\nTyp=0\nName=Fremd0\n\n"
                    "[Control_1]\nUseIt=1\nTyp=0\nName=Fremd1\n\n");
    const QByteArray msg = FileMessage(LOGIC_FILE_NAME);
    m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  }
  ASSERT_EQ(gui->controls().size(), 2u) << "the daemon's blocks are shown";

  QAction* entry = ToolboxEntry(gui, "UND 2E");
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  ASSERT_EQ(gui->controls().size(), 3u);
  m_main_logic.files.clear();
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_SAVE], Qt::LeftButton);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LOGIC_FILE_NAME}));
  CIniFile saved(config_path(LOGIC_FILE_NAME));
  for (const char* section : {"Control_0", "Control_1", "Control_2"}) {
    EXPECT_EQ(saved.GetString(section, "UseIt", ""), "1") << section;
  }
  EXPECT_EQ(saved.GetString("Control_0", "Name", ""), "Fremd0");
  EXPECT_EQ(saved.GetString("Control_1", "Name", ""), "Fremd1");
  EXPECT_NE(saved.GetString("Control_2", "Name", ""), "Fremd0") << "the new block";
}

// The question about an arriving sheet, asked while the installer's new
// block lies in the middle of the sheet's view, is a framed window of its
// own (a title line and a frame) placed where it leaves that block in view.
TEST_F(LogicGuiTest, ArrivingFileQuestionIsFramedAndLeavesTheNewBlockInView) {
  CQFrame_Logic_GUI* gui = MakeGui();
  gui->slot_button_add("slot_button_add_or_2n");
  ASSERT_EQ(gui->controls().size(), 1u);
  CQFrame_Logic_GUI_Control* block = gui->controls()[0].get();
  // Dragged to the middle of the view, where a centred box would lie.
  QScrollArea* area = gui->scroll_area(block->m_control.Page);
  ASSERT_NE(area, nullptr);
  const QPoint middle = block->parentWidget()->mapFrom(
      area->viewport(),
      area->viewport()->rect().center() - QPoint(block->width() / 2, block->height() / 2));
  block->move_to(middle.x(), middle.y());
  QApplication::processEvents();
  const QRect block_rect(block->mapToGlobal(QPoint(0, 0)), block->size());

  QRect box_rect;
  QString title, title_line;
  QColor frame;
  m_prompt.push_fn([&](QDialog* box) {
    QApplication::processEvents();
    box_rect = QRect(box->mapToGlobal(QPoint(0, 0)), box->size());
    title = box->windowTitle();
    auto* line = box->findChild<QLabel*>("framed_question_title");
    if (line && line->isVisible()) title_line = line->text();
    const QImage shot = box->grab().toImage();
    shot.save(base_path("arriving_file_question.png"));
    frame = shot.pixelColor(0, shot.height() / 2);
    return PressReturnOnTheBox(box);
  });
  const QByteArray msg = FileMessage(LOGIC_FILE_NAME);
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, ArrivingFileQuestion(LOGIC_FILE_NAME));
  EXPECT_EQ(title, "Datei vom Server");
  EXPECT_EQ(title_line, "Datei vom Server") << "a title line of its own";
  EXPECT_EQ(frame, QColor(0, 0, 128)) << "a frame of its own";
  EXPECT_FALSE(box_rect.isEmpty());
  EXPECT_FALSE(box_rect.intersects(block_rect))
      << "box " << box_rect.x() << "," << box_rect.y() << " " << box_rect.width() << "x"
      << box_rect.height() << " covers the block at " << block_rect.x() << "," << block_rect.y();
  EXPECT_EQ(gui->controls().size(), 1u) << "Return answered No: the new block stays";
}

// On a sheet whose view is full of blocks the question finds no free place:
// it still lies wholly on the screen, its Yes and No in reach.
TEST_F(LogicGuiTest, ArrivingFileQuestionOnAFullSheetLiesOnTheScreen) {
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_TRUE(gui->slot_button_add("slot_button_add_or_2n"));
  QScrollArea* area = gui->scroll_area(gui->controls()[0]->m_control.Page);
  ASSERT_NE(area, nullptr);
  const QSize step = gui->controls()[0]->size();
  const QRect view = area->viewport()->rect();
  // Blocks side by side over the whole view.
  for (int y = 0; y < view.height(); y += step.height()) {
    for (int x = 0; x < view.width(); x += step.width()) {
      if (x > 0 || y > 0) {
        ASSERT_TRUE(gui->slot_button_add("slot_button_add_or_2n"));
      }
      CQFrame_Logic_GUI_Control* block = gui->controls().back().get();
      const QPoint at = block->parentWidget()->mapFrom(area->viewport(), QPoint(x, y));
      block->move_to(at.x(), at.y());
    }
  }
  QApplication::processEvents();

  QRect box_rect, screen_rect;
  m_prompt.push_fn([&](QDialog* box) {
    QApplication::processEvents();
    box_rect = QRect(box->mapToGlobal(QPoint(0, 0)), box->size());
    screen_rect = box->screen()->availableGeometry();
    return PressReturnOnTheBox(box);
  });
  const QByteArray msg = FileMessage(LOGIC_FILE_NAME);
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_FALSE(box_rect.isEmpty());
  EXPECT_TRUE(screen_rect.contains(box_rect))
      << "box " << box_rect.x() << "," << box_rect.y() << " " << box_rect.width() << "x"
      << box_rect.height() << " off the screen " << screen_rect.width() << "x"
      << screen_rect.height();
}

// "Adressen bearbeiten" edits the book in the editor's chooser, which
// follows another panel's save of the book as the KNX list does: a book
// saved while the chooser was hidden shows when it opens, one saved while
// it is open without edits reloads it, so its Save writes the other
// panel's change and not a stale copy; with an edit the installer is asked
// and keeps it.
TEST_F(LogicGuiTest, EditAddressesFollowsAnotherPanelsSaveOfTheBook) {
  g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, 3, EIS_SWITCH)});
  CQFrame_Logic_GUI* gui = MakeGui();
  CDlg_Select_Eib_Unit_Table* table = gui->m_select_eib_unit->m_eib_unit_table;
  const QByteArray msg = FileMessage(SettingsFileName(SETTINGS_FILE_EIB_UNITS));
  auto saved_elsewhere = [&](uint8_t sub) {
    g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, sub, EIS_SWITCH)});
    m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  };
  auto write_cell = [table] {
    return table->m_table->cell_text(table->find_unit_row("Licht"),
                                     CDlg_Select_Eib_Unit_Table::COL_WRITE);
  };
  auto saved_write = [this] {
    CIniFile file(config_path(SettingsFileName(SETTINGS_FILE_EIB_UNITS)));
    return file.GetString("Licht", "Addr_Write", "");
  };
  // A pin's data point picked: the chooser holds the book.
  m_prompt.push(0);
  gui->m_select_eib_unit->exec_dialog();
  saved_elsewhere(5);

  QString opened, reloaded;
  m_prompt.push_fn([&](QDialog* dlg) {
    opened = write_cell();
    saved_elsewhere(6);
    reloaded = write_cell();
    QTest::mouseClick(table->m_button_save, Qt::LeftButton);
    return dlg->result();
  });
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_UNITS], Qt::LeftButton);
  EXPECT_EQ(opened, "  1/  2/  5");
  EXPECT_EQ(reloaded, "  1/  2/  6");
  EXPECT_EQ(saved_write(), "1:2:6");
  EXPECT_EQ(m_prompt.asked().size(), 2u) << "no question without an edit";

  QString kept;
  m_prompt.push_fn([&](QDialog* dlg) {
    table->m_table->item(table->find_unit_row("Licht"), CDlg_Select_Eib_Unit_Table::COL_WRITE)
        ->setText("1/2/7");
    m_prompt.push(QMessageBox::No);
    saved_elsewhere(8);
    kept = write_cell();
    QTest::mouseClick(table->m_button_save, Qt::LeftButton);
    return dlg->result();
  });
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_UNITS], Qt::LeftButton);
  ASSERT_EQ(m_prompt.asked().size(), 4u);
  EXPECT_EQ(m_prompt.asked()[3].text,
            ArrivingFileQuestion(SettingsFileName(SETTINGS_FILE_EIB_UNITS)));
  EXPECT_EQ(kept, "  1/  2/  7");
  EXPECT_EQ(saved_write(), "1:2:7") << "kept when asked";
}

// The book from "Adressen bearbeiten": its save over a data-point file
// another panel saved since the chooser read it with the same data point changed there asks, naming
// it, as the book's other saves do. The default keeps both: the other panel's file stays, nothing
// goes to the daemon, the edit stays in the chooser unsaved.
TEST_F(LogicGuiTest, EditAddressesAsksBeforeItSavesOverAnotherPanelsBook) {
  g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, 3, EIS_SWITCH)});
  CQFrame_Logic_GUI* gui = MakeGui();
  CDlg_Select_Eib_Unit_Table* table = gui->m_select_eib_unit->m_eib_unit_table;
  const char* units = SettingsFileName(SETTINGS_FILE_EIB_UNITS);
  const QByteArray msg = FileMessage(units);
  const QByteArray other = "[Licht]\nAddr_Write=1:2:8\n\n[Fremd]\nAddr_Write=3:3:3\n\n";
  QString kept;
  m_prompt.push_fn([&](QDialog* dlg) {
    const int row = table->find_unit_row("Licht");
    table->m_table->item(row, CDlg_Select_Eib_Unit_Table::COL_WRITE)->setText("1/2/7");
    // Another panel's save reaches this panel; its question keeps the edit.
    WriteConfigFile(units, other);
    g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, 8, EIS_SWITCH),
                                 test_support::Unit("Fremd", 3, 3, 3, EIS_SWITCH)});
    m_prompt.push(QMessageBox::No);
    m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
    m_main_logic.files.clear();
    // No answer: the box is closed, as by Escape.
    QTest::mouseClick(table->m_button_save, Qt::LeftButton);
    kept = table->m_table->cell_text(row, CDlg_Select_Eib_Unit_Table::COL_WRITE);
    return dlg->result();
  });
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_UNITS], Qt::LeftButton);
  ASSERT_FALSE(m_prompt.asked().empty());
  const QString asked = m_prompt.asked().back().text;
  EXPECT_TRUE(asked.contains(units) && asked.contains("[Licht]")) << asked.toStdString();
  EXPECT_EQ(ReadConfigFile(units), other) << "the other panel's book stays";
  EXPECT_TRUE(m_main_logic.files.empty()) << "nothing for the daemon";
  EXPECT_EQ(kept, "  1/  2/  7") << "the edit stays";
  EXPECT_TRUE(table->has_unsaved_edits());
}

// Another panel's save of the data-point book is read under the sheet on
// screen: its blocks take the book's new addresses, and the sheet's edits
// stay unsaved. Nothing is written or sent for it, and no question comes,
// shown or hidden: only the installer's save stores and sends the sheet.
TEST_F(LogicGuiTest, AnArrivingBookIsReadUnderTheSheetWithoutSavingIt) {
  g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, 3, EIS_SWITCH)});
  const QByteArray file = "[Control_0]\nUseIt=1\nTyp=0\nName=Eins\nEibUnitIn_0=Licht\n\n";
  WriteConfigFile(LOGIC_FILE_NAME, file);
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_EQ(gui->controls().size(), 1u);
  const QByteArray book = FileMessage(SettingsFileName(SETTINGS_FILE_EIB_UNITS));
  auto address = [gui] {
    const uint8_t* a = gui->controls()[0]->m_control.EibUnitIn[0].Addr_Write;
    return std::vector<int>{a[0], a[1], a[2]};
  };
  EXPECT_EQ(address(), std::vector<int>({1, 2, 3}));

  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    if (shown) {
      gui->slot_button_add("slot_button_add_or_2n");
    } else {
      gui->hide_page();
    }
    ASSERT_TRUE(gui->has_unsaved_changes());
    const uint8_t sub = shown ? 9 : 10;
    g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, sub, EIS_SWITCH)});
    m_main_logic.sent.clear();
    m_main_logic.files.clear();
    m_main_logic.dispatch(MSG_FILE, book.size(), book.constData());
    EXPECT_TRUE(m_main_logic.sent.empty()) << "nothing sent from the editor";
    EXPECT_TRUE(m_main_logic.files.empty());
    EXPECT_EQ(ReadConfigFile(LOGIC_FILE_NAME), file) << "the sheet's file stays";
    EXPECT_TRUE(m_prompt.asked().empty());
    EXPECT_EQ(gui->controls().size(), 2u) << "the edit stays on screen";
    EXPECT_TRUE(gui->has_unsaved_changes());
    EXPECT_EQ(address(), std::vector<int>({1, 2, sub})) << "the block follows the book";
  }
  // The book saved from the editor's own "Adressen bearbeiten" is no save
  // of the sheet either.
  gui->show_page();
  m_main_logic.sent.clear();
  m_main_logic.files.clear();
  CDlg_Select_Eib_Unit_Table* table = gui->m_select_eib_unit->m_eib_unit_table;
  m_prompt.push_fn([&](QDialog* dlg) {
    QTest::mouseClick(table->m_button_save, Qt::LeftButton);
    return dlg->result();
  });
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_UNITS], Qt::LeftButton);
  EXPECT_EQ(std::count(m_main_logic.files.begin(), m_main_logic.files.end(),
                       std::string(LOGIC_FILE_NAME)),
            0);
  EXPECT_EQ(std::count(m_main_logic.sent.begin(), m_main_logic.sent.end(), MSG_LOGIC_SAVED), 0);
  EXPECT_EQ(ReadConfigFile(LOGIC_FILE_NAME), file);
  EXPECT_EQ(gui->controls().size(), 2u);
  EXPECT_TRUE(gui->has_unsaved_changes());

  // The installer's save stores the sheet with his edit.
  m_main_logic.sent.clear();
  m_main_logic.files.clear();
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_SAVE], Qt::LeftButton);
  EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LOGIC_FILE_NAME}));
  EXPECT_FALSE(gui->has_unsaved_changes());
}

// A data point the sheet names is renamed in the book and saved while the
// sheet holds an edit: the book carries the rename into the logic file,
// and the sheet takes it as its own without a question: its blocks show
// the new name, the edit stays, and its save goes over the renamed file
// unasked.
TEST_F(LogicGuiTest, ARenameInTheBookReachesTheSheetWithoutAQuestion) {
  g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, 3, EIS_SWITCH)});
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=0\nName=Eins\nEibUnitIn_0=Licht\n\n"
                  "[Control_1]\nUseIt=1\nTyp=0\nName=Zwei\nEibUnitSperre=Licht\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  ASSERT_EQ(gui->controls().size(), 2u);
  const auto questions = [this] {
    return std::count_if(m_prompt.asked().begin(), m_prompt.asked().end(),
                         [](const PromptRecord& r) { return r.kind == PromptKind::Question; });
  };
  gui->slot_button_add("slot_button_add_or_2n");
  ASSERT_TRUE(gui->has_unsaved_changes());
  ASSERT_TRUE(RenameInTheBook(nullptr, m_prompt, "Licht", "Licht_Flur"));
  ASSERT_TRUE(ReadConfigFile(LOGIC_FILE_NAME).contains("EibUnitIn_0=Licht_Flur"));
  EXPECT_EQ(questions(), 0);
  ASSERT_EQ(gui->controls().size(), 3u) << "the edit stays";
  EXPECT_STREQ(gui->controls()[0]->m_control.EibUnitIn[0].Name, "Licht_Flur");
  EXPECT_STREQ(gui->controls()[1]->m_control.EibUnitSperre.Name, "Licht_Flur");
  EXPECT_TRUE(gui->has_unsaved_changes());

  m_main_logic.files.clear();
  QTest::mouseClick(gui->m_fkey[LOGIC_KEY_SAVE], Qt::LeftButton);
  EXPECT_EQ(questions(), 0);
  EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LOGIC_FILE_NAME}));
  const QByteArray saved = ReadConfigFile(LOGIC_FILE_NAME);
  EXPECT_TRUE(saved.contains("EibUnitIn_0=Licht_Flur")) << saved.constData();
  EXPECT_TRUE(saved.contains("EibUnitSperre=Licht_Flur")) << saved.constData();
  EXPECT_TRUE(saved.contains("[Control_2]")) << saved.constData();
  EXPECT_FALSE(gui->has_unsaved_changes());
}

TEST_F(LogicGuiTest, ExportWritesThePageInALowerCaseFileAndClearsIt) {
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=0\nName=A\n\n[Control_1]\nUseIt=1\nTyp=0\nPage=1\n\n"
                  "[Control_2]\nUseIt=1\nTyp=1\nName=C\nEibUnitOut_0=_@ac_z\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  const QString dir = m_dir.path() + "/Export";
  ASSERT_TRUE(QDir().mkpath(dir));
  // An earlier, longer export at the same path.
  QFile old(dir + "/pumpe.gux");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("[Control_0]\nUseIt=1\n\n[Control_1]\nUseIt=1\n\n[Control_2]\nUseIt=1\n\n");
  old.close();
  m_prompt.push_fn([dir](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(dir + "/Pumpe");
    return 1;
  });
  gui->slot_page_export();
  // The file name in lower case, in the folder as chosen.
  EXPECT_FALSE(QFile::exists(dir + "/Pumpe.gux"));
  CIniFile ini((dir + "/pumpe.gux").toStdString());
  EXPECT_EQ(ini.GetSectionCount(), 2);
  EXPECT_EQ(ini.GetString("Control_0", "Name", ""), "A");
  EXPECT_EQ(ini.GetString("Control_1", "Name", ""), "C");
  EXPECT_EQ(ini.GetString("Control_1", "EibUnitOut_0", ""), "_@ac_z");
  // ".GUX" in the name: no second extension.
  m_prompt.push_fn([dir](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(dir + "/Zwei.GUX");
    return 1;
  });
  gui->slot_page_export();
  EXPECT_TRUE(QFile::exists(dir + "/zwei.gux"));
  EXPECT_FALSE(QFile::exists(dir + "/zwei.gux.gux"));
  EXPECT_FALSE(QFile::exists(dir + "/Zwei.GUX"));
  // A page without blocks writes nothing.
  gui->m_tab_widget->setCurrentIndex(2);
  m_prompt.push_fn([dir](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(dir + "/leer");
    return 1;
  });
  gui->slot_page_export();
  EXPECT_FALSE(QFile::exists(dir + "/leer.gux"));
}

// An export whose file cannot be written says so instead of passing as done.
TEST_F(LogicGuiTest, AnExportThatCannotBeWrittenIsReported) {
  WriteConfigFile(LOGIC_FILE_NAME, "[Control_0]\nUseIt=1\nTyp=0\nName=A\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  // A folder holds the export's name, so no file can take it.
  const QString dir = m_dir.path() + "/Export";
  ASSERT_TRUE(QDir().mkpath(dir + "/pumpe.gux/belegt"));
  m_prompt.push_fn([dir](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(dir + "/pumpe");
    return 1;
  });
  const size_t asked = m_prompt.asked().size();
  gui->slot_page_export();
  ASSERT_GT(m_prompt.asked().size(), asked);
  EXPECT_TRUE(m_prompt.asked().back().text.startsWith("Fehler beim Speichern der Datei:\n"))
      << m_prompt.asked().back().text.toStdString();
  EXPECT_TRUE(m_prompt.asked().back().text.endsWith("pumpe.gux"));
}

TEST_F(LogicGuiTest, PinModeKeyCyclesEveryBlock) {
  CQFrame_Logic_GUI* gui = MakeGui();
  gui->slot_button_add("slot_button_add_and_2n");
  std::vector<int> modes;
  for (int i = 0; i < 3; ++i) {
    gui->OnFKey(LOGIC_KEY_PIN_MODE);
    modes.push_back(gui->controls()[0]->m_pin_mode);
  }
  EXPECT_EQ(modes, std::vector<int>({0, 1, 2}));
}

TEST_F(LogicGuiTest, ConnectKeyRunsItsMenuAndEscapeEndsIt) {
  CQFrame_Logic_GUI* gui = MakeGui();
  // The menu's real loop: choose "Kontinuierlich Verbinden".
  QTimer::singleShot(50, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->setActiveAction(menu->actions().at(1));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
  });
  gui->OnFKey(LOGIC_KEY_CONNECT);
  EXPECT_EQ(gui->m_connect_state, CONNECT_WAIT_OUTPUT);
  EXPECT_TRUE(gui->m_connect_continuous);
  EXPECT_NE(gui->cursor().shape(), Qt::ArrowCursor);
  QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(gui, &escape);
  EXPECT_EQ(gui->m_connect_state, CONNECT_IDLE);
  EXPECT_FALSE(gui->m_connect_continuous);
  EXPECT_EQ(gui->cursor().shape(), Qt::ArrowCursor);
  // Closed without a choice: one connection.
  QTimer::singleShot(50, [] {
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
  });
  gui->OnFKey(LOGIC_KEY_CONNECT);
  EXPECT_EQ(gui->m_connect_state, CONNECT_WAIT_OUTPUT);
  EXPECT_FALSE(gui->m_connect_continuous);
  gui->OnFKey(LOGIC_KEY_CONNECT);
  EXPECT_EQ(gui->m_connect_state, CONNECT_IDLE);
}

TEST_F(LogicGuiTest, TelegramsReachMonitorBlocksOnly) {
  WriteConfigFile(LOGIC_FILE_NAME,
                  "[Control_0]\nUseIt=1\nTyp=54\nW=300\nH=195\nPage=3\n\n"
                  "[Control_1]\nUseIt=1\nTyp=0\n\n");
  CQFrame_Logic_GUI* gui = MakeGui();
  auto* monitor = qobject_cast<CQFrame_Logic_GUI_Control_TGM_MON*>(gui->controls()[0].get());
  ASSERT_NE(monitor, nullptr);
  // The monitor lies on page 3 while page 0 is shown: it lists all the same.
  ASSERT_EQ(gui->m_tab_widget->currentIndex(), 0);
  const _eib_telegram t = Telegram(CMD_WRITE, 1, 2, 3, EIS_SWITCH, 1);
  gui->receive_telegram(&t);
  EXPECT_EQ(monitor->m_monitor_text->toPlainText(), tgm_monitor_line(t));
  // While the editor page is hidden nothing is listed, nor when it is shown
  // again.
  gui->hide_page();
  gui->receive_telegram(&t);
  gui->show_page();
  EXPECT_EQ(monitor->m_monitor_text->toPlainText(), tgm_monitor_line(t));
}

}  // namespace
