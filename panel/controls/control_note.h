// CQFrame_Eib_Control_NOTE, control type 12: a note pad on a page. A
// caption row with "Text Eingeben", a drawing surface
// (CQFrame_Eib_Control_NOTE_Canvas) for finger or mouse, and the buttons
// "Öffnen", "Speichern", "Löschen" and "Neu". Typed text is shown over the
// drawing. A note is a PNG file <PathConfig>note_<name>.png (relative to
// the working directory); saved notes are opened and deleted from a pop-up
// list of their file names.
//
// Telegrams act only through the base's lock and hide addresses.
// GUI thread only.
#pragma once

#include <QColor>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "visu/qframe_eib_control.h"

class QFrame;
class QLabel;
class QPushButton;

class CQFrame_Eib_Control_NOTE_Canvas : public QWidget {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_NOTE_Canvas(QWidget* parent);

  // Fills the buffer with m_bg_color and repaints at once.
  void clear_drawing();
  // Writes the buffer with the text drawn on it; false when it failed.
  bool save_picture(const QString& file_name, const char* format);

  QPixmap m_buffer;
  QString m_text;
  QColor m_bg_color;
  QPen m_pen;
  QPoint m_polyline[3];
  bool m_mouse_pressed = false;
  // Drawn or typed on since the note was last saved, opened or cleared.
  bool m_unsaved = false;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void draw_text(QPainter& painter);
};

class CQFrame_Eib_Control_NOTE : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_NOTE(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_caption() override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  // While a stroke is drawn and while the note holds a drawing or text not
  // saved.
  bool holds_unsaved_input() const override;

  // <PathConfig>note_<name>.png; empty when the name is empty or would
  // leave the configuration directory.
  static QString note_file(const QString& name);
  // The note files of the configuration directory as the list offers them.
  static QStringList note_names();

  // Builds the widgets now unless they are built: with the control's look
  // (update_style_sheet), on a page not shown yet when the page is first
  // shown.
  void build_look();
  bool look_built() const { return m_frame_top != nullptr; }

  QFrame* m_frame_top = nullptr;
  QLabel* m_label_caption = nullptr;
  QPushButton* m_button_keybd = nullptr;
  CQFrame_Eib_Control_NOTE_Canvas* m_canvas = nullptr;
  QPushButton* m_button_open = nullptr;
  QPushButton* m_button_save = nullptr;
  QPushButton* m_button_delete = nullptr;
  QPushButton* m_button_clr = nullptr;

 public slots:
  void slot_button_keybd_clicked();
  void slot_button_open();
  void slot_button_save();
  void slot_button_delete();
  void slot_button_clr_clicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The widget steps of set_eib_control.
  void configure_look();
  bool m_configured = false;
  // The chosen file of the pop-up list (relative path); false when there
  // is none or nothing was chosen.
  bool choose_note(QString& path);
};
