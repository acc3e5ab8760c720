/*
 * Holds the settings pages as tabs, drawn from one table, with a strip of lamps for the daemon's
 * services below them. Pages are created in message order but placed in tab order, and the index
 * in kPages stays the key for tabs, menu entries and m_pages. Leaving a tab or the container goes
 * through the unsaved edits of the pages concerned, and a failed save keeps the installer there. A
 * status request is followed by a keep-alive, whose answer closes the round and turns the silent
 * lamps red; a timer repeats the round while the container is visible.
 */
#include "sys_settings.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimerEvent>
#include <algorithm>
#include <array>

#include "msg_ids.h"
#include "settings_main_services.h"
#include "shell/base/main_services.h"
#include "shell/base/panel_resources.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "shell/base/unsaved_edits.h"
#include "sys_settings_abi.h"
#include "sys_settings_aw_sim.h"
#include "sys_settings_bacnet.h"
#include "sys_settings_can.h"
#include "sys_settings_csys.h"
#include "sys_settings_daemon.h"
#include "sys_settings_eib.h"
#include "sys_settings_fieldbus.h"
#include "sys_settings_fias.h"
#include "sys_settings_mail.h"
#include "sys_settings_mbus.h"
#include "sys_settings_net.h"
#include "sys_settings_net_device.h"
#include "sys_settings_online.h"
#include "sys_settings_qzl.h"
#include "sys_settings_remote.h"
#include "sys_settings_serial_device.h"
#include "sys_settings_table.h"
#include "sys_settings_upnp.h"
#include "sys_settings_user.h"

// The container built last, or null: the constructor sets it and the destructor clears it.
CQFrame_Sys_Settings* g_sys_settings = nullptr;

namespace {

constexpr int KEY_PAGE_MENU = 0;
constexpr int KEY_STATUS = 2;
constexpr int KEY_BACK = 5;

const char kLampRed[] = "background-color: red;";
const char kLampGreen[] = "background-color: rgb(0,255,0);";

// One settings page: its tab caption, its page-menu text (the caption when
// null), its place in the order in which the pages are built, which is the
// order in which their subscriptions hear the daemon's messages, and how it
// is created.
struct PageRow {
  const char* caption;
  const char* menu_text;
  int msg_order;
  CQFrame_Sys_Settings_Base* (*create)(QWidget* parent);
  // Run every 5 s, the container shown or not; null for most pages.
  void (*on_timer)(CQFrame_Sys_Settings_Base* page);
};

template <class Page>
CQFrame_Sys_Settings_Base* CreatePage(QWidget* parent) {
  return new Page(parent);
}
// The cast holds because TimedRow takes this function and CreatePage with the same Page; a row
// that mixed two classes would call OnTimer on the wrong type.
template <class Page>
void PageTimer(CQFrame_Sys_Settings_Base* page) {
  static_cast<Page*>(page)->OnTimer();
}
// Caption and menu text have to be marked for the context CQFrame_Sys_Settings, since that class's
// tr() looks them up there.
template <class Page>
constexpr PageRow Row(const char* caption, int msg_order, const char* menu_text = nullptr) {
  return {caption, menu_text, msg_order, &CreatePage<Page>, nullptr};
}
// A page with a status hook of its own.
template <class Page>
constexpr PageRow TimedRow(const char* caption, int msg_order) {
  return {caption, nullptr, msg_order, &CreatePage<Page>, &PageTimer<Page>};
}

// The pages in tab order. Messages reach them in msg_order: M-Bus,
// boilers, VBus, weather station, Kostal, BACnet, CAN, ABI, CSYS, KNX/EIB,
// network, visualisation, Online, remote control, UPnP, presence
// simulation, FIAS, daemon logging, mail, users, then the pages of the
// SMA and Fronius inverters, the TA controller, Modbus and DMX.
const PageRow kPages[] = {
    TimedRow<CQFrame_Sys_Settings_Online>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Online"), 12),
    Row<CQFrame_Sys_Settings_Qzl>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Visualisierung"), 11),
    Row<CQFrame_Sys_Settings_Net>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Netzwerk"), 10),
    Row<CQFrame_Sys_Settings_Eib>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "KNX/EIB"), 9),
    Row<CQFrame_Sys_Settings_Can>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "CAN"), 6),
    Row<CQFrame_Sys_Settings_Abi>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "ABI Alarmanlage"), 7),
    Row<CQFrame_Sys_Settings_Csys>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "SPS Steuerung"), 8),
    Row<CQFrame_Sys_Settings_MBus>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "MBUS"), 0),
    Row<CQFrame_Sys_Settings_Herz>(
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Fröling/Herz Brenner"), 1),
    Row<CQFrame_Sys_Settings_VBus>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "RESOL/VBUS"), 2),
    Row<CQFrame_Sys_Settings_Elsner>(
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Elsner Wetterstation"), 3),
    Row<CQFrame_Sys_Settings_WR_Kostal>(
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "WR Kostal"), 4,
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Wechselrichter Kostal")),
    Row<CQFrame_Sys_Settings_WR_SMA>(
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "WR SMA"), 20,
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Wechselrichter SMA")),
    Row<CQFrame_Sys_Settings_WR_FRONIUS>(
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "WR Fronius"), 21,
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Wechselrichter Fronius")),
    Row<CQFrame_Sys_Settings_TA>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "TA"), 22),
    Row<CQFrame_Sys_Settings_BacNet>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "BACNet"), 5),
    Row<CQFrame_Sys_Settings_ModBus>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Modbus"), 23),
    Row<CQFrame_Sys_Settings_DMX>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "DMX"), 24),
    Row<CQFrame_Sys_Settings_Remote>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Fernbedienung"),
                                     13),
    Row<CQFrame_Sys_Settings_UPNP>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "UPNP"), 14),
    Row<CQFrame_Sys_Settings_AW_Sim>(
        QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Anwesenheitssimulation"), 15),
    Row<CQFrame_Sys_Settings_FIAS>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "FIAS"), 16),
    Row<CQFrame_Sys_Settings_Mail>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Mail"), 18),
    Row<CQFrame_Sys_Settings_User>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Benutzer"), 19),
    Row<CQFrame_Sys_Settings_Daemon>(QT_TRANSLATE_NOOP("CQFrame_Sys_Settings", "Debug"), 17),
};
// Taken from the table, so a new row brings its tab, its menu entry and its place in m_pages with
// it.
constexpr int kPageCount = static_cast<int>(sizeof(kPages) / sizeof(kPages[0]));

// A lamp whose shown is false is still built and coloured, but its label stays hidden. msg_id is
// the message that turns the lamp green.
struct LampRow {
  const char* text;
  int msg_id;
  bool shown;
};

// Left to right; the texts are not translated.
constexpr LampRow kLamps[CQFrame_Sys_Settings::kLampCount] = {
    {"EIBD", MSG_SERVICE_RUNNING_EIBD, true},
    {"CAND", MSG_SERVICE_RUNNING_CAND, true},
    {"LOGIC", MSG_SERVICE_RUNNING_LOGIC, true},
    {"CSYSD", MSG_SERVICE_RUNNING_CSYSD, true},
    {"HERZ", MSG_SERVICE_RUNNING_HERZ, true},
    {"LOGD", MSG_SERVICE_RUNNING_LOGD, true},
    {"ABID", MSG_SERVICE_RUNNING_ABID, true},
    {"MBUS", MSG_SERVICE_RUNNING_MBUS, true},
    {"SCRIPT", MSG_SERVICE_RUNNING_SCRIPT, true},
    {"WR.KOST", MSG_SERVICE_RUNNING_WR_KOSTAL, true},
    {"FIAS", MSG_SERVICE_RUNNING_FIAS, false},
    {"MODBUS", MSG_SERVICE_RUNNING_MODBUS, false},
    {"DMX", MSG_SERVICE_RUNNING_DMX, false},
    {"ELSNER", MSG_SERVICE_RUNNING_ELSNER, true},
    {"FRONIUS", MSG_SERVICE_RUNNING_FRONIUS, false},
    {"TA", MSG_SERVICE_RUNNING_TA, true},
};

// The page indexes in msg_order.
std::array<int, kPageCount> MsgOrder() {
  std::array<int, kPageCount> order{};
  // Starts as 0, 1, 2 and so on, then is sorted by msg_order: "MBUS" is row 7 with msg_order 0, so
  // order[0] becomes 7, and "DMX", row 17 with msg_order 24, comes last. The numbers have to
  // differ, because std::sort leaves the order of equal ones open.
  for (int i = 0; i < kPageCount; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [](int a, int b) { return kPages[a].msg_order < kPages[b].msg_order; });
  return order;
}

}  // namespace

CQFrame_Sys_Settings::CQFrame_Sys_Settings(QWidget* parent) : CQFrame_FKey(parent, false) {
  // Set before the pages are created, so that a page's constructor already finds the pointer.
  g_sys_settings = this;
  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(1, 1, 1, 1);
  m_tab = new QTabWidget(m_content);
  grid->addWidget(m_tab, 0, 0, 1, 9);
  grid->setRowStretch(2, 10);

  auto* strip = new QFrame(m_content);
  auto* lamps = new QGridLayout(strip);
  lamps->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < kLampCount; ++i) {
    m_lamp[i] = new QLabel(QString(), strip);
    m_lamp[i]->setMaximumSize(85, 35);
    m_lamp[i]->setText(QString::fromLatin1(kLamps[i].text));
    if (!kLamps[i].shown) m_lamp[i]->hide();
    lamps->addWidget(m_lamp[i], 0, i);
  }
  grid->addWidget(strip, 11, 0, 1, 9);

  // Sized first because the pages are created out of tab order: the first one made goes into
  // m_pages[7].
  m_pages.resize(kPageCount);
  for (int i : MsgOrder()) m_pages[i] = kPages[i].create(this);
  for (int i = 0; i < kPageCount; ++i) m_tab->addTab(m_pages[i], tr(kPages[i].caption));
  // Read and connected only when the tabs are in place: the first tab added to an empty QTabWidget
  // changes the current index, which would call OnTabChanged before m_shown_tab is set.
  m_shown_tab = m_tab->currentIndex();
  connect(m_tab, &QTabWidget::currentChanged, this, &CQFrame_Sys_Settings::OnTabChanged);
  // After the pages: a status answer lights its lamp; the keep-alive asked
  // behind it ends the answer.
  std::vector<int> lamp_ids{MSG_KEEP_ALIVE};
  for (const LampRow& lamp : kLamps) lamp_ids.push_back(lamp.msg_id);
  m_link = LinkSubscribe(lamp_ids, [this](int id, uint32_t, const char*) {
    if (id == MSG_KEEP_ALIVE) {
      // A keep-alive that arrives while no round is open says nothing about the services, so the
      // lamps keep their colours.
      if (!m_status_asked) return;
      m_status_asked = false;
      for (int i = 0; i < kLampCount; ++i) {
        if (!m_lamp_answered[i]) m_lamp[i]->setStyleSheet(QString::fromLatin1(kLampRed));
      }
      return;
    }
    // A status message lights its lamp at any time, also outside a round. The loop runs on after a
    // match, so two lamps with the same message would both light.
    for (int i = 0; i < kLampCount; ++i) {
      if (kLamps[i].msg_id != id) continue;
      m_lamp_answered[i] = true;
      m_lamp[i]->setStyleSheet(QString::fromLatin1(kLampGreen));
    }
  });

  m_fkey[0]->setText(tr("Auswahl"));
  m_fkey[1]->setText(QString());
  m_fkey[2]->setText(tr("Statusabfrage"));
  m_fkey[4]->setText(QString());

  // The id is kept because timerEvent recognises this timer by it.
  m_status_timer = startTimer(Prompt()->timer_ms(kStatusIntervalMs));
}

CQFrame_Sys_Settings::~CQFrame_Sys_Settings() {
  // A container built later may have put itself here; its pointer must survive the end of this
  // one.
  if (g_sys_settings == this) g_sys_settings = nullptr;
}

void CQFrame_Sys_Settings::OnFKey(int index) {
  switch (index) {
    case KEY_PAGE_MENU:
      ShowPageMenu();
      return;
    case KEY_STATUS:
      RequestStatus();
      return;
    case KEY_BACK:
      // Hiding is what lets the system menu return: CQFrame_Sys_Main::BackFromPage does nothing
      // while this container is still visible.
      if (LeavePages()) HideDlg();
      return;
    default:
      return;
  }
}

// Each entry carries its row number in kPages, which is also its tab index, so the menu is free to
// show a longer text than the tab: "WR SMA" is listed as "Wechselrichter SMA".
void CQFrame_Sys_Settings::ShowPageMenu() {
  QMenu menu(this);
  const QIcon icon = MenuMonitorIcon();
  for (int i = 0; i < kPageCount; ++i) {
    const char* text = kPages[i].menu_text ? kPages[i].menu_text : kPages[i].caption;
    menu.addAction(icon, tr(text))->setData(i);
  }
  SelectPage(RunMenuAtCursor(&menu));
}

// A number outside the tabs, such as -1, leaves the current page in place.
void CQFrame_Sys_Settings::SelectPage(int data) {
  if (data >= 0 && data < m_tab->count()) m_tab->setCurrentIndex(data);
}

// Covers all pages and not just the open tab, since edits can remain on others. On false the
// caller has to keep the container open. The marks are renewed in both cases, because the result
// does not tell which pages changed.
bool CQFrame_Sys_Settings::LeavePages() {
  std::vector<const CUnsavedEdits*> edits;
  for (CQFrame_Sys_Settings_Base* page : m_pages) edits.push_back(&page->Edits());
  const bool left = LeaveEditors(edits);
  UpdateMarks();
  return left;
}

// Runs after the tab has already changed, so refusing means switching back. Going from tab 2 to
// tab 5 with edits on 2 that cannot be saved sets m_shown_tab to 5, then returns to tab 2 and
// restores m_shown_tab to 2. That switch emits currentChanged again at once; m_returning makes the
// nested call return, or it would treat tab 5 as being left.
void CQFrame_Sys_Settings::OnTabChanged(int index) {
  if (m_returning) return;
  const int left = m_shown_tab;
  m_shown_tab = index;
  if (left >= 0 && left < kPageCount && left != index && isVisible() &&
      !LeaveEditor(m_pages[left]->Edits())) {
    // Its edits could not be saved: the installer stays on the page.
    m_returning = true;
    m_tab->setCurrentIndex(left);
    m_returning = false;
    m_shown_tab = left;
  }
  UpdateMarks();
}

// Each caption is built afresh from the table, so stars do not pile up and one disappears when its
// page has no unsaved edits. The text is set only when it differs, which spares the tab bar
// needless updates.
void CQFrame_Sys_Settings::UpdateMarks() {
  for (int i = 0; i < kPageCount; ++i) {
    QString caption = tr(kPages[i].caption);
    if (m_pages[i]->HasUnsavedEdits()) caption += QStringLiteral(" *");
    if (m_tab->tabText(i) != caption) m_tab->setTabText(i, caption);
  }
}

// Turning the lamps red first makes each green one an answer since this request. The timer calls
// AskStatus directly instead, so during a connected poll the old colours stand until the answers
// are in and the strip does not flash red.
void CQFrame_Sys_Settings::RequestStatus() {
  for (QLabel* lamp : m_lamp) lamp->setStyleSheet(QString::fromLatin1(kLampRed));
  AskStatus();
}

// With no main window registered the state of the link is unknown, and the request is sent all the
// same.
void CQFrame_Sys_Settings::AskStatus() {
  CSettings_Main_Services* main = SettingsMainServices();
  if (main && !main->link_connected()) {
    // No daemon to answer: no part is known to run, as before the first
    // connection.
    m_status_asked = false;
    for (QLabel* lamp : m_lamp) lamp->setStyleSheet(QString::fromLatin1(kLampRed));
    return;
  }
  // Answers of the last round must not count for this one; a service that has stopped since would
  // otherwise stay green.
  for (bool& answered : m_lamp_answered) answered = false;
  m_status_asked = true;
  // The order matters: the keep-alive goes second so that its answer comes behind the status
  // answers. Sent first, it could end the round before any lamp had answered and turn them red.
  LinkSend(MSG_SERVICE_STATUS);
  LinkSend(MSG_KEEP_ALIVE);
}

void CQFrame_Sys_Settings::ShowDlg() {
  g_screensaver_countdown = 0;
  if (CMainWindow_Services* main = MainServices()) main->hide_screensaver();
  show_page();
  UpdateMarks();
  // Asked at once, because the timer does not poll while the container is hidden and the colours
  // may be left from the last showing.
  RequestStatus();
}

void CQFrame_Sys_Settings::HideDlg() {
  hide_page();
  RestartScreensaverCountdown();
}

// Only the status poll depends on the container being visible. Of the rows in kPages, "Online" is
// the one with a hook, and its page is called even when another tab is open.
void CQFrame_Sys_Settings::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_status_timer) return;
  if (isVisible()) AskStatus();
  for (int i = 0; i < kPageCount; ++i) {
    if (kPages[i].on_timer) kPages[i].on_timer(m_pages[i]);
  }
}
