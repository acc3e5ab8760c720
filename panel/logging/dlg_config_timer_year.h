// CDlg_Config_Timer_Year: the year calendar of one time program, a modal
// dialog in which the user marks day by day whether the program is active
// (the year table YearCalendar of a _timer record, keys Days_On_%d). The
// calendar is laid out by the current year of the clock seam: days a month
// lacks this year show white. Offers all on, all off, invert, weekends,
// copying the calendar onto another time program and the import of days
// from an iCalendar file into a side tree (ics_import.h).
//
// While open, a day's state is the colour of its cell: blue active, light
// grey inactive, white a day the month lacks this year. A click, Space or
// Enter toggles a day; moving the current day (Tab, arrows) changes nothing.
// The dialog opens large enough to show the whole year. "Speichern" stores
// the table into the record; a white cell keeps what the record held (so a
// stored 29 February survives a year without it). Every other way of
// closing gives result 0.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include "timer_program.h"

class CQTable;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidget;

class CDlg_Config_Timer_Year : public QDialog {
  Q_OBJECT

 public:
  static constexpr int ID_IMPORT_ON = 300;
  static constexpr int ID_IMPORT_OFF = 301;

  explicit CDlg_Config_Timer_Year(QWidget* parent);

  // show_dialog, then the modal run (through the prompt); 1 after
  // "Speichern", else 0.
  int exec_dialog();
  void show_dialog();
  // Gives the dialog the size it opens at, as far as the screen area
  // available allows; the calendar's minimum size shows all 12 months with
  // their 31 days and the labels.
  void size_for(const QRect& available);
  void store_table();

  void accept() override;
  void reject() override;

  // The edited record and the first of the caller's 32 records.
  _timer* m_timer = nullptr;
  _timer* m_timers = nullptr;
  _timer m_timer_work;
  CQTable* m_table = nullptr;
  QTreeWidget* m_tree = nullptr;
  QSplitter* m_splitter = nullptr;
  QMenu* m_popup_tree = nullptr;
  QMenu* m_popup_copy = nullptr;
  QPushButton* m_button_copy = nullptr;
  bool m_weekend_off = false;

 public slots:
  void slot_tab_clicked(int row, int column, int button, const QPoint& pos);
  void slot_button_all_on();
  void slot_button_all_off();
  void slot_button_invert();
  void slot_button_sa_so();
  void slot_popup_copy(int id);
  void slot_button_ok();
  void slot_button_cancel();
  void slot_button_ics();
  void slot_tree_customContextMenuRequested(const QPoint& pos);
  void slot_popup_tree(int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void toggle(int row, int column);
  // Sets every cell by fn(cell is blue) -> blue, then whitens the days the
  // months lack.
  template <class Fn>
  void paint_all(Fn blue);
};

// The year of the clock seam's local date.
int CurrentYear();
// Days of month (0..11) in year.
int DaysInMonth(int year, int month);
