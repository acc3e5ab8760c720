/*
 * Shows a fixed-size wait window that stays in front while a long operation steps its bar. The
 * operation sets the total, shows the dialog centred, steps it and polls the cancel flag, which
 * the button's slot raises. show_cancel, show_centered and hide_progress each clear that flag, so
 * it has to be polled before the next of these calls. The show and hide events start and stop the
 * timer whose ticks raise the window.
 */
#include "dlg_progress.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 120;
}  // namespace

QDlg_Progress::QDlg_Progress(QWidget* parent, Qt::WindowFlags)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  const QString blanks(24, QLatin1Char(' '));
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_label1 = new QLabel(blanks, this);
  m_label2 = new QLabel(blanks, this);
  m_button_cancel = new QPushButton(tr("Abbrechen"), this);
  // Hidden explicitly, so showing the dialog does not bring the button up with it;
  // show_cancel(true) has to.
  m_button_cancel->hide();

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->addWidget(m_label1, 0, 0, 1, 5);
  grid->addWidget(m_progress, 1, 0, 1, 5);
  grid->addWidget(m_label2, 2, 0, 1, 5);
  grid->addWidget(m_button_cancel, 4, 1, 1, 3);

  setAutoFillBackground(true);
  setWindowTitle(tr("Bitte Warten..."));
  setFixedWidth(kWidth);
  setMinimumHeight(kHeight);
  connect(m_button_cancel, &QPushButton::clicked, this, &QDlg_Progress::slot_cancel);
}

void QDlg_Progress::set_total(int steps) {
  m_progress->setRange(0, steps);
  // A new range keeps an old value that still fits: at 50 of 100, a new total of 200 would go on
  // from 50.
  m_progress->setValue(0);
}

void QDlg_Progress::set_progress(int value) { m_progress->setValue(value); }

void QDlg_Progress::step() {
  // With the bar at 100 of 100, next is 101, the total becomes 200 and the bar shows 101 of 200. A
  // total of 0 stays 0 when doubled, and the bar then takes any value.
  const int next = m_progress->value() + 1;
  // The bar refuses values above its total, so the total grows first.
  if (next > m_progress->maximum()) m_progress->setMaximum(2 * m_progress->maximum());
  m_progress->setValue(next);
}

void QDlg_Progress::set_text1(const QString& text) { m_label1->setText(text); }

void QDlg_Progress::set_text2(const QString& text) { m_label2->setText(text); }

void QDlg_Progress::show_cancel(bool show) {
  m_cancelled = false;
  m_button_cancel->setVisible(show);
}

void QDlg_Progress::center_on_desktop() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
}

void QDlg_Progress::show_centered(bool process_events) {
  m_cancelled = false;
  // Fixed before centring, which works from the dialog's current width and height.
  setFixedSize(kWidth, kHeight);
  center_on_desktop();
  show();
  // Centred again in case the window system placed the window elsewhere when it was shown.
  center_on_desktop();
  if (process_events) {
    // Lets the dialog paint before the caller goes on with work that may not return to the event
    // loop. User input held back here stays queued for later.
    QCoreApplication::processEvents(
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 10);
  }
  raise();
}

void QDlg_Progress::hide_progress() {
  m_cancelled = false;
  hide();
}

int QDlg_Progress::total() const { return m_progress->maximum(); }

int QDlg_Progress::value() const { return m_progress->value(); }

QString QDlg_Progress::text1() const { return m_label1->text(); }

QString QDlg_Progress::text2() const { return m_label2->text(); }

// Asks for the button's own hidden state, so the answer also holds while the dialog itself is not
// shown; isVisible would be false then.
bool QDlg_Progress::cancel_visible() const { return !m_button_cancel->isHidden(); }

void QDlg_Progress::slot_cancel() {
  m_cancelled = true;
  done(0);
}

void QDlg_Progress::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_raise_timer.timerId()) {
    if (isVisible()) raise();
    return;
  }
  QDialog::timerEvent(event);
}

void QDlg_Progress::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show event also comes when a minimised window is restored; a timer already running keeps its
  // rhythm.
  if (!m_raise_timer.isActive()) m_raise_timer.start(1000, this);
}

void QDlg_Progress::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  m_raise_timer.stop();
}
