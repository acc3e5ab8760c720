// CQFrame_Eib_Control_3D: a row of buttons that keeps a view orientation
// (one of six presets, chosen by number or, with Param_Float_0, by the
// value of data-point slot 0) and imports a picture as "bg_dlg/<Name>_0.png"
// of the configuration folder ("view3d" when the name is empty). It draws
// nothing beyond its buttons, and no control type number creates it; its
// options dialog (CQFrame_Eib_Control_3D_Options) sets the use of preview
// pictures and the first preview picture.
#pragma once

#include <QDialog>

#include "visu/qframe_eib_control.h"

class CQDoubleSpinBox;
class QCheckBox;
class QGridLayout;
class QPushButton;
class QTimer;

class CQFrame_Eib_Control_3D : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  static constexpr int PRESETS = 6;

  explicit CQFrame_Eib_Control_3D(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void on_timer() override;

  // Adds "Konfig..." (edit mode only, once).
  void add_config_button();

  QGridLayout* m_layout;
  QPushButton* m_button_minus;
  QPushButton* m_button_plus;
  QPushButton* m_button_image;
  QPushButton* m_button_config = nullptr;
  double m_rot[3] = {0, 0, 0};
  int m_image_nr = 0;
  QTimer* m_timer;

 public slots:
  void slot_button_image();
  void slot_button_plus();
  void slot_button_minus();
  // Sets the orientation to preset n (0 .. 5); other numbers change nothing.
  void slot_button_rot(int n);
  void slot_timer();
  void slot_button_option();

 protected:
  void showEvent(QShowEvent* event) override;
};

class CQFrame_Eib_Control_3D_Options : public QDialog {
 public:
  CQFrame_Eib_Control_3D_Options();

  QCheckBox* m_check_preview;
  CQDoubleSpinBox* m_spin_first;
  QPushButton* m_button_cancel;
  QPushButton* m_button_ok;
};
