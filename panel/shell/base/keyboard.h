// The on-screen keyboard: a modal dialog with an info label, a line edit and
// a number pad (4 columns) or a full German keyboard (12 columns, capitals
// only); and the number field CQDoubleSpinBox that opens the number pad when
// touched.
#pragma once

#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class CDlg_Keyboard;

// Key codes with an action of their own; every other code is a character
// key that appends its label.
enum KeyboardCode {
  KEY_SPACE = 32,
  KEY_COPY = 2048,
  KEY_PASTE = 2049,
  KEY_OK = 2050,
  KEY_CANCEL = 2051,
  KEY_DELETE = Qt::Key_Delete,
};

class CDlg_Keyboard_Button : public QPushButton {
  Q_OBJECT
 public:
  CDlg_Keyboard_Button(QWidget* parent, int code);

  int m_code;
  QLineEdit* m_edit = nullptr;
  CDlg_Keyboard* m_keyboard = nullptr;

 public slots:
  void slot_clicked();

 private:
  void put(const QString& wanted);
};

class CDlg_Keyboard : public QDialog {
  Q_OBJECT
 public:
  // parent is not used: the main window is always the parent. full selects
  // the full keyboard, else the number pad. The keyboard opens with text
  // (m_text, which a caller may still change before exec), so OK with
  // nothing typed keeps it.
  CDlg_Keyboard(QWidget* parent, bool full, const QString& text);
  ~CDlg_Keyboard() override;

  // Runs the keyboard modally through the prompt seam with the screensaver
  // paused and g_keyboard_open set; 1 when confirmed, 0 when cancelled.
  int exec() override;

  CDlg_Keyboard_Button* AddKey(int code, const QString& label, QWidget* parent, QGridLayout* layout,
                               int row, int column, int row_span, int column_span);

  void done(int result) override;
  void accept() override;
  // A key refused because the entry holds at most max_chars characters:
  // the info line says so (once) below the caller's info.
  void show_length_limit(int max_chars);

  QString m_text;  // start text; after the run the typed text or empty
  QLabel* m_label;
  QLineEdit* m_edit;
  QGridLayout* m_layout;
  bool m_first_key = true;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildKeyboard();
  void BuildNumPad();
};

// The panel's number field. Touching its text opens the number pad when
// UseInputDialog is on, the panel is not in edit mode, no keyboard is open
// and m_no_keyboard is false; the mouse wheel never changes the value.
class CQDoubleSpinBox : public QDoubleSpinBox {
  Q_OBJECT
 public:
  explicit CQDoubleSpinBox(QWidget* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;
  double valueFromText(const QString& text) const override;
  QString textFromValue(double value) const override;
  // With m_refuse_out_of_range a typed number outside the range stays in
  // the field as typed (it is not cut to its first digits) until the field
  // is confirmed or left; then fixup refuses it with a notice and the field
  // shows the stored value again.
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;

  bool m_no_keyboard = false;
  // A number-pad entry that is no number is refused with a log line and a
  // notice in every field, and the value stays. Set where a clamped value
  // would store something the user did not enter (the times of a time
  // program): an entry outside the range is refused the same way; so is
  // such a number typed into the field.
  bool m_refuse_out_of_range = false;

 private:
  void refuse_entry(const QString& text) const;
  void decimal_separator(QString& text) const;
  // The typed number without prefix and suffix; false when it is none.
  bool typed_number(const QString& text, double& number) const;
  // Set while fixup's notice is open: a fixup the notice's own focus change
  // runs only puts the stored value back.
  mutable bool m_refusing = false;
};

// True when text can be stored as typed in an 8-bit text field of at most
// max_chars characters of the ini files: Latin-1 only and no control
// character (a line end would break the file's lines).
bool TextStorable(const QString& text, int max_chars);

// Tells the installer (a notice and a log line naming who) that the number
// entry text was refused and which values min .. max are allowed.
void RefuseNumberEntry(const char* who, const QString& text, double min, double max);
