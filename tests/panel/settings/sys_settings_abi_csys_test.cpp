// The ABI and CSYS pages: what they show of a file, what they save (read
// back with the daemon's own readers), greying, and reloads on message 62.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "device_settings_support.h"
#include "msg_ids.h"
#include "settings/sys_settings_abi.h"
#include "settings/sys_settings_csys.h"

namespace {

using Abi = DeviceSettingsTest;

// Loads a file, saves it from the page and reads the result back, first with a rate missing from
// the list and then with a known rate and a model out of range.
TEST_F(Abi, UnknownRateStaysAndModelShowsItsAddress) {
  Put("quarzel_abi.ini", "[Global]\nm_fuse_it=1\nCommPort=/dev/ttyS1\nm_baudrate=1234\nm_typ=1\n");
  auto* page = new CQFrame_Sys_Settings_Abi(nullptr);
  Show(page);
  EXPECT_EQ(page->m_comm_port->text(), QStringLiteral("/dev/ttyS1"));
  EXPECT_EQ(page->m_baudrate->currentText(), QStringLiteral("1234"));
  // The unknown rate takes over the first entry instead of adding one, so the other entries keep
  // their positions: 2400 is still at index 4 further down.
  EXPECT_EQ(page->m_baudrate->currentIndex(), 0);  // in place of "110"
  EXPECT_EQ(page->m_typ->currentText(), QStringLiteral("MC-1200 (A=0x80)"));
  QTest::mouseClick(page->m_save, Qt::LeftButton);
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_abi.ini"});
  auto read = DaemonReads("quarzel_abi.ini");
  // The rate is saved from the text shown and not from a table by index, or 1234 would come back
  // as 110.
  EXPECT_EQ(read->m_abi_config.m_baudrate, 1234);
  EXPECT_EQ(read->m_abi_config.m_typ, 1);
  EXPECT_EQ(read->m_abi_config.m_fuse_it, 1);
  EXPECT_STREQ(read->m_abi_config.CommPort, "/dev/ttyS1");

  // A known rate selects its entry; a model out of range is saved as -1.
  // (The file comes from the daemon: the page shows it.)
  Put("quarzel_abi.ini", "[Global]\nm_baudrate=2400\nm_typ=7\n");
  const QByteArray own = FileMsg("quarzel_abi.ini");
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_EQ(page->m_baudrate->currentIndex(), 4);
  // Model 7 matches no entry, so nothing is selected, and saving writes that empty selection as -1
  // instead of keeping the 7.
  EXPECT_EQ(page->m_typ->currentIndex(), -1);
  page->m_comm_port->clear();
  page->slot_save();
  read = DaemonReads("quarzel_abi.ini");
  EXPECT_EQ(read->m_abi_config.m_baudrate, 2400);
  EXPECT_EQ(read->m_abi_config.m_typ, -1);
  EXPECT_STREQ(read->m_abi_config.CommPort, "");
}

TEST_F(Abi, UnusedPartIsGreyedAndStillSavedWhole) {
  Put("quarzel_abi.ini", "[Global]\nm_fuse_it=1\nCommPort=/dev/ttyS2\nm_baudrate=9600\nm_typ=2\n");
  auto* page = new CQFrame_Sys_Settings_Abi(nullptr);
  Show(page);
  EXPECT_TRUE(page->m_comm_port->isEnabled());
  // The file has the part in use, so this click switches it off and greys the three fields.
  QTest::mouseClick(page->m_use_it, Qt::LeftButton);
  EXPECT_FALSE(page->m_comm_port->isEnabled());
  EXPECT_FALSE(page->m_baudrate->isEnabled());
  EXPECT_FALSE(page->m_typ->isEnabled());
  // Greyed fields are still written. Switching the part off and saving must not lose the port,
  // rate and model needed when it is switched on again.
  page->slot_save();
  const auto read = DaemonReads("quarzel_abi.ini");
  EXPECT_EQ(read->m_abi_config.m_fuse_it, 0);
  EXPECT_STREQ(read->m_abi_config.CommPort, "/dev/ttyS2");
  EXPECT_EQ(read->m_abi_config.m_baudrate, 9600);
  EXPECT_EQ(read->m_abi_config.m_typ, 2);
}

TEST_F(Abi, ReloadsOnlyOnItsOwnFileOnceBuilt) {
  auto* page = new CQFrame_Sys_Settings_Abi(nullptr);
  const QByteArray own = FileMsg("quarzel_abi.ini");
  // The page exists but was never shown, so it has no fields to fill. Neither the message nor the
  // save that follows may build it or send a file.
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());  // not built: nothing
  page->slot_save();
  EXPECT_FALSE(page->IsCreated());
  EXPECT_TRUE(m_main.sent_files.empty());

  Show(page);
  // The part taken in use and a port typed, not saved; the file another
  // panel saved holds model 2.
  QTest::mouseClick(page->m_use_it, Qt::LeftButton);
  // Typing works only after the click above, because the port field is greyed while the part is
  // unused and Qt gives no key input to a disabled widget.
  QTest::keyClicks(page->m_comm_port, "/dev/ttyUSB3");
  // Noted before the file on disk changes, so the check at the end can tell whether the page took
  // over the file's model.
  const int shown_typ = page->m_typ->currentIndex();
  WriteConfig("quarzel_abi.ini", "[Global]\nm_typ=2\n");
  const QByteArray other = FileMsg("quarzel_csysd.ini");
  // The right name, but one byte short of a full header. Together with header_only further down it
  // marks both sides of the size limit.
  const QByteArray header_short = FileMsg("quarzel_abi.ini", FILE_HEADER_SIZE - 1);
  LinkPort()->dispatch(MSG_FILE, other.size(), other.constData());
  LinkPort()->dispatch(MSG_FILE, header_short.size(), header_short.constData());
  EXPECT_EQ(page->m_comm_port->text(), QStringLiteral("/dev/ttyUSB3"));
  EXPECT_TRUE(m_prompt.asked().empty());

  // Its own file keeps the typed port unasked, still unsaved (the save
  // takes the file).
  const QByteArray header_only = FileMsg("quarzel_abi.ini", FILE_HEADER_SIZE);
  LinkPort()->dispatch(MSG_FILE, header_only.size(), header_only.constData());
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(page->m_comm_port->text(), QStringLiteral("/dev/ttyUSB3"));
  EXPECT_EQ(page->m_typ->currentIndex(), shown_typ);
  EXPECT_TRUE(page->HasUnsavedEdits());
  EXPECT_TRUE(m_main.sent_files.empty());
}

class Csys : public DeviceSettingsTest {
 protected:
  void SetUp() override {
    DeviceSettingsTest::SetUp();
    // Set before a test creates its page, since the page takes this address for the first filter
    // when the file has no filter section.
    std::strcpy(g_config.m_network_config.BroadcastIpAdress, "192.168.7.255");
  }
};

// Without the section, filter 0 shows main group 145 with the broadcast address and the other rows
// stay at 0 and empty. Saving turns these defaults into real entries in the file.
TEST_F(Csys, WithoutFilterSectionRowOneIsTheBroadcastAndSavingWritesIt) {
  Put("quarzel_csysd.ini", "[Global]\nm_fuse_it=1\nPortCodeSys=17002\n");
  auto* page = new CQFrame_Sys_Settings_Csys(nullptr);
  Show(page);
  EXPECT_TRUE(page->m_use_it->isChecked());
  EXPECT_TRUE(page->m_use_ack->isChecked());  // UseAck defaults to 1
  EXPECT_EQ(page->m_hg[0]->value(), 145);
  EXPECT_EQ(page->m_hg_ip[0]->text(), QStringLiteral("192.168.7.255"));
  for (int i = 1; i < CSYSD_FILTER_COUNT; ++i) {
    EXPECT_EQ(page->m_hg[i]->value(), 0);
    EXPECT_TRUE(page->m_hg_ip[i]->text().isEmpty());
  }
  // An address takes at most 30 characters.
  page->m_hg_ip[9]->clear();
  // Forty characters are typed and thirty stay. This is no valid address, but the row's main group
  // is still 0, so the save below is not refused because of it.
  QTest::keyClicks(page->m_hg_ip[9], QString(40, QChar('1')));
  EXPECT_EQ(page->m_hg_ip[9]->text(), QString(30, QChar('1')));
  page->m_hg[8]->setValue(12);
  page->m_hg_ip[8]->setText("10.0.0.9");
  QTest::mouseClick(page->m_save, Qt::LeftButton);
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_csysd.ini"});
  const QByteArray text = ReadConfig("quarzel_csysd.ini");
  // The line end belongs to the search text, so a longer value that merely begins with 145 would
  // not pass.
  EXPECT_TRUE(text.contains("HG_0=145\n")) << text.constData();
  EXPECT_TRUE(text.contains("HG_IP_0=192.168.7.255\n")) << text.constData();
  const auto read = DaemonReads("quarzel_csysd.ini");
  // The port is read from the file and not changed by the test; it must survive a save that
  // rewrites the file.
  EXPECT_EQ(read->m_csysd_config.PortCodeSys, 17002);
  EXPECT_EQ(read->m_csysd_config.HG[8], 12);
  EXPECT_STREQ(read->m_csysd_config.HG_IP[8], "10.0.0.9");
  EXPECT_EQ(std::string(read->m_csysd_config.HG_IP[9]), std::string(30, '1'));
  EXPECT_EQ(read->m_csysd_config.UseAck, 1);
}

// A filter in use (main group and address) needs an address the daemon can
// send to: a mistyped one refuses the save with the filter named; a filter
// without a main group keeps whatever it holds.
TEST_F(Csys, AFilterInUseWithAnAddressThatIsNoIpIsRefused) {
  // Each wrong address is tried with the same main group 7, so the address alone decides. The
  // message counts filters from one: index 3 is reported as "Filter 4".
  auto* page = new CQFrame_Sys_Settings_Csys(nullptr);
  Show(page);
  page->m_hg[3]->setValue(7);
  // One case each for a part above 255, a letter in place of a number, a host name and a leading
  // blank. The blank is not trimmed away but refused.
  for (const char* typed : {"192.168.1.300", "192.168.1.x", "sps-keller", " 10.0.0.1"}) {
    m_prompt.clear();
    page->m_hg_ip[3]->setText(typed);
    EXPECT_FALSE(page->slot_save()) << typed;
    EXPECT_EQ(Asked(),
              std::vector<QString>{QString("Ungültige IP Adresse in Filter 4: %1").arg(typed)});
  }
  // Checked after all four attempts: a refused save neither sends the file nor writes the new
  // group into it.
  EXPECT_TRUE(m_main.sent_files.empty());
  EXPECT_FALSE(ReadConfig("quarzel_csysd.ini").contains("HG_3=7"));
  page->m_hg_ip[3]->setText("192.168.1.30");
  page->m_hg_ip[4]->setText("noch offen");  // main group 0: not used
  m_prompt.clear();
  EXPECT_TRUE(page->slot_save());
  EXPECT_TRUE(Asked().empty());
  const auto read = DaemonReads("quarzel_csysd.ini");
  EXPECT_EQ(read->m_csysd_config.HG[3], 7);
  EXPECT_STREQ(read->m_csysd_config.HG_IP[3], "192.168.1.30");
  EXPECT_STREQ(read->m_csysd_config.HG_IP[4], "noch offen");
}

TEST_F(Csys, GroupsAreClampedAndUnusedRowsGreyedButSaved) {
  Put("quarzel_csysd.ini",
      "[Global]\nm_fuse_it=1\nUseAck=0\n[Filter]\nHG_0=300\nHG_IP_0=10.0.0.1\nHG_15=-4\n"
      "HG_IP_15=10.0.0.2\n");
  auto* page = new CQFrame_Sys_Settings_Csys(nullptr);
  Show(page);
  // The values are limited on loading: 300 becomes 255 and -4 becomes 0. The save below writes the
  // limited values, so the file's original numbers are gone afterwards.
  EXPECT_EQ(page->m_hg[0]->value(), 255);
  EXPECT_EQ(page->m_hg[15]->value(), 0);
  EXPECT_FALSE(page->m_use_ack->isChecked());
  QTest::mouseClick(page->m_use_it, Qt::LeftButton);
  EXPECT_FALSE(page->m_use_ack->isEnabled());
  EXPECT_FALSE(page->m_hg[3]->isEnabled());
  EXPECT_FALSE(page->m_hg_ip[15]->isEnabled());
  // The save button stays usable while everything else is greyed; without it the switched-off
  // state could not be stored.
  EXPECT_TRUE(page->m_save->isEnabled());
  page->slot_save();
  const auto read = DaemonReads("quarzel_csysd.ini");
  EXPECT_EQ(read->m_csysd_config.m_fuse_it, 0);
  EXPECT_EQ(read->m_csysd_config.HG[0], 255);
  EXPECT_EQ(read->m_csysd_config.HG[15], 0);
  EXPECT_STREQ(read->m_csysd_config.HG_IP[15], "10.0.0.2");
  // The file put above names no port, so the reader gives its default of 17001.
  EXPECT_EQ(read->m_csysd_config.PortCodeSys, 17001);

  // Another file leaves unsaved edits; so does the own one, unasked.
  page->m_hg_ip[1]->setText("x");
  const QByteArray abi = FileMsg("quarzel_abi.ini");
  LinkPort()->dispatch(MSG_FILE, abi.size(), abi.constData());
  EXPECT_EQ(page->m_hg_ip[1]->text(), QStringLiteral("x"));
  const QByteArray own = FileMsg("quarzel_csysd.ini");
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_EQ(page->m_hg_ip[1]->text(), QStringLiteral("x"));
  EXPECT_TRUE(m_prompt.asked().empty());
}

}  // namespace
