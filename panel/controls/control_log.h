// CQFrame_Eib_Control_LOG, control type 10: the value history chart. It
// records, in the panel's memory only, each new value its data points take
// while the control exists and draws them as one curve in a trend chart
// (CQFrame_Scope, channel 0). A title bar shows the caption and the last
// recorded value with the date and time it arrived; "Löschen" clears the
// history after a question, "Max" / "Min" enlarges the control over the
// page and restores it.
//
// A value equal to the last recorded one (as decoded, before Factor and
// Offset) adds nothing. The history holds at most HISTORY_LIMIT + 1 points:
// beyond HISTORY_LIMIT the HISTORY_TRIM oldest go before the next is added.
// Values that are no finite number are not recorded.
//
// Param_Float_0 hides both buttons, Param_Float_1 the title bar;
// Font_Color_Off colours the curve and grid, Bg_Color_Off the chart.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <optional>

#include "visu/qframe_eib_control.h"
#include "visu/qframe_scope.h"

class QFrame;
class QLabel;
class QPushButton;

class CQFrame_Eib_Control_LOG : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  static constexpr size_t HISTORY_LIMIT = 8192;
  static constexpr size_t HISTORY_TRIM = 10;

  explicit CQFrame_Eib_Control_LOG(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_caption() override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void set_control_geometry(int x, int y, int width, int height) override;
  void show_options() override;

  // The recorded points (channel 0 of the chart's data).
  const CScope_Channel& history() const { return m_history[0]; }

  // Builds the widgets now unless they are built: with the control's look
  // (update_style_sheet), on a page not shown yet when the page is first
  // shown. Until then the control keeps the title texts values change.
  void build_look();
  bool look_built() const { return m_frame_title != nullptr; }

  QFrame* m_frame_title = nullptr;
  QLabel* m_label_title = nullptr;
  QLabel* m_label_value = nullptr;
  QLabel* m_label_date = nullptr;
  QLabel* m_label_time = nullptr;
  CQFrame_Scope* m_scope = nullptr;
  QPushButton* m_button_clr = nullptr;
  QPushButton* m_button_min_max = nullptr;
  bool m_maximized = false;
  // Last recorded value as decoded; unset until the first value. (Not the
  // base's m_last_value, which serves the button actions.)
  std::optional<double> m_last_value;

 public slots:
  void slot_button_clr_clicked();
  void slot_button_min_max_clicked();
  void slot_cursor_right_button_up(qint64 time, double value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Values that came while the page was hidden changed the title's texts
  // without a layout pass: the grids are laid out again before showing, or
  // the title squeezed the buttons below it.
  void showEvent(QShowEvent* event) override;

 private:
  // The widget steps of set_eib_control.
  void configure_look();
  // Shows text on label (null while not built) and keeps it in kept.
  static void show_text(QLabel* label, QString& kept, const QString& text);
  bool m_configured = false;
  // The value, date and time of the title row (null: as built).
  QString m_value_text;
  QString m_date_text;
  QString m_time_text;
  void refresh_chart();
  void apply_visibility();
  void set_chart_labels(bool shown);

  CScope_Channels m_history;
};
