// CQFrame_Eib_Control_SlideShow, control type 5: one picture out of a set
// of up to 64 numbered pictures of the control, chosen by the value of
// data-point slot 0 (picture number = value x Factor + Offset, cut toward
// zero; numbers outside 0 .. 63 change nothing). The pictures are the PNG
// files "bg_dlg/<Name>_<n>.png" of the configuration folder; an empty Name
// becomes "slideshow". Every change of the number reads the file again.
// In edit mode the caption is painted over the picture, and the picture
// dialog (CQFrame_Eib_Control_SlideShow_Config) imports and deletes the
// pictures of the set.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <bitset>
#include <memory>

#include "visu/qframe_eib_control.h"

class QLabel;
class QPushButton;
class QSpinBox;

class CQFrame_Eib_Control_SlideShow : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  static constexpr int PICTURES = 64;

  explicit CQFrame_Eib_Control_SlideShow(QWidget* parent);
  ~CQFrame_Eib_Control_SlideShow() override;

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  // Runs the picture dialog (edit mode).
  void show_options() override;

  // The picture file of number n.
  QString picture_file(int n) const;
  // The picture's rectangle in the control (scaled down to fit with Scale).
  QRect picture_rect() const;
  // Frees the pixmap of slot n.
  void free_picture(int n);

  uint8_t m_picture_nr = 0;
  std::unique_ptr<QPixmap> m_pictures[PICTURES];
  // Numbers whose missing file was logged: logged again only after the file
  // was read once (a value going to and fro would log every change).
  std::bitset<PICTURES> m_missing_logged;

 public slots:
  // Shows picture n (loaded afresh when the number changes or force is
  // set); a number outside 0 .. 63 changes nothing.
  void change_picture(int n, bool force);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// The picture dialog of a picture show: import a picture file under the
// chosen number, delete the picture of that number, step through the set.
class CQFrame_Eib_Control_SlideShow_Config : public QDialog {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_SlideShow_Config(CQFrame_Eib_Control_SlideShow* control);

  CQFrame_Eib_Control_SlideShow* m_control;
  QString m_last_file;
  QPushButton* m_button_import;
  QPushButton* m_button_delete;
  QLabel* m_label_file;
  QPushButton* m_button_minus;
  QSpinBox* m_spin_box;
  QPushButton* m_button_plus;
  QPushButton* m_button_close;

 public slots:
  void slot_button_import_clicked();
  void slot_button_delete_clicked();
  void slot_button_plus_clicked();
  void slot_button_minus_clicked();
  void slot_valueChanged(int value);
};
