// CSV logging blocks: CSV_LOG_EINFACH logs one data point per write
// telegram (or on an enable edge), CSV_LOG_MEHRFACH up to fifteen values in
// one line on an enable edge. The file is named after the block and is
// trimmed about once a day. It lies in the configuration directory, or,
// with the block's absolute-path parameter, at the absolute path the name
// gives when that is a safe one (absolute_csv_name_ok).
//
// The file is never opened through a symbolic link and is created 0644.
#pragma once

#include <cstdint>
#include <string>

#include "logic_gui_control.h"

// What both loggers share: the start delay, the file path, appending a line
// and the daily trim.
class CLogic_GUI_Control_CSV_Log : public CLogic_GUI_Control {
 public:
  CLogic_GUI_Control_CSV_Log() { remember_edge(0, prev_enable); }
  static constexpr int32_t START_DELAY_S = 10;
  static constexpr uint32_t DEFAULT_MAX_LINES = 100000;
  static constexpr int32_t TRIM_PERIOD_S = 86401;  // trim when the count reaches it

  void tick_1s() override;

  // Appends `line` and a line feed to the file (nothing during the start
  // delay); counts it in output 0 and writes all outputs. A failure is
  // logged once until a line is written again, which logs how many were
  // lost in between.
  void append_line();
  // Cuts the file to its last max - keep + 1 lines once it holds max lines.
  void trim_file(uint32_t max, uint32_t keep);

  const std::string& file_path() const { return path; }
  const std::string& current_line() const { return line; }

 protected:
  // class_name prefixes the log lines; max_param and absolute_param are the
  // indexes of the maximum-lines and the absolute-path parameters.
  CLogic_GUI_Control_CSV_Log(const char* class_name, int max_param, int absolute_param,
                             bool value_output);

  // Fields, path and defaults; run after the base class's configure.
  void configure_file();
  // "d.m.yyyy<sep>h:m:s<sep>" of the local time now.
  static std::string date_column(const struct tm& t, char sep);
  static std::string time_column(const struct tm& t, char sep);
  // The value with n decimals and the separator, never locale-dependent.
  static std::string value_column(double value, int decimals, char sep);
  char separator() const { return ctrl.TypLogic == 1 ? ';' : '\t'; }

  int32_t start_delay = 0;
  double prev_enable = 0.0;
  std::string line;
  std::string path;
  int32_t trim_count = 0;

 private:
  void log_error_open() const;
  // A line that could not be written: logged when it is the first since
  // the last line written.
  void line_lost(bool opened);

  const char* m_class;
  uint32_t m_lines_lost = 0;  // since the last line written
  int m_max_param;
  int m_absolute_param;
  bool m_value_output;  // output 1 = the logged value
};

// Decimals of the value column: 0 to 10 as given, anything else 3.
int csv_log_decimals(double param);

// An absolute CSV file name a logic file may give: starts with "/", ends in
// ".csv" (any case), has no ".." component and no control character.
bool absolute_csv_name_ok(const char* name);

class CLogic_GUI_Control_CSV_LOG_EINFACH : public CLogic_GUI_Control_CSV_Log {
 public:
  CLogic_GUI_Control_CSV_LOG_EINFACH();
  void configure(const _logic_gui_control& rec) override;
  void calc() override;
  bool on_telegram(_eib_telegram tel) override;
  bool hears_every_address() const override { return true; }

  // The enabled columns; the address columns come from tel (0.0.0 and 0/0/0
  // without one).
  void build_line(const _eib_telegram* tel);

 private:
  double prev_value = 0.0;
};

class CLogic_GUI_Control_CSV_LOG_MEHRFACH : public CLogic_GUI_Control_CSV_Log {
 public:
  CLogic_GUI_Control_CSV_LOG_MEHRFACH();
  void configure(const _logic_gui_control& rec) override;
  void calc() override;

  // Date, time and every input 1 to 15 that has a data-point name.
  void build_line();
};
