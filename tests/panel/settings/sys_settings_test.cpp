// The settings container: its pages as tabs, the page menu, the status
// lamps with their request on showing, on F3 and every five seconds while
// shown, and every server message handed to every page.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "msg_ids.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_aw_sim.h"
#include "settings/sys_settings_fieldbus.h"
#include "settings/sys_settings_csys.h"
#include "settings/sys_settings_eib.h"
#include "settings/sys_settings_fias.h"
#include "settings/sys_settings_mbus.h"
#include "settings/sys_settings_remote.h"
#include "settings/sys_settings_upnp.h"
#include "shell/base/qtable.h"
#include "panel/cell_typing.h"
#include "settings/sys_settings_mail.h"
#include "settings/sys_settings_net_device.h"
#include "settings/sys_settings_user.h"
#include "settings/sys_settings_daemon.h"
#include "settings/sys_settings_net.h"
#include "settings_devices.h"
#include "settings_services.h"
#include "ini_file.h"
#include "shell/base/unsaved_edits.h"
#include "settings_files.h"
#include "settings_test_support.h"
#include "shell/base/language.h"
#include "shell/base/translator.h"
#include "test_support/wait.h"

namespace {

const QString kRed = "background-color: red;";
const QString kGreen = "background-color: rgb(0,255,0);";

class SysSettings : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    m_canvas.setGeometry(0, 0, 800, 600);
    m_canvas.show();
    m_settings = new CQFrame_Sys_Settings(&m_canvas);
    m_settings->setGeometry(0, 0, 800, 600);
    m_settings->HideDlg();
  }
  void TearDown() override {
    delete m_settings;
    SettingsTest::TearDown();
  }

  std::vector<QString> LampStyles() const {
    std::vector<QString> out;
    for (QLabel* lamp : m_settings->m_lamp) out.push_back(lamp->styleSheet());
    return out;
  }
  int Sent(int id) const {
    return static_cast<int>(std::count(m_main.sent_ids.begin(), m_main.sent_ids.end(), id));
  }
  int TabOf(const QString& caption) const {
    for (int i = 0; i < m_settings->m_tab->count(); ++i) {
      if (m_settings->m_tab->tabText(i) == caption) return i;
    }
    return -1;
  }
  // Clicks the tab of that caption; the page it shows.
  QWidget* ClickTab(const char* caption) {
    const int tab = TabOf(QString::fromUtf8(caption));
    EXPECT_GE(tab, 0) << caption;
    QTabBar* bar = m_settings->m_tab->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
    EXPECT_EQ(m_settings->m_tab->currentIndex(), tab) << caption;
    return m_settings->m_tab->currentWidget();
  }
  // The page's "Speichern" (not the one of a dialog the page owns).
  static QPushButton* SaveButton(QWidget* page) {
    if (auto* form = dynamic_cast<CQFrame_Sys_Settings_Form*>(page)) return form->m_save;
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
      if (button->text() == "Speichern" && button->window() == page->window()) return button;
    }
    return nullptr;
  }

  QWidget m_canvas;
  CQFrame_Sys_Settings* m_settings = nullptr;
};

TEST_F(SysSettings, PagesKeysAndLampsAsBuilt) {
  EXPECT_EQ(g_sys_settings, m_settings);
  QStringList captions;
  for (int i = 0; i < m_settings->m_tab->count(); ++i) captions << m_settings->m_tab->tabText(i);
  EXPECT_EQ(captions, QStringList({"Online",
                                   "Visualisierung",
                                   "Netzwerk",
                                   "KNX/EIB",
                                   "CAN",
                                   "ABI Alarmanlage",
                                   "SPS Steuerung",
                                   "MBUS",
                                   "Fröling/Herz Brenner",
                                   "RESOL/VBUS",
                                   "Elsner Wetterstation",
                                   "WR Kostal",
                                   "WR SMA",
                                   "WR Fronius",
                                   "TA",
                                   "BACNet",
                                   "Modbus",
                                   "DMX",
                                   "Fernbedienung",
                                   "UPNP",
                                   "Anwesenheitssimulation",
                                   "FIAS",
                                   "Mail",
                                   "Benutzer",
                                   "Debug"}));
  EXPECT_EQ(m_settings->m_fkey[0]->text(), QString("Auswahl"));
  EXPECT_EQ(m_settings->m_fkey[2]->text(), QString("Statusabfrage"));
  EXPECT_EQ(m_settings->m_fkey[5]->text(), QString("Zurück"));
  for (int i : {1, 3, 4}) EXPECT_TRUE(m_settings->m_fkey[i]->text().isEmpty());

  m_settings->ShowDlg();
  QStringList shown;
  for (QLabel* lamp : m_settings->m_lamp) {
    if (lamp->isVisible()) shown << lamp->text();
  }
  EXPECT_EQ(shown, QStringList({"EIBD", "CAND", "LOGIC", "CSYSD", "HERZ", "LOGD", "ABID", "MBUS",
                                "SCRIPT", "WR.KOST", "ELSNER", "TA"}));
  // No page built its widgets but the one of the current tab.
  EXPECT_TRUE(m_settings->page<CQFrame_Sys_Settings_Base>()->IsCreated());
  EXPECT_FALSE(m_settings->page<CQFrame_Sys_Settings_Mail>()->IsCreated());
}

// The Kostal tab shows the inverters' state that reaches the container.
TEST_F(SysSettings, KostalTabTakesTheStateMessage) {
  m_settings->ShowDlg();
  m_settings->SelectPage(TabOf("WR Kostal"));
  auto* kostal = m_settings->page<CQFrame_Sys_Settings_WR_Kostal>();
  ASSERT_NE(kostal, nullptr);
  ASSERT_TRUE(kostal->IsCreated());
  QByteArray state(16, '\0');
  state[0] = 1;
  state[1] = 5;
  LinkPort()->dispatch(MSG_WR_KOSTAL_STATE, state.size(), state.constData());
  EXPECT_EQ(kostal->m_state->text(), QString("Count: 5"));
  EXPECT_EQ(kostal->m_state->styleSheet(), kGreen);
}

TEST_F(SysSettings, ShowingResetsTheLampsAndAsksOnceAnswersLightThem) {
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_LOGIC, 0, nullptr);
  m_settings->ShowDlg();
  EXPECT_EQ(g_screensaver_countdown, 0);
  EXPECT_EQ(LampStyles(), std::vector<QString>(CQFrame_Sys_Settings::kLampCount, kRed));
  EXPECT_EQ(Sent(MSG_SERVICE_STATUS), 1);

  LinkPort()->dispatch(MSG_SERVICE_RUNNING_EIBD, 0, nullptr);
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_TA, 0, nullptr);
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_FRONIUS, 5, "12345");
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_AW_SIM, 0, nullptr);
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_WR_SMA, 0, nullptr);
  std::vector<QString> expected(CQFrame_Sys_Settings::kLampCount, kRed);
  expected[0] = kGreen;   // EIBD
  expected[14] = kGreen;  // FRONIUS, hidden
  expected[15] = kGreen;  // TA
  EXPECT_EQ(LampStyles(), expected);
  EXPECT_FALSE(m_settings->m_lamp[14]->isVisible());

  // F3 asks again from red.
  m_settings->OnFKey(2);
  EXPECT_EQ(LampStyles(), std::vector<QString>(CQFrame_Sys_Settings::kLampCount, kRed));
  EXPECT_EQ(Sent(MSG_SERVICE_STATUS), 2);

  // F6 hides and hands the key on.
  int emitted = -1;
  QObject::connect(m_settings, &CQFrame_FKey::signal_fkey, [&](int index) { emitted = index; });
  g_config.ScreensaverSeconds = 120;
  m_settings->m_fkey[5]->click();
  EXPECT_FALSE(m_settings->isVisible());
  EXPECT_EQ(emitted, 5);
  EXPECT_EQ(g_screensaver_countdown, 120);
  g_config.ScreensaverSeconds = 0;
}

TEST_F(SysSettings, TheStatusTimerAsksOnlyWhileShown) {
  delete m_settings;
  m_prompt.set_time_divisor(100);  // five seconds become 50 ms
  m_settings = new CQFrame_Sys_Settings(&m_canvas);
  m_settings->HideDlg();
  test_support::wait_until(
      [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return false;
      },
      400);
  EXPECT_EQ(Sent(MSG_SERVICE_STATUS), 0);
  m_settings->ShowDlg();
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_EIBD, 0, nullptr);
  EXPECT_TRUE(test_support::wait_until(
      [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Sent(MSG_SERVICE_STATUS) >= 3;
      },
      test_support::kWaitMs));
  EXPECT_EQ(m_settings->m_lamp[0]->styleSheet(), kGreen) << "the timer resets no lamp";
}

// With the page left open, each lamp shows the last status answer: when the
// timer's question finds a part no longer running, that part's lamp is drawn
// red as soon as the answer is complete, and a lamp still answered stays
// green.
TEST_F(SysSettings, ALampTheLastAnswerDidNotHoldIsDrawnRed) {
  delete m_settings;
  m_prompt.set_time_divisor(100);  // five seconds become 50 ms
  m_settings = new CQFrame_Sys_Settings(&m_canvas);
  m_settings->setGeometry(0, 0, 800, 600);
  m_settings->ShowDlg();
  const auto drawn = [&](int lamp) {
    return m_settings->m_lamp[lamp]->grab().toImage().pixelColor(2, 2);
  };
  constexpr int kEibd = 0;
  constexpr int kAbid = 6;
  // The daemon answers a question in order: the running messages, then the
  // keep-alive asked behind it.
  const auto answer = [&](std::initializer_list<int> running) {
    for (int id : running) LinkPort()->dispatch(id, 0, nullptr);
    LinkPort()->dispatch(MSG_KEEP_ALIVE, 0, nullptr);
  };
  const auto next_question = [&] {
    const int asked = Sent(MSG_SERVICE_STATUS);
    return test_support::wait_until(
        [&] {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
          return Sent(MSG_SERVICE_STATUS) > asked;
        },
        test_support::kWaitMs);
  };

  answer({MSG_SERVICE_RUNNING_EIBD, MSG_SERVICE_RUNNING_ABID});
  EXPECT_EQ(drawn(kAbid), QColor(0, 255, 0));
  ASSERT_TRUE(next_question());
  answer({MSG_SERVICE_RUNNING_EIBD, MSG_SERVICE_RUNNING_ABID});
  EXPECT_EQ(drawn(kAbid), QColor(0, 255, 0)) << "a second answer keeps it green";

  // The panel's device dies: the next answer no longer holds ABID.
  ASSERT_TRUE(next_question());
  EXPECT_EQ(drawn(kAbid), QColor(0, 255, 0)) << "until the answer is complete";
  answer({MSG_SERVICE_RUNNING_EIBD});
  EXPECT_EQ(drawn(kAbid), QColor(Qt::red));
  EXPECT_EQ(drawn(kEibd), QColor(0, 255, 0));
  EXPECT_EQ(Sent(MSG_KEEP_ALIVE), Sent(MSG_SERVICE_STATUS))
      << "every question asks for the keep-alive that ends its answer";

  // It answers again: green at the next answer.
  ASSERT_TRUE(next_question());
  answer({MSG_SERVICE_RUNNING_EIBD, MSG_SERVICE_RUNNING_ABID});
  EXPECT_EQ(drawn(kAbid), QColor(0, 255, 0));
}

// The configuration file table names the tab that edits each file: every
// tab but Online edits one file, and each named tab is there.
TEST_F(SysSettings, EachTabOfTheFileTableIsATab) {
  QStringList named;
  for (const SettingsFileRow& row : kSettingsFileRows) {
    if (row.tab == nullptr) continue;
    named << QString::fromUtf8(row.tab);
    EXPECT_GE(TabOf(named.back()), 0) << row.name;
  }
  QStringList tabs;
  for (int i = 0; i < m_settings->m_tab->count(); ++i) tabs << m_settings->m_tab->tabText(i);
  tabs.removeOne("Online");
  named.sort();
  tabs.sort();
  EXPECT_EQ(named, tabs);
}

TEST_F(SysSettings, ServerMessagesReachPagesVisibleOrNot) {
  const int tab = TabOf("Anwesenheitssimulation");
  m_settings->ShowDlg();
  m_settings->m_tab->setCurrentIndex(tab);
  auto* aw_sim = m_settings->page<CQFrame_Sys_Settings_AW_Sim>();
  ASSERT_TRUE(aw_sim->IsCreated());
  m_settings->m_tab->setCurrentIndex(0);
  LinkPort()->dispatch(MSG_AW_SIM_CLEARED, 0, nullptr);
  EXPECT_EQ(Asked(), std::vector<QString>{"Aufzeichnung gelöscht!"});

  // A page never shown ignores its file.
  g_config.m_mail_config.mailhub[0] = 'x';
  const QByteArray mail = FileMsg("quarzel_mail.ini");
  LinkPort()->dispatch(MSG_FILE, mail.size(), mail.constData());
  EXPECT_FALSE(m_settings->page<CQFrame_Sys_Settings_Mail>()->IsCreated());
}

// Every page is laid out as soon as it is shown, also the one shown with
// the container: its buttons ("Speichern" among them) are where and as
// large as they are once the events ran, so a click right after showing
// reaches them.
TEST_F(SysSettings, APageIsLaidOutWhenItIsShown) {
  m_settings->ShowDlg();
  for (int i = 0; i < m_settings->m_tab->count(); ++i) {
    SCOPED_TRACE(m_settings->m_tab->tabText(i).toStdString());
    m_settings->m_tab->setCurrentIndex(i);
    QWidget* page = m_settings->m_tab->widget(i);
    const QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
    auto place = [this](QWidget* w) {
      return w->isVisible() ? QRect(w->mapTo(m_settings, QPoint(0, 0)), w->size()) : QRect();
    };
    std::vector<QRect> at_once;
    bool has_save = false;
    for (QPushButton* button : buttons) {
      at_once.push_back(place(button));
      has_save = has_save || button->text() == "Speichern";
    }
    EXPECT_TRUE(has_save);
    QCoreApplication::processEvents();
    for (int b = 0; b < buttons.size(); ++b) {
      EXPECT_EQ(at_once[b], place(buttons[b])) << buttons[b]->text().toStdString();
      if (buttons[b]->isVisible()) {
        EXPECT_GT(at_once[b].height(), 0) << buttons[b]->text().toStdString();
      }
    }
  }
}

// On the default 1024x768 window every check box of every settings page
// reads whole, in German and with the shipped English table: the KNX/EIB
// page's "Statusfehler ignorieren" among them.
TEST_F(SysSettings, EveryCheckBoxReadsWholeAt1024x768InGermanAndEnglish) {
  const QString tables = QStringLiteral(QUARZEL_SOURCE_DIR "/panel/resources/language/");
  CLanguage english;
  ASSERT_TRUE(english.Load(tables + "english.txt", tables + "reference.txt", true));
  CQTranslator translator;
  translator.m_language = &english;
  m_canvas.setGeometry(0, 0, 1024, 768);
  for (const bool in_english : {false, true}) {
    if (in_english) QCoreApplication::installTranslator(&translator);
    CQFrame_Sys_Settings settings(&m_canvas);
    settings.setGeometry(0, 0, 1024, 768);
    settings.ShowDlg();
    for (int i = 0; i < settings.m_tab->count(); ++i) {
      settings.m_tab->setCurrentIndex(i);
      QCoreApplication::processEvents();
      for (QCheckBox* box : settings.m_tab->widget(i)->findChildren<QCheckBox*>()) {
        if (!box->isVisible()) continue;
        // The text's own room: the box less its indicator and the gap.
        const int indicator =
            box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
            box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->width() - indicator)
            << settings.m_tab->tabText(i).toStdString() << ": " << box->text().toStdString();
      }
    }
    if (in_english) QCoreApplication::removeTranslator(&translator);
  }
}

// On the default 1024x768 window every page-rights box of the users page
// shows its whole text, so the installer can tell A.1 from A.16, and can
// be scrolled to inside the window.
TEST_F(SysSettings, EveryRightsBoxOfTheUsersPageReadsWholeAt1024x768) {
  m_canvas.setGeometry(0, 0, 1024, 768);
  m_settings->setGeometry(0, 0, 1024, 768);
  m_settings->ShowDlg();
  auto* users = m_settings->page<CQFrame_Sys_Settings_User>();
  ASSERT_NE(users, nullptr);
  m_settings->m_tab->setCurrentWidget(users);
  QCoreApplication::processEvents();
  auto* scroll = users->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const QRect window(0, 0, 1024, 768);
  for (int user = 0; user < USER_COUNT; ++user) {
    for (int page = 0; page < USER_PAGE_COUNT; ++page) {
      for (QCheckBox* box : {users->m_show[user][page], users->m_operate[user][page]}) {
        SCOPED_TRACE(box->text().toStdString() + " of user " + std::to_string(user));
        ASSERT_TRUE(box->isVisible());
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_GE(box->height(), box->sizeHint().height());
        // The text's own room: the box less its indicator and the gap.
        const int indicator =
            box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
            box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->width() - indicator);
        // Scrolled to, it shows whole in the window.
        scroll->ensureWidgetVisible(box, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(scroll->viewport()->rect().contains(
            QRect(box->mapTo(scroll->viewport(), QPoint(0, 0)), box->size())));
        EXPECT_TRUE(window.contains(QRect(box->mapTo(m_settings, QPoint(0, 0)), box->size())));
      }
    }
  }
  // The boxes read in page order, left to right and then downwards, each
  // operate box below its show box.
  auto at = [this](QWidget* w) { return w->mapTo(m_settings, QPoint(0, 0)); };
  for (int page = 0; page < USER_PAGE_COUNT; ++page) {
    QCheckBox* show = users->m_show[3][page];
    QCheckBox* operate = users->m_operate[3][page];
    EXPECT_EQ(show->text(), QString("A.%1").arg(page + 1));
    EXPECT_EQ(operate->text(), QString("B.%1").arg(page + 1));
    EXPECT_EQ(at(operate).x(), at(show).x());
    EXPECT_GT(at(operate).y(), at(show).y());
    if (page == 0) continue;
    const QPoint before = at(users->m_show[3][page - 1]);
    EXPECT_TRUE(at(show).y() > before.y() ||
                (at(show).y() == before.y() && at(show).x() > before.x()))
        << page;
  }
}

TEST_F(SysSettings, PageMenuChoosesATab) {
  m_settings->ShowDlg();
  // The menu's own loop: the entry "Debug" is triggered while it runs.
  QTimer::singleShot(0, [] {
    QWidget* popup = QApplication::activePopupWidget();
    auto* menu = qobject_cast<QMenu*>(popup);
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text() == "Debug") {
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
    }
  });
  m_settings->OnFKey(0);
  EXPECT_EQ(m_settings->m_tab->tabText(m_settings->m_tab->currentIndex()), QString("Debug"));
  // Closed without a choice: the tab stays.
  QTimer::singleShot(0, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  m_settings->ShowPageMenu();
  EXPECT_EQ(m_settings->m_tab->tabText(m_settings->m_tab->currentIndex()), QString("Debug"));
  m_settings->SelectPage(TabOf("FIAS"));
  EXPECT_EQ(m_settings->m_tab->currentIndex(), TabOf("FIAS"));
}

// The pages of the SMA and Fronius inverters, the TA controller, Modbus and
// DMX are reached by a click on their tab and through the "Auswahl" menu,
// and their "Speichern" writes their file and sends it to the daemon.
TEST_F(SysSettings, DevicePagesAreReachedByClicksAndSaveTheirFiles) {
  struct Reached {
    const char* menu_text;
    const char* caption;
    SettingsFileId file;
    bool (*is_page)(QWidget*);
  };
  const Reached pages[] = {
      {"Wechselrichter SMA", "WR SMA", SETTINGS_FILE_WR_SMA,
       [](QWidget* w) { return dynamic_cast<CQFrame_Sys_Settings_WR_SMA*>(w) != nullptr; }},
      {"Wechselrichter Fronius", "WR Fronius", SETTINGS_FILE_WR_FRONIUS,
       [](QWidget* w) { return dynamic_cast<CQFrame_Sys_Settings_WR_FRONIUS*>(w) != nullptr; }},
      {"TA", "TA", SETTINGS_FILE_TA,
       [](QWidget* w) { return dynamic_cast<CQFrame_Sys_Settings_TA*>(w) != nullptr; }},
      {"Modbus", "Modbus", SETTINGS_FILE_MODBUS,
       [](QWidget* w) { return dynamic_cast<CQFrame_Sys_Settings_ModBus*>(w) != nullptr; }},
      {"DMX", "DMX", SETTINGS_FILE_DMX,
       [](QWidget* w) { return dynamic_cast<CQFrame_Sys_Settings_DMX*>(w) != nullptr; }},
  };
  m_settings->ShowDlg();
  QTabBar* bar = m_settings->m_tab->tabBar();
  for (const Reached& reached : pages) {
    SCOPED_TRACE(reached.caption);
    // Through the page menu of F1 "Auswahl".
    m_settings->m_tab->setCurrentIndex(0);
    const QString entry = QString::fromUtf8(reached.menu_text);
    bool chosen = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        if (action->text() != entry) continue;
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
        return;
      }
      menu->close();
    });
    QTest::mouseClick(m_settings->m_fkey[0], Qt::LeftButton);
    ASSERT_TRUE(chosen) << "no menu entry " << reached.menu_text;
    EXPECT_TRUE(reached.is_page(m_settings->m_tab->currentWidget()));
    EXPECT_EQ(m_settings->m_tab->tabText(m_settings->m_tab->currentIndex()),
              QString::fromUtf8(reached.caption));

    // Through a click on its tab.
    m_settings->m_tab->setCurrentIndex(0);
    const int tab = TabOf(QString::fromUtf8(reached.caption));
    ASSERT_GE(tab, 0);
    bar->ensurePolished();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
    ASSERT_EQ(m_settings->m_tab->currentIndex(), tab);
    auto* page = dynamic_cast<CQFrame_Sys_Settings_Form*>(m_settings->m_tab->currentWidget());
    ASSERT_TRUE(page != nullptr && reached.is_page(page));
    ASSERT_TRUE(page->IsCreated());

    // Its save writes its file and sends it on.
    const char* file = SettingsFileName(reached.file);
    QFile::remove(ConfigPath(file));
    m_main.sent_files.clear();
    QTest::mouseClick(page->m_save, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(ConfigPath(file))) << file;
    EXPECT_EQ(m_main.sent_files, std::vector<std::string>{file});
  }
}

// Types text into a field as the installer does: all of it replaced.
void TypeInto(QWidget* field, const QString& text) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

// Every page that takes a device's address refuses on save an address the
// daemon would expand to another host ("192.168.1" is 192.168.0.1) or one
// with a fifth number, naming where it stands; nothing is written or sent.
// A full dotted address is taken, and so is a host name where the daemon
// looks the address up by name.
TEST_F(SysSettings, ADeviceAddressThatIsNoFullIpv4AddressRefusesTheSave) {
  using Type = std::function<void(CQFrame_Sys_Settings*, const QString&)>;
  struct Case {
    const char* tab;
    const char* file;
    const char* refused;
    const char* where;
    const char* taken;
    Type type;
  };
  const Case cases[] = {
      {"WR Kostal", "quarzel_wr_kostal.ini", "192.168.1", "Wechselrichter 1", "wr-dach.example",
       [](CQFrame_Sys_Settings* s, const QString& a) {
         auto* p = s->page<CQFrame_Sys_Settings_WR_Kostal>();
         if (!p->m_use_it->isChecked()) QTest::mouseClick(p->m_use_it, Qt::LeftButton);
         TypeInto(p->m_port, "1502");
         TypeInto(p->m_ip_addr, a);
       }},
      {"FIAS", "quarzel_fias.ini", "127.0.0", "FIAS", "127.0.0.1",
       [](CQFrame_Sys_Settings* s, const QString& a) {
         auto* p = s->page<CQFrame_Sys_Settings_FIAS>();
         if (!p->m_enable->isChecked()) QTest::mouseClick(p->m_enable, Qt::LeftButton);
         TypeInto(p->m_ip_addr, a);
       }},
      {"Fernbedienung", "quarzel_logic_remote.ini", "10.0.0", nullptr, "10.0.0.5",
       [](CQFrame_Sys_Settings* s, const QString& a) {
         TypeInto(s->page<CQFrame_Sys_Settings_Remote>()->m_ip[0], a);
       }},
      {"KNX/EIB", "quarzel_eibd.ini", "127.0.0.1.5", "Gateway 1", "127.0.0.1",
       [](CQFrame_Sys_Settings* s, const QString& a) {
         auto* p = s->page<CQFrame_Sys_Settings_Eib>();
         if (!p->m_use_it->isChecked()) QTest::mouseClick(p->m_use_it, Qt::LeftButton);
         if (!p->m_gateway_use->isChecked()) QTest::mouseClick(p->m_gateway_use, Qt::LeftButton);
         TypeInto(p->m_gateway_port, "3671");
         TypeInto(p->m_gateway_addr, a);
       }},
      {"UPNP", "quarzel_upnp.ini", "10.0.0", nullptr, "tv-wohnen",
       [](CQFrame_Sys_Settings* s, const QString& a) {
         auto* p = s->page<CQFrame_Sys_Settings_UPNP>();
         if (!p->m_use_it->isChecked()) QTest::mouseClick(p->m_use_it, Qt::LeftButton);
         TypeInto(p->m_port, "80");
         TypeInto(p->m_ip_addr, a);
       }},
      {"MBUS", "quarzel_mbus.ini", "192.168.1:10001", "Zeile 1", "192.168.1.5:10001",
       [](CQFrame_Sys_Settings* s, const QString& a) {
         auto* p = s->page<CQFrame_Sys_Settings_MBus>();
         TypeIntoCell(p->m_table, 0, CQFrame_Sys_Settings_MBus::COL_IP, a);
       }},
      {"SPS Steuerung", "quarzel_csysd.ini", "127.1", "Filter 1", "127.0.0.1",
       [](CQFrame_Sys_Settings* s, const QString& a) {
         auto* p = s->page<CQFrame_Sys_Settings_Csys>();
         if (!p->m_use_it->isChecked()) QTest::mouseClick(p->m_use_it, Qt::LeftButton);
         TypeInto(p->m_hg[0], "7");
         TypeInto(p->m_hg_ip[0], a);
       }},
  };
  m_settings->ShowDlg();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    QWidget* page = ClickTab(c.tab);
    QPushButton* save = SaveButton(page);
    ASSERT_NE(save, nullptr);
    QString where = QString::fromUtf8(c.where ? c.where : "");
    if (auto* remote = dynamic_cast<CQFrame_Sys_Settings_Remote*>(page))
      where = remote->m_tab_widget->tabText(0);
    if (auto* upnp = dynamic_cast<CQFrame_Sys_Settings_UPNP*>(page))
      where = QString("%1 (0)").arg(upnp->m_caption->text());

    QFile::remove(ConfigPath(c.file));
    m_main.sent_files.clear();
    m_prompt.clear();
    c.type(m_settings, QString::fromUtf8(c.refused));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(Asked(), std::vector<QString>{
                           QString("Ungültige IP Adresse in %1: %2").arg(where, c.refused)});
    EXPECT_TRUE(m_main.sent_files.empty());
    EXPECT_FALSE(ReadConfig(c.file).contains(c.refused)) << ReadConfig(c.file).constData();

    m_prompt.clear();
    c.type(m_settings, QString::fromUtf8(c.taken));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(Asked().empty()) << (Asked().empty() ? "" : Asked().front().toStdString());
    EXPECT_EQ(m_main.sent_files, std::vector<std::string>{c.file});
    EXPECT_TRUE(ReadConfig(c.file).contains(c.taken));
  }
}

struct SaveKey {
  const char* section;
  const char* key;
  const char* value;
};
// A settings page, an edit of one record on it and another panel's save
// of another record of its file.
struct PageSaveCase {
  const char* tab;
  SettingsFileId file;
  std::function<void(QWidget*)> edit;  // on the page, as the installer does
  SaveKey edited;
  std::function<bool(CConfig&)> other_saves;  // the other panel's change and save
  SaveKey theirs;
};

// Space on a page's check box, as the installer toggles it.
template <class Page>
std::function<void(QWidget*)> ToggleBox(QCheckBox* Page::*box) {
  return [box](QWidget* p) {
    QCheckBox* toggled = static_cast<Page*>(p)->*box;
    toggled->setFocus();
    QTest::keyClick(toggled, Qt::Key_Space);
  };
}

// An inverter page: its first inverter used at 10.0.0.7 on the page
// (use_device_at), the other panel's second one at 10.0.0.8 saved by write.
template <typename Record>
PageSaveCase InverterSaveCase(const char* tab, SettingsFileId file,
                              const std::function<void(QWidget*)>& use_device_at,
                              Record (CConfig::*records)[WR_DEVICE_COUNT],
                              bool (*write)(const std::string&, const std::string&,
                                            const Record (&)[WR_DEVICE_COUNT])) {
  return {tab,
          file,
          use_device_at,
          {"WR_0", "m_ip_addr", "10.0.0.7"},
          [records, write](CConfig& c) {
            std::strcpy((c.*records)[1].m_ip_addr, "10.0.0.8");
            return write(c.BaseDir, c.PathConfig, c.*records);
          },
          {"WR_1", "m_ip_addr", "10.0.0.8"}};
}

std::vector<PageSaveCase> PageSaveCases() {
  // The first device of a device page used at 10.0.0.7.
  const auto use_device_at = [](QWidget* p) {
    auto* page = static_cast<CQFrame_Sys_Settings_Net_Device*>(p);
    QTest::mouseClick(page->m_use_it, Qt::LeftButton);
    TypeInto(page->m_port, "1502");
    TypeInto(page->m_ip_addr, "10.0.0.7");
  };
  return {
      {"Benutzer",
       SETTINGS_FILE_USERS,
       [](QWidget* p) { TypeInto(static_cast<CQFrame_Sys_Settings_User*>(p)->m_name[1], "anna"); },
       {"User_1", "UserName", "anna"},
       [](CConfig& c) {
         // Names are saved lower case.
         std::strcpy(c.m_users_config.UserName[2], "fremd");
         return c.WriteUsers();
       },
       {"User_2", "UserName", "fremd"}},
      {"Fernbedienung",
       SETTINGS_FILE_LOGIC_REMOTE,
       [](QWidget* p) {
         TypeInto(static_cast<CQFrame_Sys_Settings_Remote*>(p)->m_ip[0], "10.0.0.5");
       },
       {"Remote_0", "IP", "10.0.0.5"},
       [](CConfig& c) {
         std::strcpy(c.m_logic_remote_config[1].IP, "10.0.0.6");
         return WriteLogicRemote(c.BaseDir, c.PathConfig, c.m_logic_remote_config);
       },
       {"Remote_1", "IP", "10.0.0.6"}},
      {"Debug",
       SETTINGS_FILE_DAEMON,
       [](QWidget* p) {
         QCheckBox* box = static_cast<CQFrame_Sys_Settings_Daemon*>(p)->m_switch[2];
         box->setFocus();
         QTest::keyClick(box, Qt::Key_Space);
       },
       {"Logging", "LogSerialRead", "1"},
       [](CConfig& c) {
         c.m_daemon_config.LogCanWrite = 1;
         return c.WriteDaemon();
       },
       {"Logging", "LogCanWrite", "1"}},
      {"Netzwerk",
       SETTINGS_FILE_NETWORK,
       [](QWidget* p) {
         auto* net = static_cast<CQFrame_Sys_Settings_Net*>(p);
         TypeInto(net->m_broadcast_port, "19000");
         TypeInto(net->m_server_port, "19002");
       },
       {"Network", "ServerPort", "19002"},
       [](CConfig& c) {
         std::strcpy(c.m_network_config.Gateway, "10.0.0.254");
         return c.WriteNetwork();
       },
       {"Network", "Gateway", "10.0.0.254"}},
      {"UPNP",
       SETTINGS_FILE_UPNP,
       [](QWidget* p) { TypeInto(static_cast<CQFrame_Sys_Settings_UPNP*>(p)->m_caption, "Radio"); },
       {"UPNP_0", "Caption", "Radio"},
       [](CConfig& c) {
         std::strcpy(c.m_upnp_config[1].Caption, "Fremd");
         return WriteUpnp(c.BaseDir, c.PathConfig, c.m_upnp_config);
       },
       {"UPNP_1", "Caption", "Fremd"}},
      InverterSaveCase("WR Kostal", SETTINGS_FILE_WR_KOSTAL, use_device_at,
                       &CConfig::m_wr_kostal_config, WriteWrKostal),
      InverterSaveCase("WR SMA", SETTINGS_FILE_WR_SMA, use_device_at, &CConfig::m_wr_sma_config,
                       WriteWrSma),
      InverterSaveCase("WR Fronius", SETTINGS_FILE_WR_FRONIUS, use_device_at,
                       &CConfig::m_wr_fronius_config, WriteWrFronius),
      {"TA",
       SETTINGS_FILE_TA,
       use_device_at,
       {"Global", "m_ip_addr", "10.0.0.7"},
       [](CConfig& c) {
         c.m_ta_config.m_id = 7;
         return WriteTa(c.BaseDir, c.PathConfig, c.m_ta_config);
       },
       {"Global", "m_id", "7"}},
      {"FIAS",
       SETTINGS_FILE_FIAS,
       ToggleBox(&CQFrame_Sys_Settings_FIAS::m_enable),
       {"Global", "m_enable", "1"},
       [](CConfig& c) {
         c.m_fias_config.m_port = 5005;
         return WriteFias(c.BaseDir, c.PathConfig, c.m_fias_config);
       },
       {"Global", "m_port", "5005"}},
      {"Anwesenheitssimulation",
       SETTINGS_FILE_AW_SIM,
       ToggleBox(&CQFrame_Sys_Settings_AW_Sim::m_enable),
       {"Global", "m_enable", "1"},
       [](CConfig& c) {
         c.m_aw_sim_config.m_record_days = 14;
         return WriteAwSim(c.BaseDir, c.PathConfig, c.m_aw_sim_config);
       },
       {"Global", "m_record_days", "14"}},
  };
}

// A page whose file the daemon does not have yet (or, for the network
// file, only the mark of this panel's first reading): what the page showed
// (the defaults, as its save writes them) is what another panel's first
// save of the file is merged against. The installer edits one record,
// another panel saves the file with another record changed, and
// "Speichern" here writes the edit over it unasked: both stay.
TEST_F(SysSettings, AnotherPanelsFirstSaveOfAFileStaysUnderTheSaveOfAnEdit) {
  const std::vector<PageSaveCase> cases = PageSaveCases();
  m_settings->ShowDlg();
  for (const PageSaveCase& c : cases) {
    SCOPED_TRACE(c.tab);
    const char* file = SettingsFileName(c.file);
    // What the panel read at its start: the defaults (that reading leaves
    // only its mark in a network file).
    g_config.ReadFileAgain(c.file);
    ASSERT_EQ(QFile::exists(ConfigPath(file)), c.file == SETTINGS_FILE_NETWORK);
    QWidget* page = ClickTab(c.tab);
    QPushButton* save = SaveButton(page);
    ASSERT_NE(save, nullptr);
    m_prompt.clear();
    m_main.sent_files.clear();
    c.edit(page);

    // The other panel starts from the file it does not find either, with
    // the same main settings (the defaults of the network file).
    CConfig other;
    static_cast<_main_settings&>(other) = g_config;
    other.ReadFileAgain(c.file);
    ASSERT_TRUE(c.other_saves(other));
    // It comes from the daemon as the main window hands it on.
    if (kSettingsFileRows[c.file].panel_reload == PanelReload::Read)
      ReadArrivingSettingsFile(c.file);
    const QByteArray arrived = FileMsg(file);
    LinkPort()->dispatch(MSG_FILE, static_cast<uint32_t>(arrived.size()), arrived.constData());

    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(Asked().empty()) << (Asked().empty() ? "" : Asked().front().toStdString());
    EXPECT_EQ(m_main.sent_files, std::vector<std::string>{file});
    CIniFile saved(ConfigPath(file).toStdString());
    EXPECT_EQ(saved.GetString(c.edited.section, c.edited.key, ""), c.edited.value);
    EXPECT_EQ(saved.GetString(c.theirs.section, c.theirs.key, ""), c.theirs.value)
        << "the other panel's save stays";
  }
}

// A panel that never had a page's file (its folder lacks it) while the
// daemon holds the file another panel saved: the page asks the daemon for
// it when it shows what it has, and takes the daemon's copy as it comes.
// A save without an edit leaves the daemon's file as it was; a save of an
// edit changes only the edited record.
TEST_F(SysSettings, APageWithoutItsFileTakesTheDaemonsCopyAndSavesOnlyItsEdit) {
  m_settings->ShowDlg();
  for (const PageSaveCase& c : PageSaveCases()) {
    // The network file keeps the mark of the panel's first reading: this
    // panel has it.
    if (c.file == SETTINGS_FILE_NETWORK) continue;
    SCOPED_TRACE(c.tab);
    const char* file = SettingsFileName(c.file);
    // The daemon's file, saved by another panel.
    CConfig other;
    static_cast<_main_settings&>(other) = g_config;
    other.ReadFileAgain(c.file);
    ASSERT_TRUE(c.other_saves(other));
    const QByteArray daemons = ReadConfig(file);
    ASSERT_TRUE(QFile::remove(ConfigPath(file)));
    g_config.ReadFileAgain(c.file);
    m_main.sent_msgs.clear();
    m_prompt.clear();

    QWidget* page = ClickTab(c.tab);
    QPushButton* save = SaveButton(page);
    ASSERT_NE(save, nullptr);
    // The daemon answers the page's question for the file as the main
    // window hands it on.
    const std::string asked = MakeFileHeader(g_config.PathConfig, file);
    const bool asks = std::count(m_main.sent_msgs.begin(), m_main.sent_msgs.end(),
                                 std::make_pair(int{MSG_FILE}, asked)) > 0;
    EXPECT_TRUE(asks) << "the page asks the daemon for its file";
    if (asks) {
      WriteConfig(file, daemons);
      if (kSettingsFileRows[c.file].panel_reload == PanelReload::Read)
        ReadArrivingSettingsFile(c.file);
      const QByteArray arrived = FileMsg(file);
      LinkPort()->dispatch(MSG_FILE, static_cast<uint32_t>(arrived.size()), arrived.constData());
    }

    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(Asked().empty()) << (Asked().empty() ? "" : Asked().front().toStdString());
    EXPECT_EQ(ReadConfig(file), daemons) << "an unchanged save leaves the daemon's file";

    c.edit(page);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(Asked().empty()) << (Asked().empty() ? "" : Asked().front().toStdString());
    CIniFile saved(ConfigPath(file).toStdString());
    EXPECT_EQ(saved.GetString(c.edited.section, c.edited.key, ""), c.edited.value);
    EXPECT_EQ(saved.GetString(c.theirs.section, c.theirs.key, ""), c.theirs.value)
        << "the other panel's save stays";
    // No line of another section differs from the daemon's file.
    const QList<QByteArray> now = ReadConfig(file).split('\n');
    const QList<QByteArray> was = daemons.split('\n');
    ASSERT_EQ(now.size(), was.size()) << ReadConfig(file).constData();
    QByteArray section;
    for (int i = 0; i < now.size(); ++i) {
      if (now[i].startsWith('[')) section = now[i];
      if (section == QByteArray("[") + c.edited.section + "]") continue;
      EXPECT_EQ(now[i], was[i]);
    }
  }
}

TEST_F(SysSettings, TheSystemMenuOpensTheContainerAndItLeadsBack) {
  delete m_settings;
  m_settings = nullptr;
  CQFrame_Sys_Main menu(&m_canvas);
  menu.HideDlg();
  menu.SetGeometry(0, 40, 800, 560);
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_EIBD, 0, nullptr);  // nothing built yet
  g_config.User = 2;
  menu.OnFKey(1);  // "Einstellungen"
  EXPECT_EQ(menu.m_dlg_sys_settings, nullptr) << "refused to a user other than root";
  menu.ShowDlg_SysSettings(2);  // the settings screen opens it for any user
  CQFrame_Sys_Settings* settings = menu.m_dlg_sys_settings;
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(settings->m_tab->currentIndex(), 2);
  EXPECT_EQ(settings->geometry(), QRect(0, 40, 800, 560));
  LinkPort()->dispatch(MSG_SERVICE_RUNNING_EIBD, 0, nullptr);
  EXPECT_EQ(settings->m_lamp[0]->styleSheet(), kGreen);
  settings->m_fkey[5]->click();  // "Zurück"
  EXPECT_FALSE(settings->isVisible());
  EXPECT_TRUE(menu.isVisible());
  g_config.User = 0;
  menu.OnFKey(1);
  EXPECT_EQ(menu.m_dlg_sys_settings, settings) << "built once";
  EXPECT_TRUE(settings->isVisible());
  menu.HideDlg();
  EXPECT_FALSE(settings->isVisible());
}

}  // namespace
