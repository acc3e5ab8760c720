// CQFrame_Eib_Control_Progress, control type 4: the value of data-point
// slot 0 as a horizontal or vertical bar filled from 0 to 100 percent of
// the range MinValue .. MaxValue (both taken as integers), with Caption and
// the value text written over the bar. It only displays.
//
// The fill is floor(|int(value) - int(MinValue)| / step) percent, step
// being (|int(MinValue)| + |int(MaxValue)|) / 100; a range whose integer
// parts are both 0 becomes 0 .. 100. A fill outside 0 .. 100 leaves the
// bar as it was. Param_Float_0 ("Anzeige umkehren") shows 100 minus the
// fill; Vertical turns the bar upright. In edit mode the bar shows 50.
#pragma once

#include <QProgressBar>
#include <QString>

#include <memory>

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Progress;
class CShared_Look;

// The bar: a progress bar that writes its control's text over itself.
class CQFrame_Eib_Control_Progress_Progr : public QProgressBar {
 public:
  explicit CQFrame_Eib_Control_Progress_Progr(CQFrame_Eib_Control_Progress* control);

  CQFrame_Eib_Control_Progress* m_control;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CQFrame_Eib_Control_Progress : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Progress(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void write_html_area(QTextStream& stream) override;
  void set_state(bool state) override;
  void update_caption() override;
  void update_design() override;
  void update_transparent() override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void set_control_geometry(int x, int y, int width, int height) override;
  void show_options() override;

  // Applies a changed Vertical (width and height exchanged) and lays the
  // bar out again.
  void update_orientation();
  // Caption followed by the value text, with "\n" pairs as line breaks.
  QString bar_text();

  CQFrame_Eib_Control_Progress_Progr* m_progress_bar;
  // The shared look the bar draws with in run mode; none while the control
  // carries its sheet itself (in the editor, whose tab-order field takes
  // the sheet's spin-box rule, and below a widget with a sheet).
  std::shared_ptr<CShared_Look> m_bar_look;
  int m_vertical = 0;
  double m_percent = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void apply_bar_orientation();
};
