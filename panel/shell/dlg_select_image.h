// CDlg_Select_Image: a small dialog for picking a picture file: a preview,
// a "..." button that asks for a .png, .jpg or .bmp file and an "OK"
// button. Only "OK" ends it with 1; Enter, Escape and closing end it with 0.
// The chosen path stays in m_file_name for the owner to read. Nothing of
// the panel opens it yet.
#pragma once

#include <QDialog>
#include <QString>

class CQFrame_Picture;
class QPushButton;

class CDlg_Select_Image : public QDialog {
  Q_OBJECT

 public:
  // flags is not used: the dialog is always a normal window with system
  // menu and maximise button.
  explicit CDlg_Select_Image(QWidget* parent = nullptr, const char* name = nullptr,
                             bool modal = true, Qt::WindowFlags flags = Qt::WindowFlags());

  // Loads m_file_name (when set) into the preview and runs the dialog
  // modally; 1 when "OK" ended it.
  int show_dialog();

  CQFrame_Picture* m_picture;
  QPushButton* m_button_sel;
  QPushButton* m_button_ok;
  QString m_file_name;

 public slots:
  void accept() override;
  void reject() override;
  void slot_button_ok();
  void slot_button_sel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void load_preview();
};
