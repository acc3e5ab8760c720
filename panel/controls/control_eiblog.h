// CQFrame_Eib_Control_EIBLOG (control type 8): the telegram list. A small
// two-line panel shows the caption and the date, time and value of the last
// telegram that concerned one of its data points; the last 32 changes of
// that value (newest first, held in memory only) are listed in a window of
// its own, opened with the control's button or a right click.
#pragma once

#include <QColor>
#include <QDialog>
#include <deque>
#include <optional>

#include "visu/qframe_eib_control.h"

class CQTable;
class QLabel;
class QPushButton;

// The list window: the table of changes, "Beenden" and "CLR".
class CQFrame_Eib_Control_EIBLOG_Dlg : public QDialog {
  Q_OBJECT

 public:
  // Rows kept at most.
  static constexpr int MAX_ROWS = 32;

  explicit CQFrame_Eib_Control_EIBLOG_Dlg(QWidget* parent);

  // Widens the window so that every column shows without scrolling.
  void fit_columns();

  CQTable* m_table;
  QPushButton* m_button_close;
  QPushButton* m_button_clr;

 public slots:
  void slot_clr();
};

class CQFrame_Eib_Control_EIBLOG : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_EIBLOG(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_caption() override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void show_options() override;
  // Hides a shown list window, else shows it ("CLR" for user 0 only).
  void toggle_list();
  // The list window, built with the kept rows when first asked for.
  CQFrame_Eib_Control_EIBLOG_Dlg* list_window();

  QLabel* m_label_caption;
  QLabel* m_label_date;
  QLabel* m_label_time;
  QLabel* m_label_value;
  QPushButton* m_button_list;
  // Value of the newest row; unset until the first telegram.
  std::optional<float> m_last_listed;
  // Null until the list window is first opened: the rows are kept here and
  // put into its table when it is built.
  CQFrame_Eib_Control_EIBLOG_Dlg* m_dlg = nullptr;

 public slots:
  void slot_button_max_clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // One listed change: the table's four texts and its row colour (a
  // switch's only).
  struct _eiblog_row {
    QString texts[4];
    QColor color;
  };

  void apply_single_line();
  QString caption_text() const;
  void put_row(const _eiblog_row& row);

  // The listed changes, newest first, at most MAX_ROWS.
  std::deque<_eiblog_row> m_rows;
};
