/*
 * Shows one month as a grid of day labels that is built once and then refilled. The slots, the
 * record and the day timer change m_date and end in update_month, which derives each label's text
 * and look from it. While the look is waiting, m_month_waiting holds the day to mark, and
 * update_style_sheet builds the widgets and fills them from it. m_marked_today remembers which day
 * the grid was last drawn for, so that follow_today can tell when the date has changed.
 */
#include "control_calendar.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVariant>
#include <QTimerEvent>
#include <algorithm>

#include "clock.h"
#include "control_common.h"
#include "shell/base/click_sound.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/control_style.h"

namespace {

// Translated when shown: the panel's language, not the machine's locale.
const char* const kWeekdayNames[CQFrame_Eib_Control_CALENDER::DAYS] = {
    QT_TR_NOOP("Mo"), QT_TR_NOOP("Di"), QT_TR_NOOP("Mi"), QT_TR_NOOP("Do"),
    QT_TR_NOOP("Fr"), QT_TR_NOOP("Sa"), QT_TR_NOOP("So")};
const char* const kMonthNames[12] = {
    QT_TR_NOOP("Januar"),    QT_TR_NOOP("Februar"), QT_TR_NOOP("März"),     QT_TR_NOOP("April"),
    QT_TR_NOOP("Mai"),       QT_TR_NOOP("Juni"),    QT_TR_NOOP("Juli"),     QT_TR_NOOP("August"),
    QT_TR_NOOP("September"), QT_TR_NOOP("Oktober"), QT_TR_NOOP("November"), QT_TR_NOOP("Dezember")};

QString DayStyle(const QColor& bg, const QColor& fg) {
  return QStringLiteral("background: rgb(%1, %2, %3); ")
             .arg(bg.red())
             .arg(bg.green())
             .arg(bg.blue()) +
         QStringLiteral("color: rgb(%1, %2, %3); ").arg(fg.red()).arg(fg.green()).arg(fg.blue());
}

// The day labels carry no sheet of their own: Qt would parse and keep one
// per label. The month frame carries one sheet with a rule per look, and a
// label names its look in this property. The rules sit one level above the
// labels, below the control's sheet, so they set what a sheet on each label
// set.
const char kDayLookProperty[] = "dayLook";

QPushButton* MakeArrowButton(QWidget* parent, const char* direction) {
  auto* button = new QPushButton(parent);
  const QPixmap pixmap(ArrowIconPath(direction));
  button->setIcon(QIcon(pixmap));
  // Without this the icon would be scaled down to the style's default icon size.
  if (!pixmap.isNull()) button->setIconSize(pixmap.size());
  button->setDefault(false);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CQFrame_Eib_Control_CALENDER::CQFrame_Eib_Control_CALENDER(QWidget* parent)
    : CQFrame_Eib_Control(parent) {
  InitControlResources();
}

void CQFrame_Eib_Control_CALENDER::build_look() {
  if (look_built()) return;
  auto* outer = new QGridLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);

  m_header = new QFrame(this);
  auto* header_grid = new QGridLayout(m_header);
  header_grid->setContentsMargins(2, 2, 2, 2);
  m_title = new QLabel(m_header);
  m_title->setMaximumHeight(35);
  header_grid->addWidget(m_title, 0, 0, 1, 10);
  outer->addWidget(m_header, 0, 0, 1, 10);

  m_month_frame = new QFrame(this);
  // One seven-column grid serves the whole frame: row 0 splits into 2 + 3 + 2 columns for arrow,
  // month and arrow, and build_days puts the weekdays in row 1 and the weeks in rows 2 to 7.
  auto* grid = new QGridLayout(m_month_frame);
  grid->setContentsMargins(2, 2, 2, 2);
  m_button_minus = MakeArrowButton(m_month_frame, "left");
  grid->addWidget(m_button_minus, 0, 0, 1, 2);
  // The text is a placeholder that update_month replaces.
  m_month_label = new QLabel(QStringLiteral("Oktober 2009"), m_month_frame);
  m_month_label->setAlignment(Qt::AlignCenter);
  grid->addWidget(m_month_label, 0, 2, 1, 3);
  m_button_plus = MakeArrowButton(m_month_frame, "right");
  grid->addWidget(m_button_plus, 0, 5, 1, 2);
  m_month_grid = grid;
  outer->addWidget(m_month_frame, 1, 0, 8, 10);

  m_button_today = new QPushButton(tr("Heute"), this);
  m_button_today->setMaximumHeight(25);
  m_button_today->setDefault(false);
  m_button_today->setAutoDefault(false);
  outer->addWidget(m_button_today, 9, 0, 1, 10);

  connect(m_button_today, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_CALENDER::slot_button_today_clicked);
  connect(m_button_plus, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_CALENDER::slot_button_month_plus_clicked);
  connect(m_button_minus, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_CALENDER::slot_button_month_minus_clicked);
  // What the record set while the widgets were not built.
  if (m_date.isValid()) apply_record_to_look();
  // Built into a control already shown, a widget shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

void CQFrame_Eib_Control_CALENDER::apply_record_to_look() {
  if (g_config.m_system_config.UseKeyboard == 0) m_button_today->setFocusPolicy(Qt::NoFocus);
  m_title->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
}

QDate CQFrame_Eib_Control_CALENDER::today() {
  const struct tm now = GetClock().local_now();
  return QDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

void CQFrame_Eib_Control_CALENDER::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  update_params();
  // Must be set before update_month, which returns on an invalid date, and before build_look,
  // which takes a valid date as the sign that a record has arrived.
  m_date = today();
  if (look_built()) apply_record_to_look();
  if (style_waiting()) {
    m_month_waiting = m_date;
  } else {
    update_month();
  }
}

void CQFrame_Eib_Control_CALENDER::set_state(bool) {}

void CQFrame_Eib_Control_CALENDER::update_caption() {
  CQFrame_Eib_Control::update_caption();
  // Before the look is built nothing is lost: build_look reads the caption from the record.
  if (look_built()) {
    m_title->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
  }
}

void CQFrame_Eib_Control_CALENDER::update_style_sheet() {
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
  if (m_month_waiting.isValid()) {
    const QDate now = m_month_waiting;
    // Cleared before the fill, because follow_today only moves the waiting day and does not redraw
    // while one is set.
    m_month_waiting = QDate();
    update_month(now);
  }
}

void CQFrame_Eib_Control_CALENDER::showEvent(QShowEvent* event) {
  CQFrame_Eib_Control::showEvent(event);
  follow_today();
  start_day_timer();
}

void CQFrame_Eib_Control_CALENDER::hideEvent(QHideEvent* event) {
  CQFrame_Eib_Control::hideEvent(event);
  m_day_timer.stop();
}

// Waits until midnight but at most DAY_CHECK_MAX_MS. At 23:59:30.250, 29750 ms are left and a
// precise timer runs for just that; at 15:00 the wait is capped at 60000 ms and a coarse timer
// will do. The lower bound of 1 covers a leap second, where tm_sec is 60 and the rest of the day
// comes out at zero or less.
void CQFrame_Eib_Control_CALENDER::start_day_timer() {
  // Milliseconds to the next local midnight by the clock seam.
  const struct tm now = GetClock().local_now();
  const int64_t into_day =
      (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec) * 1000LL + GetClock().now_ms() % 1000;
  const int64_t left = 24 * 3600 * 1000LL - into_day;
  const int wait =
      static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(left, DAY_CHECK_MAX_MS)));
  m_day_timer.start(wait, wait < DAY_CHECK_MAX_MS ? Qt::PreciseTimer : Qt::CoarseTimer, this);
}

void CQFrame_Eib_Control_CALENDER::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_day_timer.timerId()) {
    CQFrame_Eib_Control::timerEvent(event);
    return;
  }
  follow_today();
  // The timer would otherwise repeat with the old interval; the wait has to be worked out afresh
  // from the current time.
  start_day_timer();
}

// Compares for inequality, so a clock set back is followed as well. With 31 January marked and
// January shown, the change to 1 February moves m_date and the grid turns to February. Had the
// user paged to March, m_date would stay and only the mark would be worked out again.
void CQFrame_Eib_Control_CALENDER::follow_today() {
  if (!m_date.isValid()) return;
  const QDate now = today();
  const QDate marked = m_month_waiting.isValid() ? m_month_waiting : m_marked_today;
  if (now == marked) return;
  const bool current_month =
      marked.isValid() && m_date.year() == marked.year() && m_date.month() == marked.month();
  if (current_month) m_date = now;
  if (m_month_waiting.isValid()) {
    m_month_waiting = now;
  } else {
    // Hands on the day read above, so that a midnight in between cannot give two different
    // answers.
    update_month(now);
  }
}

// The base's handling is left out. The grid layout still follows the new size, since Qt informs a
// layout of a resize apart from this handler.
void CQFrame_Eib_Control_CALENDER::resizeEvent(QResizeEvent*) {}

void CQFrame_Eib_Control_CALENDER::slot_button_today_clicked() {
  PlayClickSound(0);
  m_date = today();
  update_month();
}

void CQFrame_Eib_Control_CALENDER::slot_button_month_plus_clicked() {
  // addMonths cuts the day to the length of the target month, so 31 January becomes 28 or 29
  // February. That does no harm, as only the year and month of m_date decide what is shown.
  m_date = m_date.addMonths(1);
  update_month();
}

void CQFrame_Eib_Control_CALENDER::slot_button_month_minus_clicked() {
  m_date = m_date.addMonths(-1);
  update_month();
}

void CQFrame_Eib_Control_CALENDER::build_days() {
  // The labels need m_month_frame as parent and m_month_grid for their places, so the look comes
  // first.
  build_look();
  if (m_days[0][0]) return;
  // Built into a frame already shown, a label shows by itself only when told.
  const bool shown = m_month_frame->isVisible();
  const auto place = [&](QLabel* label, int row, int col) {
    label->setAlignment(Qt::AlignCenter);
    m_month_grid->addWidget(label, row, col);
    if (shown) label->show();
  };
  for (int col = 0; col < DAYS; ++col) {
    m_weekdays[col] = new QLabel(tr(kWeekdayNames[col]), m_month_frame);
    place(m_weekdays[col], 1, col);
  }
  for (int row = 0; row < WEEKS; ++row) {
    for (int col = 0; col < DAYS; ++col) {
      m_days[row][col] = new QLabel(m_month_frame);
      place(m_days[row][col], row + 2, col);
    }
  }
}

QString CQFrame_Eib_Control_CALENDER::day_style(DayLook look) const {
  const QColor fg = RecordColor(m_eib_control.Font_Color_Off);
  switch (look) {
    case DAY_GREY:
      return DayStyle(Qt::lightGray, Qt::black);
    case DAY_TODAY:
      return DayStyle(Qt::red, fg);
    case DAY_OWN:
      break;
  }
  return DayStyle(RecordColor(m_eib_control.Bg_Color_Off), fg);
}

// The label must exist, so build_days has to have run. A label without the property reads as
// DAY_OWN.
CQFrame_Eib_Control_CALENDER::DayLook CQFrame_Eib_Control_CALENDER::day_look(int row,
                                                                             int col) const {
  return static_cast<DayLook>(m_days[row][col]->property(kDayLookProperty).toInt());
}

void CQFrame_Eib_Control_CALENDER::update_month(QDate now) {
  if (!m_date.isValid()) return;
  build_days();
  if (!now.isValid()) now = today();
  m_marked_today = now;
  m_month_label->setText(QStringLiteral("%1 %2")
                             .arg(tr(kMonthNames[m_date.month() - 1]))
                             .arg(m_date.year(), 4, 10, QChar('0')));
  const int month = m_date.month();
  QDate day(m_date.year(), month, 1);
  // 1 October 2009 is a Thursday, day 4, so the grid goes back 3 days to 28 September and its 42
  // cells end on 8 November. Six rows are enough for any month: at most 6 leading days plus 31
  // make 37.
  day = day.addDays(1 - day.dayOfWeek());  // back to the Monday on or before the 1st
  QString sheet;
  for (DayLook look : {DAY_OWN, DAY_GREY, DAY_TODAY}) {
    sheet += QStringLiteral("QLabel[%1=\"%2\"] { %3} ")
                 .arg(QLatin1String(kDayLookProperty))
                 .arg(look)
                 .arg(day_style(look));
  }
  // The sheet changes only with the record's colours, so paging through months does not make Qt
  // parse it again. It is set before the loop so that labels are polished against the current
  // rules.
  if (m_month_frame->styleSheet() != sheet) m_month_frame->setStyleSheet(sheet);
  for (int row = 0; row < WEEKS; ++row) {
    for (int col = 0; col < DAYS; ++col) {
      QLabel* label = m_days[row][col];
      label->setText(day.toString(QStringLiteral("dd")));
      DayLook look = day.month() == month ? DAY_OWN : DAY_GREY;
      // Comes last so that today wins over both other looks, even when it falls among a
      // neighbouring month's days.
      if (day == now) look = DAY_TODAY;
      const QVariant was = label->property(kDayLookProperty);
      // An unset property also converts to 0, the value of DAY_OWN. Without the isValid test a new
      // label for an own day would never get the property, and no rule of the sheet would match
      // it.
      if (!was.isValid() || was.toInt() != look) {
        label->setProperty(kDayLookProperty, static_cast<int>(look));
        // The sheet's rules follow a property only when polished again.
        label->style()->unpolish(label);
        label->style()->polish(label);
        label->update();
      }
      day = day.addDays(1);
    }
  }
}
