// The device pages of KNX/EIB (bus state from message 42, gateway edits held
// in the store until the file is read again), CAN (device tree), Modbus and
// DMX (unit table) and BACnet (object table): each saved into its file
// exactly as the daemon's reader reads it and sent to the daemon.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "settings_files.h"
#include "shell/base/unsaved_edits.h"

#include "panel/cell_typing.h"
#include "panel/combo_hover.h"
#include "device_pages_test_support.h"
#include "settings/sys_settings_bacnet.h"
#include "settings/sys_settings_can.h"
#include "settings/sys_settings_eib.h"
#include "settings/sys_settings_fieldbus.h"

namespace {

// ---- KNX/EIB ------------------------------------------------------------------

using Eib = CQFrame_Sys_Settings_Eib;

class EibPage : public DevicePageTest<Eib> {
 protected:
  void SetUp() override {
    DevicePageTest::SetUp();
    g_config.ReadSettingsFile("quarzel_eibd.ini");
  }
  void State(std::initializer_list<int> bytes) { Msg(MSG_EIB_STATE, Bytes(bytes)); }
  void SwitchGateway(int index) {
    m_page->m_gateway->setCurrentIndex(index);
    m_page->slot_combo_gateway_activated(index);
  }
  const char* Green() const { return "background-color: rgb(0,255,0);"; }
};

TEST_F(EibPage, GatewayStatesFromMessage42) {
  g_config.m_eibd_config.UartMode = Eib::kModeKnxNetIp;
  ShowPage();
  EXPECT_EQ(m_page->m_state->text(), "");
  State({3, 4, 1, 0});  // gateway 4 connected; gateway 1 is shown
  EXPECT_EQ(m_page->m_state->text(), "0(0-0)");
  SwitchGateway(3);
  EXPECT_EQ(m_page->m_state->text(), "4(1-0)");
  EXPECT_EQ(m_page->m_state->styleSheet(), Green());
  State({9, 1, 0, 0});  // no gateway 10: redraws only
  EXPECT_EQ(m_page->m_state->text(), "4(1-0)");
  State({3, 1, 0xAB, 0});
  EXPECT_EQ(m_page->m_state->text(), "1(ab-0)");
  EXPECT_EQ(m_page->m_state->styleSheet(), "background-color: red;");
  State({3, 4, 1});  // three bytes: ignored
  EXPECT_EQ(m_page->m_state->text(), "1(ab-0)");

  // The stored mode decides, not the combo box.
  g_config.m_eibd_config.UartMode = 0;
  m_page->m_mode->setCurrentIndex(2);
  State({1, 0, 0, 0});
  EXPECT_EQ(m_page->m_state->text(), "1-0");
  EXPECT_EQ(m_page->m_state->styleSheet(), "background-color: red;");
  State({1, 1, 0, 0});
  EXPECT_EQ(m_page->m_state->text(), "1-1");
  EXPECT_EQ(m_page->m_state->styleSheet(), Green());
}

TEST_F(EibPage, GatewayEditsLiveInTheStoreUntilTheFileIsReadAgain) {
  ShowPage();
  EXPECT_EQ(m_page->m_gateway_port->text(), "3671");  // defaults of a missing file
  m_page->m_gateway_addr->setText("127.0.0.5");
  SwitchGateway(1);
  EXPECT_EQ(m_page->m_gateway_addr->text(), "");
  EXPECT_STREQ(g_config.m_eibd_config.KnxNetIp_Remote_Ip[0], "127.0.0.5");
  SwitchGateway(0);
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.5");
  // Leaving the page and coming back without saving still shows it; so does
  // the other gateway that was shown when the page was left.
  m_page->m_gateway_port->setText("3700");
  SwitchGateway(1);
  m_page->m_gateway_addr->setText("127.0.0.7");
  SwitchGateway(1);
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.7");
  SwitchGateway(0);
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.5");
  EXPECT_EQ(m_page->m_gateway_port->text(), "3700");
  EXPECT_FALSE(ReadConfig("quarzel_eibd.ini").contains("127.0.0.5")) << "nothing saved";
  // The daemon's file coming back keeps the edits unasked, in the store
  // too (the save takes the file).
  ReadArrivingSettingsFile(SETTINGS_FILE_EIBD);
  Msg(MSG_FILE, FileMsg("quarzel_eibd.ini"));
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.5");
  EXPECT_EQ(m_page->m_gateway_port->text(), "3700");
  EXPECT_STREQ(g_config.m_eibd_config.KnxNetIp_Remote_Ip[0], "127.0.0.5");
  // An emptied address line edit stores an empty address.
  m_page->m_gateway_addr->setText("127.0.0.8");
  SwitchGateway(1);
  SwitchGateway(0);
  m_page->m_gateway_addr->clear();
  SwitchGateway(1);
  EXPECT_STREQ(g_config.m_eibd_config.KnxNetIp_Remote_Ip[0], "");
  SwitchGateway(0);

  m_page->m_gateway_addr->setText("127.0.0.6");
  m_page->m_gateway_port->setText("36710");
  SwitchGateway(2);
  m_page->m_gateway_use->setChecked(true);
  m_page->m_gateway_port->setText("x");
  m_page->m_use_it->click();  // off: the bus widgets follow
  EXPECT_FALSE(m_page->m_gateway_addr->isEnabled());
  EXPECT_TRUE(m_page->m_linked->isEnabled());
  m_page->m_sender[0]->setValue(1);
  m_page->m_sender[2]->setValue(200);
  m_page->m_timeserver->setText("Uhrzeit");
  m_page->m_save->click();

  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_eibd.ini");
  const _eibd_config& read = daemon.m_eibd_config;
  EXPECT_EQ(read.UseEibd, 0);
  EXPECT_EQ(read.UartMode, 2);
  EXPECT_STREQ(read.KnxNetIp_Remote_Ip[0], "127.0.0.6");
  EXPECT_EQ(read.KnxNetIp_Port[0], 36710);
  EXPECT_EQ(read.KnxNetIp_Use_It[2], 1);
  EXPECT_EQ(read.KnxNetIp_Port[2], 0);  // no number
  EXPECT_EQ(read.Addr_Sender[0], 1);
  EXPECT_EQ(read.Addr_Sender[2], 200);
  EXPECT_STREQ(read.TimeserverAddress.Name, "Uhrzeit");
  EXPECT_STREQ(read.CommPort, "/dev/ttyS0");
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_eibd.ini"});
  // The file comes back through the daemon: the page shows it.
  Msg(MSG_FILE, FileMsg("quarzel_eibd.ini"));
  EXPECT_EQ(m_page->m_gateway_use->isChecked(), true);
}

// What is typed into the shown gateway stays when the page is left without
// a switch of gateways: for another tab, or with the whole container.
TEST_F(EibPage, GatewayEditsSurviveLeavingThePageWithoutASwitch) {
  ShowPage();
  m_page->m_gateway_addr->setFocus();
  m_page->m_gateway_addr->setText("127.0.0.9");
  m_page->m_gateway_port->setText("13999");
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.9");
  EXPECT_EQ(m_page->m_gateway_port->text(), "13999");
  m_page->m_gateway_use->setChecked(false);
  m_tabs.hide();
  m_tabs.show();
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.9");
  EXPECT_FALSE(m_page->m_gateway_use->isChecked());
  EXPECT_FALSE(ReadConfig("quarzel_eibd.ini").contains("127.0.0.9")) << "nothing saved yet";

  EXPECT_TRUE(m_page->slot_save());
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_eibd.ini");
  EXPECT_STREQ(daemon.m_eibd_config.KnxNetIp_Remote_Ip[0], "127.0.0.9");
  EXPECT_EQ(daemon.m_eibd_config.KnxNetIp_Port[0], 13999);
  EXPECT_EQ(daemon.m_eibd_config.KnxNetIp_Use_It[0], 0);
}

// "Verwenden" and "Protokoll" chosen for a gateway stay when the installer
// changes tabs before saving: the gateway's fields come back usable, not
// greyed by the values of the file.
TEST_F(EibPage, UseAndProtocolSurviveATabChange) {
  g_config.m_eibd_config.UseEibd = 0;
  g_config.m_eibd_config.UartMode = 0;
  ShowPage();
  ASSERT_FALSE(m_page->m_use_it->isChecked());
  ASSERT_FALSE(m_page->m_gateway_addr->isEnabled());
  QTest::mouseClick(m_page->m_use_it, Qt::LeftButton);
  m_page->m_mode->setFocus();
  QTest::keyClick(m_page->m_mode, Qt::Key_Down);
  QTest::keyClick(m_page->m_mode, Qt::Key_Down);
  ASSERT_EQ(m_page->m_mode->currentIndex(), Eib::kModeKnxNetIp);
  m_page->m_gateway_addr->setText("127.0.0.9");
  const QColor white(Qt::white);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 0) {
      OtherTabAndBack();
    } else {
      m_tabs.hide();
      m_tabs.show();
    }
    EXPECT_TRUE(m_page->m_use_it->isChecked());
    EXPECT_EQ(m_page->m_mode->currentIndex(), Eib::kModeKnxNetIp);
    EXPECT_TRUE(m_page->m_gateway_addr->isEnabled());
    EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.9");
    EXPECT_EQ(m_page->m_gateway_addr->palette().color(m_page->m_gateway_addr->backgroundRole()),
              white);
  }
  EXPECT_FALSE(ReadConfig("quarzel_eibd.ini").contains("127.0.0.9")) << "nothing saved yet";
}

// A gateway or mode the pointer only passed over in the open list is not
// taken: the fields stay those of the entry the box shows, and what is typed
// and saved lands there.
TEST_F(EibPage, AHoveredGatewayOrModeIsNotTaken) {
  ShowPage();
  ASSERT_EQ(m_page->m_mode->currentIndex(), Eib::kModeKnxNetIp);
  HoverEntryAndEscape(m_page->m_mode, 0);
  EXPECT_EQ(m_page->m_gateway_addr->palette().color(m_page->m_gateway_addr->backgroundRole()),
            QColor(Qt::white));
  HoverEntryAndEscape(m_page->m_gateway, 2);
  EXPECT_EQ(m_page->m_gateway->currentIndex(), 0);
  if (!m_page->m_gateway_use->isChecked()) QTest::mouseClick(m_page->m_gateway_use, Qt::LeftButton);
  QTest::keyClicks(m_page->m_gateway_addr, "127.0.0.1");
  QTest::mouseClick(m_page->m_save, Qt::LeftButton);
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_eibd.ini");
  EXPECT_STREQ(daemon.m_eibd_config.KnxNetIp_Remote_Ip[0], "127.0.0.1");
  EXPECT_EQ(daemon.m_eibd_config.KnxNetIp_Use_It[0], 1);
  EXPECT_STREQ(daemon.m_eibd_config.KnxNetIp_Remote_Ip[2], "");
  EXPECT_EQ(daemon.m_eibd_config.KnxNetIp_Use_It[2], 0);
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.1");
}

// A file that cannot be written (here a folder stands where it belongs, which
// stops every user) is reported; nothing goes to the daemon.
TEST_F(EibPage, AFailedWriteSaysSoAndSendsNothing) {
  ShowPage();
  ASSERT_TRUE(QDir().mkpath(ConfigPath("quarzel_eibd.ini")));
  m_page->m_gateway_addr->setText("127.0.0.9");
  EXPECT_FALSE(m_page->slot_save());
  m_page->m_save->click();
  EXPECT_EQ(Asked(), (std::vector<QString>{"Fehler beim Speichern der Datei:\nquarzel_eibd.ini",
                                           "Fehler beim Speichern der Datei:\nquarzel_eibd.ini"}));
  EXPECT_TRUE(m_rec.sent_files.empty());
  // Only the page's ask for the file this panel does not have.
  EXPECT_EQ(m_rec.order, std::vector<int>{MSG_FILE});
  // The edit is still shown for a save that can succeed.
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.9");
}

// A gateway the daemon is to open needs a port it can reach: a port that is
// no number or out of range refuses the save and shows that gateway; an
// unused gateway or one without an address keeps whatever it holds.
TEST_F(EibPage, AGatewayInUseWithAPortOutOfRangeIsRefused) {
  ShowPage();
  struct Case {
    const char* port;
    bool saved;
  };
  const Case cases[] = {{"abc", false},   {"", false},   {"0", false}, {"65536", false},
                        {"70000", false}, {"-1", false}, {"1", true},  {"65535", true}};
  for (const Case& c : cases) {
    m_prompt.clear();
    m_page->m_gateway_addr->setText("127.0.0.9");
    m_page->m_gateway_use->setChecked(true);
    m_page->m_gateway_port->setText(c.port);
    EXPECT_EQ(m_page->slot_save(), c.saved) << c.port;
    if (c.saved) {
      EXPECT_TRUE(Asked().empty()) << c.port;
    } else {
      EXPECT_EQ(Asked(), std::vector<QString>{QString("Ungültige Portnummer (1-65535): "
                                                      "Gateway 1: %1")
                                                  .arg(c.port)});
      EXPECT_EQ(m_page->m_gateway_port->text(), c.port) << "the typed port stays";
    }
  }
  EXPECT_EQ(m_rec.sent_files.size(), 2u);

  // A gateway not shown: the save shows it.
  m_page->m_gateway_port->setText("3671");
  SwitchGateway(3);
  m_page->m_gateway_addr->setText("127.0.0.10");
  m_page->m_gateway_use->setChecked(true);
  m_page->m_gateway_port->setText("99999");
  SwitchGateway(0);
  m_prompt.clear();
  EXPECT_FALSE(m_page->slot_save());
  EXPECT_EQ(Asked(), std::vector<QString>{"Ungültige Portnummer (1-65535): Gateway 4: 99999"});
  EXPECT_EQ(m_page->m_gateway->currentIndex(), 3);
  EXPECT_EQ(m_page->m_gateway_addr->text(), "127.0.0.10");
  m_page->m_gateway_use->setChecked(false);  // not used: kept as typed
  EXPECT_TRUE(m_page->slot_save());
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_eibd.ini");
  EXPECT_EQ(daemon.m_eibd_config.KnxNetIp_Port[0], 3671);
  EXPECT_EQ(daemon.m_eibd_config.KnxNetIp_Port[3], 99999);
  EXPECT_EQ(daemon.m_eibd_config.KnxNetIp_Use_It[3], 0);
}

// ---- CAN ------------------------------------------------------------------------

using Can = CQFrame_Sys_Settings_Can;

class CanPage : public DevicePageTest<Can> {
 protected:
  void SetUp() override {
    DevicePageTest::SetUp();
    g_config.ReadSettingsFile("quarzel_can_units.ini");
  }
  QTreeWidgetItem* Top(const QString& name) {
    const QList<QTreeWidgetItem*> found = m_page->m_tree->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  }
  QTreeWidgetItem* Child(QTreeWidgetItem* top, const QString& name) {
    for (int i = 0; i < top->childCount(); ++i)
      if (top->child(i)->text(0) == name) return top->child(i);
    return nullptr;
  }
  void Select(QTreeWidgetItem* item) { m_page->m_tree->setCurrentItem(item); }
};

TEST_F(CanPage, TreeBindingsAndSerialsReachTheDaemonsSections) {
  ShowPage();
  ASSERT_EQ(m_page->m_tree->topLevelItemCount(), 38);
  QTreeWidgetItem* ostavo3 = Top("Ostavo_03");
  ASSERT_NE(ostavo3, nullptr);
  EXPECT_EQ(ostavo3->childCount(), 27);
  EXPECT_EQ(ostavo3->text(Can::COL_SERIAL), "00000000");
  EXPECT_EQ(Top("IO56_06")->childCount(), 60);
  EXPECT_EQ(Top("IO56_01")->child(4)->text(0), "Digital_Io_01");

  Select(Child(ostavo3, "Digital_Out_1"));
  m_page->slot_can_eib_unit_selected("Licht");
  EXPECT_EQ(m_page->m_unit->text(), "Licht");
  Select(Child(ostavo3, "SDO_08"));  // writes the choice into the tree
  EXPECT_EQ(Child(ostavo3, "Digital_Out_1")->text(Can::COL_UNIT), "Licht");
  EXPECT_EQ(m_page->m_unit->styleSheet(), "background-color: rgb(255,0,0);");
  QTreeWidgetItem* io8 = Top("IO8_01");
  Select(io8);
  m_page->m_serial->setText("1A2B");
  m_page->m_node->setValue(17);
  m_page->m_button_save->click();

  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_can_units.ini");
  const _can_units_config& read = daemon.m_can_units_config;
  EXPECT_STREQ(read.Ostavo[2].DigOut[0].Name, "Licht");
  EXPECT_EQ(read.HHIO8[0].Serial, 6699);
  EXPECT_EQ(read.HHIO8[0].Node_Id, 17);
  EXPECT_EQ(read.Ostavo[23].Typ, 6);
  EXPECT_EQ(read.HHIO56[5].Typ, 1);
  EXPECT_EQ(read.HHIO8[7].Typ, 2);
  const QByteArray text = ReadConfig("quarzel_can_units.ini");
  EXPECT_TRUE(text.contains("[Ostavo_2]")) << text.constData();
  EXPECT_TRUE(text.contains("DigOut_0=Licht"));
  EXPECT_TRUE(text.contains("Serial=6699"));
  EXPECT_EQ(Top("IO8_01")->text(Can::COL_SERIAL), "1A2B");  // as typed until the next load
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_can_units.ini"});

  OtherTabAndBack();
  EXPECT_EQ(Top("IO8_01")->text(Can::COL_SERIAL), "00001a2b") << "shown again: the file";

  // An unsaved choice, still in the editor, stays an unsaved edit when the
  // page shows again unasked, as do the bus fields; nothing is written
  // until a save, and dropping the edits shows the file.
  Select(Child(Top("Ostavo_01"), "Analog_In_1"));
  m_page->slot_can_eib_unit_selected("Weg");
  m_page->m_serial_port->setText("/dev/ttyCAN7");
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_unit->text(), "Weg");
  EXPECT_EQ(m_page->m_serial_port->text(), "/dev/ttyCAN7");
  EXPECT_FALSE(ReadConfig("quarzel_can_units.ini").contains("Weg"));
  m_tabs.hide();
  m_tabs.show();
  EXPECT_EQ(m_page->m_unit->text(), "Weg");
  EXPECT_TRUE(m_page->HasUnsavedEdits());
  m_page->DropEdits();
  EXPECT_EQ(Child(Top("Ostavo_01"), "Analog_In_1")->text(Can::COL_UNIT), "");
  EXPECT_NE(m_page->m_serial_port->text(), "/dev/ttyCAN7");

  m_page->m_use_it->setChecked(false);
  m_page->slot_use_it();
  EXPECT_FALSE(m_page->m_baudrate->isEnabled());
  EXPECT_TRUE(m_page->m_tree->isEnabled());
}

// Node number and serial number are the device's: typed while one of its
// data points is selected they edit that device, reach the file with
// Speichern, and show again for every row of the device.
TEST_F(CanPage, NodeAndSerialTypedOnADataPointRowEditItsDevice) {
  ShowPage();
  QTreeWidget* tree = m_page->m_tree;
  QTreeWidgetItem* ostavo1 = Top("Ostavo_01");
  ASSERT_NE(ostavo1, nullptr);
  // Down the tree with the arrow key, as the installer goes to a row.
  const auto go_to = [tree](QTreeWidgetItem* item) {
    for (int i = 0; i < 100 && tree->currentItem() != item; ++i)
      QTest::keyClick(tree, Qt::Key_Down);
  };
  Select(ostavo1);
  QTest::keyClick(tree, Qt::Key_Right);  // opens the device
  ASSERT_TRUE(ostavo1->isExpanded());
  QApplication::processEvents();
  QTreeWidgetItem* analog = Child(ostavo1, "Analog_In_1");
  ASSERT_NE(analog, nullptr);
  go_to(analog);
  ASSERT_EQ(tree->currentItem(), analog);
  ASSERT_TRUE(m_page->m_node->isEnabled());
  m_page->m_node->setFocus();
  m_page->m_node->selectAll();
  QTest::keyClicks(m_page->m_node, "5");
  m_page->m_serial->setFocus();
  m_page->m_serial->selectAll();
  QTest::keyClicks(m_page->m_serial, "ABCD1234");
  m_page->m_button_save->click();

  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_can_units.ini");
  EXPECT_EQ(daemon.m_can_units_config.Ostavo[0].Node_Id, 5);
  EXPECT_EQ(static_cast<uint32_t>(daemon.m_can_units_config.Ostavo[0].Serial), 0xABCD1234u);
  EXPECT_EQ(analog->text(Can::COL_ID), "");

  // Another data point of the device shows the device's numbers.
  QTreeWidgetItem* other = Child(ostavo1, "Analog_In_2");
  ASSERT_NE(other, nullptr);
  Select(ostavo1);
  go_to(other);
  ASSERT_EQ(tree->currentItem(), other);
  EXPECT_EQ(m_page->m_node->value(), 5);
  EXPECT_EQ(m_page->m_serial->text().toLower(), "abcd1234");
  EXPECT_EQ(ostavo1->text(Can::COL_ID), "5");
}

// A serial number the file cannot keep (more than 8 hex digits, or not hex)
// refuses the save naming the device, whether it is in the editor or in a
// row the editor has left; nothing is written until it is mended.
// A device opened from the keyboard shows each of its point names whole.
TEST_F(CanPage, AnOpenedDeviceShowsItsPointNamesWhole) {
  ShowPage();
  QTreeWidget* tree = m_page->m_tree;
  for (const char* device : {"Ostavo_01", "IO56_01"}) {
    QTreeWidgetItem* top = Top(device);
    ASSERT_NE(top, nullptr);
    Select(top);
    QTest::keyClick(tree, Qt::Key_Right);  // opens the device
    ASSERT_TRUE(top->isExpanded()) << device;
    QApplication::processEvents();
    for (int i = 0; i < top->childCount(); ++i) {
      QTreeWidgetItem* child = top->child(i);
      // The column less the two levels of branch marks.
      const int cell = tree->columnWidth(0) - 2 * tree->indentation();
      EXPECT_GE(cell, QFontMetrics(tree->font()).horizontalAdvance(child->text(0)) + 6)
          << device << " " << child->text(0).toStdString();
    }
  }
}

TEST_F(CanPage, ASerialNumberThatIsNoHexOfAtMost8DigitsRefusesTheSave) {
  ShowPage();
  struct Case {
    const char* device;
    const char* typed;
    bool left;  // another row selected before the save
  };
  const Case cases[] = {
      {"IO8_01", "123456789", false},
      {"IO8_02", "12G4", false},
      {"Ostavo_05", "fffffffff", true},
      {"IO56_03", "0x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    m_page->slot_load();
    Select(Top(c.device));
    m_page->m_serial->setText(c.typed);
    if (c.left) Select(Top("IO8_08"));
    m_prompt.clear();
    EXPECT_FALSE(m_page->slot_save());
    EXPECT_EQ(Asked(), std::vector<QString>{QString("Ungültige Seriennummer (bis 8 HEX Ziffern) "
                                                    "in %1: %2")
                                                .arg(c.device, c.typed)});
    EXPECT_EQ(m_page->m_tree->currentItem(), Top(c.device));
    EXPECT_EQ(m_page->m_serial->text(), c.typed);
  }
  EXPECT_TRUE(m_rec.sent_files.empty());

  m_page->m_serial->setText("FfFf0001");
  m_prompt.clear();
  EXPECT_TRUE(m_page->slot_save());
  EXPECT_TRUE(Asked().empty());
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_can_units.ini");
  EXPECT_EQ(static_cast<uint32_t>(daemon.m_can_units_config.HHIO56[2].Serial), 0xFFFF0001u);
}

// ---- Modbus and DMX ---------------------------------------------------------

using Fieldbus = CQFrame_Sys_Settings_Fieldbus;

class ModbusPage : public DevicePageTest<CQFrame_Sys_Settings_ModBus> {
 protected:
  void SetUp() override {
    DevicePageTest::SetUp();
    g_config.ReadSettingsFile("quarzel_modbus.ini");
  }
  QString Cell(int row, int column) { return m_page->GetCellText(row, column); }
};

TEST_F(ModbusPage, FreshFileShowsTheCaptionsDefaultsAndCellsSaveAsNumbers) {
  ShowPage();
  EXPECT_EQ(m_page->m_baudrate->currentText(), "9600");
  EXPECT_EQ(m_page->m_databit->currentText(), "8");
  EXPECT_EQ(m_page->m_stopbit->currentText(), "1");
  EXPECT_EQ(m_page->m_parity->currentText(), "none");
  EXPECT_EQ(m_page->m_protokoll->currentText(), "RTU");
  EXPECT_EQ(Cell(127, Fieldbus::COL_INTERVAL), "500");
  EXPECT_EQ(Cell(0, Fieldbus::COL_FC), "0");
  EXPECT_EQ(Cell(0, Fieldbus::COL_FC_LABEL), "");
  EXPECT_EQ(m_page->m_table->horizontalHeaderItem(Fieldbus::COL_ADDR)->text(), "modbus Adresse");

  m_page->SetCellText(0, Fieldbus::COL_REGISTER, "ff");
  m_page->SetCellText(0, Fieldbus::COL_ADDR, "12");
  m_page->m_table->setCurrentCell(0, Fieldbus::COL_NAME);
  m_page->RunMenuAction(Fieldbus::MENU_FC_FIRST + 2);  // "0x03-Read Hold Register"
  EXPECT_EQ(Cell(0, Fieldbus::COL_FC), "3");
  EXPECT_EQ(Cell(0, Fieldbus::COL_FC_LABEL), "0x03-Read Hold Register");
  m_page->slot_modbus_eib_unit_selected("Zaehler");
  m_page->m_save->click();

  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_modbus.ini");
  const _modbus_config& read = daemon.m_modbus_config;
  EXPECT_EQ(read.m_baudrate, 6);
  EXPECT_EQ(read.m_databit, 1);
  EXPECT_EQ(read.stopbit, 0);
  EXPECT_EQ(read.Unit[0].register_addr, 255);
  EXPECT_EQ(read.Unit[0].modbus_addr, 12);
  EXPECT_EQ(read.Unit[0].function_code, 3);
  EXPECT_STREQ(read.Unit[0].eib_name.Name, "Zaehler");
  EXPECT_EQ(read.Unit[1].interval, 500);
  const QByteArray text = ReadConfig("quarzel_modbus.ini");
  EXPECT_TRUE(text.contains("register_addr=255"));
  EXPECT_TRUE(text.contains("function_code=3"));
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_modbus.ini"});
}

// A device address, register, code or interval that is no number is never
// saved as 0 (address 0 is the broadcast every slave obeys): the save is
// refused naming row and column; corrected, it saves.
TEST_F(ModbusPage, TextInANumberCellRefusesTheSaveNamingTheCell) {
  ShowPage();
  ExpectNumberCellsRefuseText(
      [this](int row, int column, const QString& text) {
        TypeIntoCell(m_page->m_table, row, column, text);
      },
      2,
      {{Fieldbus::COL_ADDR, "l7", "Keine Zahl in Zeile 3, Spalte \"modbus Adresse\": l7"},
       {Fieldbus::COL_ADDR, "-1", "Keine Zahl in Zeile 3, Spalte \"modbus Adresse\": -1"},
       {Fieldbus::COL_REGISTER, "zz", "Keine Zahl in Zeile 3, Spalte \"Register Adresse\": zz"},
       {Fieldbus::COL_FC, "5x", "Keine Zahl in Zeile 3, Spalte \"FC\": 5x"},
       {Fieldbus::COL_INTERVAL, "2s", "Keine Zahl in Zeile 3, Spalte \"Interval\": 2s"}},
      "quarzel_modbus.ini", "modbus_addr", "1");
  TypeIntoCell(m_page->m_table, 2, Fieldbus::COL_ADDR, "17");
  m_page->m_save->click();
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_modbus.ini");
  EXPECT_EQ(daemon.m_modbus_config.Unit[2].modbus_addr, 17);
  EXPECT_EQ(daemon.m_modbus_config.Unit[2].register_addr, 1);
}

// A slave address or register the daemon cannot ask (a reserved slave,
// slave 0 for an entry with a data point, a register beyond 16 bits) is
// refused at the save, naming the cell and what it takes.
TEST_F(ModbusPage, ANumberTheDaemonCannotUseRefusesTheSaveNamingTheCell) {
  ShowPage();
  const auto type = [this](int row, int column, const QString& text) {
    TypeIntoCell(m_page->m_table, row, column, text);
  };
  ExpectNumberCellsRefuseText(
      type, 2,
      {{Fieldbus::COL_ADDR, "248",
        "Zeile 3, Spalte \"modbus Adresse\": 248 liegt nicht zwischen 0 und 247"},
       {Fieldbus::COL_REGISTER, "10000",
        "Zeile 3, Spalte \"Register Adresse\": 10000 liegt nicht zwischen 0 und ffff"}},
      "quarzel_modbus.ini", "modbus_addr", "1");
  type(2, Fieldbus::COL_EIB, "Zaehler");
  ExpectNumberCellsRefuseText(
      type, 2,
      {{Fieldbus::COL_ADDR, "0",
        "Zeile 3, Spalte \"modbus Adresse\": 0 liegt nicht zwischen 1 und 247"}},
      "quarzel_modbus.ini", "modbus_addr", "247");
  m_page->m_save->click();
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_modbus.ini");
  EXPECT_EQ(daemon.m_modbus_config.Unit[2].modbus_addr, 247);
}

TEST_F(ModbusPage, TakeOverNamesByProtocolAndLocksTheNameColumn) {
  ShowPage();
  struct Case {
    int protocol;
    const char* row0;
    const char* row2;
  };
  for (const Case& c : {Case{2, "Name", "Name"}, Case{0, "Gesamt", "Name"}, Case{1, "", ""}}) {
    m_page->m_protokoll->setCurrentIndex(c.protocol);
    m_page->slot_reset_protokoll();
    EXPECT_EQ(Cell(0, Fieldbus::COL_NAME), c.row0);
    EXPECT_EQ(Cell(2, Fieldbus::COL_NAME), c.row2);
    EXPECT_EQ(Cell(127, Fieldbus::COL_NAME), "Name");
  }
  OtherTabAndBack();
  EXPECT_FALSE(m_page->m_table->item(5, Fieldbus::COL_NAME)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(m_page->m_table->item(5, Fieldbus::COL_EIB)->flags() & Qt::ItemIsEditable);

  m_page->m_table->setCurrentCell(-1, -1);
  m_page->RunMenuAction(Fieldbus::MENU_FC_FIRST);
  m_page->slot_modbus_eib_unit_selected("Nirgends");
  for (int r = 0; r < FIELDBUS_UNIT_COUNT; ++r) EXPECT_EQ(Cell(r, Fieldbus::COL_EIB), "");
}

class DmxPage : public DevicePageTest<CQFrame_Sys_Settings_DMX> {};

TEST_F(DmxPage, WritesTheDmxFileWithItsAddressKey) {
  g_config.ReadSettingsFile("quarzel_dmx.ini");
  ShowPage();
  EXPECT_EQ(m_page->m_table->horizontalHeaderItem(Fieldbus::COL_ADDR)->text(), "dmx Adresse");
  m_page->SetCellText(3, Fieldbus::COL_ADDR, "17");
  m_page->m_table->setCurrentCell(3, 0);
  m_page->slot_dmx_eib_unit_selected("Spot");
  m_page->m_save->click();
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_dmx.ini");
  EXPECT_EQ(daemon.m_dmx_config.Unit[3].dmx_addr, 17);
  EXPECT_STREQ(daemon.m_dmx_config.Unit[3].eib_name.Name, "Spot");
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_dmx.ini"});
}

// ---- BACnet -------------------------------------------------------------------

using Bacnet = CQFrame_Sys_Settings_BacNet;

class BacnetPage : public DevicePageTest<Bacnet> {
 protected:
  void SetUp() override {
    DevicePageTest::SetUp();
    g_config.ReadSettingsFile("quarzel_bacnet.ini");
  }
  QString Cell(int row, int column) {
    const QTableWidgetItem* item = m_page->m_table->item(row, column);
    return item ? item->text() : QString();
  }
  void Set(int row, int column, const QString& text) {
    m_page->m_table->setItem(row, column, new QTableWidgetItem(text));
  }
  // Types text into a cell as the installer does: F2, the text, Return.
  void Type(int row, int column, const QString& text) {
    QTableWidget* table = m_page->m_table;
    table->setCurrentCell(row, column);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    for (QLineEdit* edit : table->viewport()->findChildren<QLineEdit*>()) {
      if (edit->isVisible()) editor = edit;
    }
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit, then the notice once the editor has closed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
};

TEST_F(BacnetPage, EmptyFileAndMenuCodesAndSave) {
  ShowPage();
  EXPECT_EQ(m_page->m_table->rowCount(), 128);
  EXPECT_EQ(m_page->m_port->value(), 47808);
  EXPECT_EQ(m_page->m_protocol->currentText(), "BacNet/IP");
  EXPECT_EQ(Cell(127, Bacnet::COL_CYCLE), "0");

  m_page->m_table->setCurrentCell(4, Bacnet::COL_INDEX);
  m_page->RunMenuAction(Bacnet::MENU_TYPE_BASE + 45);  // "OBJECT_INTEGER_VALUE(45)"
  m_page->RunMenuAction(Bacnet::MENU_RW_BASE + 2);
  m_page->RunMenuAction(Bacnet::MENU_PROPERTY_BASE + 85);
  Set(4, Bacnet::COL_INDEX, "9");
  m_page->m_table->setCurrentCell(4, Bacnet::COL_INDEX);
  m_page->RunMenuAction(Bacnet::MENU_CLEAR_CELL);
  EXPECT_EQ(Cell(4, Bacnet::COL_TYPE), "45");
  EXPECT_EQ(Cell(4, Bacnet::COL_RW), "2");
  EXPECT_EQ(Cell(4, Bacnet::COL_PROPERTY), "85");
  EXPECT_EQ(Cell(4, Bacnet::COL_INDEX), "");
  m_page->slot_bacnet_eib_unit_selected("Temperatur");
  Set(4, Bacnet::COL_DEVICE, "1234");
  Set(4, Bacnet::COL_CYCLE, "-1");
  m_page->m_port->setValue(65535);
  m_page->m_save->click();

  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_bacnet.ini");
  const _bacnet_config& read = daemon.m_bacnet_config;
  EXPECT_EQ(read.Object_Type[4], 45);
  EXPECT_EQ(read.Read_Write[4], 2);
  EXPECT_EQ(read.Object_Property[4], 85);
  EXPECT_EQ(read.Object_Index[4], 0);
  EXPECT_EQ(read.Device_Address[4], 1234);
  EXPECT_EQ(read.Zyklisch[4], -1);  // never read, and stays so
  EXPECT_STREQ(read.Unit[4].Name, "Temperatur");
  EXPECT_EQ(read.Port, 65535);
  EXPECT_TRUE(ReadConfig("quarzel_bacnet.ini").contains("Object_Type_4=45"));
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_bacnet.ini"});

  // The file comes back: the interval shows as -1 again.
  g_config.ReadSettingsFile("quarzel_bacnet.ini");
  Msg(MSG_FILE, FileMsg("quarzel_bacnet.ini"));
  EXPECT_EQ(Cell(4, Bacnet::COL_CYCLE), "-1");
  // Over an edit it is kept unasked.
  Set(4, Bacnet::COL_CYCLE, "unsaved");
  Msg(MSG_FILE, FileMsg("quarzel_bacnet.ini", FILE_HEADER_SIZE - 1));
  EXPECT_EQ(Cell(4, Bacnet::COL_CYCLE), "unsaved");
  Msg(MSG_FILE, FileMsg("quarzel_bacnet.ini"));
  EXPECT_EQ(Cell(4, Bacnet::COL_CYCLE), "unsaved");
  EXPECT_TRUE(m_prompt.asked().empty());
}

// A row name longer than its field (63 characters) is refused as the cell
// is confirmed, with the reason on screen, and the cell shows the stored
// name: it is never cut at the save while the table shows it whole.
TEST_F(BacnetPage, ARowNameTooLongIsRefusedWhenTyped) {
  ShowPage();
  const auto type = [this](int row, const QString& text) { Type(row, Bacnet::COL_NAME, text); };
  const QString too_long(64, QChar('n'));
  type(2, too_long);
  EXPECT_EQ(Asked(),
            std::vector<QString>{QString("Eingabe zu lang (höchstens 63 Zeichen):\n") + too_long});
  EXPECT_EQ(Cell(2, Bacnet::COL_NAME), "");
  const QString longest(63, QChar('m'));
  type(2, longest);
  EXPECT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Cell(2, Bacnet::COL_NAME), longest);
  m_page->m_save->click();
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_bacnet.ini");
  EXPECT_EQ(QString::fromLatin1(daemon.m_bacnet_config.Name[2]), longest);
}

// A number cell holding text is never saved as 0, and a device or object
// instance, object type or access the daemon cannot put into a request is
// not saved either: the save is refused with a notice naming the cell and
// what it takes, nothing is written or sent; corrected (the largest of
// each), it saves.
TEST_F(BacnetPage, TextOrANumberTheDaemonCannotUseRefusesTheSaveNamingTheCell) {
  ShowPage();
  ExpectNumberCellsRefuseText(
      [this](int row, int column, const QString& text) { Type(row, column, text); }, 4,
      {{Bacnet::COL_DEVICE, "abc",
        "Keine Zahl in Zeile 5, Spalte \"Device Instance (Address)\": abc"},
       {Bacnet::COL_DEVICE, "-3",
        "Keine Zahl in Zeile 5, Spalte \"Device Instance (Address)\": -3"},
       {Bacnet::COL_CYCLE, "10s", "Keine Zahl in Zeile 5, Spalte \"Zyklisch lesen [s]\": 10s"},
       {Bacnet::COL_DEVICE, "4194303",
        "Zeile 5, Spalte \"Device Instance (Address)\": 4194303 liegt nicht zwischen 0 und "
        "4194302"},
       {Bacnet::COL_DEVICE, "4294967295",
        "Zeile 5, Spalte \"Device Instance (Address)\": 4294967295 liegt nicht zwischen 0 und "
        "4194302"},
       {Bacnet::COL_RW, "3", "Zeile 5, Spalte \"R/W\": 3 liegt nicht zwischen 0 und 2"},
       {Bacnet::COL_TYPE, "1024",
        "Zeile 5, Spalte \"Object_Type\": 1024 liegt nicht zwischen 0 und 1023"},
       {Bacnet::COL_INDEX, "4294967295",
        "Zeile 5, Spalte \"Object_Instance (Index)\": 4294967295 liegt nicht zwischen 0 und "
        "4194303"}},
      "quarzel_bacnet.ini", "_4=", "0");
  Type(4, Bacnet::COL_DEVICE, "4194302");
  Type(4, Bacnet::COL_INDEX, "4194303");
  Type(4, Bacnet::COL_CYCLE, "-1");  // never read
  m_page->m_save->click();
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadSettingsFile("quarzel_bacnet.ini");
  EXPECT_EQ(daemon.m_bacnet_config.Device_Address[4], 4194302);
  EXPECT_EQ(daemon.m_bacnet_config.Object_Index[4], 4194303);
  EXPECT_EQ(daemon.m_bacnet_config.Zyklisch[4], -1);
}

}  // namespace
