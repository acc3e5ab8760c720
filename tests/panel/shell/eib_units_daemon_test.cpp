// The data-point book end to end: a listen address typed into the table
// and saved with "Speichern" reaches the real daemon (files sent, then the
// reload request), and the daemon then runs it: a value written to the
// listen address comes back to the panels under the data point's write
// address.
#include <QPushButton>
#include <QTest>

#include "daemon_process.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "eis_codec.h"
#include "main_test_support.h"
#include "shell/base/panel_globals.h"

namespace {

using Table = CDlg_Select_Eib_Unit_Table;

// A listen copy to main/middle/sub, as the daemon makes it.
bool HasListenCopy(PanelConnection& panel, uint8_t main, uint8_t middle, uint8_t sub) {
  for (const _eib_telegram& t : panel.telegrams()) {
    if (t.from == FROM_LISTEN && t.dest[0] == main && t.dest[1] == middle && t.dest[2] == sub)
      return true;
  }
  return false;
}

class PanelEibUnitsDaemon : public DaemonWindowTest {
 protected:
  void SetUp() override {
    DaemonWindowTest::SetUp();
    // Internal addresses (main group above 15): the daemon echoes them.
    WriteFile("config_test/quarzel_eib_units.ini",
              "[Sollwert]\nEis_Typ=14\nAddr_Write=20:3:5\nAddr_Listen_0=0:0:0\n"
              "Addr_Listen_1=0:0:0\nAddr_Listen_2=0:0:0\nAddr_Listen_3=0:0:0\n");
    WriteFile("config_test/quarzel_eib_units_name.ini", "[Name_HG]\n20=Intern\n\n");
    LoadConfig();
    g_server_is_local = false;
  }
  // A one-byte counter value written to main/middle/sub by the other panel.
  static _eib_telegram Write(uint8_t main, uint8_t middle, uint8_t sub, uint8_t value) {
    _eib_telegram t(CMD_WRITE);
    t.eis = 14;
    t.from = FROM_QZL;
    t.set_dest_addr(main, middle, sub);
    t.set_data(&value, 1);
    return t;
  }
};

TEST_F(PanelEibUnitsDaemon, SavedListenAddressIsRunByTheDaemon) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  PanelConnection& other = *m_other;
  DaemonProcess& daemon = *m_daemon;

  // Before the save the daemon knows no listen address 20/3/6.
  other.send(Write(20, 3, 6, 7));
  _eib_telegram echoed;
  ASSERT_TRUE(other.wait_telegram(20, 3, 6, echoed));
  EXPECT_FALSE(HasListenCopy(other, 20, 3, 5));

  Table table(m_window.get());
  table.set_select_mode(false);
  table.slot_load();
  ASSERT_EQ(table.m_table->rowCount(), 1);
  table.m_table->item(0, Table::COL_LISTEN_1)->setText(QStringLiteral("20 3 6"));
  QTest::mouseClick(table.m_button_save, Qt::LeftButton);

  // Both files arrive as written, then the reload request takes them in.
  ASSERT_TRUE(daemon.WaitOutput("quarzel_eib_units.ini changed, reloading..."))
      << daemon.Output().toStdString();
  const QByteArray units = daemon.ConfigFile("config_test", "quarzel_eib_units.ini");
  EXPECT_TRUE(units.startsWith("[Sollwert]\n")) << units.toStdString();
  EXPECT_TRUE(units.contains("Addr_Listen_0=20:3:6\n")) << units.toStdString();
  EXPECT_EQ(daemon.ConfigFile("config_test", "quarzel_eib_units_name.ini"),
            QByteArray("[Name_HG]\n20=Intern\n\n"));

  // The daemon now runs the edited data point.
  other.send(Write(20, 3, 6, 9));
  ASSERT_TRUE(WaitFor([&] { return HasListenCopy(other, 20, 3, 5); }))
      << daemon.Output().toStdString();
}

}  // namespace
