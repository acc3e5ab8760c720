// The data-point book end to end: a listen address typed into the table
// and saved with "Speichern" reaches the real daemon (files sent, then the
// reload request), and the daemon then runs it: a value written to the
// listen address comes back to the panels under the data point's write
// address. A renamed data point keeps its page button working on this
// panel and on a second one.
#include <QPointer>
#include <algorithm>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "daemon_process.h"
#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "eis_codec.h"
#include "main_test_support.h"
#include "panel/arriving_file_question.h"
#include "shell/base/panel_globals.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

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
    const uint8_t group[3] = {main, middle, sub};
    const uint8_t source[3] = {0, 0, 0};
    _eib_telegram t;
    t.init(CMD_WRITE, group, source, EIS_COUNTER8, value);
    t.from = FROM_QZL;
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

class PanelEibUnitRenameDaemon : public DaemonWindowTest {
 protected:
  void SetUp() override {
    DaemonWindowTest::SetUp();
    // An internal address (main group above 15): the daemon passes it on to
    // every panel.
    WriteFile("config_test/quarzel_eib_units.ini",
              "[Licht Wohnzimmer]\nEis_Typ=1\nAddr_Write=20:1:1\nAddr_Listen_0=0:0:0\n"
              "Addr_Listen_1=0:0:0\nAddr_Listen_2=0:0:0\nAddr_Listen_3=0:0:0\n");
    WriteFile("config_test/quarzel_eib_units_name.ini", "[Name_HG]\n20=Intern\n\n");
    // A button that sends 1 when released.
    WriteFile("config_test/quarzel_dlg_0.ini",
              "[Global]\nCaption=Start\n\n[Control_0]\nUseIt=1\nTyp=1\nName=Licht\nx=10\ny=10\n"
              "w=120\nh=40\nToggle=0\nStandValue=1\nEib_Unit_Name=Licht Wohnzimmer\n\n");
    LoadConfig();
    // The daemon runs the same configuration name on this machine: the
    // panel loads nothing from it on connecting.
    g_server_is_local = true;
  }
  // Telegrams to 20/1/1 that the second panel got so far.
  size_t Sent() {
    size_t n = 0;
    for (const _eib_telegram& t : m_other->telegrams()) {
      if (t.dest[0] == 20 && t.dest[1] == 1 && t.dest[2] == 1 && t.cmd == CMD_WRITE) ++n;
    }
    return n;
  }
  void Press(CQFrame_Eib_Control* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
  }
};

TEST_F(PanelEibUnitRenameDaemon, RenamedAndSavedDataPointKeepsThePageButtonSendingOnEveryPanel) {
  ASSERT_NO_FATAL_FAILURE(
      StartConnected({"quarzel_eib_units.ini", "quarzel_eib_units_name.ini", "quarzel_dlg_0.ini"}));
  CQFrame_Eib_Control_Container* page = FindPageWidget(0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->m_controls.size(), 1u);
  QPointer<CQFrame_Eib_Control> button = page->m_controls[0];
  Press(button);
  ASSERT_TRUE(WaitFor([&] { return Sent() == 1; })) << DaemonOutput();

  Table table(m_window.get());
  table.set_select_mode(false);
  table.slot_load();
  ASSERT_EQ(table.m_table->rowCount(), 1);
  table.m_table->setCurrentCell(0, Table::COL_NAME);
  m_prompt.push_text(QStringLiteral("Licht Stube"));
  table.slot_set_rename(0);
  ASSERT_EQ(table.m_table->item(0, Table::COL_NAME)->text(), QStringLiteral("Licht_Stube"));
  QTest::mouseClick(table.m_button_save, Qt::LeftButton);

  // The daemon takes the renamed page with the data points; its reload
  // message makes this panel read its pages again.
  ASSERT_TRUE(WaitFor([&] { return button.isNull(); })) << DaemonOutput();
  EXPECT_TRUE(m_daemon->ConfigFile("config_test", "quarzel_dlg_0.ini")
                  .contains("Eib_Unit_Name=Licht_Stube\n"))
      << DaemonOutput();
  ASSERT_EQ(page->m_controls.size(), 1u);
  EXPECT_STREQ(page->m_controls[0]->m_eib_control.Eib_Unit_Name[0], "Licht_Stube");
  Press(page->m_controls[0]);
  ASSERT_TRUE(WaitFor([&] { return Sent() == 2; })) << DaemonOutput();

  // The second panel got both files before the reload message; its pages,
  // read from them as it reads every page, bind the button to 20/1/1.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<int> ids = m_other->ids();
    return std::find(ids.begin(), ids.end(), MSG_RELOAD) != ids.end();
  }));
  const std::vector<int> ids = m_other->ids();
  const auto reload = std::find(ids.begin(), ids.end(), MSG_RELOAD);
  EXPECT_EQ(std::find(reload, ids.end(), MSG_FILE), ids.end()) << "a file after the reload";
  EXPECT_EQ(m_other->files().size(), 3u);
  QTemporaryDir second;
  ASSERT_TRUE(QDir(second.path()).mkpath("config_test"));
  for (const auto& file : m_other->files()) {
    QFile out(second.path() + "/config_test/" + QString::fromStdString(file.first));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.second);
  }
  CConfig other;
  CopyText(other.BaseDir, sizeof(other.BaseDir), (second.path() + "/").toLocal8Bit().constData());
  ASSERT_TRUE(other.SetPathConfig("config_test/"));
  other.ReadEibUnits();
  CIniFile page_file;
  ASSERT_NE(page_file.Read(other.GetConfigDir(), "quarzel_dlg_0.ini"), 0);
  _eib_control control;
  other.ReadControl(control, page_file, 0);
  EXPECT_STREQ(control.Eib_Unit_Name[0], "Licht_Stube");
  EXPECT_EQ(control.EibUnit[0].Addr_Write[0], 20);
  EXPECT_EQ(control.EibUnit[0].Addr_Write[1], 1);
  EXPECT_EQ(control.EibUnit[0].Addr_Write[2], 1);
}

// The KNX list with a "Szene" cell changed and not saved when another
// panel saves the book: the question comes. Kept, the list shows the edit,
// still unsaved; taken the next time, it shows the other panel's book.
TEST_F(PanelEibUnitsDaemon, AnotherPanelsSaveOfTheBookAsksBeforeTheListDropsAnEdit) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  CDlg_Config_Eib_Unit_List list(m_window.get());
  list.setGeometry(0, 0, 1000, 600);
  list.show_list();
  Table* table = list.m_eib_unit_table;
  ASSERT_EQ(table->m_table->rowCount(), 1);
  ASSERT_EQ(table->m_table->cell_text(0, Table::COL_SCENE), QStringLiteral("Ja"));
  const QRect cell =
      table->m_table->visualRect(table->m_table->model()->index(0, Table::COL_SCENE));
  QTest::mouseClick(table->m_table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(table->m_table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  ASSERT_EQ(table->m_table->cell_text(0, Table::COL_SCENE), QStringLiteral("Nein"));

  // The questions about the book (notices of the logon aside).
  auto Questions = [this] {
    int n = 0;
    for (const PromptRecord& r : m_prompt.asked())
      n += r.text == ArrivingFileQuestion("quarzel_eib_units.ini");
    return n;
  };
  const char* const unit = "[Sollwert]\nEis_Typ=14\nAddr_Write=20:3:5\n";
  m_prompt.push(QMessageBox::No);
  m_other->put_file("config_test/", "quarzel_eib_units.ini",
                    QByteArray(unit) + "[Istwert]\nEis_Typ=14\nAddr_Write=20:3:7\n");
  ASSERT_TRUE(WaitFor([&] { return Questions() == 1; })) << DaemonOutput();
  EXPECT_EQ(table->m_table->rowCount(), 1);
  EXPECT_EQ(table->m_table->cell_text(0, Table::COL_SCENE), QStringLiteral("Nein")) << "kept";
  EXPECT_TRUE(table->has_unsaved_edits());

  m_prompt.push(QMessageBox::Yes);
  m_other->put_file("config_test/", "quarzel_eib_units.ini",
                    QByteArray(unit) + "[Aussen]\nEis_Typ=14\nAddr_Write=20:3:8\n");
  ASSERT_TRUE(WaitFor([&] { return table->m_table->rowCount() == 2; })) << DaemonOutput();
  EXPECT_EQ(Questions(), 2);
  EXPECT_EQ(table->m_table->cell_text(0, Table::COL_SCENE), QStringLiteral("Ja"));
  EXPECT_FALSE(table->has_unsaved_edits());
}

// Two panels set "Lesen" of two different data points of the book: this
// one on "Sollwert" (a double click on its cell in the KNX list), the
// other panel on "Istwert", saved first. The list keeps its edit over the
// arriving book, and its "Speichern" writes it over the book as it is now,
// data point by data point, without a question: the daemon's book holds
// both.
TEST_F(PanelEibUnitsDaemon, ChangesOfTwoPanelsToDifferentDataPointsBothReachTheDaemon) {
  const QByteArray istwert =
      "[Istwert]\nEis_Typ=14\nSceneSelection=1\nRead=0\nAddr_Write=20:3:7\n"
      "Addr_Listen_0=0:0:0\nAddr_Listen_1=0:0:0\nAddr_Listen_2=0:0:0\n"
      "Addr_Listen_3=0:0:0\n";
  const QByteArray sollwert =
      "[Sollwert]\nEis_Typ=14\nSceneSelection=1\nRead=0\n"
      "Addr_Write=20:3:5\nAddr_Listen_0=0:0:0\nAddr_Listen_1=0:0:0\n"
      "Addr_Listen_2=0:0:0\nAddr_Listen_3=0:0:0\n";
  WriteFile("config_test/quarzel_eib_units.ini", sollwert + istwert);
  LoadConfig();
  ASSERT_NO_FATAL_FAILURE(StartConnected({"quarzel_eib_units.ini"}));
  CDlg_Config_Eib_Unit_List list(m_window.get());
  list.setGeometry(0, 0, 1000, 600);
  list.show_list();
  Table* table = list.m_eib_unit_table;
  const int row = table->find_unit_row(QStringLiteral("Sollwert"));
  ASSERT_GE(row, 0);
  ASSERT_EQ(table->m_table->cell_text(row, Table::COL_READ), QStringLiteral("Nein"));
  const QRect cell =
      table->m_table->visualRect(table->m_table->model()->index(row, Table::COL_READ));
  QTest::mouseClick(table->m_table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(table->m_table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  ASSERT_EQ(table->m_table->cell_text(row, Table::COL_READ), QStringLiteral("Ja"));

  // The other panel's save; the edit here is kept over it.
  QByteArray theirs = sollwert + istwert;
  theirs.replace(theirs.indexOf("Read=0", theirs.indexOf("[Istwert]")), 6, "Read=1");
  const auto arrived = [this] {
    int n = 0;
    for (const PromptRecord& r : m_prompt.asked())
      n += r.text == ArrivingFileQuestion("quarzel_eib_units.ini");
    return n;
  };
  m_prompt.push(QMessageBox::No);
  m_other->put_file("config_test/", "quarzel_eib_units.ini", theirs);
  ASSERT_TRUE(WaitFor([&] { return arrived() == 1; })) << DaemonOutput();
  ASSERT_EQ(table->m_table->cell_text(row, Table::COL_READ), QStringLiteral("Ja")) << "kept";

  // "Speichern": no question, both changes on the daemon.
  const size_t asked = m_prompt.asked().size();
  QTest::mouseClick(list.m_fkey[4], Qt::LeftButton);
  EXPECT_EQ(m_prompt.asked().size(), asked) << "no question about the save";
  const auto read_of = [](const QByteArray& book, const char* section) {
    const int at = book.indexOf(QByteArray("[") + section + "]\n");
    return at < 0 ? QByteArray() : book.mid(book.indexOf("Read=", at), 6);
  };
  ASSERT_TRUE(WaitFor([&] {
    const QByteArray book = m_daemon->ConfigFile("config_test", "quarzel_eib_units.ini");
    return read_of(book, "Sollwert") == "Read=1";
  })) << m_daemon->ConfigFile("config_test", "quarzel_eib_units.ini").toStdString();
  const QByteArray book = m_daemon->ConfigFile("config_test", "quarzel_eib_units.ini");
  EXPECT_EQ(read_of(book, "Istwert"), QByteArray("Read=1")) << book.toStdString();
  EXPECT_FALSE(table->has_unsaved_edits());
}

}  // namespace
