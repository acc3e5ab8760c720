// The start dialog (configuration directory, server and its password, edit
// mode), the first-start language dialog and the load-choice dialog, with
// the panel-local server list quarzel_servers.ini in the base directory.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Name of the server list file in the base directory.
extern const char* const kServersFile;

// "config_x/" -> "config_x_": every "/" and backslash becomes "_".
QString ServerListConfigKey(const QString& row);
// Cleans a new configuration's name and forms its row text:
// "Küche 2" -> "config_kueche_2/".
QString NewConfigRow(const QString& name);
// History rule of OK: an equal entry is swapped with entry 0, a new text is
// put in front (ten entries remain).
QStringList UpdateServerHistory(const QStringList& history, const QString& text);

class CDlg_Config_Start : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Config_Start(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // Runs modally through the prompt seam: 1 after OK, 0 after exit.
  int exec() override;
  void accept() override;
  void reject() override;

  QListWidget* m_listbox;
  QLineEdit* m_edit_find;
  QCheckBox* m_check_config_mode;
  QComboBox* m_combo_server;
  QLineEdit* m_edit_password;
  QPushButton* m_button_ok;
  QPushButton* m_button_new;
  QPushButton* m_button_exit;
  QStringList m_server_list;  // history of the highlighted configuration

 public slots:
  void slot_find_textChanged(const QString& text);
  void slot_find_returnPressed();
  void slot_server_returnPressed();
  void slot_find(const QString& text, int start_row);
  void slot_listbox_doubleClicked(QListWidgetItem* item);
  void slot_listbox_highlighted(const QString& row);
  void slot_new();
  void slot_ok();
  void slot_exit();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void FillList();
};

class CDlg_Config_Start_Sel_Load_Cfg : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Config_Start_Sel_Load_Cfg(QWidget* parent = nullptr,
                                          Qt::WindowFlags flags = Qt::WindowFlags());
  int exec() override;
  // Only the two buttons close the dialog.
  void accept() override {}
  void reject() override {}

  QCheckBox* m_check_settings;
  QCheckBox* m_check_logic;
  QCheckBox* m_check_pages;
  QCheckBox* m_check_images;
  QPushButton* m_button_ok;
  QPushButton* m_button_cancel;

 public slots:
  void slot_ok();
  void slot_cancel();
};

class CDlg_Config_Start_Sel_Language : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Config_Start_Sel_Language(QWidget* parent = nullptr,
                                          Qt::WindowFlags flags = Qt::WindowFlags());
  int exec() override;
  // Only OK closes the dialog.
  void accept() override {}
  void reject() override {}

  QComboBox* m_combo_language;
  QPushButton* m_button_ok;

 public slots:
  void slot_ok();
};
