// CDlg_Config_Logger ("LOG Config"): the modal setup of the data logger. It
// edits, in the panel's logging configuration (quarzel_logging.ini), the
// settings shared by all logger tabs and one tab: its name and its eight
// channels (caption, data point, active flag, colour and the options of
// CDlg_Config_Logger_Options: factor, offset, minimum, maximum, filter
// time, rectangle, inverted).
//
// Building the dialog re-reads the file. Fields set by OK (counts, names,
// captions, data points, active flags) reach the record only with OK; the
// colour, the channel options and the numeric reset of "CLR" go into the
// record at once, and "Abbrechen" (Escape, the close button) gives the
// record back as it was read, so the page never draws with a cancelled
// edit. OK writes the file; a file that cannot be written is reported and
// the dialog then ends as cancelled, so the opener transfers nothing.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "settings_files.h"
#include "settings_services.h"
#include "shell/base/editor_file.h"

class CDlg_Select_Eib_Unit;
class CQDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlg_Config_Logger : public QDialog {
  Q_OBJECT

 public:
  CDlg_Config_Logger(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

  ~CDlg_Config_Logger() override;

  void accept() override {}
  void reject() override { done(0); }
  // Any end but OK gives the record back as the dialog read it.
  void done(int result) override;

  // save false: fills the widgets from tab; save true: stores them into
  // tab and writes the file (false when it could not be written).
  bool update_data(int tab, bool save);
  void sel_eib(int channel);
  void clr_eib(int channel);
  void sel_color(int channel);
  void sel_option(int channel);
  void set_tooltip(int channel);

  int m_tab = 0;
  CDlg_Select_Eib_Unit* m_select;

  QCheckBox* m_changes_only;
  CQDoubleSpinBox* m_duration;
  QComboBox* m_duration_unit;
  CQDoubleSpinBox* m_history;
  QCheckBox* m_lines_to_edge;
  QLineEdit* m_caption[LOG_CHANNEL_COUNT];
  QLabel* m_unit_name[LOG_CHANNEL_COUNT];
  QPushButton* m_button_sel[LOG_CHANNEL_COUNT];
  QCheckBox* m_activ[LOG_CHANNEL_COUNT];
  QPushButton* m_button_color[LOG_CHANNEL_COUNT];
  QPushButton* m_button_option[LOG_CHANNEL_COUNT];
  QPushButton* m_button_clr[LOG_CHANNEL_COUNT];
  QPushButton* m_button_cancel;
  QLineEdit* m_tab_name;
  CQDoubleSpinBox* m_max_tabs;
  QPushButton* m_button_ok;

 public slots:
  void slot_ok();
  void slot_cancel() { done(0); }

 private:
  _log_channel& channel_record(int channel);

  std::unique_ptr<_logging_config> m_as_read;  // the record when the dialog was built
  // The logging file as the dialog read it: OK writes the dialog's changes
  // over another panel's save of it and sends it (editor_file.h).
  CEditorFile m_file{SettingsFileName(SETTINGS_FILE_LOGGING)};
};

// The options of one channel (m_tab, m_channel) of the logging record.
class CDlg_Config_Logger_Options : public QDialog {
  Q_OBJECT

 public:
  CDlg_Config_Logger_Options(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

  void accept() override { done(1); }
  void reject() override { done(0); }
  // save false: fills the widgets from the record; save true: stores them.
  void update_data(bool save);

  int m_tab = 0;
  int m_channel = 0;
  CQDoubleSpinBox* m_factor;
  CQDoubleSpinBox* m_offset;
  CQDoubleSpinBox* m_min;
  CQDoubleSpinBox* m_max;
  CQDoubleSpinBox* m_filter;
  QCheckBox* m_rect;
  QCheckBox* m_invert;
};
