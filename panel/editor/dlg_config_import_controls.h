// CDlg_Config_Import_Controls ("Organisation Seiten, Import"): the page
// editor's dialog for two jobs on the pages of the running configuration:
// importing the controls of one page of any configuration folder below the
// base directory ("config_..." folders, the running one included) into the
// highlighted page, and moving the highlighted page one place up or down
// together with its background picture.
//
// It works on the main window's page widgets in memory (FindPageWidget and
// CPage_Editor_Main_Services::swap_pages) and on files below the base
// directory. Imported controls reach their page file when the page is
// saved. A move exchanges the background pictures of its two pages and
// rewrites their page files and previews at once, so that pictures and
// pages on disk always agree.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

class CQFrame_Picture;
class QFrame;
class QListWidget;
class QPushButton;

class CDlg_Config_Import_Controls : public QDialog {
  Q_OBJECT

 public:
  explicit CDlg_Config_Import_Controls(QWidget* parent);

  // Exchanges the files first and second (backslashes become slashes):
  // both present change places, a single one moves to the other name,
  // none changes nothing. Goes through a temporary name that no file has,
  // checks every rename and undoes the steps already made when one fails.
  // False (and both names as they were) when a rename failed.
  static bool swap_files(QString first, QString second);

  // Page rows of the running configuration, row = page number.
  QListWidget* m_listbox_dlg = nullptr;
  QPushButton* m_button_dlg_up = nullptr;
  QPushButton* m_button_dlg_down = nullptr;
  // "config_..." folders, each named with its trailing "/".
  QListWidget* m_listbox_config = nullptr;
  // Pages of the highlighted configuration, row = page number.
  QListWidget* m_listbox_config_page = nullptr;
  // Controls of the highlighted page there, row = control index.
  QListWidget* m_listbox_config_control = nullptr;
  QPushButton* m_button_import_page = nullptr;
  QFrame* m_frame_preview = nullptr;
  CQFrame_Picture* m_picture_preview = nullptr;
  QPushButton* m_button_close = nullptr;
  // Set while a move rebuilds m_listbox_dlg: its highlights switch no page.
  bool m_page_move_running = false;

 public slots:
  void slot_listbox_dlg_highlighted(int page);
  void slot_listbox_config_highlighted(int row);
  void slot_listbox_config_page_highlighted(int page);
  void slot_button_import_page();
  void slot_button_dlg_up();
  void slot_button_dlg_down();

 private:
  void fill_page_list();
  void fill_config_list();
  // Base directory + the highlighted configuration row's text.
  QString config_path() const;
  // Moves page m to n (n = m - 1 or m + 1).
  void move_page(int m, int n);
};
