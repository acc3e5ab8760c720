/*
 * Pop-ups for operating a shutter or a venetian blind, built on a shared base that works on
 * columns of slider, read-out and two arrows. Arrows move the slider, and the slider's
 * valueChanged writes the set point, so dragging, tapping and repeating share one path to the bus.
 * In the other direction tick compares the control's reported positions with those last shown and
 * updates read-out and slider under m_init, which keeps the change from being sent back. A derived
 * constructor must fill m_columns before it calls start, which loads the positions and starts the
 * timers.
 */
#include "control_rollo_dlg.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTimerEvent>

#include "control_common.h"
#include "control_rollo.h"
#include "shell/base/main_services.h"
#include "shell/base/prompt.h"

namespace {

const char kReadoutStyle[] =
    "border: 1px solid black; border-radius: 3px; background-color: rgb(198, 228, 228);";
const char kTitleStyle[] = "border: 1px solid black; border-radius: 3px; text-align: center center";

// Up to six significant digits without trailing zeros: 50 gives "50 %" and 42.5 gives "42.5 %".
QString PositionText(double position) {
  return QStringLiteral("%1 %").arg(QString::number(position, 'g', 6));
}

}  // namespace

// --- shared part -------------------------------------------------------------------

CQFrame_Eib_Control_Rollo_Dlg::CQFrame_Eib_Control_Rollo_Dlg(CQFrame_Eib_Control_Rollo* control)
    : QDialog(control, Qt::Tool), m_control(control) {
  InitControlResources();
  // The derived constructors fetch this layout back with a cast, so it has to stay a QGridLayout.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
}

QPushButton* CQFrame_Eib_Control_Rollo_Dlg::make_arrow(const char* direction) {
  auto* button = new QPushButton(this);
  button->setIcon(SharedIcon(ArrowIconPath(direction)));
  // Buttons in a QDialog are auto-default, so Enter could trigger an arrow and move the shutter.
  // Both settings are switched off to prevent that.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QSlider* CQFrame_Eib_Control_Rollo_Dlg::make_slider() {
  auto* slider = new QSlider(Qt::Vertical, this);
  // A vertical slider normally has its minimum at the bottom. Inverted, 0 is at the top and 100 at
  // the bottom, matching the up and down arrows.
  slider->setInvertedAppearance(true);
  // Without tracking, valueChanged comes when the handle is released, so a drag writes one
  // position and not a stream of them.
  slider->setTracking(false);
  slider->setRange(0, 100);
  // This is also the distance of one arrow step, since step reads it back.
  slider->setSingleStep(5);
  slider->setMinimumWidth(50);
  return slider;
}

QLabel* CQFrame_Eib_Control_Rollo_Dlg::make_readout() {
  // The text is a placeholder that start replaces with the real position.
  auto* label = new QLabel(QStringLiteral("100%"), this);
  label->setAlignment(Qt::AlignCenter);
  label->setMaximumHeight(35);
  label->setStyleSheet(QString::fromLatin1(kReadoutStyle));
  return label;
}

QLabel* CQFrame_Eib_Control_Rollo_Dlg::make_title(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setStyleSheet(QString::fromLatin1(kTitleStyle));
  return label;
}

QPushButton* CQFrame_Eib_Control_Rollo_Dlg::make_button(const char* text) {
  return new QPushButton(tr(text), this);
}

// Call it last in a derived constructor: it walks m_columns, and the sliders are already connected
// by then. m_init keeps the initial setValue calls from being sent as set points.
void CQFrame_Eib_Control_Rollo_Dlg::start(const QString& title) {
  m_init = true;
  for (Column& column : m_columns) {
    column.slider->setValue(TruncToInt(*column.position, 0, 100));
    column.label->setText(PositionText(*column.position));
    *column.shown = *column.position;
  }
  setWindowTitle(title);
  m_init = false;
  m_timer_id = startTimer(Prompt()->timer_ms(TICK_MS));
  // With the dialog as context, Qt drops this call if the dialog is destroyed first. The time runs
  // from opening and is not extended by use.
  QTimer::singleShot(Prompt()->timer_ms(AUTO_CLOSE_MS), this, &QWidget::close);
}

// The slider limits the value to its range: 98 plus 5 becomes 100. The write follows from
// valueChanged, so at the end stop, where nothing changes, nothing is sent.
void CQFrame_Eib_Control_Rollo_Dlg::step(QSlider* slider, int direction) {
  slider->setValue(slider->value() + direction * slider->singleStep());
}

// Only starts the delay. The single step of a tap comes from the clicked slot, later ones from
// tick.
void CQFrame_Eib_Control_Rollo_Dlg::arrow_pressed() { m_repeat_delay = REPEAT_DELAY_TICKS; }

// Qt emits released before clicked, so the repeat has already ended when the click makes its own
// step.
void CQFrame_Eib_Control_Rollo_Dlg::arrow_released(bool plus) {
  if (plus) {
    m_repeat_plus = false;
  } else {
    m_repeat_minus = false;
  }
  m_repeat_delay = 0;
}

// Closes on a lock, then handles the repeat, then the reported positions. The lock is tested first
// so that a held arrow makes no further step.
void CQFrame_Eib_Control_Rollo_Dlg::tick() {
  if (!m_control->isEnabled()) {
    close();
    return;
  }
  bool held = false;
  for (const Column& column : m_columns)
    held = held || column.plus->isDown() || column.minus->isDown();
  // When the delay runs out, the arrow that is down decides the direction, and the opposite flag
  // is cleared so that only one direction repeats.
  if (m_repeat_delay > 0 && --m_repeat_delay == 0) {
    for (const Column& column : m_columns) {
      if (column.plus->isDown()) {
        m_repeat_plus = true;
        m_repeat_minus = false;
      }
      if (column.minus->isDown()) {
        m_repeat_minus = true;
        m_repeat_plus = false;
      }
    }
  }
  // With no arrow down a leftover delay is dropped, so it cannot run into the next press.
  if (!held) m_repeat_delay = 0;
  for (const Column& column : m_columns) {
    // The repeat flags are shared by the columns; the isDown test picks the slider that moves.
    // Each tick moves it by 5, for example from 40 to 45.
    if (m_repeat_plus && column.plus->isDown()) step(column.slider, 1);
    if (m_repeat_minus && column.minus->isDown()) step(column.slider, -1);
  }
  for (Column& column : m_columns) {
    // An exact comparison works here because shown is a plain copy of an earlier position.
    if (*column.position != *column.shown) {
      column.label->setText(PositionText(*column.position));
      *column.shown = *column.position;
      // The slider stands where the shutter is, so that an arrow steps from
      // there; one the user holds is left alone. Nothing is sent.
      if (!column.slider->isSliderDown() && !column.plus->isDown() && !column.minus->isDown()) {
        // Without m_init a reported position of 40 would go straight back to the bus as a set
        // point of 40.
        m_init = true;
        column.slider->setValue(TruncToInt(*column.position, 0, 100));
        m_init = false;
      }
    }
  }
}

void CQFrame_Eib_Control_Rollo_Dlg::timerEvent(QTimerEvent* event) {
  // Other timers of the dialog are left to Qt.
  if (event->timerId() == m_timer_id) {
    tick();
  } else {
    QDialog::timerEvent(event);
  }
}

// Places the pop-up at its control but inside the main window. This happens on showing, when the
// dialog's size is known. Without a main widget the position stays as Qt chose it.
void CQFrame_Eib_Control_Rollo_Dlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QWidget* main = MainWidget();
  if (!main) return;
  const QRect frame = main->geometry();
  const int w = width();
  const int h = height();
  int x = m_control->x() + frame.x();
  int y = m_control->y() + frame.y();
  // With a main window 800 wide at x = 0 and a pop-up 200 wide, a control at 700 would reach 900,
  // so x becomes 800 - 200 - 10 = 590.
  if (x + w > frame.x() + frame.width()) x = frame.x() + frame.width() - w - 10;
  if (y + h > frame.y() + frame.height()) y = frame.y() + frame.height() - h - 40;
  // The left and top limits come last and therefore win if the pop-up is too large for the window.
  if (x < frame.x() + 30) x = frame.x() + 30;
  if (y < frame.y() + 40) y = frame.y() + 40;
  setGeometry(x, y, w, h);
}

// --- shutter -------------------------------------------------------------------------

CQFrame_Eib_Control_Rollo_Dlg_Rollo::CQFrame_Eib_Control_Rollo_Dlg_Rollo(
    CQFrame_Eib_Control_Rollo* control)
    : CQFrame_Eib_Control_Rollo_Dlg(control) {
  // The cast relies on the base constructor having installed a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(layout());
  // Minus carries the up arrow because the position counts from 0 at the top.
  m_button_auf_ab_minus = make_arrow("up");
  m_slider_auf_ab = make_slider();
  m_button_auf_ab_plus = make_arrow("down");
  m_label_auf_ab = make_readout();
  m_button_auf = make_button(QT_TR_NOOP("Auf"));
  m_button_stop = make_button(QT_TR_NOOP("Stopp"));
  m_button_ab = make_button(QT_TR_NOOP("Ab"));
  m_button_beenden = make_button(QT_TR_NOOP("Beenden"));
  grid->addWidget(m_button_auf_ab_minus, 0, 0);
  // The slider spans rows 1 to 3, beside the three movement buttons.
  grid->addWidget(m_slider_auf_ab, 1, 0, 3, 1);
  grid->addWidget(m_button_auf_ab_plus, 4, 0);
  grid->addWidget(m_label_auf_ab, 5, 0);
  grid->addWidget(m_button_auf, 1, 1, 1, 2);
  grid->addWidget(m_button_stop, 2, 1, 1, 2);
  grid->addWidget(m_button_ab, 3, 1, 1, 2);
  grid->addWidget(m_button_beenden, 7, 0, 1, 5);

  using Self = CQFrame_Eib_Control_Rollo_Dlg_Rollo;
  connect(m_button_auf, &QPushButton::clicked, this, &Self::slot_button_auf);
  connect(m_button_stop, &QPushButton::clicked, this, &Self::slot_button_stop);
  connect(m_button_ab, &QPushButton::clicked, this, &Self::slot_button_ab);
  connect_arrow(m_button_auf_ab_plus, &Self::slot_button_auf_ab_plus_pressed,
                &Self::slot_button_auf_ab_plus_released, &Self::slot_button_auf_ab_plus_clicked);
  connect_arrow(m_button_auf_ab_minus, &Self::slot_button_auf_ab_minus_pressed,
                &Self::slot_button_auf_ab_minus_released, &Self::slot_button_auf_ab_minus_clicked);
  connect(m_slider_auf_ab, &QSlider::valueChanged, this, &Self::slot_slider_auf_ab_valueChanged);
  connect(m_button_beenden, &QPushButton::clicked, this, &QWidget::close);

  // The position pointer leads into the control, so the control has to outlive the dialog.
  // m_shown_value is the dialog's own record of what it last displayed.
  m_columns.push_back({m_slider_auf_ab, m_label_auf_ab, m_button_auf_ab_plus, m_button_auf_ab_minus,
                       &control->m_rollo_hoehe, &m_shown_value});
  start(tr("Rollo"));
}

// The movement buttons write straight to their slot and leave the slider alone; it follows once a
// new position is reported.
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_auf() { m_control->send_to_slot(0, 0); }
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_stop() { m_control->send_to_slot(1, 1); }
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_ab() { m_control->send_to_slot(0, 1); }
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_auf_ab_plus_pressed() { arrow_pressed(); }
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_auf_ab_plus_released() {
  arrow_released(true);
}
// A tap from 40 moves the slider to 45, and its valueChanged slot then writes 45 to slot 2.
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_auf_ab_plus_clicked() {
  step(m_slider_auf_ab, 1);
}
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_auf_ab_minus_pressed() { arrow_pressed(); }
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_auf_ab_minus_released() {
  arrow_released(false);
}
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_button_auf_ab_minus_clicked() {
  step(m_slider_auf_ab, -1);
}
// Drags, taps and repeats all end here. Changes made under m_init come from the control itself and
// are not written back.
void CQFrame_Eib_Control_Rollo_Dlg_Rollo::slot_slider_auf_ab_valueChanged(int value) {
  if (m_init || m_control->edit_mode()) return;
  m_control->send_to_slot(2, value);
}

// --- venetian blind -----------------------------------------------------------------

CQFrame_Eib_Control_Rollo_Dlg_Raffstor::CQFrame_Eib_Control_Rollo_Dlg_Raffstor(
    CQFrame_Eib_Control_Rollo* control)
    : CQFrame_Eib_Control_Rollo_Dlg(control) {
  auto* grid = static_cast<QGridLayout*>(layout());
  m_button_auf = make_button(QT_TR_NOOP("Auf"));
  m_button_ab = make_button(QT_TR_NOOP("Ab"));
  m_button_lamelle_auf = make_button(QT_TR_NOOP("Lamelle Auf"));
  m_button_lamelle_ab = make_button(QT_TR_NOOP("Lamelle Ab"));
  m_button_auf_ab_minus = make_arrow("up");
  m_slider_auf_ab = make_slider();
  m_button_auf_ab_plus = make_arrow("down");
  m_label_auf_ab = make_readout();
  m_button_lamelle_auf_ab_minus = make_arrow("up");
  m_slider_lamelle_auf_ab = make_slider();
  m_button_lamelle_auf_ab_plus = make_arrow("down");
  m_label_lamelle_auf_ab = make_readout();
  m_button_beenden = make_button(QT_TR_NOOP("Beenden"));

  // The titles take row 0, so the rest sits one row lower than in the shutter pop-up.
  grid->addWidget(make_title(tr("Höhe")), 0, 0);
  grid->addWidget(m_button_auf_ab_minus, 1, 0);
  grid->addWidget(m_slider_auf_ab, 2, 0, 3, 1);
  grid->addWidget(m_button_auf_ab_plus, 5, 0);
  grid->addWidget(m_label_auf_ab, 6, 0);
  grid->addWidget(m_button_auf, 1, 1, 1, 2);
  // The slat buttons stand between Auf and Ab, so the four fill the rows beside the sliders.
  grid->addWidget(m_button_lamelle_auf, 2, 1, 1, 2);
  grid->addWidget(m_button_lamelle_ab, 3, 1, 1, 2);
  grid->addWidget(m_button_ab, 4, 1, 1, 2);
  grid->addWidget(make_title(tr("Lamelle")), 0, 3);
  grid->addWidget(m_button_lamelle_auf_ab_minus, 1, 3);
  grid->addWidget(m_slider_lamelle_auf_ab, 2, 3, 3, 1);
  grid->addWidget(m_button_lamelle_auf_ab_plus, 5, 3);
  grid->addWidget(m_label_lamelle_auf_ab, 6, 3);
  grid->addWidget(m_button_beenden, 7, 0, 1, 4);

  using Self = CQFrame_Eib_Control_Rollo_Dlg_Raffstor;
  connect(m_button_auf, &QPushButton::clicked, this, &Self::slot_button_auf);
  connect(m_button_ab, &QPushButton::clicked, this, &Self::slot_button_ab);
  connect(m_button_lamelle_auf, &QPushButton::clicked, this, &Self::slot_button_lamelle_auf);
  connect(m_button_lamelle_ab, &QPushButton::clicked, this, &Self::slot_button_lamelle_ab);
  connect_arrow(m_button_auf_ab_plus, &Self::slot_button_auf_ab_plus_pressed,
                &Self::slot_button_auf_ab_plus_released, &Self::slot_button_auf_ab_plus_clicked);
  connect_arrow(m_button_auf_ab_minus, &Self::slot_button_auf_ab_minus_pressed,
                &Self::slot_button_auf_ab_minus_released, &Self::slot_button_auf_ab_minus_clicked);
  connect_arrow(m_button_lamelle_auf_ab_plus, &Self::slot_button_lamelle_auf_ab_plus_pressed,
                &Self::slot_button_lamelle_auf_ab_plus_released,
                &Self::slot_button_lamelle_auf_ab_plus_clicked);
  connect_arrow(m_button_lamelle_auf_ab_minus, &Self::slot_button_lamelle_auf_ab_minus_pressed,
                &Self::slot_button_lamelle_auf_ab_minus_released,
                &Self::slot_button_lamelle_auf_ab_minus_clicked);
  connect(m_slider_auf_ab, &QSlider::valueChanged, this, &Self::slot_slider_auf_ab_valueChanged);
  connect(m_slider_lamelle_auf_ab, &QSlider::valueChanged, this,
          &Self::slot_slider_lamelle_auf_ab_valueChanged);
  connect(m_button_beenden, &QPushButton::clicked, this, &QWidget::close);

  // Two columns, height and slat, each with its own position and shown value. tick serves both, so
  // a report for one leaves the other's slider where it is.
  m_columns.push_back({m_slider_auf_ab, m_label_auf_ab, m_button_auf_ab_plus, m_button_auf_ab_minus,
                       &control->m_raff_hoehe, &m_shown_height});
  m_columns.push_back({m_slider_lamelle_auf_ab, m_label_lamelle_auf_ab,
                       m_button_lamelle_auf_ab_plus, m_button_lamelle_auf_ab_minus,
                       &control->m_raff_lamelle, &m_shown_slat});
  // Comes after both columns are registered, since start sets only the sliders it finds in
  // m_columns.
  start(tr("Raffstor"));
}

using Raffstor = CQFrame_Eib_Control_Rollo_Dlg_Raffstor;

// Slot 0 moves the blind and slot 2 turns the slats; in both, 0 is up and 1 is down.
void Raffstor::slot_button_auf() { m_control->send_to_slot(0, 0); }
void Raffstor::slot_button_ab() { m_control->send_to_slot(0, 1); }
void Raffstor::slot_button_lamelle_auf() { m_control->send_to_slot(2, 0); }
void Raffstor::slot_button_lamelle_ab() { m_control->send_to_slot(2, 1); }
// The press and release slots of both columns share one delay and one pair of flags in the base;
// only the clicked slots name a slider.
void Raffstor::slot_button_auf_ab_plus_pressed() { arrow_pressed(); }
void Raffstor::slot_button_auf_ab_plus_released() { arrow_released(true); }
void Raffstor::slot_button_auf_ab_plus_clicked() { step(m_slider_auf_ab, 1); }
void Raffstor::slot_button_auf_ab_minus_pressed() { arrow_pressed(); }
void Raffstor::slot_button_auf_ab_minus_released() { arrow_released(false); }
void Raffstor::slot_button_auf_ab_minus_clicked() { step(m_slider_auf_ab, -1); }
void Raffstor::slot_button_lamelle_auf_ab_plus_pressed() { arrow_pressed(); }
void Raffstor::slot_button_lamelle_auf_ab_plus_released() { arrow_released(true); }
void Raffstor::slot_button_lamelle_auf_ab_plus_clicked() { step(m_slider_lamelle_auf_ab, 1); }
void Raffstor::slot_button_lamelle_auf_ab_minus_pressed() { arrow_pressed(); }
void Raffstor::slot_button_lamelle_auf_ab_minus_released() { arrow_released(false); }
void Raffstor::slot_button_lamelle_auf_ab_minus_clicked() { step(m_slider_lamelle_auf_ab, -1); }

// Height is slot 1 here, not slot 2 as for the shutter, where slot 1 is stop.
void Raffstor::slot_slider_auf_ab_valueChanged(int value) {
  if (m_init || m_control->edit_mode()) return;
  m_control->send_to_slot(1, value);
}

// The slat position goes to slot 3; slot 2 takes only the slat's up or down command.
void Raffstor::slot_slider_lamelle_auf_ab_valueChanged(int value) {
  if (m_init || m_control->edit_mode()) return;
  m_control->send_to_slot(3, value);
}
