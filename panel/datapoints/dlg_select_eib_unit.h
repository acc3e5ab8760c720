// CDlg_Select_Eib_Unit ("EIB Auswahl"): the dialog with which every page
// picks a data point by name. It holds the table frame in select mode and
// the buttons "Auswahl" and "Abbrechen". Modal use: exec_dialog returns 1
// with the name in m_eib_unit_name, or 0 (Escape, close, "Abbrechen") with
// it empty. Non-modal use: show_dialog, then signal_selected after the
// dialog hid, or signal_cancel before it hides. A caller that switches the
// frame out of select mode edits the book with it: a save ends the dialog
// like a pick.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

class CDlg_Select_Eib_Unit_Table;
class QPushButton;

class CDlg_Select_Eib_Unit : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Select_Eib_Unit(QWidget* parent);

  // Shows the dialog centred on the desktop and loads the table when it is
  // empty.
  void show_dialog();
  // show_dialog, then runs the dialog modally through the prompt seam; 1
  // after a choice (name in m_eib_unit_name), 0 after a cancel.
  int exec_dialog();

  // Escape, the close button and any accept request are "Abbrechen".
  void accept() override;
  void reject() override;

  CDlg_Select_Eib_Unit_Table* m_eib_unit_table;
  QPushButton* m_button_ok;
  QPushButton* m_button_cancel;
  QString m_eib_unit_name;

 signals:
  void signal_selected(QString name);
  void signal_cancel();

 public slots:
  void slot_button_ok();
  void slot_button_cancel();
  void slot_eib_saved();
};
