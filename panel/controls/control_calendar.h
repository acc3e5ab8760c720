// CQFrame_Eib_Control_CALENDER (control type 13): a wall-calendar view of
// one month, six week rows of seven days, Monday first. Days of the shown
// month in the record's off colours, neighbouring months' days grey,
// today red. Two arrow buttons step by one month, "Heute" returns to the
// current month. It only displays dates: it shows no data-point value and
// sends nothing. Today comes from the clock seam. While the calendar is
// shown, a timer of its own wakes it when the day ends (at the latest once
// a minute, so that a clock that was set is followed); hidden, it waits and
// looks at the date when it is shown again.
#pragma once

#include <QBasicTimer>
#include <QDate>

#include "visu/qframe_eib_control.h"

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;

class CQFrame_Eib_Control_CALENDER : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  static constexpr int WEEKS = 6;
  static constexpr int DAYS = 7;

  explicit CQFrame_Eib_Control_CALENDER(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_caption() override;
  void update_style_sheet() override;
  // At midnight today's mark moves, and a calendar showing the month of the
  // day that ended turns with the clock: what the day timer does.
  void follow_today();
  // The longest wait of the day timer.
  static constexpr int DAY_CHECK_MAX_MS = 60000;
  bool day_timer_running() const { return m_day_timer.isActive(); }

  // Fills the month label and the 42 day labels from the shown date, today
  // by the clock seam unless given.
  void update_month(QDate now = QDate());

  // How a day label looks: a day of the shown month, of a neighbouring
  // month, today.
  enum DayLook { DAY_OWN = 0, DAY_GREY = 1, DAY_TODAY = 2 };
  // The colours of a look as a sheet ("background: ...; color: ...; ").
  QString day_style(DayLook look) const;
  // The look of day label row, col.
  DayLook day_look(int row, int col) const;

  // Today's date by the clock seam.
  static QDate today();
  // Builds the title, the month row and "Heute" (once, when the page is
  // first shown) and shows in them what the record set meanwhile.
  void build_look();
  bool look_built() const { return m_header != nullptr; }
  // Builds the look and the weekday and day labels, once: the month is
  // first filled when the calendar's page is first shown.
  void build_days();

  // Null until build_look.
  QFrame* m_header = nullptr;
  QLabel* m_title = nullptr;
  QFrame* m_month_frame = nullptr;
  QGridLayout* m_month_grid = nullptr;
  QPushButton* m_button_minus = nullptr;
  QLabel* m_month_label = nullptr;
  QPushButton* m_button_plus = nullptr;
  // Null until build_days.
  QLabel* m_weekdays[DAYS] = {};
  QLabel* m_days[WEEKS][DAYS] = {};
  QPushButton* m_button_today = nullptr;
  // Some day of the shown month; null until set_eib_control.
  QDate m_date;
  // On a hidden page the days are filled with the look (update_style_sheet),
  // today as it was when the record was applied.
  QDate m_month_waiting;
  // The day marked as today in the grid.
  QDate m_marked_today;

 public slots:
  void slot_button_today_clicked();
  void slot_button_month_plus_clicked();
  void slot_button_month_minus_clicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Focus of "Heute" and the title from the record.
  void apply_record_to_look();
  // Runs while the calendar is shown (hidden, it looks at the date when it
  // is shown again); fires when the day ends.
  QBasicTimer m_day_timer;
  void start_day_timer();
};
