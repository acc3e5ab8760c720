// The installer's journey: the real quarzel_daemon, started with an empty
// configuration folder on 127.0.0.1, a knxd tunnelling server on loopback,
// and the panel driven in-process (its real main window and pages linked
// into the test) through its own screens with QTest input. The daemon and
// the panel keep separate folders: the panel's files reach the daemon only
// over the message link.
//
// Everything runs in a private network namespace that holds only the
// loopback interface (knxd cannot reach or announce itself elsewhere).
// Screenshots of the main steps go to <build>/tests/journey/.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "panel/shell/daemon_process.h"
#include "panel/shell/main_test_support.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "settings/sys_main.h"
#include "shell/application.h"
#include "shell/base/dlg_config_start.h"
#include "shell/base/dlg_user_logon.h"
#include "shell/base/shell_globals.h"
#include "shell/top_bar.h"
#include "test_support/private_network.h"

class Journey : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    std::string why;
    if (!test_support::enter_private_network(why)) GTEST_SKIP() << why;
    if (!test_support::executable(kKnxd) || !test_support::executable(kKnxtool)) {
      GTEST_SKIP() << "knxd/knxtool not installed (scripts/setup installs them)";
    }
    m_shots = QString(QUARZEL_BINARY_DIR) + "/tests/journey";
    QDir().mkpath(m_shots);
    m_daemon = std::make_unique<DaemonProcess>(test_support::FreeTcpPort());
    // The panel's main settings: the start dialog comes up, the server is
    // the daemon on loopback; the configuration folder is empty.
    WriteFile(
        "quarzel.ini",
        QString("[Global]\nPathConfig=config_test/\nShowStartDlg=1\n"
                "ScreensaverSeconds=0\n\n[Network]\nIpAdressServer=127.0.0.1\nServerPort=%1\n")
            .arg(m_daemon->port())
            .toLatin1());
    g_cmdline_override = false;
  }
  void TearDown() override {
    if (m_window) StopPanel();
    m_daemon.reset();
    m_monitor.stop();
    m_knxd.stop();
    MainWindowTest::TearDown();
  }

  static constexpr const char* kKnxd = "/usr/bin/knxd";
  static constexpr const char* kKnxtool = "/usr/bin/knxtool";
  static constexpr const char* kRootPassword = "tolvabrik";

  // knxd on loopback: a tunnelling server on a UDP port of the test's own,
  // a dummy bus and a local socket for knxtool's group monitor.
  int StartKnxd() {
    const int port = test_support::FreeUdpPort();
    const QString dir = m_dir.path();
    m_knxd_socket = dir + "/knx.sock";
    WriteFile("knxd.ini", QString("[main]\naddr = 1.1.250\nclient-addrs = 1.1.240:4\n"
                                  "connections = server,unix,bus\n[server]\nserver = ets_router\n"
                                  "tunnel = tunnel\ninterface = lo\nport = %1\n"
                                  "[unix]\nserver = knxd_unix\npath = %2\nsystemd-ignore = true\n"
                                  "[bus]\ndriver = dummy\n")
                              .arg(port)
                              .arg(m_knxd_socket)
                              .toLatin1());
    EXPECT_TRUE(m_knxd.start({kKnxd, (dir + "/knxd.ini").toStdString()},
                             (dir + "/knxd.log").toStdString()));
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(m_knxd_socket); }, 3 * test_support::kWaitMs))
        << File("knxd.log").toStdString();
    // The group monitor, listening from now on.
    EXPECT_TRUE(
        m_monitor.start({kKnxtool, "groupsocketlisten", "local:" + m_knxd_socket.toStdString()},
                        (dir + "/monitor.log").toStdString()));
    return port;
  }

  // The panel program's start as quarzel4 runs it (start dialog with the
  // edit mode box set as asked, configuration, main window, link); with
  // logon the program is given "--showlogin" and root is chosen in the
  // logon dialog. Waits until a normal panel is logged on to the daemon.
  void StartPanel(bool edit_mode, bool logon = false) {
    g_main_ready = false;
    g_config.ReadMainIni();
    bool started = false;
    m_prompt.push_fn([&](QDialog* dlg) {
      auto* start = qobject_cast<CDlg_Config_Start*>(dlg);
      if (!start) return 0;
      start->m_check_config_mode->setChecked(edit_mode);
      QTest::mouseClick(start->m_button_ok, Qt::LeftButton);
      started = true;
      return start->result();
    });
    bool logged_on = !logon;
    if (logon) {
      m_prompt.push_fn([&](QDialog* dlg) {
        auto* dialog = qobject_cast<CDlg_Config_User_Logon*>(dlg);
        if (!dialog) return 0;
        const QList<QListWidgetItem*> root = dialog->m_listbox->findItems("root", Qt::MatchExactly);
        if (root.isEmpty()) return 0;
        dialog->m_listbox->setCurrentItem(root.first());
        // OK asks for root's password on the on-screen keyboard: the
        // default of a new building. (A modal dialog runs no events here.)
        m_prompt.push_text(kRootPassword);
        QTest::mouseClick(dialog->m_button_ok, Qt::LeftButton);
        logged_on = dialog->result() == 1;
        return dialog->result();
      });
    }
    std::vector<QByteArray> storage{"quarzel4"};
    if (logon) storage.push_back("--showlogin");
    std::vector<const char*> argv;
    for (const QByteArray& a : storage) argv.push_back(a.constData());
    g_server_version.clear();
    m_window.reset(OpenPanel(static_cast<int>(argv.size()), argv.data()));
    ASSERT_TRUE(started);
    ASSERT_TRUE(logged_on);
    ASSERT_NE(m_window, nullptr);
    ASSERT_EQ(g_config.EditMode, edit_mode ? 1 : 0);
    if (edit_mode) return;
    ASSERT_TRUE(WaitFor([] { return !g_server_version.isEmpty(); }, 3 * test_support::kWaitMs))
        << DaemonOutput();
  }
  // Closes the panel with its close button. asked: a question comes first ("Programm wirklich
  // beenden?", or in edit mode "Änderungen speichern?" while something is unsaved), answered Yes.
  void ClosePanel(bool asked = true) {
    const size_t before = m_prompt.asked().size();
    Click(m_window->top_bar()->m_button_close, [&] {
      if (asked) m_prompt.push(QMessageBox::Yes);
    });
    ASSERT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_prompt.asked().size() - before, asked ? 1u : 0u);
    StopPanel();
  }
  // Ends the panel as closing its window does; the link goes with it (a
  // fresh one for the next start).
  void StopPanel() {
    m_window.reset();
    m_client->close();
    m_client = std::make_unique<CNetwork_Client>();
    m_client->set_reconnect_interval_ms(50);
    SetPanelLink(m_client.get());
    g_main_ready = false;
  }

  // The system menu, reached as the administrator does: the service menu
  // of the top bar (a right click on its title), entry "System".
  CQFrame_Sys_Main* OpenSystemMenu() {
    QMenu menu;
    m_window->top_bar()->fill_service_menu(&menu);
    for (QAction* action : menu.actions()) {
      if (action->data().isValid() && action->data().toInt() == PAGE_SYSTEM) {
        m_window->top_bar()->run_service_value(action->data().toInt());
        break;
      }
    }
    CQFrame_Sys_Main* sys = m_window->sys_main();
    EXPECT_TRUE(sys->isVisible());
    return sys;
  }
  // Clicks button once it is ready; answer queues the answers to what the
  // click asks just before the click, when no notice that comes with the
  // events can take them.
  void Click(QAbstractButton* button, const std::function<void()>& answer = nullptr) {
    ASSERT_NE(button, nullptr);
    // Widgets built while their page shows appear, and get their place,
    // with the next events.
    ASSERT_TRUE(WaitFor([&] { return button->isVisible() && !button->rect().isEmpty(); }))
        << button->text().toStdString();
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_TRUE(modal == nullptr || modal->isAncestorOf(button))
        << modal->metaObject()->className() << " blocks " << button->text().toStdString();
    if (answer) answer();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Clicks the tab captioned caption.
  static void ClickTab(QTabWidget* tabs, const QString& caption) {
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
      if (bar->tabText(i) != caption) continue;
      QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
      ASSERT_EQ(tabs->currentIndex(), i) << caption.toStdString();
      return;
    }
    FAIL() << "no tab " << caption.toStdString();
  }
  // Answers the data-point chooser the next click opens with unit.
  void AnswerUnitChoice(const QString& unit) {
    m_prompt.push_fn([unit](QDialog* dlg) {
      auto* select = qobject_cast<CDlg_Select_Eib_Unit*>(dlg);
      if (!select) return 0;
      const int row = select->m_eib_unit_table->find_unit_row(unit);
      if (row < 0) return 0;
      select->m_eib_unit_table->m_table->setCurrentCell(row, CDlg_Select_Eib_Unit_Table::COL_NAME);
      QTest::mouseClick(select->m_button_ok, Qt::LeftButton);
      return select->result();
    });
  }
  // Picks entry index of a combo box as a user does in its pop-up: the
  // entry is highlighted, then chosen.
  static void Choose(QComboBox* combo, int index) {
    ASSERT_TRUE(WaitFor([&] { return combo->isVisible(); }));
    ASSERT_TRUE(combo->isEnabled());
    emit combo->highlighted(index);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // Double-clicks the list row with text.
  static void DoubleClickRow(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->scrollToItem(found.first());
    const QPoint at = list->visualItemRect(found.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }

  // Drags widget with the left button from from by delta (one move).
  static void Drag(QWidget* widget, const QPoint& from, const QPoint& delta) {
    const auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + delta, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
  }
  // Keeps a picture of widget as <n>_<name>.png.
  void Shot(const QString& name, QWidget* widget = nullptr) {
    QWidget* w = widget ? widget : m_window.get();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(m_shots + "/" + name + ".png")) << name.toStdString();
  }

  QByteArray File(const QString& name) const {
    QFile file(m_dir.path() + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QByteArray DaemonFile(const QString& name) const {
    return m_daemon->ConfigFile("config_test", name);
  }
  std::string DaemonOutput() { return m_daemon ? m_daemon->Output().toStdString() : std::string(); }
  // Waits for a line of the daemon's output.
  ::testing::AssertionResult DaemonSays(const QByteArray& text,
                                        int timeout_ms = 3 * test_support::kWaitMs) {
    if (WaitFor([&] { return m_daemon->Output().contains(text); }, timeout_ms)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "daemon never said \"" << text.toStdString() << "\"\n"
                                         << DaemonOutput();
  }

  std::unique_ptr<DaemonProcess> m_daemon;
  test_support::Child m_knxd;
  test_support::Child m_monitor;
  QString m_knxd_socket;
  QString m_shots;
};
