#include "msgbox.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVector>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <optional>

#include "dlg_progress.h"
#include "free_place.h"
#include "log.h"
#include "main_services.h"
#include "prompt.h"
#include "shell_globals.h"

namespace {

// Counts the showings and hidings of the progress dialog by its owners
// (ProgressShow, ProgressHide), not those of a box that pauses it.
unsigned s_progress_turns = 0;

// Hides a visible progress dialog while a box is open; shows it again
// (centred, same texts and bar) when the box is gone, unless its owner
// ended it or showed a new one meanwhile (the box's loop runs on).
class ProgressPause {
 public:
  ProgressPause() : m_was_visible(ProgressIsVisible()), m_turn(s_progress_turns) {
    if (m_was_visible) g_dlg_progress->hide_progress();
  }
  ~ProgressPause() {
    if (m_was_visible && g_dlg_progress && m_turn == s_progress_turns)
      g_dlg_progress->show_centered(false);
  }
  ProgressPause(const ProgressPause&) = delete;
  ProgressPause& operator=(const ProgressPause&) = delete;

 private:
  bool m_was_visible;
  unsigned m_turn;
};

// The guard's topic of every notice: one notice box at a time.
const char* const kNoticeTopic = "notice";

// Notices that came while one was open (or being closed, its run not yet
// returned): shown one after the other by that run once it has returned,
// never inside it, so none takes another's place unread.
struct PendingNotice {
  QString text;
  int seconds = 0;
};
std::deque<PendingNotice> s_pending_notices;
// More waiting notices than this are logged and dropped: a daemon sending
// warnings at full rate must not grow the panel.
constexpr size_t kPendingNoticesMax = 16;

void QueueNotice(const QString& text, int seconds) {
  // The same text again: the box that shows it (or will) counts anew.
  if (g_msgbox != nullptr && g_msgbox->isVisible() && g_msgbox->text() == text) {
    g_msgbox_seconds = seconds > 0 ? seconds : 0;
    return;
  }
  for (PendingNotice& waiting : s_pending_notices) {
    if (waiting.text != text) continue;
    waiting.seconds = seconds;
    return;
  }
  if (s_pending_notices.size() >= kPendingNoticesMax) {
    write_log("notice dropped, %d are waiting: %s\n", static_cast<int>(s_pending_notices.size()),
              text.toLocal8Bit().constData());
    return;
  }
  s_pending_notices.push_back({text, seconds});
}

void DeleteInfoBox() {
  QMessageBox* box = g_msgbox;
  g_msgbox = nullptr;
  if (!box) return;
  box->hide();
  box->done(0);
  delete box;
}

}  // namespace

int AskYesNo(const QString& text, QMessageBox::StandardButton button0,
             QMessageBox::StandardButton) {
  PauseScreensaver();
  ProgressPause pause;
  CPromptEditorHold hold;
  QMessageBox box(MainWidget());
  box.setText(text);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(button0 == QMessageBox::No ? QMessageBox::No : QMessageBox::Yes);
  return Prompt()->run(PromptKind::Question, &box, text);
}

int AskUnasked(const QString& text) { return AskYesNo(text, QMessageBox::No, QMessageBox::Yes); }

namespace {

// Where a box of size goes on area (global) clear of keep_clear: the free
// place nearest to the area's centre, else below and right of the items.
// The box lies wholly on the area, over the items if it must (its top-left
// corner wins where the box is larger than the area).
QPoint ClearPlace(const QRect& area, const QSize& size, const std::vector<QRect>& keep_clear) {
  constexpr int kGap = 8;
  const QPoint centred(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
  if (std::optional<QPoint> place = FreePlace(area, size, keep_clear, kGap, centred, centred)) {
    return *place;
  }
  QRect items;
  for (const QRect& item : keep_clear) items |= item;
  const QPoint beside = items.isNull() ? centred : items.bottomRight() + QPoint(kGap, kGap);
  return QPoint(std::max(area.left(), std::min(beside.x(), area.right() + 1 - size.width())),
                std::max(area.top(), std::min(beside.y(), area.bottom() + 1 - size.height())));
}

// The part of the window's screen a box may use: the window (with its
// frame) where that lies on the screen, else the screen's free area.
QRect BoxArea(const QWidget* window) {
  const QRect window_rect = window->frameGeometry();
  const QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return window_rect;
  const QRect on_screen = window_rect & screen->availableGeometry();
  return on_screen.isEmpty() ? screen->availableGeometry() : on_screen;
}

}  // namespace

int AskUnaskedClearOf(const QString& title, const QString& text, QWidget* over,
                      const std::vector<QRect>& keep_clear) {
  PauseScreensaver();
  ProgressPause pause;
  CPromptEditorHold hold;
  QWidget* window = over ? over->window() : MainWidget();
  QDialog box(window, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  box.setObjectName("framed_question");
  box.setWindowTitle(title);
  // Its own frame and title line, also where no window manager draws them.
  box.setStyleSheet(
      "QDialog#framed_question { border: 2px solid rgb(0,0,128); }"
      "QLabel#framed_question_title { background-color: rgb(0,0,128); color: white; "
      "font-weight: bold; padding: 4px; }");
  auto* layout = new QVBoxLayout(&box);
  layout->setContentsMargins(2, 2, 2, 8);
  auto* title_line = new QLabel(title, &box);
  title_line->setObjectName("framed_question_title");
  layout->addWidget(title_line);
  auto* label = new QLabel(text, &box);
  label->setContentsMargins(12, 8, 12, 8);
  layout->addWidget(label);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, &box);
  buttons->setContentsMargins(12, 0, 12, 0);
  QPushButton* no = buttons->button(QDialogButtonBox::No);
  no->setDefault(true);
  QObject::connect(buttons->button(QDialogButtonBox::Yes), &QPushButton::clicked, &box,
                   [&box] { box.done(QMessageBox::Yes); });
  QObject::connect(no, &QPushButton::clicked, &box, [&box] { box.done(QMessageBox::No); });
  layout->addWidget(buttons);
  box.adjustSize();
  if (window) {
    // Its native window made first: the place is for the box with its frame.
    box.winId();
    box.move(ClearPlace(BoxArea(window), box.frameGeometry().size(), keep_clear));
  }
  no->setFocus();
  return Prompt()->run(PromptKind::Question, &box, text) == QMessageBox::Yes ? QMessageBox::Yes
                                                                             : QMessageBox::No;
}

namespace {

// The notice, shown at once: through the guard, so that a notice asked for
// while one is open waits for it (QueueNotice) instead of opening a box
// inside the open one's loop.
void ShowInfoBoxNow(const QString& text, int seconds) {
  CPromptTurn turn(kNoticeTopic);
  if (!turn) {
    QueueNotice(text, seconds);
    return;
  }
  PauseScreensaver();
  ProgressPause pause;
  CPromptEditorHold hold;
  QString shown = text;
  int shown_seconds = seconds;
  for (;;) {
    DeleteInfoBox();
    g_msgbox_seconds = shown_seconds > 0 ? shown_seconds : 0;
    g_msgbox = new QMessageBox(MainWidget());
    g_msgbox->setText(shown);
    // The box stays allocated after its run; InfoBoxTick or the next call
    // deletes it (the modal run survives a deletion from a nested loop).
    Prompt()->run(PromptKind::Notice, g_msgbox, shown);
    if (s_pending_notices.empty()) break;
    shown = s_pending_notices.front().text;
    shown_seconds = s_pending_notices.front().seconds;
    s_pending_notices.pop_front();
  }
  RestartScreensaverCountdown();
}

}  // namespace

void ShowInfoBox(const QString& text, int seconds) {
  if (PromptItemEditorOpen()) {
    // Possibly from inside the editor's commit: once it is done with.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [text, seconds] { ShowInfoBoxNow(text, seconds); },
        Qt::QueuedConnection);
    return;
  }
  ShowInfoBoxNow(text, seconds);
}

namespace {
QPointer<QLabel> s_note;
// The space a note leaves to the window's sides.
constexpr int kNoteWindowMargin = 8;
}  // namespace

namespace {

// Where a note of size shows on the main window: centred, as low as it can
// lie without covering what the installer types into or presses (a page's
// search row and function keys at the bottom); at the bottom when every
// place covers some.
QPoint NotePlace(QWidget* main, const QSize& size) {
  constexpr int kMargin = 8;
  constexpr int kStep = 4;
  const QRect area(main->mapToGlobal(QPoint(0, 0)), main->size());
  QVector<QRect> inputs;
  for (QWidget* w : main->findChildren<QWidget*>()) {
    if (w->window() != main->window() || !w->isVisible()) continue;
    // A scroll bar runs along its view's whole side: counted, it would leave
    // no free height on a page with a tall view (the logic sheet) and the
    // note would fall over the function keys. A note over a stretch of it
    // hides no button and no text.
    if (qobject_cast<QScrollBar*>(w)) continue;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QTabBar*>(w) || qobject_cast<QAbstractSlider*>(w)) {
      inputs << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
  }
  const int x = area.center().x() - size.width() / 2;
  const int lowest = area.bottom() - size.height() - kMargin;
  for (int y = lowest; y >= area.top() + kMargin; y -= kStep) {
    const QRect place(QPoint(x, y), size);
    if (std::none_of(inputs.begin(), inputs.end(),
                     [&](const QRect& input) { return input.intersects(place); })) {
      return place.topLeft();
    }
  }
  return QPoint(x, lowest);
}

}  // namespace

void ShowNote(const QString& text, int seconds) {
  delete s_note.data();
  auto* note = new QLabel(text, nullptr,
                          Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  s_note = note;
  note->setObjectName("note");
  note->setAttribute(Qt::WA_DeleteOnClose);
  note->setAttribute(Qt::WA_ShowWithoutActivating);
  note->setAttribute(Qt::WA_TransparentForMouseEvents);
  note->setFocusPolicy(Qt::NoFocus);
  note->setWordWrap(false);
  note->setMargin(8);
  note->setStyleSheet(
      "QLabel { background-color: rgb(255,255,225); color: black; "
      "border: 1px solid black; }");
  // The size the text needs on one line per line (adjustSize would hold a
  // window to two thirds of the screen and cut the text). A text wider than
  // the main window wraps at its width: a note is read whole, never cut.
  note->ensurePolished();
  QSize size = note->sizeHint();
  QWidget* main = MainWidget();
  const int widest = main ? main->width() - 2 * kNoteWindowMargin : 0;
  if (widest > 0 && size.width() > widest) {
    note->setWordWrap(true);
    size = QSize(widest, note->heightForWidth(widest));
  }
  note->setFixedSize(size);
  if (main) note->move(NotePlace(main, note->size()));
  note->show();
  QTimer::singleShot(Prompt()->timer_ms(seconds * 1000), note, &QWidget::close);
}

QWidget* ShownNote() { return s_note.data(); }

void InfoBoxTick() {
  if (g_msgbox_seconds <= 0) return;
  --g_msgbox_seconds;
  if (g_msgbox_seconds == 0) DeleteInfoBox();
}

void ProgressShow(int value, int total, const QString& text1, const QString& text2) {
  if (!g_dlg_progress) return;
  ++s_progress_turns;
  g_dlg_progress->set_text1(text1);
  g_dlg_progress->set_text2(text2);
  g_dlg_progress->show_cancel(true);
  g_dlg_progress->set_total(total);
  g_dlg_progress->set_progress(value);
  g_dlg_progress->show_centered(false);
}

void ProgressHide() {
  ++s_progress_turns;
  if (g_dlg_progress) g_dlg_progress->hide_progress();
}

bool ProgressIsCancelled() { return g_dlg_progress && g_dlg_progress->is_cancelled(); }

void ProgressStep() {
  if (g_dlg_progress) g_dlg_progress->step();
}

void ProgressSetValue(int value) {
  if (g_dlg_progress) g_dlg_progress->set_progress(value);
}

void ProgressSetText1(const QString& text) {
  if (g_dlg_progress) g_dlg_progress->set_text1(text);
}

void ProgressSetText2(const QString& text) {
  if (g_dlg_progress) g_dlg_progress->set_text2(text);
}

void ProgressSetTexts(const QString& text1, const QString& text2) {
  ProgressSetText1(text1);
  ProgressSetText2(text2);
}

bool ProgressIsVisible() { return g_dlg_progress && g_dlg_progress->isVisible(); }

void CenterOverWidget(QWidget* reference, QWidget* widget) {
  if (!reference || !widget) return;
  const QRect ref = reference->geometry();
  const QRect own = widget->geometry();
  widget->move(ref.width() / 2 - own.width() / 2 + ref.x(),
               ref.height() / 2 - own.height() / 2 + ref.y());
}

void ShowWindowNormal(QWidget* window) {
  if (!window) return;
  window->showNormal();
  if (g_config.ShowFullScreen != 0 && g_config.EditMode == 0) {
    window->move(0, 0);
    window->setGeometry(0, 0, g_config.m_system_config.ScreenWidth,
                        g_config.m_system_config.ScreenHeight);
  }
}

void ShowBusy(bool on, QWidget*, const QString& text) {
  if (!on) {
    ProgressHide();
    return;
  }
  if (ProgressIsVisible()) return;
  ProgressShow(5, 10, text, QString());
}
