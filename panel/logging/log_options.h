// CQFrame_Log_Options: the column of controls at the right edge of the
// data-logger page: the range menu "Anzeige Bereich", the read-out switches,
// the chart switches and auxiliary lines (in the display frame, which the
// page hides on short screens), the diagram dialog, the CSV and picture
// exports and the deletion of the log. It is the switchboard between the
// page, its chart, the record table and the two input dialogs.
//
// It also owns the panel-local view settings file quarzel_logging_view.ini:
// the page's channel selection and the chart settings between showings and
// program runs.
//
// GUI thread only.
#pragma once

#include <QFrame>
#include <string>
#include <vector>

class CQDoubleSpinBox;
class CQFrame_Log;
class CQFrame_Log_Data;
class CQFrame_Log_Input_Date;
class CQFrame_Log_Input_Diagram;
class QCheckBox;
class QMenu;
class QPushButton;

extern const char* const kLogViewFile;

class CQFrame_Log_Options : public QFrame {
  Q_OBJECT

 public:
  CQFrame_Log_Options(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

  QSize sizeHint() const override { return QFrame::sizeHint(); }

  // write false: reads the view settings into the page and the panel;
  // write true: writes them (other sections and keys of the file stay).
  void ViewSettings(bool write);
  // The export path of a chosen PNG name: ".png" appended unless
  // the file's own name (not a folder on the way) holds ".png" in any letter
  // case; the name's own case is kept.
  static QString PngPath(const QString& chosen);
  // One value of the view settings file.
  struct ViewEntry {
    std::string section;
    std::string key;
    int value;
  };
  // What the page and the panel show now, as the file holds it.
  std::vector<ViewEntry> ViewEntries(int max_tabs) const;

  CQFrame_Log* m_page = nullptr;
  QMenu* m_range_menu;
  QMenu* m_export_menu;
  QFrame* m_display;
  QCheckBox* m_mouse_pos;
  QCheckBox* m_mouse_values;
  QCheckBox* m_grid;
  QCheckBox* m_data;
  QCheckBox* m_legend;
  QCheckBox* m_min_max;
  QCheckBox* m_hlp_line_y;
  CQDoubleSpinBox* m_hlp_value_y;
  QCheckBox* m_hlp_line_x;
  CQDoubleSpinBox* m_hlp_value_x;
  QPushButton* m_button_range;
  QPushButton* m_button_chart;
  QPushButton* m_button_export;
  QPushButton* m_button_delete;
  CQFrame_Log_Input_Date* m_dlg_date;
  CQFrame_Log_Input_Diagram* m_dlg_diagram;
  CQFrame_Log_Data* m_log_data = nullptr;

 public slots:
  void slot_popup_zoom(int id);
  void slot_delete_log();
  void slot_image_copy();
  void slot_image_save();
  void slot_csv_export_all();
  void slot_csv_export_actual();
  void slot_show_chart();
  void slot_show_hlp_line_x();
  void slot_show_hlp_line_y();
  void slot_hlp_line_value_changed_y(double value);
  void slot_hlp_line_value_changed_x(double value);
  void slot_show_mouse_pos();
  void slot_show_mouse_values();
  void slot_show_min_max_line();
  void slot_show_legend();
  void slot_show_grid();
  void slot_show_data();

 private:
  // Lets the chart render its picture again from the lists it holds.
  void FullRedraw();
  // An auxiliary line follows its box and field (the field is enabled with
  // the box); the chart repaints.
  void ApplyGuideLine(QCheckBox* box, CQDoubleSpinBox* field, bool& on, double& value);
  // Shows the record table for tab (-1: all tabs).
  void ShowRecordTable(int tab);

  // The view settings' values as last read or written.
  std::vector<int> m_view_read;
};
