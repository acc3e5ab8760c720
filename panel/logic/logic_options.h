// CQFrame_Logic_GUI_Options ("Einstellungen Logik Seite"): the page options
// dialog of the logic editor. It edits the canvas size that pages built
// from then on receive and saves the sheet with it. Works on the one
// editor of the program (g_frame_logic_gui).
#pragma once

#include <QDialog>

class CQDoubleSpinBox;
class QPushButton;

class CQFrame_Logic_GUI_Options : public QDialog {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Options(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

  // store false: the editor's canvas size into the fields; true: the
  // fields (cut to whole pixels, at least 800 x 600) into the editor, then
  // the editor saves the sheet.
  void exchange_values(bool store);

  CQDoubleSpinBox* m_width;
  CQDoubleSpinBox* m_height;
  QPushButton* m_button_ok;
  QPushButton* m_button_cancel;

 public slots:
  void slot_button_cancel();
  void slot_button_ok();
};
