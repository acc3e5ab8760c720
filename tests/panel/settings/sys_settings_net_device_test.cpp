// The Kostal, SMA, Fronius and TA pages: several devices edited through one
// page, spin-box limits, the state display and files read back with the
// daemon's readers.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "panel/combo_hover.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "device_settings_support.h"
#include "msg_ids.h"
#include "settings/sys_settings_net_device.h"

namespace {

// The m_state label is compared with these texts character for character: green once the device's
// running byte is 1, red before any state message or when that byte is 0.
const char kGreen[] = "background-color: rgb(0,255,0);";
const char kRed[] = "background-color: red;";

using NetDevicePages = DeviceSettingsTest;

// Zero-fills the 16 bytes the state handlers expect, so devices not listed read as stopped with
// count 0. Keep the list to 16 bytes or fewer, since a message of another size is ignored.
QByteArray State(std::initializer_list<uint8_t> bytes) {
  QByteArray state(16, '\0');
  int i = 0;
  for (uint8_t b : bytes) state[i++] = static_cast<char>(b);
  return state;
}

TEST_F(NetDevicePages, KostalStateShowsPerInverter) {
  auto* page = new CQFrame_Sys_Settings_WR_Kostal(nullptr);
  Show(page);
  EXPECT_EQ(page->m_state->styleSheet(), QString(kRed));
  EXPECT_EQ(page->m_device->count(), 4);
  EXPECT_EQ(page->m_device->itemText(3), QStringLiteral("Wechselrichter 4"));

  // Each inverter has two bytes, running and count: index 0 reads 01 05, index 1 reads 00 00,
  // index 2 reads 01 FF. The FF must show as 255, so the count is read unsigned.
  const QByteArray state = State({0x01, 0x05, 0x00, 0x00, 0x01, 0xFF});
  LinkPort()->dispatch(MSG_WR_KOSTAL_STATE, state.size(), state.constData());
  EXPECT_EQ(page->m_state->styleSheet(), QString(kGreen));
  EXPECT_EQ(page->m_state->text(), QStringLiteral("Count: 5"));
  // No new message arrives between the switches, so the page has to keep the last state of all
  // inverters and redraw from it.
  page->m_device->setCurrentIndex(1);
  EXPECT_EQ(page->m_state->styleSheet(), QString(kRed));
  EXPECT_EQ(page->m_state->text(), QStringLiteral("Count: 0"));
  page->m_device->setCurrentIndex(2);
  EXPECT_EQ(page->m_state->styleSheet(), QString(kGreen));
  EXPECT_EQ(page->m_state->text(), QStringLiteral("Count: 255"));

  // Wrong size or another make's message: ignored.
  const QByteArray off = State({0, 0, 0, 0, 0, 0});
  // The payload is all zero and inverter index 2 is shown, so accepting either message would turn
  // "Count: 255" into "Count: 0".
  LinkPort()->dispatch(MSG_WR_KOSTAL_STATE, 15, off.constData());
  LinkPort()->dispatch(MSG_WR_SMA_STATE, off.size(), off.constData());
  EXPECT_EQ(page->m_state->text(), QStringLiteral("Count: 255"));
}

TEST_F(NetDevicePages, EditsOfSeveralInvertersAreSavedTogether) {
  // Port 70000 lies above the spin box's limit and interval 5 below it. The second section leaves
  // out the address, so a text carried over from the first inverter would show.
  Put("quarzel_wr_kostal.ini",
      "[WR_0]\nUseIt=1\nm_ip_addr=10.0.0.5\nm_port=70000\nm_intervall=5\nUnit_0=Energie\n"
      "[WR_1]\nUseIt=1\nm_port=1502\n");
  auto* page = new CQFrame_Sys_Settings_WR_Kostal(nullptr);
  Show(page);
  EXPECT_EQ(page->m_ip_addr->text(), QStringLiteral("10.0.0.5"));
  // Loading clamps to the spin-box range: 70000 becomes 65535 and 5 becomes 10. The id is not in
  // the file and shows 255.
  EXPECT_EQ(page->m_port->value(), 65535);
  EXPECT_EQ(page->m_intervall->value(), 10);
  EXPECT_EQ(page->m_id->value(), 255);
  // An ASSERT, because item() returns null for a missing row and the lines below dereference it.
  // Row n belongs to Unit[n], with the unit's name in column 1.
  ASSERT_EQ(page->m_table->rowCount(), 32);
  EXPECT_EQ(page->m_table->item(0, 0)->text(), QStringLiteral("Gesamtenergie kWh"));
  EXPECT_EQ(page->m_table->item(25, 0)->text(), QStringLiteral("AC-Leistung W"));
  EXPECT_EQ(page->m_table->item(26, 0)->text(), QStringLiteral("Name"));
  EXPECT_EQ(page->m_table->item(0, 1)->text(), QStringLiteral("Energie"));

  // Not saved before the switch: changing the device must put this text into the first inverter's
  // record, or the later save would lose it.
  page->m_ip_addr->setText("10.0.0.6");
  page->m_device->setCurrentIndex(1);
  EXPECT_EQ(page->m_port->value(), 1502);
  EXPECT_TRUE(page->m_ip_addr->text().isEmpty());
  page->m_ip_addr->setText("10.0.0.7");
  // The chosen unit name goes to the current row, so row 2 has to be selected before the signal is
  // emitted. It is read back below as Unit[2].
  page->m_table->setCurrentCell(2, 0);
  emit page->m_select->signal_selected("Status");
  // "Verwenden" off greys the device fields, not the table.
  QTest::mouseClick(page->m_use_it, Qt::LeftButton);
  EXPECT_FALSE(page->m_ip_addr->isEnabled());
  EXPECT_FALSE(page->m_intervall->isEnabled());
  EXPECT_TRUE(page->m_table->isEnabled());
  EXPECT_TRUE(page->m_device->isEnabled());
  QTest::mouseClick(page->m_save, Qt::LeftButton);

  // One save writes both inverters into the one file, so it is sent once.
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_wr_kostal.ini"});
  const auto read = DaemonReads("quarzel_wr_kostal.ini");
  const _wr_kostal_config* wr = read->m_wr_kostal_config;
  EXPECT_STREQ(wr[0].m_ip_addr, "10.0.0.6");
  // The clamped values are what gets saved, although nobody touched these two fields.
  EXPECT_EQ(wr[0].m_port, 65535);
  EXPECT_EQ(wr[0].m_intervall, 10);
  EXPECT_STREQ(wr[0].Unit[0].Name, "Energie");
  EXPECT_STREQ(wr[1].m_ip_addr, "10.0.0.7");
  // The click turned the loaded 1 into 0 for the shown inverter only; the first one is still in
  // use below.
  EXPECT_EQ(wr[1].UseIt, 0);
  EXPECT_EQ(wr[1].m_port, 1502);
  EXPECT_STREQ(wr[1].Unit[2].Name, "Status");
  EXPECT_EQ(wr[0].UseIt, 1);

  // Edits of the shown inverter stay unsaved edits of the page when it is
  // shown again unasked; the record keeps what was saved.
  page->m_ip_addr->setText("typed");
  ShowAgain();
  EXPECT_STREQ(g_config.m_wr_kostal_config[1].m_ip_addr, "10.0.0.7");
  EXPECT_EQ(page->m_ip_addr->text(), QStringLiteral("typed"));
  EXPECT_TRUE(page->HasUnsavedEdits());
  EXPECT_STREQ(DaemonReads("quarzel_wr_kostal.ini")->m_wr_kostal_config[1].m_ip_addr, "10.0.0.7")
      << "nothing saved";
}

// A device in use is polled at its port: port 0 (the TA page's default)
// refuses the save and shows that device; a device not in use keeps it.
TEST_F(NetDevicePages, ADeviceInUseWithoutAPortIsRefused) {
  // The device at fault is index 2 while index 0 is shown, so the save has to check every device
  // and not just the visible one.
  Put("quarzel_wr_kostal.ini", "[WR_0]\nUseIt=1\nm_port=1502\n[WR_2]\nUseIt=1\nm_port=0\n");
  auto* kostal = new CQFrame_Sys_Settings_WR_Kostal(nullptr);
  Show(kostal);
  EXPECT_FALSE(kostal->slot_save());
  // The message counts devices from 1, so index 2 is "Wechselrichter 3"; the final 0 is the
  // refused port.
  EXPECT_EQ(Asked(), std::vector<QString>{"Ungültige Portnummer (1-65535): Wechselrichter 3: 0"});
  EXPECT_EQ(kostal->m_device->currentIndex(), 2);
  // m_current has to move together with the box, so that the port typed next lands in record 2.
  EXPECT_EQ(kostal->m_current, 2);
  EXPECT_TRUE(m_main.sent_files.empty());
  kostal->m_port->setValue(1503);
  EXPECT_TRUE(kostal->slot_save());
  EXPECT_EQ(DaemonReads("quarzel_wr_kostal.ini")->m_wr_kostal_config[2].m_port, 1503);

  auto* ta = new CQFrame_Sys_Settings_TA(nullptr);
  m_tabs.addTab(ta, "TA");
  m_tabs.setCurrentIndex(2);
  // Drops the Kostal question, so that the next comparison sees only what the TA page asks.
  m_prompt.clear();
  EXPECT_TRUE(ta->slot_save()) << "not in use: port 0 stays";
  ta->m_use_it->click();
  EXPECT_FALSE(ta->slot_save());
  EXPECT_EQ(Asked(), std::vector<QString>{"Ungültige Portnummer (1-65535): 0"});
  // Each file appears once: the refused saves sent nothing, and the TA entry comes from the save
  // made while the device was not in use.
  EXPECT_EQ(m_main.sent_files,
            (std::vector<std::string>{"quarzel_wr_kostal.ini", "quarzel_ta.ini"}));
}

TEST_F(NetDevicePages, SmaAndFroniusTakeTheirOwnStateMessages) {
  auto* sma = new CQFrame_Sys_Settings_WR_SMA(nullptr);
  Show(sma);
  // The same bytes are sent under different message ids, so only the id can decide whether a page
  // takes them.
  const QByteArray state = State({1, 9});
  LinkPort()->dispatch(MSG_WR_KOSTAL_STATE, state.size(), state.constData());
  EXPECT_EQ(sma->m_state->styleSheet(), QString(kRed));
  LinkPort()->dispatch(MSG_WR_SMA_STATE, state.size(), state.constData());
  EXPECT_EQ(sma->m_state->text(), QStringLiteral("Count: 9"));
  sma->slot_save();

  auto* fronius = new CQFrame_Sys_Settings_WR_FRONIUS(nullptr);
  m_tabs.addTab(fronius, "Fronius");
  m_tabs.setCurrentIndex(2);
  ASSERT_EQ(fronius->m_table->rowCount(), 16);
  EXPECT_EQ(fronius->m_table->item(15, 0)->text(), QStringLiteral("AC-L1 Spannung V"));
  // Size 0 comes with a null pointer, so the handler must check the size before it reads a byte.
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_FRONIUS, 0, nullptr);  // "part runs": no state
  EXPECT_EQ(fronius->m_state->styleSheet(), QString(kRed));
  EXPECT_EQ(fronius->m_state->text(), QStringLiteral("Count: 0"));
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_FRONIUS, state.size(), state.constData());
  EXPECT_EQ(fronius->m_state->styleSheet(), QString(kGreen));
  EXPECT_EQ(fronius->m_state->text(), QStringLiteral("Count: 9"));
  fronius->m_table->item(15, 1)->setText("L1");
  fronius->slot_save();
  EXPECT_STREQ(DaemonReads("quarzel_wr_fronius.ini")->m_wr_fronius_config[0].Unit[15].Name, "L1");
  EXPECT_EQ(m_main.sent_files,
            (std::vector<std::string>{"quarzel_wr_sma.ini", "quarzel_wr_fronius.ini"}));
}

// An inverter the pointer only passed over in the open list is not the one
// edited: the box still shows inverter 1, so typing and saving reach it.
class NetDeviceHover : public NetDevicePages {
 protected:
  // Records is deduced from the member pointer, so callers name only the page class. The pointer
  // then picks that make's record array out of the configuration read back.
  template <class Page, class Records>
  void HoverThenEdit(const char* file, Records CConfig::*records) {
    SCOPED_TRACE(file);
    auto* page = new Page(nullptr);
    Show(page);
    HoverEntryAndEscape(page->m_device, 2);
    EXPECT_EQ(page->m_device->currentIndex(), 0);
    // Has to come before the typing, because the device fields are greyed while the device is not
    // in use.
    QTest::mouseClick(page->m_use_it, Qt::LeftButton);
    QTest::keyClicks(page->m_ip_addr, "127.0.0.1");
    // Selects the old number so that the typed digits replace it instead of being inserted into
    // it.
    QTest::keyClick(page->m_port, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page->m_port, "1502");
    QTest::mouseClick(page->m_save, Qt::LeftButton);
    const auto read = DaemonReads(file);
    EXPECT_STREQ(((*read).*records)[0].m_ip_addr, "127.0.0.1");
    EXPECT_EQ(((*read).*records)[0].UseIt, 1);
    EXPECT_EQ(((*read).*records)[0].m_port, 1502);
    // Had the hover switched the edited device, the address would have ended up in this record.
    EXPECT_STREQ(((*read).*records)[2].m_ip_addr, "");
    EXPECT_EQ(page->m_ip_addr->text(), QStringLiteral("127.0.0.1"));
    // removeTab does not delete the page, hence the explicit delete. Removing it also frees index
    // 1 for the next make's page.
    m_tabs.removeTab(1);
    delete page;
  }
};

TEST_F(NetDeviceHover, AHoveredInverterIsNotEdited) {
  HoverThenEdit<CQFrame_Sys_Settings_WR_Kostal>("quarzel_wr_kostal.ini",
                                                &CConfig::m_wr_kostal_config);
  HoverThenEdit<CQFrame_Sys_Settings_WR_SMA>("quarzel_wr_sma.ini", &CConfig::m_wr_sma_config);
  HoverThenEdit<CQFrame_Sys_Settings_WR_FRONIUS>("quarzel_wr_fronius.ini",
                                                 &CConfig::m_wr_fronius_config);
}

TEST_F(NetDevicePages, TaIsOneDeviceWithoutChoiceOrState) {
  Put("quarzel_ta.ini", "[Global]\nUseIt=1\nm_ip_addr=ta.local\nm_port=80\nm_intervall=0\n");
  auto* page = new CQFrame_Sys_Settings_TA(nullptr);
  Show(page);
  EXPECT_EQ(page->m_device->count(), 0);
  EXPECT_EQ(page->m_intervall->value(), 10);
  ASSERT_EQ(page->m_table->rowCount(), 16);
  EXPECT_EQ(page->m_table->item(15, 0)->text(), QStringLiteral("AC-L1 Spannung V"));
  const QByteArray state = State({1, 1, 1, 1});
  // None of the inverters' messages may reach this page: its label stays red and empty, without
  // even a "Count: 0".
  for (int id : {MSG_WR_KOSTAL_STATE, MSG_WR_SMA_STATE, MSG_SERVICE_RUNNING_FRONIUS})
    LinkPort()->dispatch(id, state.size(), state.constData());
  EXPECT_EQ(page->m_state->styleSheet(), QString(kRed));
  EXPECT_TRUE(page->m_state->text().isEmpty());

  page->m_use_it->click();
  page->slot_save();
  const auto read = DaemonReads("quarzel_ta.ini");
  EXPECT_EQ(read->m_ta_config.UseIt, 0);
  EXPECT_STREQ(read->m_ta_config.m_ip_addr, "ta.local");
  EXPECT_EQ(read->m_ta_config.m_port, 80);
  // The 0 in the file was raised to the minimum of 10 on loading, and the save writes the raised
  // value.
  EXPECT_EQ(read->m_ta_config.m_intervall, 10);
  EXPECT_TRUE(ReadConfig("quarzel_ta.ini").startsWith("[Global]\n"));

  // Reload on its own file only.
  page->m_ip_addr->setText("edited");
  const QByteArray kostal = FileMsg("quarzel_wr_kostal.ini");
  LinkPort()->dispatch(MSG_FILE, kostal.size(), kostal.constData());
  EXPECT_EQ(page->m_ip_addr->text(), QStringLiteral("edited"));
  const QByteArray own = FileMsg("quarzel_ta.ini");
  // Even the message for the page's own file leaves unsaved text alone, and it does so without a
  // question.
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_EQ(page->m_ip_addr->text(), QStringLiteral("edited")) << "kept unasked";
  EXPECT_TRUE(m_prompt.asked().empty());
}

}  // namespace
