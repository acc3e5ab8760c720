// The editor dialog "EIB Config" (its ends, "Mithöradressen ausfüllen")
// and the list page "KNX Liste" (keys, reload on the daemon's files).
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>

#include "datapoints/dlg_config_eib_unit.h"
#include "shell/base/eis_type_text.h"
#include "panel/arriving_file_question.h"
#include "eib_unit_test_support.h"
#include "link_path.h"
#include "msg_ids.h"
#include "ini_file.h"
#include "shell/base/unsaved_edits.h"
#include "panel/modal_driver.h"
#include "test_support/log_capture.h"
#include "visu/qframe_eib_control_container.h"

namespace {

using Table = CDlg_Select_Eib_Unit_Table;

class PanelEibUnitEditors : public PanelEibUnitTable {
 protected:
  // A page-0 control of type typ with the given data points (name, write
  // address as in the book).
  CQFrame_Eib_Control* AddControl(CQFrame_Eib_Control_Container& page, int typ,
                                  const std::vector<_eib_unit>& units) {
    _eib_control record;
    record.UseIt = 1;
    record.Typ = static_cast<uint8_t>(typ);
    for (size_t k = 0; k < units.size(); ++k) {
      std::strcpy(record.Eib_Unit_Name[k], units[k].Name);
      record.EibUnit[k] = units[k];
    }
    return page.create_control(record);
  }
  _eib_unit BookUnit(const char* name) {
    _eib_unit unit;
    g_config.EibUnits().Find(name, unit);
    return unit;
  }
  static QString Listen(const _eib_unit& unit) {
    QString out;
    for (const uint8_t* listen : unit.Addr_Listen) {
      out += QStringLiteral("%1/%2/%3 ").arg(listen[0]).arg(listen[1]).arg(listen[2]);
    }
    return out.trimmed();
  }
  QByteArray FileMsg(const char* name) {
    QByteArray payload(FILE_HEADER_SIZE + 4, '\0');
    payload.replace(FILE_FIELD_SIZE, static_cast<int>(std::strlen(name)), name);
    return payload;
  }
};

TEST_F(PanelEibUnitEditors, ListenAddressSlots) {
  _eib_unit entry = Unit("A", 1, 1, 1, 1);
  const uint8_t own[3] = {1, 1, 1};
  const uint8_t b[3] = {1, 1, 2};
  const uint8_t c[3] = {1, 1, 3};
  EXPECT_FALSE(CDlg_Config_Eib_Unit::add_listen_addr(entry, own));
  // An address already in a later slot is not added again.
  std::memcpy(entry.Addr_Listen[2], b, 3);
  EXPECT_FALSE(CDlg_Config_Eib_Unit::add_listen_addr(entry, b));
  EXPECT_TRUE(CDlg_Config_Eib_Unit::add_listen_addr(entry, c));
  EXPECT_EQ(Listen(entry), QStringLiteral("1/1/3 0/0/0 1/1/2 0/0/0"));
  const uint8_t d[3] = {1, 1, 4};
  const uint8_t e[3] = {1, 1, 5};
  EXPECT_TRUE(CDlg_Config_Eib_Unit::add_listen_addr(entry, d));
  EXPECT_TRUE(CDlg_Config_Eib_Unit::add_listen_addr(entry, e));
  // All four in use: dropped.
  const uint8_t f[3] = {1, 1, 6};
  EXPECT_FALSE(CDlg_Config_Eib_Unit::add_listen_addr(entry, f));
  EXPECT_EQ(Listen(entry), QStringLiteral("1/1/3 1/1/4 1/1/2 1/1/5"));
}

TEST_F(PanelEibUnitEditors, FillListenAddressesFromThePageControls) {
  g_config.EibUnits().Replace({Unit("Schalten", 1, 1, 1, 1), Unit("Status", 1, 1, 1, 2),
                               Unit("Rollo", 1, 2, 0, 1), Unit("Rollo_Status", 1, 2, 0, 2),
                               Unit("Alarm", 1, 3, 0, 1), Unit("Quittung", 1, 3, 1, 1)});
  CQFrame_Eib_Control_Container page(&m_canvas, 0);
  AddControl(page, 1, {BookUnit("Schalten"), BookUnit("Status")});
  AddControl(page, 1, {BookUnit("Schalten")});                          // only one data point
  AddControl(page, 22, {BookUnit("Rollo"), BookUnit("Rollo_Status")});  // a type that does not link
  // An alarm's reset address is no value of the alarm.
  AddControl(page, CONTROL_TYP_ALARM, {BookUnit("Alarm"), BookUnit("Quittung")});
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("EIB Config"));
  EXPECT_FALSE(dlg.m_eib_unit_table->m_select_mode);
  ASSERT_EQ(dlg.m_eib_unit_table->m_table->rowCount(), 6);

  // Refused: nothing happens.
  m_prompt.push(QMessageBox::No);
  dlg.m_button_link->click();
  EXPECT_TRUE(m_main.log.empty());

  m_prompt.push(QMessageBox::Yes);
  dlg.m_button_link->click();
  EXPECT_EQ(Listen(BookUnit("Schalten")), QStringLiteral("1/1/2 0/0/0 0/0/0 0/0/0"));
  EXPECT_EQ(Listen(BookUnit("Status")), QStringLiteral("1/1/1 0/0/0 0/0/0 0/0/0"));
  EXPECT_EQ(Listen(BookUnit("Rollo")), QStringLiteral("0/0/0 0/0/0 0/0/0 0/0/0"));
  EXPECT_EQ(Listen(BookUnit("Alarm")), QStringLiteral("0/0/0 0/0/0 0/0/0 0/0/0"));
  // The file holds them at once; the table shows them; the daemon gets them
  // at once too (a save, then the files with the addresses and a reload), so
  // that closing the dialog right after loses nothing.
  const std::string units = ConfigFile(Table::UNITS_FILE);
  EXPECT_NE(units.find("Addr_Listen_0=1:1:1"), std::string::npos) << units;
  EXPECT_NE(units.find("Addr_Listen_0=1:1:2"), std::string::npos) << units;
  const int status = dlg.m_eib_unit_table->find_unit_row(QStringLiteral("Status"));
  EXPECT_EQ(dlg.m_eib_unit_table->m_table->cell_text(status, Table::COL_LISTEN_1), Addr(1, 1, 1));
  const std::vector<std::string> sent_twice = {
      "file quarzel_eib_units.ini", "file quarzel_eib_units_name.ini", "msg 503",
      "file quarzel_eib_units.ini", "file quarzel_eib_units_name.ini", "msg 503"};
  EXPECT_EQ(m_main.log, sent_twice);
  EXPECT_FALSE(dlg.m_eib_unit_table->has_unsaved_edits());

  // A second run saves again and adds nothing.
  m_prompt.push(QMessageBox::Yes);
  dlg.m_button_link->click();
  EXPECT_FALSE(dlg.link_all_pages());
  EXPECT_EQ(Listen(BookUnit("Schalten")), QStringLiteral("1/1/2 0/0/0 0/0/0 0/0/0"));
  EXPECT_EQ(m_main.log.size(), 9u);
}

// "Neu" in the book's editor, whose list is sorted: the data point made on
// a row shows the EIS type it took from that row at once, made with Ctrl+N,
// from the row's menu or by pasting a copied row.
TEST_F(PanelEibUnitEditors, ANewDataPointShowsTheTypeOfItsRowAtOnce) {
  g_config.EibUnits().Replace({Unit("Licht", EIS_SWITCH, 1, 1, 1),
                               Unit("Temperatur", EIS_FLOAT2, 1, 1, 2),
                               Unit("Zaehler", EIS_COUNTER32, 1, 1, 3)});
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  Table* table = dlg.m_eib_unit_table;
  struct Case {
    const char* from;
    const char* name;
    int eis;
    std::function<void()> make;
  };
  auto ctrl_n = [table] {
    QTest::keyPress(table->m_table, Qt::Key_N, Qt::ControlModifier);
    QTest::keyRelease(table->m_table, Qt::Key_N, Qt::ControlModifier);
  };
  auto paste_row = [table] {
    QTest::keyPress(table->m_table, Qt::Key_C, Qt::ControlModifier);
    QTest::keyRelease(table->m_table, Qt::Key_C, Qt::ControlModifier);
    QTest::keyPress(table->m_table, Qt::Key_V, Qt::ControlModifier);
    QTest::keyRelease(table->m_table, Qt::Key_V, Qt::ControlModifier);
  };
  const Case cases[] = {
      {"Temperatur", "Temperatur_2", EIS_FLOAT2, ctrl_n},
      {"Zaehler", "Zaehler_2", EIS_COUNTER32, [table] { table->run_menu_action(Table::MENU_NEW); }},
      {"Temperatur_2", "Temperatur_3", EIS_FLOAT2, paste_row},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = table->find_unit_row(QString::fromLatin1(c.from));
    ASSERT_GE(row, 0);
    table->m_table->clearSelection();
    table->m_table->setCurrentCell(row, Table::COL_NAME);
    table->m_table->setRangeSelected(
        QTableWidgetSelectionRange(row, Table::COL_NAME, row, Table::COL_EIS), true);
    m_prompt.push_text(QString::fromLatin1(c.name));
    c.make();
    const int made = table->find_unit_row(QString::fromLatin1(c.name));
    ASSERT_GE(made, 0);
    const QTableWidgetItem* cell = table->m_table->item(made, Table::COL_EIS);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->data(Qt::DisplayRole).toString(), EisCellText(c.eis));
    EXPECT_FALSE(table->m_table->isColumnHidden(Table::COL_EIS));
  }
}

TEST_F(PanelEibUnitEditors, DialogEndsWithOneOnlyAfterSpeichern) {
  {
    CDlg_Config_Eib_Unit dlg(&m_canvas);
    m_prompt.push_fn([&](QDialog*) {
      dlg.m_button_save->click();
      return dlg.result();
    });
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_EQ(m_main.log.size(), 3u);
  }
  m_main.log.clear();
  // "Beenden" after an edit asks: Yes saves and ends with 0; with No nothing
  // is saved.
  for (int answer : {QMessageBox::No, QMessageBox::Yes}) {
    CDlg_Config_Eib_Unit dlg(&m_canvas);
    m_prompt.push_fn([&, answer](QDialog*) {
      auto* table = dlg.m_eib_unit_table->m_table;
      const bool read = table->cell_text(0, Table::COL_READ) == QStringLiteral("Ja");
      table->set_cell_text(0, Table::COL_READ,
                           read ? QStringLiteral("Nein") : QStringLiteral("Ja"));
      m_prompt.push(answer);
      dlg.m_button_cancel->click();
      return dlg.result();
    });
    EXPECT_EQ(dlg.exec(), 0) << answer;
    EXPECT_EQ(m_main.log.size(), answer == QMessageBox::Yes ? 3u : 0u) << answer;
  }
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  m_prompt.push_fn([&](QDialog*) {
    dlg.accept();
    return dlg.result();
  });
  EXPECT_EQ(dlg.exec(), 0);
  EXPECT_EQ(m_main.log.size(), 3u);
}

// "Beenden" asks to save only when something differs from what was loaded
// or last saved: an edit taken back, or a saved one, asks nothing.
TEST_F(PanelEibUnitEditors, BeendenAsksOnlyAfterAnEdit) {
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  Table* table = dlg.m_eib_unit_table;
  const QString name = table->m_table->cell_text(0, Table::COL_NAME);
  EXPECT_FALSE(table->has_unsaved_edits());
  table->m_table->set_cell_text(0, Table::COL_NAME, name + QStringLiteral("x"));
  EXPECT_TRUE(table->has_unsaved_edits());
  table->m_table->set_cell_text(0, Table::COL_NAME, name);
  EXPECT_FALSE(table->has_unsaved_edits());
  table->m_table->set_cell_text(0, Table::COL_WRITE, QStringLiteral("4/5/6"));
  EXPECT_TRUE(table->has_unsaved_edits());
  ASSERT_TRUE(table->save_units());
  EXPECT_FALSE(table->has_unsaved_edits());

  m_prompt.clear();
  m_prompt.push_fn([&](QDialog*) {
    dlg.m_button_cancel->click();
    return dlg.result();
  });
  EXPECT_EQ(dlg.exec(), 0);
  ASSERT_EQ(m_prompt.asked().size(), 1u) << "the dialog only, no question";
  EXPECT_EQ(m_prompt.pending(), 0u);
}

// Presses the button of a notice (its OK).
void PressOk(QMessageBox* box) {
  for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
    if (button->isVisible()) {
      button->click();
      return;
    }
  }
}

// In the list page and in the book's dialog, run in their real loops: an
// address the bus cannot carry, typed into a write cell and taken with
// Return, is told in a notice once the cell editor has closed, not inside
// its commit (where the notice's loop let the view delete the editor under
// it). OK on the notice leaves the panel running and the address typed.
TEST_F(PanelEibUnitEditors, ANoticeOnATypedAddressComesAfterTheCellEditorClosed) {
  SetPrompt(nullptr);  // the real modal loops
  const QString typed = QStringLiteral("1/9/6");
  QString told;
  const auto notice = ModalDriver::On<QMessageBox>([&](QMessageBox* box) {
    told = box->text();
    PressOk(box);
  });
  const auto idle = [] { return QApplication::activeModalWidget() == nullptr; };

  // The list page.
  Edit();
  const int row = m_frame->find_unit_row(QStringLiteral("Dimmer"));
  {
    ModalDriver driver({notice});
    TypeIntoCell(m_frame->m_table, row, Table::COL_WRITE, typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.finished() && idle(); }, 20000));
    EXPECT_FALSE(driver.timed_out());
  }
  EXPECT_EQ(told, OffBusNotice({QStringLiteral("Dimmer: 1/9/6")}));
  EXPECT_EQ(Cell(row, Table::COL_WRITE), Addr(1, 9, 6));

  // The book's dialog, saved after the notice.
  told.clear();
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  Table* table = dlg.m_eib_unit_table;
  QString shown;
  ModalDriver driver({
      ModalDriver::On<CDlg_Config_Eib_Unit>([&](CDlg_Config_Eib_Unit*) {
        TypeIntoCell(table->m_table, table->find_unit_row(QStringLiteral("Licht Flur")),
                     Table::COL_WRITE, typed);
      }),
      notice,
      ModalDriver::On<CDlg_Config_Eib_Unit>([&](CDlg_Config_Eib_Unit* book) {
        shown = table->m_table->cell_text(table->find_unit_row(QStringLiteral("Licht Flur")),
                                          Table::COL_WRITE);
        QTest::mouseClick(book->m_button_save, Qt::LeftButton);
      }),
  });
  EXPECT_EQ(dlg.exec(), 1);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(told, OffBusNotice({QStringLiteral("Licht Flur: 1/9/6")}));
  EXPECT_EQ(shown, Addr(1, 9, 6));
  const _eib_unit lamp = BookUnit("Licht Flur");
  EXPECT_EQ(QStringLiteral("%1/%2/%3")
                .arg(lamp.Addr_Write[0])
                .arg(lamp.Addr_Write[1])
                .arg(lamp.Addr_Write[2]),
            typed);
}

// An address typed into the editor dialog's table as a data point's write
// address, whose middle group the bus cannot carry, is kept and saved, and
// the installer is told that it does not reach the bus.
TEST_F(PanelEibUnitEditors, DialogTellsThatATypedAddressCannotReachTheBus) {
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  m_prompt.clear();
  std::vector<QString> notices;
  m_prompt.push_fn([&](QDialog*) {
    Table* table = dlg.m_eib_unit_table;
    TypeIntoCell(table->m_table, table->find_unit_row(QStringLiteral("Dimmer")), Table::COL_WRITE,
                 QStringLiteral("1/9/5"));
    notices = NoticeTexts(m_prompt);
    QTest::mouseClick(dlg.m_button_save, Qt::LeftButton);
    return dlg.result();
  });
  EXPECT_EQ(dlg.exec(), 1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], OffBusNotice({QStringLiteral("Dimmer: 1/9/5")}));
  const _eib_unit dimmer = BookUnit("Dimmer");
  EXPECT_EQ(QStringLiteral("%1/%2/%3")
                .arg(dimmer.Addr_Write[0])
                .arg(dimmer.Addr_Write[1])
                .arg(dimmer.Addr_Write[2]),
            QStringLiteral("1/9/5"));
}

TEST_F(PanelEibUnitEditors, DialogRealLoopEndsWithEscape) {
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  SetPrompt(nullptr);
  ModalDriver driver({ModalDriver::On<CDlg_Config_Eib_Unit>(
      [](CDlg_Config_Eib_Unit* d) { QTest::keyClick(d, Qt::Key_Escape); })});
  EXPECT_EQ(dlg.exec(), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
  EXPECT_TRUE(m_main.log.empty());
}

// Another panel saves the book while the installer types an address into
// a cell of the list, one cell edited before: the question runs in its
// real loop with No (keep the edits) as its default button, so the Return
// meant for the cell loses nothing. The cell editor stays open with the
// half-typed text, not taken as 20/0/3, and he finishes it.
TEST_F(PanelEibUnitEditors, AQuestionFromTheServerKeepsEveryEditAndTheCellBeingTyped) {
  Edit();
  SetPrompt(nullptr);  // the real modal loops
  m_frame->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame->window()));
  const int lamp = m_frame->find_unit_row(QStringLiteral("Licht Flur"));
  const int dimmer = m_frame->find_unit_row(QStringLiteral("Dimmer"));
  TypeIntoCell(m_frame->m_table, lamp, Table::COL_WRITE, QStringLiteral("1/2/9"));
  QLineEdit* editor = OpenCellEditor(m_frame->m_table, dimmer, Table::COL_WRITE);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("20/3/"));
  ASSERT_TRUE(editor->hasFocus());

  QString asked;
  bool no_is_default = false;
  ModalDriver driver({ModalDriver::On<QMessageBox>([&](QMessageBox* box) {
    asked = box->text();
    no_is_default = box->defaultButton() == box->button(QMessageBox::No);
    QTest::keyClick(box, Qt::Key_Return);
  })});
  const QByteArray units = FileMsg(Table::UNITS_FILE);
  m_main.dispatch(MSG_FILE, static_cast<uint32_t>(units.size()), units.constData());
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(asked, ArrivingFileQuestion(Table::UNITS_FILE));
  EXPECT_TRUE(no_is_default);

  EXPECT_EQ(Cell(lamp, Table::COL_WRITE), Addr(1, 2, 9)) << "the edit is kept";
  ASSERT_TRUE(m_frame->m_table->is_editing()) << "the cell is still being typed";
  EXPECT_EQ(editor->text(), QStringLiteral("20/3/"));
  EXPECT_EQ(Cell(dimmer, Table::COL_WRITE), Addr(1, 2, 4)) << "nothing half-typed taken";
  // The installer types on where he was: his keys reach the cell, with
  // no click into it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame->window()));
  ASSERT_EQ(QApplication::focusWidget(), editor);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->m_table->is_editing(); }, 20000));
  EXPECT_EQ(Cell(dimmer, Table::COL_WRITE), Addr(20, 3, 7));
  EXPECT_EQ(Cell(lamp, Table::COL_WRITE), Addr(1, 2, 9));
  EXPECT_TRUE(m_frame->has_unsaved_edits());
}

// A panel started with an empty configuration folder on a daemon that has
// its book: "KNX Liste" asks the daemon for the data-point file, shows the
// daemon's data points when it comes, and a data point added then is saved
// beside them, not instead of them.
TEST_F(PanelEibUnitEditors, TheListWithoutTheBookShowsTheDaemonsAndSavesTheNewPointBesideIt) {
  CIniFile daemons;
  for (const _eib_unit& unit : g_config.EibUnits().Snapshot()) g_config.WriteEibUnit(unit, daemons);
  g_config.EibUnits().Clear();
  ASSERT_TRUE(ConfigFile(Table::UNITS_FILE).empty());
  m_main.asked.clear();
  CDlg_Config_Eib_Unit_List list(&m_canvas);
  list.show_list();
  Table* table = list.m_eib_unit_table;
  EXPECT_EQ(table->m_table->rowCount(), 0);
  const bool asks =
      std::count(m_main.asked.begin(), m_main.asked.end(), std::string(Table::UNITS_FILE)) > 0;
  EXPECT_TRUE(asks) << "the list asks the daemon for the data-point file";
  if (asks) {
    WriteConfigFile(Table::UNITS_FILE, daemons.Text().c_str());
    ReadArrivingSettingsFile(SETTINGS_FILE_EIB_UNITS);
    const QByteArray msg = FileMsg(Table::UNITS_FILE);
    m_main.dispatch(MSG_FILE, static_cast<uint32_t>(msg.size()), msg.constData());
  }
  ASSERT_EQ(table->m_table->rowCount(), 3) << "the daemon's data points are shown";

  table->m_table->setCurrentCell(table->find_unit_row(QStringLiteral("Dimmer")), Table::COL_WRITE);
  m_prompt.push_text(QStringLiteral("Dimmer2"));
  QTest::keyClick(table->m_table, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(table->m_table->rowCount(), 4);
  m_main.log.clear();
  QTest::mouseClick(list.m_fkey[4], Qt::LeftButton);  // "Speichern"
  EXPECT_EQ(
      std::count(m_main.log.begin(), m_main.log.end(), std::string("file ") + Table::UNITS_FILE),
      1);
  CIniFile saved(g_config.GetConfigDir() + Table::UNITS_FILE);
  for (const char* name : {"Licht Flur", "Temperatur", "Dimmer", "Dimmer2"}) {
    EXPECT_TRUE(saved.HasSection(name)) << name << "\n" << ConfigFile(Table::UNITS_FILE);
  }
  EXPECT_EQ(saved.GetString("Temperatur", "Addr_Write", ""),
            daemons.GetString("Temperatur", "Addr_Write", "-"));
}

// Every save of the book ("Speichern" under the table, the list page's
// "Speichern" and "Zurück", the dialog's "Speichern", "Beenden" and
// "Mithöradressen ausfüllen", the quit question) over a data-point file
// another panel saved since the table read it goes over it data point by
// data point: the other panel's data points stay, and only a data point
// both changed is asked about, by its name. The default (a closed box)
// keeps both: the other panel's file stays and nothing goes to the daemon,
// the edit stays on screen unsaved. Yes writes that data point as the
// table shows it, the other panel's others stay.
class PanelEibUnitSaveOver : public PanelEibUnitEditors,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  // The data-point file as a save writes units.
  static std::string BookText(const std::vector<_eib_unit>& units) {
    CIniFile ini;
    for (const _eib_unit& unit : units) g_config.WriteEibUnit(unit, ini);
    return ini.Text();
  }
  // The questions that name the data-point file and all of records.
  int Asked(const std::vector<QString>& records) const {
    int n = 0;
    for (const PromptRecord& r : m_prompt.asked()) {
      bool all = r.text.contains(QString::fromLatin1(Table::UNITS_FILE));
      for (const QString& record : records) all = all && r.text.contains(record);
      n += all ? 1 : 0;
    }
    return n;
  }
  bool Sent(const char* name) const {
    return std::count(m_main.log.begin(), m_main.log.end(), std::string("file ") + name) > 0;
  }
  // The lines of section in text, up to the next section.
  static std::string Section(const std::string& text, const std::string& section) {
    const size_t at = text.find("[" + section + "]\n");
    if (at == std::string::npos) return std::string();
    const size_t end = text.find("\n[", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
};

TEST_P(PanelEibUnitSaveOver, MergesByDataPointAndAsksOnlyAboutOneBothChanged) {
  const std::string how = GetParam();
  const std::vector<_eib_unit> book = g_config.EibUnits().Snapshot();
  WriteConfigFile(Table::UNITS_FILE, BookText(book).c_str());
  std::unique_ptr<CDlg_Config_Eib_Unit> dlg;
  std::unique_ptr<CDlg_Config_Eib_Unit_List> list;
  Table* table = m_frame;
  // The save as the installer starts it; answers to the questions before
  // it come first ("Änderungen speichern?", the one before filling in).
  std::function<void()> save;
  int before = 0;
  if (how == "Tabelle" || how == "Beenden") {
    Edit();
    save = [&] { QTest::mouseClick(table->m_button_save, Qt::LeftButton); };
    if (how == "Beenden") {
      before = 1;
      save = [] { LeaveAllEditors(); };
    }
  } else if (how == "ListeSpeichern" || how == "ListeZurueck") {
    list = std::make_unique<CDlg_Config_Eib_Unit_List>(&m_canvas);
    list->show_list();
    table = list->m_eib_unit_table;
    const int key = how == "ListeSpeichern" ? 4 : 5;
    before = key == 5 ? 1 : 0;
    save = [&, key] { QTest::mouseClick(list->m_fkey[key], Qt::LeftButton); };
  } else {
    dlg = std::make_unique<CDlg_Config_Eib_Unit>(&m_canvas);
    dlg->show();
    table = dlg->m_eib_unit_table;
    QPushButton* button = how == "DialogSpeichern" ? dlg->m_button_save
                          : how == "DialogBeenden" ? dlg->m_button_cancel
                                                   : dlg->m_button_link;
    before = button == dlg->m_button_save ? 0 : 1;
    save = [button] { QTest::mouseClick(button, Qt::LeftButton); };
  }
  const int row = table->find_unit_row(QStringLiteral("Temperatur"));
  ASSERT_GE(row, 0);
  table->m_table->set_cell_text(row, Table::COL_WRITE, QStringLiteral("4/5/6"));
  ASSERT_TRUE(table->has_unsaved_edits());

  // Another panel imports a data point, gives "Licht Flur" a listen
  // address and sets "Lesen" of "Temperatur", and saves: the file reaches
  // this panel; the question about it keeps the edit.
  std::vector<_eib_unit> theirs = book;
  theirs.push_back(Unit("Bad OG", 1, 3, 3, 3));
  for (_eib_unit& unit : theirs) {
    if (std::strcmp(unit.Name, "Licht Flur") == 0) std::memset(unit.Addr_Listen[2], 9, 3);
    if (std::strcmp(unit.Name, "Temperatur") == 0) unit.Read = 1;
  }
  const std::string other = BookText(theirs);
  WriteConfigFile(Table::UNITS_FILE, other.c_str());
  g_config.EibUnits().Replace(theirs);
  m_prompt.push(QMessageBox::No);
  const QByteArray msg = FileMsg(Table::UNITS_FILE);
  m_main.dispatch(MSG_FILE, static_cast<uint32_t>(msg.size()), msg.constData());
  ASSERT_TRUE(table->has_unsaved_edits());
  m_prompt.clear();
  m_main.log.clear();
  const std::vector<QString> both = {QStringLiteral("[Temperatur]")};
  auto answer = [&](std::vector<int> answers) {
    for (int i = 0; i < before; ++i) m_prompt.push(QMessageBox::Yes);
    for (int a : answers) m_prompt.push(a);
    save();
  };

  // No answer: the box is closed, as by Escape.
  test_support::LogCapture log;
  answer({});
  EXPECT_EQ(Asked(both), 1) << "the data point both changed is named";
  EXPECT_EQ(Asked({QStringLiteral("[Bad OG]")}), 0);
  EXPECT_EQ(Asked({QStringLiteral("[Licht Flur]")}), 0);
  EXPECT_EQ(ConfigFile(Table::UNITS_FILE), other) << "the other panel's data point stays";
  EXPECT_FALSE(Sent(Table::UNITS_FILE)) << "nothing for the daemon";
  EXPECT_TRUE(log.contains(std::string("kept both copies of ") + Table::UNITS_FILE));
  EXPECT_TRUE(table->has_unsaved_edits());
  EXPECT_EQ(table->m_table->cell_text(row, Table::COL_WRITE), Addr(4, 5, 6))
      << "the edit stays on screen";
  if (dlg) {
    EXPECT_TRUE(dlg->isVisible()) << "the dialog stays with the edit";
  }

  // No: still both.
  answer({QMessageBox::No});
  EXPECT_EQ(Asked(both), 2);
  EXPECT_EQ(ConfigFile(Table::UNITS_FILE), other);
  EXPECT_FALSE(Sent(Table::UNITS_FILE));

  // Yes writes "Temperatur" as the table shows it over the other panel's
  // and sends the file: the other panel's other data points stay.
  answer({QMessageBox::Yes});
  EXPECT_EQ(Asked(both), 3);
  EXPECT_TRUE(Sent(Table::UNITS_FILE));
  const std::string saved = ConfigFile(Table::UNITS_FILE);
  const std::string heat = Section(saved, "Temperatur");
  EXPECT_NE(heat.find("Addr_Write=4:5:6\n"), std::string::npos) << saved;
  EXPECT_NE(heat.find("Read=0\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Bad OG]\n"), std::string::npos) << saved;
  EXPECT_NE(Section(saved, "Licht Flur").find("Addr_Listen_2=9:9:9\n"), std::string::npos) << saved;
  EXPECT_FALSE(table->has_unsaved_edits());
  EXPECT_GE(table->find_unit_row(QStringLiteral("Bad OG")), 0) << "the table shows the file";
}

INSTANTIATE_TEST_SUITE_P(Callers, PanelEibUnitSaveOver,
                         ::testing::Values("Tabelle", "Beenden", "ListeSpeichern", "ListeZurueck",
                                           "DialogSpeichern", "DialogBeenden", "Mithoeradressen"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST_F(PanelEibUnitEditors, ListPageKeysAndReloads) {
  CDlg_Config_Eib_Unit_List list(&m_canvas);
  EXPECT_EQ(list.m_fkey[0]->text(), QStringLiteral("CSV Export"));
  EXPECT_EQ(list.m_fkey[4]->text(), QStringLiteral("Speichern"));
  EXPECT_FALSE(list.m_eib_unit_table->m_select_mode);
  EXPECT_EQ(list.m_eib_unit_table->m_table->rowCount(), 0);
  list.show_list();
  EXPECT_TRUE(list.isVisible());
  ASSERT_EQ(list.m_eib_unit_table->m_table->rowCount(), 3);

  // Shown again: unsaved edits are gone.
  list.m_eib_unit_table->m_table->removeRow(0);
  list.hide_list();
  list.show_list();
  EXPECT_EQ(list.m_eib_unit_table->m_table->rowCount(), 3);

  // The daemon's data-point files reload it, other files do not. An edit
  // not yet saved goes only when the installer takes the file, shown or
  // not; kept, it stays unsaved.
  list.m_eib_unit_table->m_table->removeRow(0);
  const QByteArray scene = FileMsg("quarzel_scene.ini");
  m_main.dispatch(MSG_FILE, static_cast<uint32_t>(scene.size()), scene.constData());
  EXPECT_EQ(list.m_eib_unit_table->m_table->rowCount(), 2);
  const QByteArray names = FileMsg("quarzel_eib_units_name.ini");
  m_main.dispatch(MSG_FILE, FILE_HEADER_SIZE - 1, names.constData());
  EXPECT_EQ(list.m_eib_unit_table->m_table->rowCount(), 2);
  EXPECT_TRUE(m_prompt.asked().empty());
  // Return, meant for a cell, answers No.
  m_prompt.push_fn(PressReturnOnTheBox);
  m_main.dispatch(MSG_FILE, static_cast<uint32_t>(names.size()), names.constData());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, ArrivingFileQuestion("quarzel_eib_units_name.ini"));
  EXPECT_EQ(list.m_eib_unit_table->m_table->rowCount(), 2) << "kept";
  EXPECT_TRUE(list.m_eib_unit_table->has_unsaved_edits());
  list.hide_list();
  m_prompt.push(QMessageBox::Yes);
  const QByteArray units = FileMsg("quarzel_eib_units.ini");
  m_main.dispatch(MSG_FILE, static_cast<uint32_t>(units.size()), units.constData());
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[1].text, ArrivingFileQuestion("quarzel_eib_units.ini"));
  EXPECT_EQ(list.m_eib_unit_table->m_table->rowCount(), 3) << "taken";
  // Without edits the file is shown without a question.
  m_main.dispatch(MSG_FILE, static_cast<uint32_t>(names.size()), names.constData());
  EXPECT_EQ(m_prompt.asked().size(), 2u);
  m_prompt.clear();

  // "Speichern" saves and sends; keys 3 and 4 do nothing; "Zurück" hides.
  list.show_list();
  list.m_fkey[2]->click();
  list.m_fkey[3]->click();
  EXPECT_TRUE(m_main.log.empty());
  list.m_fkey[4]->click();
  EXPECT_EQ(m_main.log.size(), 3u);
  list.m_fkey[5]->click();
  EXPECT_FALSE(list.isVisible());
}

}  // namespace

namespace {

// Picking a data point (the page editor's narrow column), the find buttons
// stand below the find field, and the book needs less width than when it is
// edited with every button in one row.
TEST_F(PanelEibUnitEditors, PickingPutsTheFindButtonsBelowTheFieldAndNeedsLessWidth) {
  Table table(nullptr);
  QLabel* find_label = nullptr;
  for (QLabel* label : table.findChildren<QLabel*>())
    if (label->text() == QStringLiteral("Suchen")) find_label = label;
  ASSERT_NE(find_label, nullptr);
  const auto laid_out = [&] {
    table.resize(table.minimumSizeHint().expandedTo(QSize(200, 400)));
    table.show();
    QApplication::processEvents();
  };
  table.set_select_mode(false);
  laid_out();
  const int editing = table.minimumSizeHint().width();
  EXPECT_LT(
      std::abs(table.m_button_find->geometry().center().y() - find_label->geometry().center().y()),
      find_label->height());
  table.set_select_mode(true);
  laid_out();
  EXPECT_LT(table.minimumSizeHint().width(), editing);
  EXPECT_GT(table.m_button_find->y(), find_label->geometry().bottom());
  EXPECT_GT(table.m_button_update->y(), find_label->geometry().bottom());
}

}  // namespace
