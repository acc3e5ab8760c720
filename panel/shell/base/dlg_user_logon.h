// The logon dialog: pick one of the named users 0 to 7 and prove it with
// that user's password on the on-screen keyboard. On success the user
// becomes the current user (stored in quarzel.ini unless a command-line
// option overrode the settings), the top bar is refreshed and page 0 shown.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

// Setting that replaces the built-in service password of user 0: key
// FallbackPassword of section User_0 in quarzel_users.ini; an empty value
// switches the fallback off.
extern const char* const kFallbackPasswordKey;
extern const char* const kFallbackPasswordDefault;
QString RootFallbackPassword();

class CDlg_Config_User_Logon : public QDialog {
  Q_OBJECT
 public:
  CDlg_Config_User_Logon(QWidget* parent = nullptr, const char* name = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());

  // Colours the dialog with the main window's style colours and runs it
  // modally through the prompt seam; 1 after a successful logon, else 0.
  int exec_dialog();

  QListWidget* m_listbox;
  QPushButton* m_button_ok;
  QPushButton* m_button_exit;

 public slots:
  void slot_listbox_doubleClicked(QListWidgetItem* item);
  void slot_listbox_returnPressed(QListWidgetItem* item);
  void slot_ok();
  void slot_exit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LogonAs(int user);
};
