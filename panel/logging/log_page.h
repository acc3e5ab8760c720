// CQFrame_Log: the data-logger page. It shows the values the daemon's
// telegram logger recorded, one logger tab (8 channels of the logging
// configuration) at a time, as curves in a trend chart with a bar of channel
// buttons and "Anzeigen" boxes below it and the options panel at its right.
//
// The page's data model: m_records holds every record read from log files
// or received from the daemon, in arrival order; every rebuild turns them
// into the point lists m_points of all tabs in one pass (group address
// match, inversion of switch values, factor and offset, clamping, step
// points), so a tab switch, a zoom or a read-out never rebuilds.
//
// Records come from files (F1 "Öffnen", F4 "Update": the daemon writes
// quarzel.log and says so) or over the link (F3 "Update Online": the daemon
// streams the records of a time range, one per message or in blocks of up
// to 1000). Messages go both ways through the link port
// (shell/base/link_port.h).
//
// GUI thread only. The system menu creates the page once and keeps it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "eib_unit.h"
#include "log_record.h"
#include "settings_services.h"
#include "shell/base/fkey_frame.h"
#include "shell/base/link_port.h"
#include "visu/qframe_scope.h"

class CQFrame_Log_Options;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

// One channel of one tab as the page draws it.
struct _log_view_channel {
  _eib_unit unit;         // the channel's data point (name only when unknown)
  double last_value = 0;  // previous raw value after inversion; 0 at each rebuild
};

// Time range ids of the range menus.
enum LogTimeRange {
  LOG_RANGE_TODAY = 1000,  // 1001 .. 1009: the last 2 days to 4 weeks
  LOG_RANGE_LAST_4_WEEKS = 1009,
  LOG_RANGE_ALL = 1010,
  LOG_RANGE_INPUT = 1011,         // the date-range dialog's fields
  LOG_RANGE_SERVER_FILES = 1012,  // F3 only: every log file of the daemon
};

class CQFrame_Log : public CQFrame_FKey {
  Q_OBJECT

 public:
  explicit CQFrame_Log(QWidget* parent);
  ~CQFrame_Log() override;

  void ShowDlg();
  void HideDlg();
  void OnFKey(int index) override;
  void web_click(uint32_t) override {}
  void write_image_map(QTextStream&) override {}
  // Every daemon message but telegrams, whether the page is visible or not.
  void OnLinkMsg(int id, uint32_t size, const char* data);

  // Sets the chart's shown range and the date-range dialog's fields for a
  // time range id; any other id changes nothing.
  void SetTimeRange(int id);
  void SetLabelToolTip(int channel, int tab);
  void OpenLogFiles();
  void SaveLogFile();

  // --- records and curves ---

  // Reads the next 24 bytes of an open file; true only for a whole record.
  static bool ReadRecord(FILE* file, _log_record& record);
  // Appends every complete record of the file to list; false (after the
  // log line "ERROR READ LOG: <path>") when it cannot be opened.
  bool ReadLogFile(const QString& path, std::vector<_log_record>& list);
  // Clears all 32 x 8 channel states and resolves the data points of the
  // channels of the tabs below MaxTabs.
  void FindChannelUnits();
  // Empties the point lists of the tabs below MaxTabs.
  void ClearCurves();
  // Turns one record into points of every matching channel of every tab.
  void AddRecord(const _log_record& record);
  // Rebuilds every curve from list and hands the current tab to the chart.
  bool UpdateCurves(const std::vector<_log_record>& list);
  // The value of a channel's curve at time: the last point at or before it
  // (also after the last point); 0 before the first point or without any.
  double ValueAt(int tab, int channel, int64_t time) const;

  // --- transfer from the daemon ---

  // The range items of the menus with their ids as action data: "Alles",
  // "Datum Zeit aus Eingabe", a separator, "Heute" to "Letzte 4 Wochen".
  static void AddRangeItems(QMenu* menu);
  // Fills the F3 menu: the time ranges and, on a remote panel, "Alle Log
  // Dateien vom Server laden".
  void FillUpdateMenu(QMenu* menu);
  // What F3 does with the chosen menu id (below 1000: nothing).
  void UpdateOnline(int id);
  // F4: reads quarzel.log after the daemon wrote it.
  void UpdateLocal();

  // Tab text of tab: its NameView with every "\n" pair shown as " - ".
  static QString TabName(int tab);
  // Path of a file in the configuration directory.
  static QString ConfigPath(const char* name);

  QTabWidget* m_tab_widget;
  CQFrame_Scope* m_scope;
  QPushButton* m_label[LOG_CHANNEL_COUNT];
  QCheckBox* m_checkbox_show[LOG_CHANNEL_COUNT];
  CQFrame_Log_Options* m_options;
  QLabel* m_cursor_label;
  QFrame* m_channel_bar;
  bool m_show[LOG_WINDOW_COUNT][LOG_CHANNEL_COUNT];
  int m_current_tab = 0;
  int64_t m_cursor_time = 0;
  int m_label_countdown = 0;
  int m_receive_count = 0;
  bool m_server_seen = false;
  // "Alle Log Dateien vom Server laden" runs: the files the daemon could not
  // send (its 64 names them), told the installer when 78 ends the transfer.
  bool m_files_requested = false;
  QStringList m_files_missing;

  std::vector<_log_record> m_records;
  _log_view_channel m_channel[LOG_WINDOW_COUNT][LOG_CHANNEL_COUNT];
  CScope_Channels m_points[LOG_WINDOW_COUNT];

 public slots:
  void slot_cursor_pos(qint64 time, double value);
  void slot_cursor_left_button_down(qint64 time, double value);
  void slot_cursor_left_button_up(qint64 time, double value);
  void slot_cursor_right_button_up(qint64 time, double value);
  void slot_popup_eib_activated(int id);
  void slot_tab_widget_currentChanged(int index);
  void slot_label(int channel);
  void slot_checkbox_show(int channel);

 protected:
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent*) override {}
  void keyReleaseEvent(QKeyEvent*) override {}
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Root only: false after the refusal box for any other user.
  bool RootOnly();
  // Redraws the chart from the lists it holds under the busy display.
  void BusyRedraw();
  // Shows a tab's channel i on button i (caption and colour style).
  void ShowChannelButton(int channel);
  // Sets every tab's text from the logging configuration.
  void RenameTabs();
  // The logger setup (F5).
  void ConfigureLogger();
  // Range "everything": chart 0 and 0, the dialog's fields 1980 to 3000.
  void SetRangeAll();
  // A progress step of a transfer; sends the cancel when it was pressed.
  void ReceiveProgress();

  CLinkSubscription m_link;
};
