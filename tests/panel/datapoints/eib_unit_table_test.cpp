// The data-point table frame: address texts, select and edit mode, the cell
// edits, "Wert Senden", and reload and save checked through the daemon's own
// reader of the data-point file.
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "controls/control_services.h"
#include "shell/base/link_port.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "shell/base/eis_type_text.h"
#include "msg_ids.h"
#include "eib_unit_test_support.h"
#include "panel/modal_driver.h"
#include "panel/visu/visu_test_support.h"
#include "shell/base/keyboard.h"
#include "visu/group_address_text.h"

namespace {

using Table = CDlg_Select_Eib_Unit_Table;

// The group-name file in the form the ini writer writes.
const char* const kNames = "[Name_HG]\n1=Licht\n\n[Name_MG]\n1_2=Erdgeschoss\n\n";

// The data points as the daemon's own reader reads the saved file.
std::vector<_eib_unit> DaemonReadsUnits() {
  CConfig daemon;
  std::strcpy(daemon.BaseDir, g_config.BaseDir);
  std::strcpy(daemon.PathConfig, g_config.PathConfig);
  daemon.ReadEibUnits();
  return daemon.EibUnits().Snapshot();
}

TEST(PanelEibUnitTexts, EisTypes) {
  EXPECT_EQ(EisCellText(0), QStringLiteral("00 - (undefiniert)"));
  EXPECT_EQ(EisCellText(5), QStringLiteral("05 - 2 Byte float (Heizung)"));
  EXPECT_EQ(EisCellText(8), QString::fromUtf8("08 - 2 Bit (Priorität)"));
  EXPECT_TRUE(EisCellText(16).isEmpty());
  EXPECT_EQ(EisTypeOfCellText(QStringLiteral("15 - 14 Byte (String)")), 15);
  EXPECT_EQ(EisTypeOfCellText(QStringLiteral("16 - x")), 0);
  EXPECT_EQ(EisTypeOfCellText(QStringLiteral("Licht")), 0);
  EXPECT_STREQ(EisMenuText(9), "Typ 9 - 4 Byte float");
}

TEST_F(PanelEibUnitTable, SelectModeShowsTheBookReadOnlyAndPicksByDoubleClick) {
  m_frame->slot_load();
  ASSERT_EQ(m_frame->m_table->rowCount(), 3);
  EXPECT_EQ(Cell(0, Table::COL_NAME), QStringLiteral("Licht Flur"));
  EXPECT_EQ(Cell(0, Table::COL_READ), QStringLiteral("Ja"));
  EXPECT_EQ(Cell(0, Table::COL_SCENE), QStringLiteral("Nein"));
  EXPECT_EQ(Cell(0, Table::COL_WRITE), Addr(1, 2, 3));
  EXPECT_EQ(Cell(0, Table::COL_LISTEN_2), Addr(1, 5, 7));
  EXPECT_EQ(Cell(0, Table::COL_EIS), QStringLiteral("01 - Bit (Schalten)"));
  EXPECT_EQ(Cell(1, Table::COL_VALUE), QStringLiteral("21.50"));
  EXPECT_EQ(Cell(1, Table::COL_SCENE), QStringLiteral("Ja"));
  for (int column : {1, 2, 5, 6, 7, 8})
    EXPECT_TRUE(m_frame->m_table->isColumnHidden(column)) << column;
  EXPECT_FALSE(m_frame->m_button_save->isVisible());
  EXPECT_FALSE(Item(0, Table::COL_WRITE)->flags() & Qt::ItemIsEditable);

  QSignalSpy picked(m_frame, &Table::signal_selected);
  m_frame->m_table->setCurrentCell(1, Table::COL_VALUE);
  m_frame->slot_tab_cellDoubleClicked(1, Table::COL_VALUE);
  EXPECT_EQ(picked.count(), 0);
  m_frame->m_table->setCurrentCell(1, Table::COL_WRITE);
  m_frame->slot_tab_cellDoubleClicked(1, Table::COL_WRITE);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked[0][0].toString(), QStringLiteral("Temperatur"));

  // Keys and flag toggles are edit mode's.
  m_frame->m_table->setCurrentCell(0, Table::COL_NAME);
  Key(Qt::Key_W);
  EXPECT_EQ(Cell(0, Table::COL_READ), QStringLiteral("Ja"));
}

TEST_F(PanelEibUnitTable, EditModeColumnsAndFlagToggles) {
  Edit();
  for (int column : {0, 1, 2, 4, 9}) {
    EXPECT_FALSE(Item(0, column)->flags() & Qt::ItemIsEditable) << column;
    EXPECT_EQ(Item(0, column)->background().color(), QColor(Qt::lightGray)) << column;
  }
  for (int column : {3, 5, 6, 7, 8}) {
    EXPECT_TRUE(Item(0, column)->flags() & Qt::ItemIsEditable) << column;
    EXPECT_FALSE(m_frame->m_table->isColumnHidden(column)) << column;
  }
  EXPECT_TRUE(m_frame->m_button_save->isVisible());

  m_frame->slot_tab_cellDoubleClicked(0, Table::COL_READ);
  EXPECT_EQ(Cell(0, Table::COL_READ), QStringLiteral("Nein"));
  m_frame->slot_tab_cellDoubleClicked(0, Table::COL_READ);
  EXPECT_EQ(Cell(0, Table::COL_READ), QStringLiteral("Ja"));
  m_frame->m_table->set_cell_text(2, Table::COL_SCENE, QString());
  m_frame->slot_tab_cellDoubleClicked(2, Table::COL_SCENE);
  EXPECT_EQ(Cell(2, Table::COL_SCENE), QStringLiteral("Ja"));
  m_frame->slot_tab_cellDoubleClicked(1, Table::COL_VALUE);
  EXPECT_EQ(Cell(1, Table::COL_VALUE), QStringLiteral("21.50"));

  // Ctrl+W toggles once per selected item of the row.
  m_frame->m_table->setCurrentCell(2, Table::COL_NAME);
  m_frame->m_table->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 2), true);
  Key(Qt::Key_W);
  EXPECT_EQ(Cell(2, Table::COL_READ), QStringLiteral("Ja"));
  m_frame->m_table->clearSelection();
  m_frame->m_table->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 1), true);
  Key(Qt::Key_W);
  EXPECT_EQ(Cell(2, Table::COL_READ), QStringLiteral("Ja"));
}

// Every address cell reads whole in the table's font, the widest address
// too; the read flag's column keeps its 80 pixels.
TEST_F(PanelEibUnitTable, AddressColumnsShowTheWidestAddressWhole) {
  _eib_unit widest = Unit("Weit", 1, 255, 255, 255);
  for (auto& listen : widest.Addr_Listen) std::memset(listen, 255, 3);
  g_config.EibUnits().Replace({widest, Unit("Licht", 1, 20, 11, 5)});
  Edit();
  QTableWidget* table = m_frame->m_table;
  const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
  for (int column : {Table::COL_WRITE, Table::COL_LISTEN_1, Table::COL_LISTEN_2,
                     Table::COL_LISTEN_3, Table::COL_LISTEN_4}) {
    for (int row = 0; row < 2; ++row) {
      const QString text = Cell(row, column);
      const int room = table->visualRect(table->model()->index(row, column)).width() - margin;
      EXPECT_GE(room, table->fontMetrics().horizontalAdvance(text))
          << text.toStdString() << " in column " << column;
    }
  }
  EXPECT_EQ(table->columnWidth(Table::COL_READ), 80);
}

TEST_F(PanelEibUnitTable, EisTypeOfSelectedRowsSwitchesSortingOff) {
  Edit();
  m_frame->run_menu_action(Table::MENU_SORT_ON);
  EXPECT_TRUE(m_frame->m_table->isSortingEnabled());
  m_frame->m_table->clearSelection();
  const QString first = Cell(0, Table::COL_NAME);
  const QString last = Cell(2, Table::COL_NAME);
  m_frame->m_table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 0), true);
  m_frame->m_table->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 0), true);
  m_frame->run_menu_action(9);
  EXPECT_FALSE(m_frame->m_sorting);
  EXPECT_FALSE(m_frame->m_table->isSortingEnabled());
  EXPECT_EQ(Cell(0, Table::COL_NAME), first);
  EXPECT_EQ(Cell(0, Table::COL_EIS), QStringLiteral("09 - 4 Byte float"));
  EXPECT_EQ(Cell(2, Table::COL_NAME), last);
  EXPECT_EQ(Cell(2, Table::COL_EIS), QStringLiteral("09 - 4 Byte float"));
}

TEST_F(PanelEibUnitTable, AddressCellsAreNormalisedWhenTheyParse) {
  Edit();
  EXPECT_EQ(Addr(0, 0, 0), QStringLiteral("  0/  0/  0"));
  EXPECT_EQ(Addr(10, 0, 255), QStringLiteral(" 10/  0/255"));
  struct Case {
    const char* typed;
    QString shown;
  };
  const Case cases[] = {
      {"1/2/3", Addr(1, 2, 3)},   {"1.2.3", Addr(1, 2, 3)}, {"1/2047", Addr(1, 7, 255)},
      {"1 2 3", Addr(1, 2, 3)},   {"1;2;3", Addr(1, 2, 3)}, {"1 / 2 / 3", Addr(1, 2, 3)},
      {"", Addr(0, 0, 0)},        {"Licht", "Licht"},       {"300/1/1", "300/1/1"},
      {"1/2/3/4", Addr(1, 2, 3)}, {"21/0/300", "21/0/300"}, {"7", "7"},
      {"-1/2/3", "-1/2/3"},       {"/2/3", "/2/3"},
  };
  for (const Case& c : cases) {
    Item(0, Table::COL_LISTEN_1)->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(Cell(0, Table::COL_LISTEN_1), c.shown) << c.typed;
    // A text that is no address is kept as typed and marked until mended.
    const bool marked =
        Item(0, Table::COL_LISTEN_1)->background().color() == Table::refused_cell_color();
    EXPECT_EQ(marked, c.shown == QString::fromLatin1(c.typed) && !c.shown.isEmpty()) << c.typed;
  }
  // Other columns are left as written.
  Item(0, Table::COL_NAME)->setText(QStringLiteral("1.2.3"));
  EXPECT_EQ(Cell(0, Table::COL_NAME), QStringLiteral("1.2.3"));
}

// An address typed for a data point whose middle group the bus cannot carry
// (8 to 15 under a main group up to 15) is taken as typed, and the
// installer is told that it does not reach the bus; bus and internal
// addresses are taken without a word.
// An address typed in part ("20/3/" on the way to "20/3/7") or with a number
// out of range, and Return: refused with a word that says which, the editor stays open with the
// text and the cell keeps its address; finished, the address is taken.
TEST_F(PanelEibUnitTable, AnAddressTypedInPartIsRefusedAndStaysInTheEditor) {
  Edit();
  m_frame->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame->window()));
  const QString unfinished = QString::fromUtf8(
      "\"%1\" ist keine vollständige Gruppenadresse (z.B. 1/2/3): bitte zu Ende eingeben");
  // A whole address with a number too large is told so, not sent on to type.
  const QString out_of_range = QString::fromUtf8(
      "\"%1\" liegt außerhalb des Bereichs der Gruppenadressen (bis 255/255/255 oder 255/65535)");
  const std::pair<const char*, const QString*> cases[] = {
      {"20/3/", &unfinished},     {"20//3", &unfinished},     {"20.3-", &unfinished},
      {"7", &unfinished},         {"300/1/1", &out_of_range}, {"1/2/256", &out_of_range},
      {"1/70000", &out_of_range},
  };
  for (const auto& [part, word] : cases) {
    SCOPED_TRACE(part);
    m_prompt.clear();
    const QString before = Cell(0, Table::COL_WRITE);
    QLineEdit* editor = OpenCellEditor(m_frame->m_table, 0, Table::COL_WRITE);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QString::fromLatin1(part));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(NoticeTexts(m_prompt), std::vector<QString>{word->arg(QString::fromLatin1(part))});
    ASSERT_TRUE(m_frame->m_table->is_editing());
    EXPECT_EQ(editor->text(), QString::fromLatin1(part));
    EXPECT_EQ(Cell(0, Table::COL_WRITE), before);

    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("20/3/7"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_frame->m_table->is_editing());
    EXPECT_EQ(Cell(0, Table::COL_WRITE), Addr(20, 3, 7));
    TypeIntoCell(m_frame->m_table, 0, Table::COL_WRITE, QStringLiteral("1/2/3"));
  }
}

TEST_F(PanelEibUnitTable, TypedAddressThatCannotReachTheBusIsTakenAndTold) {
  Edit();
  struct Case {
    int column;
    const char* typed;
    QString shown;
    const char* told;  // the notice's line; null: nothing told
  };
  const Case cases[] = {
      {Table::COL_WRITE, "1/9/5", Addr(1, 9, 5), "Licht Flur: 1/9/5"},
      {Table::COL_LISTEN_2, "15.8.0", Addr(15, 8, 0), "Licht Flur: 15/8/0"},
      {Table::COL_LISTEN_4, "1/4000", Addr(1, 15, 160), "Licht Flur: 1/15/160"},
      {Table::COL_WRITE, "1/2/3", Addr(1, 2, 3), nullptr},
      {Table::COL_LISTEN_1, "1/7/255", Addr(1, 7, 255), nullptr},
      {Table::COL_WRITE, "20/1/1", Addr(20, 1, 1), nullptr},
      {Table::COL_LISTEN_1, "16/8/0", Addr(16, 8, 0), nullptr},
      {Table::COL_LISTEN_1, "3/16/1", Addr(3, 16, 1), nullptr},
      {Table::COL_LISTEN_3, "Licht", "Licht", nullptr},
      {Table::COL_LISTEN_3, "", Addr(0, 0, 0), nullptr},
  };
  for (const Case& c : cases) {
    m_prompt.clear();
    TypeIntoCell(m_frame->m_table, 0, c.column, QString::fromLatin1(c.typed));
    EXPECT_EQ(Cell(0, c.column), c.shown) << c.typed;
    const std::vector<QString> notices = NoticeTexts(m_prompt);
    if (c.told == nullptr) {
      EXPECT_TRUE(notices.empty()) << c.typed;
    } else {
      ASSERT_EQ(notices.size(), 1u) << c.typed;
      EXPECT_EQ(notices[0], OffBusNotice({QString::fromLatin1(c.told)})) << c.typed;
    }
  }
  // A paste tells its cells in one notice.
  m_prompt.clear();
  m_frame->m_table->setCurrentCell(0, Table::COL_LISTEN_2);
  m_frame->m_table->setRangeSelected(
      QTableWidgetSelectionRange(0, Table::COL_LISTEN_2, 0, Table::COL_LISTEN_4), true);
  Key(Qt::Key_C);
  m_frame->m_table->setCurrentCell(1, Table::COL_LISTEN_2);
  Key(Qt::Key_V);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, OffBusNotice({QStringLiteral("Temperatur: 15/8/0"),
                                                    QStringLiteral("Temperatur: 1/15/160")}));
  // Taken as typed: saved and read back as such.
  ASSERT_TRUE(m_frame->save_units());
  _eib_unit lamp;
  ASSERT_TRUE(g_config.EibUnits().Find("Licht Flur", lamp));
  EXPECT_EQ(lamp.Addr_Listen[1][1], 8);
}

TEST_F(PanelEibUnitTable, SendValueWritesTheBooksAddressAndType) {
  Edit();
  m_frame->m_table->set_cell_text(1, Table::COL_EIS, EisCellText(1));  // the book's type counts
  m_frame->m_table->setCurrentCell(1, Table::COL_NAME);
  m_prompt.push_text(QStringLiteral("22.5"));
  m_frame->run_menu_action(Table::MENU_SEND_VALUE);
  EXPECT_EQ(m_main.log, std::vector<std::string>{"write 2/0/10 eis 5 22.5"});
  EXPECT_EQ(Cell(1, Table::COL_VALUE), QStringLiteral("22.5"));

  // A word is refused with a notice, nothing is sent.
  m_prompt.push_text(QStringLiteral("warm"));
  m_frame->slot_set_switch(1);
  EXPECT_EQ(m_main.log.size(), 1u);
  EXPECT_EQ(m_prompt.asked().back().kind, PromptKind::Notice);
  EXPECT_EQ(Cell(1, Table::COL_VALUE), QStringLiteral("22.5"));

  // Cancelled, or a row the book does not know: nothing.
  m_prompt.push(0);
  m_frame->slot_set_switch(1);
  m_frame->m_table->set_cell_text(1, Table::COL_NAME, QStringLiteral("Neu"));
  const size_t asked = m_prompt.asked().size();
  m_frame->slot_set_switch(1);
  EXPECT_EQ(m_prompt.asked().size(), asked);
  EXPECT_EQ(m_main.log.size(), 1u);
}

TEST_F(PanelEibUnitTable, SendValueRealKeyboardLoop) {
  Edit();
  m_frame->m_table->setCurrentCell(0, Table::COL_NAME);
  SetPrompt(nullptr);
  ModalDriver driver({ModalDriver::On<CDlg_Keyboard>([](CDlg_Keyboard* dlg) {
    dlg->m_edit->setText(QStringLiteral("1"));
    dlg->accept();
  })});
  m_frame->slot_set_switch(0);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(m_main.log, std::vector<std::string>{"write 1/2/3 eis 1 1"});
  EXPECT_EQ(Cell(0, Table::COL_VALUE), QStringLiteral("1.0"));
}

TEST_F(PanelEibUnitTable, SaveWritesWhatTheDaemonReadsAndTransfers) {
  WriteConfigFile(Table::NAMES_FILE, kNames);
  Edit();
  QSignalSpy saved(m_frame, &Table::signal_eib_saved);
  // Edits: a listen address typed, flags toggled, a type chosen, an
  // emptied address, a row without name, a changed value.
  Item(2, Table::COL_LISTEN_1)->setText(QStringLiteral("3 4 5"));
  m_frame->slot_tab_cellDoubleClicked(2, Table::COL_SCENE);
  m_frame->slot_set_eis_typ(2, 9);
  Item(2, Table::COL_WRITE)->setText(QString());  // an emptied address is 0/0/0
  m_frame->m_table->set_cell_text(3, Table::COL_WRITE, Addr(4, 4, 4));
  m_frame->m_table->set_cell_text(1, Table::COL_VALUE, QStringLiteral("99.00"));
  m_frame->m_table->set_cell_text(0, Table::COL_READ, QStringLiteral("ja"));
  ASSERT_TRUE(m_frame->save_units());

  EXPECT_EQ(m_main.log, (std::vector<std::string>{"file quarzel_eib_units.ini",
                                                  "file quarzel_eib_units_name.ini",
                                                  "msg " + std::to_string(MSG_RELOAD)}));
  EXPECT_EQ(saved.count(), 1);
  // The groups the tree met without a name are written with their default
  // names.
  EXPECT_EQ(
      ConfigFile(Table::NAMES_FILE),
      "[Name_HG]\n1=Licht\n2=Hauptgruppe\n\n[Name_MG]\n1_2=Erdgeschoss\n2_0=Mittelgruppe\n\n");

  // The daemon's own reader sees the table as edited.
  const std::vector<_eib_unit> units = DaemonReadsUnits();
  ASSERT_EQ(units.size(), 3u);
  EXPECT_STREQ(units[0].Name, "Licht Flur");
  EXPECT_EQ(units[0].Read, 0);  // only the translated "Ja" sets it
  EXPECT_EQ(units[0].Addr_Listen[1][1], 5);
  EXPECT_STREQ(units[1].Name, "Temperatur");
  EXPECT_EQ(units[1].Eis_Typ, 5);
  EXPECT_EQ(units[1].SceneSelection, 1);
  EXPECT_EQ(units[1].get_value(), 0.0);  // the shown value is never saved
  EXPECT_STREQ(units[2].Name, "Dimmer");
  EXPECT_EQ(units[2].Eis_Typ, 9);
  EXPECT_EQ(units[2].SceneSelection, 1);
  EXPECT_FALSE(units[2].has_write_addr());
  EXPECT_EQ(units[2].Addr_Listen[0][0], 3);
  EXPECT_EQ(units[2].Addr_Listen[0][2], 5);
  // The panel's own book was re-read from the written file.
  EXPECT_EQ(g_config.EibUnits().Count(), 3u);
  _eib_unit dimmer;
  ASSERT_TRUE(g_config.EibUnits().Find("Dimmer", dimmer));
  EXPECT_EQ(dimmer.Eis_Typ, 9);

  // Reload shows the saved book; edits since then are gone.
  m_frame->m_table->set_cell_text(0, Table::COL_NAME, QStringLiteral("Weg"));
  m_frame->slot_button_update();
  EXPECT_EQ(m_frame->m_table->rowCount(), 3);
  EXPECT_EQ(Cell(0, Table::COL_NAME), QStringLiteral("Licht Flur"));
  EXPECT_EQ(Cell(2, Table::COL_EIS), QStringLiteral("09 - 4 Byte float"));
}

// An address cell is saved as the address it reads (extra numbers are
// ignored) or, when it is no address, stops the save with its row and
// column named: it is never written as 0/0/0.
TEST_F(PanelEibUnitTable, SaveRefusesTextsThatAreNoAddressNamingRowAndColumn) {
  WriteConfigFile(Table::NAMES_FILE, kNames);
  Edit();
  ASSERT_TRUE(m_frame->save_units());
  const std::string saved = ConfigFile(Table::UNITS_FILE);
  m_main.log.clear();
  m_prompt.clear();

  Item(0, Table::COL_WRITE)->setText(QStringLiteral("1/2/3/4"));
  Item(1, Table::COL_WRITE)->setText(QStringLiteral("21/0/300"));
  Item(2, Table::COL_LISTEN_3)->setText(QStringLiteral("Keller"));
  // Cells the program writes count as well.
  m_frame->m_table->set_cell_text(2, Table::COL_LISTEN_4, QStringLiteral("1/2/x"));
  EXPECT_FALSE(m_frame->save_units());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  const QString notice = m_prompt.asked().back().text;
  EXPECT_TRUE(
      notice.contains(QString::fromUtf8("Zeile 2 (Temperatur), Spalte \"Schreiben\": keine "
                                        "Gruppenadresse \"21/0/300\"")))
      << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("Zeile 3 (Dimmer), Spalte \"Mith. 3\"")))
      << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("Zeile 3 (Dimmer), Spalte \"Mith. 4\"")))
      << notice.toStdString();
  EXPECT_FALSE(notice.contains(QStringLiteral("Zeile 1"))) << notice.toStdString();
  EXPECT_EQ(Item(2, Table::COL_LISTEN_4)->background().color(), Table::refused_cell_color());
  EXPECT_EQ(ConfigFile(Table::UNITS_FILE), saved);
  EXPECT_TRUE(m_main.log.empty());

  // Mended, the table saves what it shows.
  Item(1, Table::COL_WRITE)->setText(QStringLiteral("21/0/30"));
  Item(2, Table::COL_LISTEN_3)->setText(QString());
  Item(2, Table::COL_LISTEN_4)->setText(QStringLiteral("1/2/9"));
  EXPECT_NE(Item(1, Table::COL_WRITE)->background().color(), Table::refused_cell_color());
  ASSERT_TRUE(m_frame->save_units());
  const std::vector<_eib_unit> units = DaemonReadsUnits();
  ASSERT_EQ(units.size(), 3u);
  const uint8_t first[3] = {1, 2, 3};
  const uint8_t second[3] = {21, 0, 30};
  const uint8_t listen[3] = {1, 2, 9};
  EXPECT_TRUE(std::equal(first, first + 3, units[0].Addr_Write));
  EXPECT_TRUE(std::equal(second, second + 3, units[1].Addr_Write));
  EXPECT_TRUE(std::equal(listen, listen + 3, units[2].Addr_Listen[3]));
}

TEST_F(PanelEibUnitTable, SaveRefusesBadNamesAndUnwritableFiles) {
  WriteConfigFile(Table::UNITS_FILE, "[Alt]\nEis_Typ=1\n");
  Edit();
  m_frame->m_table->set_cell_text(2, Table::COL_NAME, QStringLiteral("Licht Flur"));
  m_frame->m_table->set_cell_text(1, Table::COL_NAME, QString(64, QLatin1Char('x')));
  EXPECT_FALSE(m_frame->save_units());
  ASSERT_FALSE(m_prompt.asked().empty());
  const QString notice = m_prompt.asked().back().text;
  EXPECT_TRUE(notice.contains(QStringLiteral("Zeile 2"))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("Zeile 3"))) << notice.toStdString();
  EXPECT_EQ(ConfigFile(Table::UNITS_FILE), "[Alt]\nEis_Typ=1\n");
  EXPECT_TRUE(m_main.log.empty());

  // A frame that never loaded has no file to write: reported, nothing sent.
  Table fresh(&m_canvas);
  QSignalSpy saved(&fresh, &Table::signal_eib_saved);
  m_prompt.clear();
  EXPECT_FALSE(fresh.save_units());
  EXPECT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_TRUE(m_main.log.empty());
  EXPECT_EQ(saved.count(), 0);
}

}  // namespace
