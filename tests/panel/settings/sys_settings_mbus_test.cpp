// The M-Bus settings page: shown from CConfig, saved into quarzel_mbus.ini
// as the daemon's reader reads it and reloaded there with 214; meter types
// with their presets; the service commands' payloads; the meter search
// driven by 215 (and by its probe timeout); the frame lines; and the
// data-definition and address dialogs.
#include <QFile>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "mbus_frame.h"
#include "panel/arriving_file_question.h"
#include "panel/cell_typing.h"
#include "panel/shipped_language.h"
#include "settings_files.h"
#include "shell/base/unsaved_edits.h"
#include "panel/test_translator.h"
#include "device_pages_test_support.h"
#include "settings/dlg_config_mbus.h"
#include "settings/sys_settings_mbus.h"
#include "shell/base/qtable.h"
#include "test_support/wait.h"

namespace {

using Page = CQFrame_Sys_Settings_MBus;

class MbusPage : public DevicePageTest<Page> {
 protected:
  void SetUp() override {
    DevicePageTest::SetUp();
    ReadMbus(g_config.BaseDir, g_config.PathConfig, g_config.m_mbus_config, nullptr);
  }
  // The page shown with M-Bus saved as in use: the daemon takes the
  // service commands.
  void ShowPageInUse() {
    g_config.m_mbus_config.m_fuse_it = 1;
    ShowPage();
  }
  QString Cell(int row, int column) const { return m_page->m_table->text(row, column); }
  // quarzel_mbus.ini comes from the daemon as the main window hands it on.
  void Arrive() {
    ReadArrivingSettingsFile(SETTINGS_FILE_MBUS);
    Msg(MSG_FILE, FileMsg("quarzel_mbus.ini"));
  }
  void Frame(int id, const _mbus_frame& frame) {
    Msg(id, QByteArray(reinterpret_cast<const char*>(&frame), sizeof(frame)));
  }
  _mbus_config DaemonReads() {
    CConfig daemon;
    DaemonConfig(daemon);
    ReadMbus(daemon.BaseDir, daemon.PathConfig, daemon.m_mbus_config, nullptr);
    return daemon.m_mbus_config;
  }
  // The payloads of the messages with id, in order.
  std::vector<QByteArray> Payloads(int id) const {
    std::vector<QByteArray> out;
    for (const SentMsg& m : m_rec.msgs)
      if (m.id == id) out.push_back(m.payload);
    return out;
  }
};

_mbus_frame Ack() {
  _mbus_frame f;
  f.m_start = MBUS_SINGLE_CHAR;
  f.m_data[0] = MBUS_SINGLE_CHAR;
  f.m_raw[0] = MBUS_SINGLE_CHAR;
  return f;
}

TEST_F(MbusPage, FreshPageShowsDefaultsAndSaveWritesThemWithReload) {
  ShowPage();
  EXPECT_FALSE(m_page->m_use_it->isChecked());
  EXPECT_EQ(m_page->m_intervall->value(), 3600);
  EXPECT_EQ(m_page->m_baudrate->currentText(), "600");
  EXPECT_EQ(m_page->m_databit->currentText(), "8");
  EXPECT_EQ(m_page->m_stopbit->currentText(), "1");
  EXPECT_EQ(m_page->m_parity->currentText(), "none");
  EXPECT_FALSE(m_page->m_intervall->isEnabled());
  for (int row : {0, 31}) {
    EXPECT_EQ(Cell(row, Page::COL_NAME), "");
    EXPECT_EQ(Cell(row, Page::COL_ID), "0");
    EXPECT_EQ(Cell(row, Page::COL_TYP), "0");
    EXPECT_EQ(Cell(row, Page::COL_TYP_NAME), "ISTA SENSORIC II");
    EXPECT_EQ(Cell(row, Page::COL_EIB + 15), "");
    EXPECT_EQ(m_page->m_table->cellColor(row, Page::COL_TYP), QColor(Qt::lightGray));
  }

  m_page->m_use_it->click();
  EXPECT_TRUE(m_page->m_intervall->isEnabled());
  m_page->m_comm_port->setText("/dev/ttyUSB3");
  m_page->m_table->setCellText(4, Page::COL_NAME, "Keller");
  m_page->m_table->setCellText(4, Page::COL_ID, "12");
  m_page->m_table->setCellText(5, Page::COL_ID, "");
  m_page->m_table->setCellText(4, Page::COL_IP, "10.0.0.1:6021");
  m_page->m_table->setCellText(4, Page::COL_EIB + 2, "Zaehler");
  g_config.m_mbus_config.Mbus_ID_Code[4][2][7] = 0x15;
  g_config.m_mbus_config.m_comm_port[0] = 'x';
  m_page->m_save->click();

  const QByteArray text = ReadConfig("quarzel_mbus.ini");
  for (const char* key : {"UseLongLong=1", "m_intervall=3600", "m_baudrate=1", "m_databit=1",
                          "Mbus_ID_Code_0_0=0", "Mbus_ID_Code_15_7=0", "Mbus_ID_Code_2_7=21"})
    EXPECT_TRUE(text.contains(key)) << key;
  const _mbus_config read = DaemonReads();
  EXPECT_EQ(read.m_fuse_it, 1);
  EXPECT_STREQ(read.m_comm_port, "/dev/ttyUSB3");
  EXPECT_STREQ(read.Name[4], "Keller");
  EXPECT_EQ(read.Id[4], 12);
  EXPECT_EQ(read.Id[5], 0);  // an emptied cell: an unused row
  EXPECT_STREQ(read.IPAddress[4], "10.0.0.1:6021");
  EXPECT_STREQ(read.Mbus_Eib_Unit[4][2].Name, "Zaehler");
  EXPECT_EQ(read.Mbus_ID_Code[4][2][7], 0x15);
  // The page asked for the file this panel does not have when it showed.
  EXPECT_EQ(m_rec.order, (std::vector<int>{MSG_FILE, MSG_FILE_PUT, MSG_MBUS_RELOAD}));
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_mbus.ini"});
}

TEST_F(MbusPage, MeterTypesPresetTheRowAndTheDefinitions) {
  ShowPage();
  _mbus_config& cfg = g_config.m_mbus_config;
  m_page->m_table->setCellText(2, Page::COL_NAME, "Alt");
  m_page->m_table->setCellText(2, Page::COL_ID, "7");
  for (int d = 0; d < 3; ++d) m_page->m_table->setCellText(2, Page::COL_EIB + d, "X");
  m_page->m_table->setCellText(2, Page::COL_EIB + 4, "Y");
  SelectCell(m_page->m_table, 2, 0);
  m_page->slot_mbus_popup_typ(2);  // "KAMSTRUP WMZ" on the current row
  EXPECT_EQ(Cell(2, Page::COL_NAME), "");
  EXPECT_EQ(Cell(2, Page::COL_ID), "1");
  EXPECT_EQ(Cell(2, Page::COL_TYP), "2");
  EXPECT_EQ(Cell(2, Page::COL_TYP_NAME), "KAMSTRUP WMZ");
  EXPECT_EQ(Cell(2, Page::COL_EIB + 0), "Leistung");
  EXPECT_EQ(Cell(2, Page::COL_EIB + 2), "T2");
  EXPECT_EQ(Cell(2, Page::COL_EIB + 4), "");
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(cfg.Mbus_ID_Offs[2][d], 32 + 6 * d);
    EXPECT_EQ(cfg.Mbus_ID_Len[2][d], 4);
    EXPECT_EQ(cfg.Mbus_ID_Swap[2][d], 1);
  }

  // The presets give their own BCD flags and 0 elsewhere.
  m_page->slot_mbus_popup_typ(3, 5);  // HYDRUS EWT: BCD on definition 0
  EXPECT_EQ(cfg.Mbus_BCD_Code[3][0], 1);
  m_page->slot_mbus_popup_typ(3, 0);  // ISTA SENSORIC II
  EXPECT_EQ(cfg.Mbus_ID_Offs[3][0], 0);
  EXPECT_EQ(cfg.Mbus_ID_Len[3][0], 4);
  EXPECT_EQ(cfg.Mbus_ID_Swap[3][0], 1);
  EXPECT_EQ(MbusCodeToText(cfg.Mbus_ID_Code[3][0]), "0000000000000415");
  EXPECT_EQ(cfg.Mbus_BCD_Code[3][0], 0);
  m_page->slot_mbus_popup_typ(4, 6);  // ABB: gateway and five-byte codes
  EXPECT_EQ(Cell(4, Page::COL_IP), "127.0.0.1:6021");
  EXPECT_EQ(MbusCodeToText(cfg.Mbus_ID_Code[4][5]), "0000000AFDDAFF01");

  // A user type shows "USER" until the page is shown again; an unsaved type
  // stays with the row across another tab, as do its presets in the record.
  m_page->slot_mbus_popup_typ(5, 10);
  EXPECT_EQ(Cell(5, Page::COL_TYP), "10");
  EXPECT_EQ(Cell(5, Page::COL_TYP_NAME), "USER");
  m_page->m_table->setCellText(6, Page::COL_NAME, "Keller");
  OtherTabAndBack();
  EXPECT_EQ(Cell(3, Page::COL_TYP), "0");
  EXPECT_EQ(Cell(5, Page::COL_TYP), "10");
  EXPECT_EQ(Cell(6, Page::COL_NAME), "Keller");
  EXPECT_FALSE(ReadConfig("quarzel_mbus.ini").contains("Keller")) << "nothing saved yet";
  EXPECT_EQ(cfg.Mbus_ID_Len[4][10], 2);
  m_page->slot_mbus_popup_typ(5, 10);
  m_page->SaveEdits();
  OtherTabAndBack();
  EXPECT_EQ(Cell(5, Page::COL_TYP_NAME), "USER-7");

  // Without a current row the submenu does nothing.
  m_page->m_table->setCurrentCell(-1, -1);
  m_page->slot_mbus_popup_typ(1);
  EXPECT_EQ(Cell(0, Page::COL_ID), "0");
}

TEST_F(MbusPage, TableMenuEditsTheCurrentRow) {
  ShowPage();
  SelectCell(m_page->m_table, 1, Page::COL_TYP);
  m_page->slot_mbus_eib_unit_selected("Licht");
  EXPECT_EQ(Cell(1, Page::COL_EIB), "Licht");  // a column below 5 means "EIB 1"
  SelectCell(m_page->m_table, 1, Page::COL_EIB + 7);
  m_page->slot_mbus_eib_unit_selected("Heizung");
  EXPECT_EQ(Cell(1, Page::COL_EIB + 7), "Heizung");
  m_page->slot_mbus_popup(Page::MENU_EIB_CLEAR);
  EXPECT_EQ(Cell(1, Page::COL_EIB + 7), "");

  g_config.m_mbus_config.Mbus_ID_Len[1][3] = 4;
  m_page->m_table->setCellText(1, Page::COL_NAME, "N");
  m_page->slot_mbus_popup(Page::MENU_ROW_CLEAR);
  EXPECT_EQ(Cell(1, Page::COL_NAME), "");
  EXPECT_EQ(Cell(1, Page::COL_ID), "0");
  EXPECT_EQ(Cell(1, Page::COL_TYP), "0");
  EXPECT_EQ(Cell(1, Page::COL_EIB), "");
  EXPECT_EQ(g_config.m_mbus_config.Mbus_ID_Len[1][3], 4);

  // "Daten Definition" shows the row's definitions.
  m_prompt.push_fn([](QDialog* dlg) {
    auto* def = dynamic_cast<CDlg_Config_MBUS_Unit_DataDef*>(dlg);
    return def != nullptr && def->m_unit == 1 && def->m_len[3]->value() == 4 ? 7 : 0;
  });
  m_page->slot_mbus_popup(Page::MENU_DATA_DEF);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.pending(), 0u);
}

TEST_F(MbusPage, ServiceCommandsSendTheirFourBytes) {
  ShowPageInUse();
  SelectCell(m_page->m_table, 3, 0);
  m_page->m_dump_in->setText("old");
  m_page->m_dump_out->setText("old");
  m_page->slot_mbus_popup(Page::MENU_REQUEST);
  EXPECT_EQ(m_page->m_dump_in->text(), "");
  EXPECT_EQ(m_page->m_dump_out->text(), "");
  m_page->m_baudrate->setCurrentIndex(3);  // "2400"
  m_page->slot_mbus_popup(Page::MENU_SET_BAUDRATE);
  m_page->m_baudrate->setCurrentIndex(5);  // "9600"
  m_page->slot_mbus_popup(Page::MENU_SET_BAUDRATE);

  SelectCell(m_page->m_table, 0, 0);
  m_prompt.push_fn([](QDialog* dlg) {
    auto* addr = dynamic_cast<CDlg_Config_MBUS_Src_Dst_Addr*>(dlg);
    if (addr == nullptr) return 0;
    addr->m_old_addr->setValue(5);
    addr->m_new_addr->setValue(12);
    addr->m_button_ok->click();
    return 1;
  });
  m_page->slot_mbus_popup(Page::MENU_SET_ADDRESS);
  m_page->m_dump_in->setText("old");
  m_prompt.push(0);  // "Beenden"
  m_page->slot_mbus_popup(Page::MENU_SET_ADDRESS);
  EXPECT_EQ(m_page->m_dump_in->text(), "");

  EXPECT_EQ(Payloads(MSG_MBUS_REQUEST_DATA), std::vector<QByteArray>{Bytes({3, 0x7B, 0, 0})});
  EXPECT_EQ(Payloads(MSG_MBUS_SET_BAUDRATE),
            (std::vector<QByteArray>{Bytes({3, 0xBB, 0, 0}), Bytes({3, 0xBD, 0, 0})}));
  EXPECT_EQ(Payloads(MSG_MBUS_SET_ADDRESS), std::vector<QByteArray>{Bytes({0, 5, 12, 0})});

  // "Initialisierung senden" waits for 215, which hides the wait whoever
  // showed it.
  m_page->slot_mbus_popup(Page::MENU_INIT);
  EXPECT_EQ(Payloads(MSG_MBUS_INIT_UNIT), std::vector<QByteArray>{Bytes({0, 0, 0, 0})});
  EXPECT_TRUE(m_progress->isVisible());
  EXPECT_EQ(m_progress->text1(), "Warte auf Antwort...");
  Msg(MSG_MBUS_SERVICE_DONE, QByteArray());
  EXPECT_FALSE(m_progress->isVisible());
}

TEST_F(MbusPage, SearchProbesEveryAddressOnePer215AndFillsRows) {
  ShowPage();
  m_page->m_use_it->click();
  QTest::keyClicks(m_page->m_comm_port, "/dev/ttyS0");
  m_page->m_table->setCellText(0, Page::COL_NAME, "Alt");
  m_page->m_table->setCellText(1, Page::COL_NAME, "Z1");
  m_page->m_table->setCellText(1, Page::COL_ID, "5");
  m_page->m_table->setCellText(1, Page::COL_IP, "gw");
  m_page->m_button_search->click();
  EXPECT_EQ(m_rec.ids(),
            (std::vector<int>{MSG_FILE, MSG_MBUS_RELOAD, MSG_MBUS_RELOAD, MSG_MBUS_INIT_NODE}));
  EXPECT_EQ(Cell(0, Page::COL_NAME), "");
  EXPECT_EQ(Cell(0, Page::COL_ID), "0");
  // A meter behind a gateway is no serial meter: the search leaves its row.
  EXPECT_EQ(Cell(1, Page::COL_NAME), "Z1");
  EXPECT_EQ(Cell(1, Page::COL_ID), "5");
  EXPECT_EQ(Cell(1, Page::COL_IP), "gw");
  EXPECT_TRUE(m_progress->isVisible());
  EXPECT_EQ(m_progress->text1(), "Suche");
  EXPECT_EQ(m_progress->text2(), "Adresse: 0");

  // An acknowledgement names the probed address; a long frame its own.
  Msg(MSG_MBUS_SERVICE_DONE, QByteArray());
  Frame(MSG_MBUS_FRAME_IN, Ack());
  EXPECT_EQ(m_page->m_dump_in->text(), "E5");
  EXPECT_EQ(Cell(0, Page::COL_ID), "1");
  EXPECT_EQ(m_page->m_table->cellColor(0, Page::COL_ID), QColor(Qt::green));
  Frame(MSG_MBUS_FRAME_IN, CMBus_Frames::build_long(0x08, 0x2A, 0x72, nullptr, 0));
  EXPECT_EQ(Cell(1, Page::COL_ID), "5");
  EXPECT_EQ(Cell(2, Page::COL_ID), "42");
  for (int i = 0; i < 40; ++i) Frame(MSG_MBUS_FRAME_IN, Ack());  // 32 rows at most
  EXPECT_EQ(Cell(1, Page::COL_ID), "5");
  EXPECT_EQ(m_page->m_search_row, 32);

  for (int i = 0; i < 260; ++i) Msg(MSG_MBUS_SERVICE_DONE, QByteArray());
  const std::vector<QByteArray> probes = Payloads(MSG_MBUS_INIT_NODE);
  ASSERT_EQ(probes.size(), 256u);
  for (int a = 0; a < 256; ++a) EXPECT_EQ(probes[a], Bytes({a, 0, 0, 0}));
  EXPECT_FALSE(m_page->m_search_active);
  EXPECT_FALSE(m_progress->isVisible());
}

TEST_F(MbusPage, SearchProbeWithoutAnswerTimesOutAndCancelEndsIt) {
  m_prompt.set_time_divisor(1000);
  ShowPage();
  m_page->m_use_it->click();
  QTest::keyClicks(m_page->m_comm_port, "/dev/ttyS0");
  m_page->slot_mbus_button_auto_search();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Payloads(MSG_MBUS_INIT_NODE).size() >= 3; },
                              test_support::kWaitMs));
  m_progress->slot_cancel();
  Msg(MSG_MBUS_SERVICE_DONE, QByteArray());
  EXPECT_FALSE(m_page->m_search_active);
  const size_t sent = Payloads(MSG_MBUS_INIT_NODE).size();
  EXPECT_FALSE(m_page->m_probe_timer->isActive());
  // A marker timer of the probe's time-out, started after the cancel, fires
  // after any probe time-out still pending would have.
  bool marker = false;
  QTimer::singleShot(Prompt()->timer_ms(Page::kProbeTimeoutMs), [&] { marker = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return marker; }, test_support::kWaitMs));
  EXPECT_EQ(Payloads(MSG_MBUS_INIT_NODE).size(), sent);
}

// The search probes over the serial master only: without a serial port it
// is refused and touches nothing; a search cancelled puts the rows back as
// they were, and Speichern then stores them unchanged.
TEST_F(MbusPage, SearchNeedsASerialPortAndACancelledSearchRestoresTheRows) {
  ShowPage();
  TypeIntoCell(m_page->m_table, 0, Page::COL_NAME, "Z1");
  TypeIntoCell(m_page->m_table, 0, Page::COL_ID, "7");
  TypeIntoCell(m_page->m_table, 1, Page::COL_NAME, "P1");
  TypeIntoCell(m_page->m_table, 1, Page::COL_ID, "3");
  TypeIntoCell(m_page->m_table, 1, Page::COL_IP, "127.0.0.1:48110");
  m_page->m_save->click();
  m_rec.order.clear();
  m_page->m_button_search->click();
  ASSERT_FALSE(Asked().empty());
  EXPECT_EQ(Asked().back(), "Automatisch suchen: keine serielle Schnittstelle eingestellt");
  EXPECT_TRUE(m_rec.order.empty());
  EXPECT_FALSE(m_page->m_search_active);
  EXPECT_EQ(Cell(0, Page::COL_NAME), "Z1");
  EXPECT_FALSE(m_page->HasUnsavedEdits());

  m_page->m_use_it->click();
  QTest::keyClicks(m_page->m_comm_port, "/dev/ttyS0");
  m_page->m_button_search->click();
  ASSERT_TRUE(m_page->m_search_active);
  EXPECT_EQ(Cell(0, Page::COL_NAME), "");
  EXPECT_EQ(Cell(1, Page::COL_NAME), "P1");
  Msg(MSG_MBUS_SERVICE_DONE, QByteArray());
  Frame(MSG_MBUS_FRAME_IN, Ack());
  EXPECT_EQ(Cell(0, Page::COL_ID), "1");
  m_progress->slot_cancel();
  Msg(MSG_MBUS_SERVICE_DONE, QByteArray());
  EXPECT_FALSE(m_page->m_search_active);
  EXPECT_EQ(Cell(0, Page::COL_NAME), "Z1");
  EXPECT_EQ(Cell(0, Page::COL_ID), "7");
  EXPECT_EQ(Cell(1, Page::COL_NAME), "P1");
  EXPECT_EQ(Cell(1, Page::COL_ID), "3");
  EXPECT_FALSE(m_page->HasUnsavedEdits());
  m_page->m_save->click();
  const _mbus_config stored = DaemonReads();
  EXPECT_STREQ(stored.Name[0], "Z1");
  EXPECT_EQ(stored.Id[0], 7);
  EXPECT_STREQ(stored.Name[1], "P1");
  EXPECT_EQ(stored.Id[1], 3);
}

// A save that cannot write its file neither reloads the daemon's M-Bus part
// nor starts a search on what was not saved.
TEST_F(MbusPage, AFailedSaveSendsNothingAndStartsNoSearch) {
  ShowPage();
  ASSERT_TRUE(QDir().mkpath(ConfigPath("quarzel_mbus.ini")));
  EXPECT_FALSE(m_page->slot_save());
  m_page->m_use_it->click();
  QTest::keyClicks(m_page->m_comm_port, "/dev/ttyS0");
  m_page->m_button_search->click();
  // Only the page's ask for the file this panel does not have.
  EXPECT_EQ(m_rec.order, std::vector<int>{MSG_FILE});
  EXPECT_TRUE(m_rec.sent_files.empty());
  EXPECT_FALSE(m_page->m_search_active);
  EXPECT_EQ(Asked(), (std::vector<QString>{"Fehler beim Speichern der Datei:\nquarzel_mbus.ini",
                                           "Fehler beim Speichern der Datei:\nquarzel_mbus.ini"}));
}

// "Initialisierung senden" never waits for ever: with M-Bus not in use the
// daemon drops the command, so the page says so and sends nothing; in use
// but unanswered, the wait ends with a plain text.
TEST_F(MbusPage, InitialisationWithoutAnAnswerEndsItsWait) {
  m_prompt.set_time_divisor(100);  // the wait's 15 seconds become 150 ms
  ShowPage();
  SelectCell(m_page->m_table, 0, 0);
  QAction* init = nullptr;
  for (QAction* a : m_page->m_menu->actions()) {
    if (a->data().toInt() == Page::MENU_INIT) init = a;
  }
  ASSERT_NE(init, nullptr);
  ASSERT_EQ(init->text(), "Initialisierung senden (C=0x40)");

  g_config.m_mbus_config.m_fuse_it = 0;
  init->trigger();
  EXPECT_TRUE(Payloads(MSG_MBUS_INIT_UNIT).empty());
  EXPECT_FALSE(m_progress->isVisible());
  EXPECT_EQ(Asked(), std::vector<QString>{QString::fromUtf8(
                         "M-Bus wird nicht verwendet (\"Verwenden\" ist nicht gesetzt und "
                         "gespeichert): der Befehl wurde nicht gesendet.")});

  m_prompt.clear();
  g_config.m_mbus_config.m_fuse_it = 1;
  init->trigger();
  EXPECT_EQ(Payloads(MSG_MBUS_INIT_UNIT).size(), 1u);
  EXPECT_TRUE(m_progress->isVisible());
  EXPECT_EQ(m_progress->text1(), "Warte auf Antwort...");
  EXPECT_TRUE(test_support::wait_until(
      [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !m_progress->isVisible();
      },
      test_support::kWaitMs));
  EXPECT_EQ(Asked(),
            std::vector<QString>{"Keine Antwort vom Server auf die M-Bus Initialisierung."});
}

// The daemon addresses a service command by the row's stored ID and gateway:
// a row shown with unsaved edits is saved before its command goes, so that
// the command reaches the meter the installer sees; a row whose save is
// refused sends nothing.
TEST_F(MbusPage, ServiceCommandsGoToTheMeterTheRowShows) {
  ShowPageInUse();
  const auto action = [this](int id) {
    for (QAction* a : m_page->m_menu->actions())
      if (a->data().toInt() == id && !a->menu()) return a;
    return static_cast<QAction*>(nullptr);
  };
  const struct {
    int menu;
    int msg;
  } commands[] = {{Page::MENU_INIT, MSG_MBUS_INIT_UNIT},
                  {Page::MENU_REQUEST, MSG_MBUS_REQUEST_DATA},
                  {Page::MENU_SET_ADDRESS, MSG_MBUS_SET_ADDRESS},
                  {Page::MENU_SET_BAUDRATE, MSG_MBUS_SET_BAUDRATE}};
  int id = 1;
  for (const auto& c : commands) {
    SCOPED_TRACE(c.menu);
    TypeIntoCell(m_page->m_table, 0, Page::COL_ID, "1");
    TypeIntoCell(m_page->m_table, 0, Page::COL_IP, "127.0.0.1:48110");
    m_page->m_save->click();
    ASSERT_FALSE(m_page->HasUnsavedEdits());
    ++id;
    TypeIntoCell(m_page->m_table, 0, Page::COL_ID, QString::number(id));
    TypeIntoCell(m_page->m_table, 0, Page::COL_IP, "127.0.0.1:48111");
    m_rec.order.clear();
    if (c.menu == Page::MENU_SET_ADDRESS) {
      m_prompt.push_fn([id](QDialog* dlg) {
        auto* addr = static_cast<CDlg_Config_MBUS_Src_Dst_Addr*>(dlg);
        addr->m_old_addr->setValue(id);
        addr->m_new_addr->setValue(9);
        addr->m_button_ok->click();
        return 1;
      });
    }
    QAction* entry = action(c.menu);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_EQ(m_rec.order, (std::vector<int>{MSG_FILE_PUT, MSG_MBUS_RELOAD, c.msg}));
    const _mbus_config stored = DaemonReads();
    EXPECT_EQ(stored.Id[0], id);
    EXPECT_STREQ(stored.IPAddress[0], "127.0.0.1:48111");
    EXPECT_FALSE(m_page->HasUnsavedEdits());
    Msg(MSG_MBUS_SERVICE_DONE, QByteArray());
  }

  // A row whose save is refused (no primary address) sends no command.
  TypeIntoCell(m_page->m_table, 0, Page::COL_ID, "300");
  m_rec.order.clear();
  action(Page::MENU_REQUEST)->trigger();
  EXPECT_TRUE(m_rec.order.empty());
  ASSERT_FALSE(Asked().empty());
  EXPECT_EQ(Asked().back(), "Ungültige Primäradresse (0-250) in Zeile 1: 300");
  EXPECT_EQ(DaemonReads().Id[0], id);
}

// A service command that cannot go out (the link is down) gets no answer:
// the page says so at once and waits for none.
TEST_F(MbusPage, AServiceCommandThatIsNotSentIsSaidAndNotWaitedFor) {
  ShowPageInUse();
  SelectCell(m_page->m_table, 2, 0);
  m_rec.offline = true;
  for (const int command : {Page::MENU_INIT, Page::MENU_REQUEST}) {
    SCOPED_TRACE(command);
    m_prompt.clear();
    for (QAction* a : m_page->m_menu->actions())
      if (a->data().toInt() == command && !a->menu()) a->trigger();
    EXPECT_FALSE(m_progress->isVisible());
    EXPECT_EQ(Asked(), std::vector<QString>{"Keine Verbindung zum Server"});
  }
  m_rec.offline = false;
}

// Service commands and the frames they bring change no setting: leaving the
// page afterwards asks nothing.
TEST_F(MbusPage, ServiceCommandsAloneLeaveNothingToSave) {
  ShowPageInUse();
  SelectCell(m_page->m_table, 2, 0);
  for (const int command : {Page::MENU_REQUEST, Page::MENU_INIT, Page::MENU_SET_BAUDRATE}) {
    SCOPED_TRACE(command);
    m_page->slot_mbus_popup(command);
    Frame(MSG_MBUS_FRAME_OUT, CMBus_Frames::request_frame(2, 0x7B));
    Frame(MSG_MBUS_FRAME_IN, Ack());
    Msg(MSG_MBUS_SERVICE_DONE, QByteArray());
    ASSERT_FALSE(m_page->m_dump_out->text().isEmpty());
    EXPECT_FALSE(m_page->HasUnsavedEdits());
    EXPECT_TRUE(LeaveEditor(m_page->Edits()));
    EXPECT_TRUE(Asked().empty()) << Asked().front().toStdString();
  }
}

// The meter table's headers read whole in both languages, the gateway
// column too (wider than its 150 pixels where its header needs it).
TEST_F(MbusPage, TheMeterTableHeadersReadWhole) {
  for (const char* table : {"deutsch.txt", "english.txt"}) {
    SCOPED_TRACE(table);
    const ShippedLanguage language(table);
    ASSERT_TRUE(language.loaded());
    auto* page = new Page(&m_tabs);
    m_tabs.addTab(page, "M-Bus");
    m_tabs.setCurrentWidget(page);
    m_tabs.resize(1024, 700);
    m_tabs.show();
    ASSERT_TRUE(page->IsCreated());
    page->grab().save(QString("%1/mbus_%2.png").arg(m_dir.path(), table));
    const QHeaderView* header = page->m_table->horizontalHeader();
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < Page::COL_EIB; ++column) {
      const QString text = page->m_table->horizontalHeaderItem(column)->text();
      EXPECT_LE(header->fontMetrics().horizontalAdvance(text) + margin,
                page->m_table->columnWidth(column))
          << text.toStdString();
    }
    EXPECT_GE(page->m_table->columnWidth(Page::COL_IP), 150);
    delete page;
  }
}

// The line's parity reads in the panel's language, its label and its
// choices.
TEST_F(MbusPage, TheParityReadsInThePanelsLanguage) {
  struct Case {
    const char* table;
    const char* label;
    QStringList items;
  };
  const Case cases[] = {{"deutsch.txt", "Parität", {"keine", "gerade", "ungerade"}},
                        {"english.txt", "Parity", {"none", "even", "odd"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const ShippedLanguage language(c.table);
    ASSERT_TRUE(language.loaded());
    auto* page = new Page(&m_tabs);
    m_tabs.addTab(page, "M-Bus");
    m_tabs.setCurrentWidget(page);
    m_tabs.show();
    ASSERT_TRUE(page->IsCreated());
    QStringList items;
    for (int i = 0; i < page->m_parity->count(); ++i) items << page->m_parity->itemText(i);
    EXPECT_EQ(items, c.items);
    QStringList labels;
    for (const QLabel* label : page->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8(c.label))) << labels.join('|').toStdString();
    delete page;
  }
}

TEST_F(MbusPage, FrameLinesAndFileMessages) {
  ShowPage();
  const _mbus_frame out = CMBus_Frames::request_frame(5, 0x7B);
  Frame(MSG_MBUS_FRAME_OUT, out);
  EXPECT_EQ(m_page->m_dump_out->text(), "10 7B 05 80 16");
  QByteArray shorter(reinterpret_cast<const char*>(&out), sizeof(out) - 1);
  m_page->m_button_clear->click();
  EXPECT_EQ(m_page->m_dump_out->text(), "");
  Msg(MSG_MBUS_FRAME_OUT, shorter);
  EXPECT_EQ(m_page->m_dump_out->text(), "");

  m_page->m_table->setCellText(0, Page::COL_NAME, "unsaved");
  Msg(MSG_FILE, FileMsg("quarzel_herz.ini"));
  EXPECT_EQ(Cell(0, Page::COL_NAME), "unsaved");
  // The page's own file over an edit: kept, nothing asked (its save takes
  // the file).
  Msg(MSG_FILE, FileMsg("quarzel_mbus.ini"));
  EXPECT_EQ(Cell(0, Page::COL_NAME), "unsaved");
  EXPECT_TRUE(Asked().empty());
  // Without edits the file is shown at once.
  m_page->m_table->setCellText(0, Page::COL_NAME, "");
  ASSERT_FALSE(m_page->HasUnsavedEdits());
  _mbus_config other = g_config.m_mbus_config;
  std::strcpy(other.Name[0], "Fremd");
  ASSERT_TRUE(WriteMbus(g_config.BaseDir, g_config.PathConfig, other));
  Arrive();
  EXPECT_EQ(Cell(0, Page::COL_NAME), "Fremd");
}

// Two panels edit the meter table. Another panel's save comes while a row
// is renamed here: nothing is asked, and "Speichern" writes this row over
// the file as it is now, so both renames stay. A row both renamed asks,
// naming it; Return keeps both copies: the other panel's file stays and
// the rename here stays on the page, unsent; Yes then writes it.
TEST_F(MbusPage, AnotherPanelsSaveOfOtherRowsStaysAndTheSameRowAsks) {
  ShowPage();
  m_page->m_save->click();  // the file both panels start from
  m_rec.sent_files.clear();
  auto other_panel_saves = [this](int row, const char* name) {
    _mbus_config other = DaemonReads();
    std::strcpy(other.Name[row], name);
    ASSERT_TRUE(WriteMbus(g_config.BaseDir, g_config.PathConfig, other));
    Arrive();
  };

  TypeIntoCell(m_page->m_table, 2, Page::COL_NAME, "Keller");
  other_panel_saves(4, "Fremd");
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(Cell(2, Page::COL_NAME), "Keller") << "kept";
  EXPECT_STREQ(DaemonReads().Name[2], "");
  m_page->m_save->click();
  EXPECT_TRUE(Asked().empty());
  EXPECT_STREQ(DaemonReads().Name[2], "Keller");
  EXPECT_STREQ(DaemonReads().Name[4], "Fremd");
  EXPECT_EQ(Cell(4, Page::COL_NAME), "Fremd") << "the file shown as saved";
  EXPECT_FALSE(m_page->HasUnsavedEdits());
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_mbus.ini"});

  m_rec.sent_files.clear();
  TypeIntoCell(m_page->m_table, 2, Page::COL_NAME, "Oben");
  other_panel_saves(2, "Unten");
  m_prompt.push_fn(PressReturnOnTheBox);
  m_page->m_save->click();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_TRUE(Asked()[0].contains("quarzel_mbus.ini")) << Asked()[0].toStdString();
  EXPECT_TRUE(Asked()[0].contains("Name")) << Asked()[0].toStdString();
  EXPECT_STREQ(DaemonReads().Name[2], "Unten") << "the other panel's copy stays";
  EXPECT_STREQ(DaemonReads().Name[4], "Fremd");
  EXPECT_TRUE(m_rec.sent_files.empty()) << "nothing sent";
  EXPECT_EQ(Cell(2, Page::COL_NAME), "Oben") << "the edit stays on the page";
  EXPECT_TRUE(m_page->HasUnsavedEdits());

  m_prompt.push(QMessageBox::Yes);
  m_page->m_save->click();
  EXPECT_EQ(Asked().size(), 2u);
  EXPECT_STREQ(DaemonReads().Name[2], "Oben");
  EXPECT_STREQ(DaemonReads().Name[4], "Fremd");
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_mbus.ini"});
  EXPECT_FALSE(m_page->HasUnsavedEdits());
}

// "Daten Definition" of a row, its Offset changed and the dialog's
// "Speichern": the page holds an unsaved edit (it is asked about when the
// page is left), kept over another panel's save of the file as the page's
// other edits are, and the page's "Speichern" writes it over the other
// panel's save, whose row stays.
TEST_F(MbusPage, ADataDefinitionChangedInItsDialogIsAnEditOfThePage) {
  ShowPage();
  m_page->m_save->click();  // the file both panels start from
  SelectCell(m_page->m_table, 3, Page::COL_NAME);
  QAction* data_def = nullptr;
  for (QAction* action : m_page->m_menu->actions())
    if (action->data().toInt() == Page::MENU_DATA_DEF) data_def = action;
  ASSERT_NE(data_def, nullptr);
  m_prompt.push_fn([](QDialog* d) {
    auto* def = static_cast<CDlg_Config_MBUS_Unit_DataDef*>(d);
    def->m_offset[0]->setFocus();
    def->m_offset[0]->selectAll();
    QTest::keyClicks(def->m_offset[0], "9");
    QTest::keyClick(def->m_offset[0], Qt::Key_Tab);
    QTest::mouseClick(def->m_button_save, Qt::LeftButton);
    return d->result();
  });
  data_def->trigger();
  ASSERT_EQ(g_config.m_mbus_config.Mbus_ID_Offs[3][0], 9);
  EXPECT_TRUE(m_page->HasUnsavedEdits());
  const size_t dialogs = Asked().size();
  m_prompt.push(QMessageBox::No);
  EXPECT_TRUE(LeaveEditor(m_page->Edits()));
  ASSERT_EQ(Asked().size(), dialogs + 1) << "leaving asks";
  EXPECT_EQ(Asked().back(), QString::fromUtf8("Änderungen speichern?"));
  EXPECT_EQ(g_config.m_mbus_config.Mbus_ID_Offs[3][0], 0) << "No drops it";

  // Once more; then another panel saves row 5.
  // The dialog's Offset of definition 0 set to 9 and "Speichern".
  const auto offset_9 = [](QDialog* d) {
    auto* def = static_cast<CDlg_Config_MBUS_Unit_DataDef*>(d);
    def->m_offset[0]->setValue(9);
    QTest::mouseClick(def->m_button_save, Qt::LeftButton);
    return d->result();
  };
  m_prompt.push_fn(offset_9);
  data_def->trigger();
  const size_t asked = Asked().size();
  _mbus_config other = DaemonReads();
  std::strcpy(other.Name[5], "Fremd");
  ASSERT_TRUE(WriteMbus(g_config.BaseDir, g_config.PathConfig, other));
  Arrive();
  EXPECT_EQ(Asked().size(), asked) << "nothing asked when it comes";
  EXPECT_EQ(g_config.m_mbus_config.Mbus_ID_Offs[3][0], 9) << "kept";
  EXPECT_TRUE(m_page->HasUnsavedEdits());
  m_page->m_save->click();
  EXPECT_EQ(Asked().size(), asked);
  EXPECT_EQ(DaemonReads().Mbus_ID_Offs[3][0], 9);
  EXPECT_STREQ(DaemonReads().Name[5], "Fremd");
  EXPECT_FALSE(m_page->HasUnsavedEdits());

  // A meter type picked again puts its presets back into the definitions
  // while the row's cells come out as they were: an edit of the page too.
  QAction* kamstrup = nullptr;
  for (QMenu* menu : m_page->m_menu->findChildren<QMenu*>())
    for (QAction* action : menu->actions())
      if (action->text() == "KAMSTRUP WMZ") kamstrup = action;
  ASSERT_NE(kamstrup, nullptr);
  SelectCell(m_page->m_table, 3, Page::COL_NAME);
  kamstrup->trigger();
  m_page->m_save->click();
  ASSERT_FALSE(m_page->HasUnsavedEdits());
  const int32_t preset = g_config.m_mbus_config.Mbus_ID_Offs[3][0];
  m_prompt.push_fn(offset_9);
  data_def->trigger();
  m_page->m_save->click();
  ASSERT_EQ(DaemonReads().Mbus_ID_Offs[3][0], 9);
  ASSERT_FALSE(m_page->HasUnsavedEdits());
  SelectCell(m_page->m_table, 3, Page::COL_NAME);
  kamstrup->trigger();
  EXPECT_EQ(g_config.m_mbus_config.Mbus_ID_Offs[3][0], preset);
  EXPECT_TRUE(m_page->HasUnsavedEdits());
}

// A file the daemon does not have yet: the page's base is what it showed
// (the defaults), so another panel's save that creates the file keeps its
// rows under the save here, and only the row both renamed is asked about.
TEST_F(MbusPage, AnotherPanelsSaveOfAFileNotThereBeforeKeepsItsRows) {
  ASSERT_FALSE(QFile::exists(QString::fromStdString(g_config.GetConfigDir() + "quarzel_mbus.ini")));
  ShowPage();
  TypeIntoCell(m_page->m_table, 2, Page::COL_NAME, "Keller");
  TypeIntoCell(m_page->m_table, 3, Page::COL_NAME, "Hier");
  _mbus_config other = DaemonReads();
  std::strcpy(other.Name[0], "Fremd");
  std::strcpy(other.Name[1], "Auch fremd");
  std::strcpy(other.Name[3], "Dort");
  ASSERT_TRUE(WriteMbus(g_config.BaseDir, g_config.PathConfig, other));
  Arrive();
  ASSERT_TRUE(Asked().empty());

  m_prompt.push_fn(PressReturnOnTheBox);
  m_page->m_save->click();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_TRUE(Asked()[0].contains("[Unit_3] Name")) << Asked()[0].toStdString();
  EXPECT_FALSE(Asked()[0].contains("[Unit_0]")) << Asked()[0].toStdString();
  EXPECT_STREQ(DaemonReads().Name[3], "Dort") << "Return keeps the other panel's copy";
  EXPECT_STREQ(DaemonReads().Name[2], "Keller") << "a row named here only is saved";
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_mbus.ini"});

  m_prompt.push(QMessageBox::Yes);
  m_page->m_save->click();
  ASSERT_EQ(Asked().size(), 2u);
  const _mbus_config daemon = DaemonReads();
  EXPECT_STREQ(daemon.Name[0], "Fremd") << "a row only the other panel named";
  EXPECT_STREQ(daemon.Name[1], "Auch fremd");
  EXPECT_STREQ(daemon.Name[2], "Keller");
  EXPECT_STREQ(daemon.Name[3], "Hier");
  EXPECT_EQ(m_rec.sent_files, (std::vector<std::string>{"quarzel_mbus.ini", "quarzel_mbus.ini"}));
}

// ---- dialogs ---------------------------------------------------------------

TEST(MbusCode, TextsGiveRightAlignedBytes) {
  struct Case {
    const char* text;
    const char* bytes;  // null: no code, the bytes stay as they were
  };
  const Case cases[] = {
      {"415", "0000000000000415"},
      {"04 15", "0000000000000415"},
      {"0c13", "0000000000000C13"},
      {"00 00 00 00 00 00 04 13", "0000000000000413"},
      {"", "0000000000000000"},
      {"0102030405060708FF", nullptr},  // more than eight bytes
      {"zz", nullptr},
      {"04-13", nullptr},
      {"0x0413", nullptr},
  };
  for (const Case& c : cases) {
    int32_t code[MBUS_CODE_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(MbusCodeFromText(c.text, code), c.bytes != nullptr) << c.text;
    EXPECT_EQ(MbusCodeToText(code), c.bytes ? c.bytes : "0101010101010101") << c.text;
  }
}

class MbusDialogs : public MbusPage {};

TEST_F(MbusDialogs, DataDefinitionsSaveIntoTheRecordAndCancelLeavesIt) {
  _mbus_config& cfg = g_config.m_mbus_config;
  CDlg_Config_MBUS_Unit_DataDef dlg(nullptr, Qt::WindowFlags());
  dlg.m_unit = 7;
  m_prompt.push_fn([](QDialog* d) {
    auto* def = static_cast<CDlg_Config_MBUS_Unit_DataDef*>(d);
    EXPECT_EQ(def->m_code[0]->text(), "0000000000000000");
    EXPECT_EQ(def->m_datatyp[0]->currentText(), "Dezimal");
    def->m_code[0]->setText("415");
    def->m_offset[0]->setValue(9);
    def->m_len[0]->setValue(12);  // the spin box keeps 8
    def->m_datatyp[0]->setCurrentIndex(1);
    def->m_bcd[0]->setChecked(true);
    def->m_button_save->click();
    return 1;
  });
  EXPECT_EQ(dlg.exec_dialog(), 1);
  EXPECT_EQ(cfg.Mbus_ID_Offs[7][0], 9);
  EXPECT_EQ(cfg.Mbus_ID_Len[7][0], 8);
  EXPECT_EQ(cfg.Mbus_ID_DataTyp[7][0], 1);
  EXPECT_EQ(cfg.Mbus_BCD_Code[7][0], 1);
  EXPECT_EQ(cfg.Mbus_ID_Code[7][0][6], 0x04);
  EXPECT_EQ(cfg.Mbus_ID_Code[7][0][7], 0x15);

  m_prompt.push_fn([](QDialog* d) {
    auto* def = static_cast<CDlg_Config_MBUS_Unit_DataDef*>(d);
    EXPECT_EQ(def->m_code[0]->text(), "0000000000000415");
    for (int i = 0; i < MBUS_DEF_COUNT; ++i) def->m_code[i]->setText("FF");
    def->m_button_cancel->click();
    return 0;
  });
  EXPECT_EQ(dlg.exec_dialog(), 0);
  EXPECT_EQ(cfg.Mbus_ID_Code[7][0][7], 0x15);
  EXPECT_EQ(cfg.Mbus_ID_Code[7][1][7], 0);
}

// A code typed with blanks between the bytes is stored as typed; one that
// is no code keeps the dialog open with a notice naming the row, and
// nothing of the dialog is stored.
TEST_F(MbusDialogs, ACodeThatIsNoCodeIsRefusedNamingTheRow) {
  _mbus_config& cfg = g_config.m_mbus_config;
  CDlg_Config_MBUS_Unit_DataDef dlg(nullptr, Qt::WindowFlags());
  dlg.m_unit = 4;
  auto type = [](QLineEdit* edit, const char* text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  };
  m_prompt.push_fn([&](QDialog* d) {
    auto* def = static_cast<CDlg_Config_MBUS_Unit_DataDef*>(d);
    def->show();
    type(def->m_code[0], "00 00 00 00 00 00 04 13");
    type(def->m_code[2], "04 1G");
    def->m_offset[0]->setValue(9);
    QTest::mouseClick(def->m_button_save, Qt::LeftButton);
    EXPECT_TRUE(def->isVisible()) << "the dialog stays open";
    EXPECT_EQ(cfg.Mbus_ID_Offs[4][0], 0) << "nothing stored";
    type(def->m_code[2], "0C 13");
    QTest::mouseClick(def->m_button_save, Qt::LeftButton);
    return def->result();
  });
  EXPECT_EQ(dlg.exec_dialog(), 1);
  EXPECT_EQ(Asked(), (std::vector<QString>{
                         "Daten Definition",
                         "Kein ID Code in Zeile 3 (16 Hex-Ziffern, Leerzeichen erlaubt): 04 1G"}));
  EXPECT_EQ(MbusCodeToText(cfg.Mbus_ID_Code[4][0]), "0000000000000413");
  EXPECT_EQ(MbusCodeToText(cfg.Mbus_ID_Code[4][2]), "0000000000000C13");
  EXPECT_EQ(cfg.Mbus_ID_Offs[4][0], 9);
}

// Old and new address are primary addresses (0 to 250): a 254 or 255 typed
// never reaches the meters, where 254 would reach every meter of the line
// and 255 is no address a meter may take.
TEST_F(MbusPage, SetAddressTakesPrimaryAddressesOnly) {
  ShowPageInUse();
  SelectCell(m_page->m_table, 0, 0);
  m_prompt.push_fn([](QDialog* dlg) {
    auto* addr = dynamic_cast<CDlg_Config_MBUS_Src_Dst_Addr*>(dlg);
    if (addr == nullptr) return 0;
    addr->show();
    for (QSpinBox* box : {addr->m_old_addr, addr->m_new_addr}) {
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(box, box == addr->m_old_addr ? "254" : "255");
      EXPECT_LE(box->value(), MBUS_LAST_PRIMARY_ADDRESS);
    }
    QTest::keyClick(addr->m_new_addr, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(addr->m_new_addr, "250");
    QTest::keyClick(addr->m_new_addr, Qt::Key_Up);
    QTest::mouseClick(addr->m_button_ok, Qt::LeftButton);
    return addr->result();
  });
  m_page->slot_mbus_popup(Page::MENU_SET_ADDRESS);
  EXPECT_EQ(Payloads(MSG_MBUS_SET_ADDRESS), std::vector<QByteArray>{Bytes({0, 25, 250, 0})});
}

TEST_F(MbusDialogs, RealModalLoopsEndWithTheirButtons) {
  SetPrompt(nullptr);
  CDlg_Config_MBUS_Unit_DataDef def(nullptr, Qt::WindowFlags());
  def.m_unit = 2;
  QTimer::singleShot(0, [&] {
    def.m_code[3]->setText("0C13");
    def.m_button_save->click();
  });
  EXPECT_EQ(def.exec_dialog(), 1);
  EXPECT_EQ(g_config.m_mbus_config.Mbus_ID_Code[2][3][6], 0x0C);

  CDlg_Config_MBUS_Src_Dst_Addr addr(nullptr, Qt::WindowFlags());
  QTimer::singleShot(0, [&] { addr.m_button_cancel->click(); });
  EXPECT_EQ(addr.exec(), 0);
  QTimer::singleShot(0, [&] { addr.m_button_ok->click(); });
  EXPECT_EQ(addr.exec(), 1);
  EXPECT_EQ(addr.m_old_addr->value(), 0);
}

// Both dialogs speak the panel's language, the data types included.
TEST_F(MbusDialogs, ShowTheirTextsInThePanelsLanguage) {
  TestTranslator english([](const QString& text) {
    static const QMap<QString, QString> words = {
        {QString::fromUtf8("Länge"), "Length"},
        {"Dezimal", "Decimal"},
        {QString::fromUtf8("Fließkommazahl"), "Floating point"},
        {"Beenden", "Quit"},
        {"Speichern", "Save"}};
    return words.value(text);
  });
  CDlg_Config_MBUS_Unit_DataDef def(nullptr, Qt::WindowFlags());
  CDlg_Config_MBUS_Src_Dst_Addr addr(nullptr, Qt::WindowFlags());
  QStringList labels;
  for (const QLabel* label : def.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Length")) << labels.join(", ").toStdString();
  const std::pair<QString, QString> shown[] = {{def.m_datatyp[0]->itemText(0), "Decimal"},
                                               {def.m_datatyp[15]->itemText(1), "Floating point"},
                                               {def.m_button_cancel->text(), "Quit"},
                                               {def.m_button_save->text(), "Save"},
                                               {addr.m_button_cancel->text(), "Quit"}};
  for (const auto& [text, expected] : shown) EXPECT_EQ(text, expected);
}

// A meter's ID is its primary address: a number outside 0..250 (whose low
// byte would address another meter) or a text that is no number (stored as
// 0, another meter's address) refuses the save with the row named and
// writes nothing; 250 and 0 are taken.
TEST_F(MbusPage, AnIdThatIsNoPrimaryAddressOrAGatewayPortThatIsNoPortRefusesTheSave) {
  ShowPage();
  TypeIntoCell(m_page->m_table, 0, Page::COL_NAME, "Zaehler1");
  for (const char* typed : {"300", "251", "-1", "256", "XYZ", "12a"}) {
    SCOPED_TRACE(typed);
    m_prompt.clear();
    TypeIntoCell(m_page->m_table, 0, Page::COL_ID, typed);
    QTest::mouseClick(m_page->m_save, Qt::LeftButton);
    EXPECT_EQ(Asked(), std::vector<QString>{
                           QString("Ungültige Primäradresse (0-250) in Zeile 1: %1").arg(typed)});
    EXPECT_TRUE(m_rec.sent_files.empty());
    EXPECT_FALSE(ReadConfig("quarzel_mbus.ini").contains("Zaehler1"));
  }
  TypeIntoCell(m_page->m_table, 0, Page::COL_ID, "250");
  // A gateway's port is a port too.
  for (const char* typed : {"127.0.0.1:99999", "127.0.0.1:0", "127.0.0.1:abc", "127.0.0.1:"}) {
    SCOPED_TRACE(typed);
    m_prompt.clear();
    TypeIntoCell(m_page->m_table, 0, Page::COL_IP, typed);
    QTest::mouseClick(m_page->m_save, Qt::LeftButton);
    EXPECT_EQ(Asked(), std::vector<QString>{
                           QString("Ungültige Portnummer (1-65535): Zeile 1: %1").arg(typed)});
    EXPECT_TRUE(m_rec.sent_files.empty());
    EXPECT_FALSE(ReadConfig("quarzel_mbus.ini").contains("Zaehler1"));
  }
  m_prompt.clear();
  TypeIntoCell(m_page->m_table, 0, Page::COL_IP, "127.0.0.1:65535");
  TypeIntoCell(m_page->m_table, 1, Page::COL_ID, "0");
  QTest::mouseClick(m_page->m_save, Qt::LeftButton);
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_mbus.ini"});
  const _mbus_config read = DaemonReads();
  EXPECT_EQ(read.Id[0], 250);
  EXPECT_EQ(read.Id[1], 0);
  EXPECT_STREQ(read.IPAddress[0], "127.0.0.1:65535");
}

}  // namespace
