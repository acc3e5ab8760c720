// The two editors of the whole data-point book, both built around the
// table frame in edit mode:
// - CDlg_Config_Eib_Unit ("EIB Config"), the modal dialog of the page
//   editor: save, imports, and "Mithöradressen ausfüllen", which gives the
//   data points that share a page control each other's write address as a
//   listen address;
// - CDlg_Config_Eib_Unit_List, the full-screen page "KNX Liste" of the
//   system menu with the keys "CSV Export", "ESF Export", "Speichern" and
//   "Zurück"; it reloads when the daemon sends one of the data-point files.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <cstdint>

#include "shell/base/fkey_frame.h"
#include "shell/base/link_port.h"

class CDlg_Select_Eib_Unit_Table;
class QPushButton;
struct _eib_control;
struct _eib_unit;

class CDlg_Config_Eib_Unit : public QDialog {
  Q_OBJECT
 public:
  // Builds the dialog and loads the table (edit mode, sorting on).
  explicit CDlg_Config_Eib_Unit(QWidget* parent);

  // Runs the dialog modally through the prompt seam: 1 only when it was
  // ended by "Speichern".
  int exec() override;
  // Escape, the close button and any accept request end with 0.
  void accept() override;
  void reject() override;

  // Puts addr into the first free listen slot of entry unless it is the
  // entry's write address or already listed; false when nothing changed
  // (also when all four slots are in use).
  static bool add_listen_addr(_eib_unit& entry, const uint8_t addr[3]);
  // Adds the write addresses of the named data points of one page control
  // to the book entries that sit on it (and writes those entries into the
  // table frame's units ini object); true when any address was added.
  bool link_control_addresses(const _eib_control& control);
  // link_control_addresses for every control of every loaded user page.
  bool link_all_pages();

  QPushButton* m_button_config;
  CDlg_Select_Eib_Unit_Table* m_eib_unit_table;
  QPushButton* m_button_esf_import;
  QPushButton* m_button_csv_import;
  QPushButton* m_button_save;
  QPushButton* m_button_link;
  QPushButton* m_button_cancel;

 public slots:
  void slot_button_save();
  void slot_link_addresses();
  void slot_button_cancel();
  void slot_button_show_esf_import();
  void slot_button_show_cvs_import();
  void slot_button_config();
};

class CDlg_Config_Eib_Unit_List : public CQFrame_FKey {
  Q_OBJECT
 public:
  explicit CDlg_Config_Eib_Unit_List(QWidget* parent);

  void OnFKey(int index) override;
  // Shows the page with the current book.
  void show_list();
  void hide_list();

  // Reloads when the daemon sends quarzel_eib_units.ini or
  // quarzel_eib_units_name.ini (message 62), shown or not, and asks first
  // when it holds unsaved edits: the table frame hears the files itself.
  CDlg_Select_Eib_Unit_Table* m_eib_unit_table;
};
