// CQFrame_Eib_Control_Android, control type 28: the marker that makes the
// page it lies on a page of the phone app. On the panel it shows a phone
// icon and "(S<AndroidPage>) <Caption>"; it sends nothing and has no action.
#pragma once

#include "visu/qframe_eib_control.h"

class QLabel;

class CQFrame_Eib_Control_Android : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  // Widest the phone icon is ever drawn.
  static constexpr int ICON_MAX_WIDTH = 35;

  explicit CQFrame_Eib_Control_Android(QWidget* parent);

  void update_caption() override;
  void update_style_sheet() override;
  void clicked() override;

  QLabel* m_icon_label = nullptr;
  QLabel* m_name_label = nullptr;
};
