/*
 * Provides the idle clock screen, the cleaning countdown and the debug log window. The idle screen
 * runs its timer only while shown and disappears on mouse or key input; ResetScreensaver() hides
 * it too and reloads the idle countdown. Log lines enter through write_log_hook(): those of the
 * GUI thread go straight to the debug window, those of other threads wait in a mailbox until a
 * notifier of that window fetches them on the GUI thread. Lines are shown only once the main
 * window is ready and the box for local logging is ticked.
 */
#include "screensaver.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimerEvent>

#include <string>

#include "clock.h"
#include "gui_mailbox.h"
#include "link_hooks.h"
#include "main_window.h"
#include "panel_messages.h"
#include "shell/base/link_text.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"

namespace {

QRect AvailableDesktop() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen an area of 1024 x 768 is assumed, so callers always get a usable
  // rectangle.
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QDateTime Now() { return QDateTime::fromMSecsSinceEpoch(GetClock().now_ms()); }

QLCDNumber* NewLcd(int digits, QWidget* parent) {
  auto* lcd = new QLCDNumber(digits, parent);
  lcd->setSegmentStyle(QLCDNumber::Filled);
  return lcd;
}

}  // namespace

// --- screensaver ---------------------------------------------------------

CDlg_Quarzel_Main_Screensaver::CDlg_Quarzel_Main_Screensaver(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setStyleSheet("border-width: 0px; border-radius: 0px; background: rgb(0, 0, 0); ");
  PlaceOverDesktop();

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  m_lcd_time = NewLcd(5, this);
  m_lcd_date = NewLcd(10, this);
  // The segments are filled with the text colour, which the black sheet
  // would leave black: white digits on the black screen.
  for (QLCDNumber* lcd : {m_lcd_time, m_lcd_date})
    lcd->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); "));
  grid->addWidget(m_lcd_time, 1, 2);
  grid->addWidget(m_lcd_date, 3, 2);
  // Rows 0, 2 and 4 hold no widget and act as spacing. Of 11 parts of stretch the time gets 3 and
  // the date 2.
  const int stretch[] = {2, 3, 3, 2, 1};
  for (int row = 0; row < 5; ++row) grid->setRowStretch(row, stretch[row]);
  const QDateTime now = Now();
  m_lcd_time->display(now.toString("hh:mm"));
  m_lcd_date->display(now.toString("dd.MM.yyyy"));
}

void CDlg_Quarzel_Main_Screensaver::PlaceOverDesktop() {
  const QRect area = AvailableDesktop();
  // Both corners belong to a QRect, and the window overlaps the screen edges. An area of 1024 x
  // 768 gives x from -10 to 1043 and y from -10 to 787, which is 1054 x 798 pixels.
  setGeometry(QRect(QPoint(-10, -10), QPoint(area.width() + 19, area.height() + 19)));
  QCursor::setPos(area.width() + 10, 10);
}

void CDlg_Quarzel_Main_Screensaver::UpdateClock() {
  const QDateTime now = Now();
  // Each call flips the colon, so at one call per second it is on for one second and off for the
  // next. The blank keeps the text at five digits, so the numbers do not move.
  if (m_colon_hidden) {
    m_colon_hidden = false;
    m_lcd_time->display(now.toString("hh:mm"));
  } else {
    m_colon_hidden = true;
    m_lcd_time->display(now.toString("hh mm"));
  }
  m_lcd_date->display(now.toString("dd.MM.yyyy"));
}

void CDlg_Quarzel_Main_Screensaver::ShowFullScreen() {
  if (isVisible()) return;
  PlaceOverDesktop();
  show();
  // Placed again after show(), because the window system may position a window in its own way when
  // it appears.
  PlaceOverDesktop();
  // HideScreensaver() is the counterpart that brings the arrow cursor back.
  setCursor(Qt::BlankCursor);
}

void CDlg_Quarzel_Main_Screensaver::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_clock_timer.timerId()) UpdateClock();
}

void CDlg_Quarzel_Main_Screensaver::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The digits still show the time of the last tick before hiding, so they are refreshed at once
  // and not only after the first second.
  UpdateClock();
  // A further show event while the timer runs must not restart the current second.
  if (!m_clock_timer.isActive()) m_clock_timer.start(Prompt()->timer_ms(1000), this);
}

void CDlg_Quarzel_Main_Screensaver::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  m_clock_timer.stop();
}
void CDlg_Quarzel_Main_Screensaver::mousePressEvent(QMouseEvent*) { HideScreensaver(this); }
void CDlg_Quarzel_Main_Screensaver::mouseReleaseEvent(QMouseEvent*) { HideScreensaver(this); }
void CDlg_Quarzel_Main_Screensaver::mouseMoveEvent(QMouseEvent*) { HideScreensaver(this); }
void CDlg_Quarzel_Main_Screensaver::keyPressEvent(QKeyEvent*) { HideScreensaver(this); }
void CDlg_Quarzel_Main_Screensaver::keyReleaseEvent(QKeyEvent*) { HideScreensaver(this); }

void HideScreensaver(QWidget* widget) {
  // Null is allowed, so ResetScreensaver() can pass on what screensaver() returns without a check.
  if (!widget) return;
  widget->setCursor(Qt::ArrowCursor);
  widget->hide();
}

void ResetScreensaver() {
  if (g_dlg_main) HideScreensaver(g_dlg_main->screensaver());
  // The countdown starts again from the configured number of seconds, whether or not the
  // screensaver was showing.
  g_screensaver_countdown = g_config.ScreensaverSeconds;
  // The position is saved first, because the two jumps below would otherwise leave the pointer at
  // 100, 100.
  const QPoint pos = QCursor::pos();
  QCursor::setPos(0, 0);
  QCursor::setPos(100, 100);
  QCursor::setPos(pos);
}

// --- clean screen ----------------------------------------------------------

CDlg_Quarzel_Main_Clean::CDlg_Quarzel_Main_Clean(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  m_label = new QLabel(tr("Reinigungsfunktion\nSie können den Bildschirm nun reinigen"), this);
  m_label->setAlignment(Qt::AlignCenter);
  grid->addWidget(m_label, 0, 0, 1, 2);
  m_lcd = NewLcd(2, this);
  m_lcd->setMinimumSize(250, 150);
  m_lcd->display(60);
  grid->addWidget(m_lcd, 1, 0, 4, 2);
  setMinimumSize(350, 300);
  // The timer belongs to the dialog and ends with its destruction, so its id is not kept.
  startTimer(Prompt()->timer_ms(1000));
}

void CDlg_Quarzel_Main_Clean::Tick() {
  // The value is shown before it is lowered: at 1 the display reads 1, the counter drops to 0 and
  // the dialog closes in the same tick. Later ticks find 0 and do not call done() again.
  m_lcd->display(m_seconds);
  if (m_seconds > 0) {
    --m_seconds;
    if (m_seconds == 0) done(0);
  }
}

void CDlg_Quarzel_Main_Clean::timerEvent(QTimerEvent*) { Tick(); }

namespace {
// Log lines of other threads on their way to the GUI thread (lives as long
// as the program: a thread may log after every window is gone).
CGui_Mailbox<std::string>& LocalLogMailbox() {
  // Any thread may make the first call; C++ guarantees that a function's static variable is
  // initialised only once even then.
  static auto* box = new CGui_Mailbox<std::string>;
  return *box;
}

void AddLocalLine(const char* line) {
  // Lines logged before the main window is ready are dropped, not kept for later.
  if (!g_main_ready || g_dlg_main == nullptr) return;
  CDlg_Quarzel_Main_Dbg* dbg = g_dlg_main->debug_window();
  if (dbg && dbg->m_check_local->isChecked()) {
    dbg->AddLine("LOCAL:  ", LinkText(line, LINK_LINE_MAX, LINK_LINE_MAX));
  }
}
}  // namespace

// --- debug window ------------------------------------------------------------

CDlg_Quarzel_Main_Dbg::CDlg_Quarzel_Main_Dbg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  m_log_view = new QTextEdit(this);
  m_log_view->setReadOnly(true);
  m_log_view->setLineWrapMode(QTextEdit::NoWrap);
  m_log_view->setFont(QFont("Courier", 10));
  // Qt removes the oldest lines beyond this number by itself and keeps no undo history for such a
  // document.
  m_log_view->document()->setMaximumBlockCount(kMaxLines);
  grid->addWidget(m_log_view, 0, 0, 5, 6);
  auto* copy = new QPushButton(tr("Kopieren"), this);
  auto* clear = new QPushButton(tr("Löschen"), this);
  auto* cancel = new QPushButton(tr("Beenden"), this);
  m_check_server = new QCheckBox(tr("Log Server einschalten"), this);
  m_check_local = new QCheckBox(tr("Log Lokal einschalten"), this);
  grid->addWidget(copy, 5, 0);
  grid->addWidget(clear, 5, 1);
  grid->addWidget(cancel, 5, 2);
  grid->addWidget(m_check_server, 5, 3);
  grid->addWidget(m_check_local, 5, 4);
  connect(copy, &QPushButton::clicked, this, &CDlg_Quarzel_Main_Dbg::slot_button_copy);
  connect(clear, &QPushButton::clicked, this, &CDlg_Quarzel_Main_Dbg::slot_button_clear);
  connect(cancel, &QPushButton::clicked, this, &CDlg_Quarzel_Main_Dbg::slot_button_cancel);
  connect(m_check_server, &QCheckBox::clicked, this,
          &CDlg_Quarzel_Main_Dbg::slot_checkbox_enable_svr_clicked);
  // Lines other threads logged, one per wake-up.
  auto* local_wake = new QSocketNotifier(LocalLogMailbox().wake_fd(), QSocketNotifier::Read, this);
  // With this window as the context the lambda runs on the GUI thread, where AddLocalLine() may
  // touch the widgets, and the connection ends with the window.
  connect(local_wake, &QSocketNotifier::activated, this, [] {
    std::string line;
    if (LocalLogMailbox().take(line)) AddLocalLine(line.c_str());
  });
}

CDlg_Quarzel_Main_Dbg::~CDlg_Quarzel_Main_Dbg() { LocalLogMailbox().drop(); }

void CDlg_Quarzel_Main_Dbg::ShowDlg() {
  showNormal();
  m_check_server->setChecked(true);
  // setChecked() does not emit clicked(), so the slot has to be called by hand for the daemon to
  // be told.
  slot_checkbox_enable_svr_clicked();
  raise();
}

void CDlg_Quarzel_Main_Dbg::AddLine(const char* prefix, const QString& text) {
  const QString stamp = QDateTime::currentDateTime().toString("hh.mm.ss.zzz ");
  // Text is inserted at the cursor and would replace a selection. Moving to the end first drops
  // any selection the user made and keeps the lines in order.
  m_log_view->moveCursor(QTextCursor::End);
  // A text without a line end is continued by the next one; its line ends
  // at the line limit, so that no line grows without bound (each insert
  // lays its whole line out again).
  if (m_log_view->document()->lastBlock().length() > static_cast<int>(LINK_LINE_MAX)) {
    m_log_view->insertPlainText("\n");
  }
  m_log_view->insertPlainText(stamp + QString::fromLatin1(prefix) +
                              text.left(static_cast<int>(LINK_LINE_MAX)));
  // Texts without a line end grow one line: the character bound holds
  // for those too.
  QTextDocument* doc = m_log_view->document();
  // The surplus is cut from the start, where the oldest text is: 5 characters above kMaxChars
  // remove the first 5, even in the middle of a line.
  const int excess = doc->characterCount() - kMaxChars;
  if (excess > 0) {
    QTextCursor cut(doc);
    cut.setPosition(excess, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
  }
  m_log_view->ensureCursorVisible();
}

void CDlg_Quarzel_Main_Dbg::slot_checkbox_enable_svr_clicked() {
  PanelLink().send_cmd(m_check_server->isChecked() ? MSG_TRACE_SVR_ENABLE : MSG_TRACE_SVR_DISABLE);
}

void CDlg_Quarzel_Main_Dbg::slot_button_cancel() {
  // Sent whatever the box shows, so the daemon does not go on tracing for a hidden window;
  // ShowDlg() switches it on again.
  PanelLink().send_cmd(MSG_TRACE_SVR_DISABLE);
  hide();
}

void CDlg_Quarzel_Main_Dbg::slot_button_copy() {
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(m_log_view->toPlainText());
}

void CDlg_Quarzel_Main_Dbg::slot_button_clear() { m_log_view->clear(); }

// --- log hook ------------------------------------------------------------------

void write_log_hook(const char* line) {
  QCoreApplication* app = QCoreApplication::instance();
  // Logging can happen before the application object exists or after it is gone; such lines do not
  // reach the window.
  if (app == nullptr || line == nullptr) return;
  // Qt widgets may be used only on the GUI thread, so a line from another thread is posted and
  // shown later. It can therefore appear after GUI lines that were logged after it.
  if (QThread::currentThread() == app->thread()) {
    AddLocalLine(line);
  } else {
    LocalLogMailbox().post(line);
  }
}
