// What the page editor needs from the main window and from the data-point
// book (a folder beside the editor, so the editor cannot include it), as
// one small interface: the main window implements it and registers itself
// before it builds the editor; tests register a fake.
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>

class QWidget;

class CPage_Editor_Main_Services {
 public:
  virtual ~CPage_Editor_Main_Services() = default;

  // --- data-point book ---
  // A data-point table frame (CDlg_Select_Eib_Unit_Table) in select mode as
  // a child of parent; on_selected gets the name of every data point the
  // user chooses in it. The rows are loaded by reload_unit_table.
  virtual QWidget* create_unit_table(QWidget* parent,
                                     std::function<void(const QString&)> on_selected) = 0;
  // Reloads the rows of a table made by create_unit_table from the book
  // held by CConfig.
  virtual void reload_unit_table(QWidget* table) = 0;
  // Runs the data-point editor modally over parent; non-zero when data
  // points may have changed.
  virtual int exec_unit_editor(QWidget* parent) = 0;

  // --- main window ---
  // Exchanges the entries a and b of the main window's list of page
  // widgets (their page numbers are the caller's business).
  virtual void swap_pages(int a, int b) = 0;
};

// The registered main window; null before one is registered.
CPage_Editor_Main_Services* PageEditorMainServices();
// Registers the main window (nullptr unregisters it). Not owned.
void SetPageEditorMainServices(CPage_Editor_Main_Services* services);
