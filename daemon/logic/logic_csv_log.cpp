/*
 * Writes block inputs as lines of a CSV file and keeps that file from growing without limit.
 * configure_file() settles the path and starts a delay; after that a rising enable input, or in
 * the single-value logger also a bus write, builds a line and passes it to append_line(). The
 * shared base class opens, writes and closes the file for each line, counts lost lines and trims
 * the file from its one-second tick. The derived classes decide when a line is due and which
 * columns it has. They must call the base configure() before configure_file(), which reads the
 * block's name and parameters.
 */
#include "logic_csv_log.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "atomic_file.h"
#include "clock.h"
#include "descriptor.h"
#include "link_path.h"
#include "log.h"
#include "logic_files.h"
#include "logic_number.h"
#include "number_text.h"

namespace {

// Maximum-lines parameter of 0 means the default.
void default_max_lines(_logic_gui_control& rec, int index) {
  if (rec.Param[index] == 0.0) rec.Param[index] = CLogic_GUI_Control_CSV_Log::DEFAULT_MAX_LINES;
}

// The file at path as a stream, opened with flags (O_NOFOLLOW added: a
// symbolic link is never followed) and created 0644; nullptr on failure.
FILE* open_log_file(const std::string& path, int flags, const char* mode) {
  // An absolute name that was refused leaves the path empty, so each later open ends here and
  // nothing is written.
  if (path.empty()) return nullptr;
  const int fd = OpenFile(path.c_str(), flags | O_NOFOLLOW, 0644);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  // Once fdopen() succeeds, fclose() closes the descriptor too; after a failure it still belongs
  // to this function.
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace

int csv_log_decimals(double param) {
  // Written as a negated range so that NaN, for which every comparison is false, also gives 3,
  // just as -1 and 11 do.
  if (!(param >= 0.0 && param <= 10.0)) return 3;
  return logic_to_int32(param);
}

bool absolute_csv_name_ok(const char* name) {
  const size_t n = strnlen(name, LOGIC_NAME_SIZE);
  static const char kExt[] = ".csv";
  const size_t ext = sizeof(kExt) - 1;
  // The name must be longer than the extension, so ".csv" alone does not pass. Case does not
  // matter: "/log/A.CSV" is accepted.
  if (n <= ext || name[0] != '/' || strncasecmp(name + n - ext, kExt, ext) != 0) return false;
  for (size_t i = 0; i < n; ++i) {
    // Without the cast, bytes from 0x80 up, as in UTF-8 umlauts, would be negative where char is
    // signed and be refused as control characters.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  // No ".." component: "/a/../b.csv" is refused, "/a/b..c.csv" is not.
  for (const char* part = name; part != nullptr && *part != '\0';) {
    const char* end = strchr(part, '/');
    const size_t len = end ? static_cast<size_t>(end - part) : strlen(part);
    if (len == 2 && part[0] == '.' && part[1] == '.') return false;
    // The last component has no slash after it, and the null pointer ends the loop.
    part = end ? end + 1 : nullptr;
  }
  return true;
}

CLogic_GUI_Control_CSV_Log::CLogic_GUI_Control_CSV_Log(const char* class_name, int max_param,
                                                       int absolute_param, bool value_output)
    : m_class(class_name),
      m_max_param(max_param),
      m_absolute_param(absolute_param),
      m_value_output(value_output) {}

void CLogic_GUI_Control_CSV_Log::configure_file() {
  start_delay = START_DELAY_S;
  m_lines_lost = 0;
  prev_enable = 0.0;
  // An empty line makes the single-value logger's calc() build a new one instead of repeating one
  // from before the configuration.
  line.clear();
  trim_count = 0;
  // An absolute name is taken only with the absolute-path parameter and only
  // in the safe form; any other name is a bare name in the configuration
  // directory, so a logic file cannot make the daemon write elsewhere.
  bool ok;
  if (ctrl.Param[m_absolute_param] != 0.0 && ctrl.Name[0] == '/') {
    ok = absolute_csv_name_ok(ctrl.Name);
    path = ok ? std::string(ctrl.Name) : std::string();
  } else {
    ok = logic_block_file_path(ctrl.Name, path);
  }
  if (!ok) {
    write_log(
        "%s::file name \"%s\" refused: a log file is a bare name in the configuration "
        "directory\n",
        m_class, PrintableName(ctrl.Name, LOGIC_NAME_SIZE).c_str());
  }
  default_max_lines(ctrl, m_max_param);
}

void CLogic_GUI_Control_CSV_Log::log_error_open() const {
  write_log("%s::error open %s\n", m_class,
            path.empty() ? PrintableName(ctrl.Name, LOGIC_NAME_SIZE).c_str() : path.c_str());
}

std::string CLogic_GUI_Control_CSV_Log::date_column(const struct tm& t, char sep) {
  char text[64];
  // tm_mon counts from 0 and tm_year from 1900. Numbers are not padded, so 5 March 2024 reads
  // 5.3.2024.
  snprintf(text, sizeof(text), "%d.%d.%d%c", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, sep);
  return text;
}

std::string CLogic_GUI_Control_CSV_Log::time_column(const struct tm& t, char sep) {
  char text[64];
  snprintf(text, sizeof(text), "%d:%d:%d%c", t.tm_hour, t.tm_min, t.tm_sec, sep);
  return text;
}

std::string CLogic_GUI_Control_CSV_Log::value_column(double value, int decimals, char sep) {
  return format_fixed(value, decimals) + sep;
}

// Keeps no stream open between lines, so trim_file() can replace the file in the meantime.
void CLogic_GUI_Control_CSV_Log::append_line() {
  // Lines due during the start delay are dropped without being counted as lost.
  if (start_delay > 0) return;
  FILE* f = open_log_file(path, O_WRONLY | O_APPEND | O_CREAT, "a");
  if (f == nullptr) {
    line_lost(false);
    return;
  }
  const bool written =
      fwrite(line.data(), 1, line.size(), f) == line.size() && fputc('\n', f) != EOF;
  // Buffered data may reach the disk only on closing, so a full disk can show up here first.
  // fclose() stands first in the condition so that the stream is closed after a failed write too.
  if (fclose(f) != 0 || !written) {
    line_lost(true);
    return;
  }
  // Together with line_lost() this gives two messages per disturbance: 50 lost lines make one
  // error at the first and one note with the number 50 at the next success.
  if (m_lines_lost > 0) {
    write_log("%s::%s written again, %u lines lost\n", m_class, path.c_str(),
              static_cast<unsigned>(m_lines_lost));
    m_lines_lost = 0;
  }
  ctrl.OutputValue[0] += 1.0;
  if (m_value_output) ctrl.OutputValue[1] = ctrl.InputValue[1];
  write_all_outputs(false);
}

void CLogic_GUI_Control_CSV_Log::line_lost(bool opened) {
  // A logger fed every few seconds would otherwise log each line it loses.
  if (m_lines_lost++ > 0) return;
  if (opened) {
    write_log("%s::error write %s\n", m_class, path.c_str());
  } else {
    log_error_open();
  }
}

// Shortens a file that has reached max lines. keep sets how many go, not how many stay: with max
// 1000 and keep 100, a file of 1200 lines loses its first 299 and retains 901. The gap spares the
// next lines a rewrite each time.
void CLogic_GUI_Control_CSV_Log::trim_file(uint32_t max, uint32_t keep) {
  FILE* f = open_log_file(path, O_RDONLY, "r");
  if (f == nullptr) {
    log_error_open();
    return;
  }
  std::vector<std::string> lines;
  std::string current;
  // c is an int so that a byte 0xFF is not taken for EOF.
  for (int c = fgetc(f); c != EOF; c = fgetc(f)) {
    if (c == '\n') {
      lines.push_back(std::move(current));
      // A string that was moved from has no specified content, so it is emptied before it is used
      // again.
      current.clear();
    } else {
      current.push_back(static_cast<char>(c));
    }
  }
  // Keeps a last line that has no line break; it gets one when the file is rewritten.
  if (!current.empty()) lines.push_back(std::move(current));
  fclose(f);

  if (max == 0) max = 10;
  if (keep == 0) keep = 1;
  if (keep > max) keep = max;
  // Also guards the subtraction below: from here on size is at least max and keep at least 1, so
  // first cannot drop below 0.
  if (lines.size() < max) return;

  // The last max - keep + 1 lines stay.
  const size_t first = lines.size() - max + keep - 1;
  std::string text;
  for (size_t i = first; i < lines.size(); ++i) {
    text += lines[i];
    text += '\n';
  }
  if (WriteFileAtomic(path, text.data(), text.size()) != WriteResult::Ok) log_error_open();
}

void CLogic_GUI_Control_CSV_Log::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (start_delay > 0) --start_delay;
  // The count is tested before it is raised, so trimming comes one call after TRIM_PERIOD_S calls.
  if (trim_count++ >= TRIM_PERIOD_S) {
    const uint32_t max = logic_to_uint32(ctrl.Param[m_max_param]);
    trim_file(max, logic_to_uint32(max * 0.1));
    trim_count = 0;
  }
}

// --- CSV_LOG_EINFACH ---

CLogic_GUI_Control_CSV_LOG_EINFACH::CLogic_GUI_Control_CSV_LOG_EINFACH()
    : CLogic_GUI_Control_CSV_Log("CLogic_GUI_Control_CSV_LOG_EINFACH", 8, 7, true) {}

void CLogic_GUI_Control_CSV_LOG_EINFACH::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  prev_value = 0.0;
  configure_file();
}

// Param[0] to Param[5] each switch one column on, and every column ends with the separator, the
// last one too. Without a telegram the address columns show 0.0.0 and 0/0/0.
void CLogic_GUI_Control_CSV_LOG_EINFACH::build_line(const _eib_telegram* tel) {
  static const uint8_t none[3] = {0, 0, 0};
  const uint8_t* src = tel ? tel->src : none;
  const uint8_t* dest = tel ? tel->dest : none;
  const char sep = separator();
  const struct tm now = GetClock().local_now();
  char text[32];

  line.clear();
  if (ctrl.Param[0] != 0.0) line += date_column(now, sep);
  if (ctrl.Param[1] != 0.0) line += time_column(now, sep);
  if (ctrl.Param[2] != 0.0) {
    snprintf(text, sizeof(text), "%d.%d.%d%c", src[0], src[1], src[2], sep);
    line += text;
  }
  if (ctrl.Param[3] != 0.0) {
    snprintf(text, sizeof(text), "%d/%d/%d%c", dest[0], dest[1], dest[2], sep);
    line += text;
  }
  if (ctrl.Param[4] != 0.0) {
    line += ctrl.EibUnitIn[1].Name;
    line += sep;
  }
  if (ctrl.Param[5] != 0.0) {
    line += value_column(ctrl.InputValue[1], csv_log_decimals(ctrl.Param[9]), sep);
  }
}

void CLogic_GUI_Control_CSV_LOG_EINFACH::calc() {
  const double enable = ctrl.InputValue[0];
  // Only the step from zero to non-zero writes a line; the input has to go back to 0 before it can
  // write another.
  if (enable != 0.0 && prev_enable == 0.0) {
    // A line built by a telegram goes out again unchanged.
    if (line.empty()) build_line(nullptr);
    append_line();
  }
  prev_enable = enable;
  write_all_outputs(false);
}

bool CLogic_GUI_Control_CSV_LOG_EINFACH::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (tel.cmd != CMD_WRITE && tel.cmd != CMD_RESPONSE) return handled;
  if (tel.eis == EIS_NONE || !ctrl.EibUnitIn[1].is_write_addr(tel.dest)) return handled;
  // Built even while logging is disabled and for responses too, so a later rising enable writes
  // the telegram last received. Only a bus write with enable set goes to the file at once.
  build_line(&tel);
  if (tel.cmd != CMD_WRITE || ctrl.InputValue[0] == 0.0) return handled;
  const double value = ctrl.InputValue[1];
  if (ctrl.Param[6] != 0.0) {
    // With Param[6] set, repeated values are skipped: 20, 20, 21 writes two lines.
    if (value != prev_value) append_line();
    prev_value = value;
  } else {
    append_line();
  }
  return handled;
}

// --- CSV_LOG_MEHRFACH ---

CLogic_GUI_Control_CSV_LOG_MEHRFACH::CLogic_GUI_Control_CSV_LOG_MEHRFACH()
    : CLogic_GUI_Control_CSV_Log("CLogic_GUI_Control_CSV_LOG_MEHRFACH", 1, 0, false) {}

void CLogic_GUI_Control_CSV_LOG_MEHRFACH::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  configure_file();
  if (ctrl.Param[2] < 0.0 || ctrl.Param[2] > 10.0) ctrl.Param[2] = 3.0;
}

void CLogic_GUI_Control_CSV_LOG_MEHRFACH::build_line() {
  const char sep = separator();
  const struct tm now = GetClock().local_now();
  const int decimals = csv_log_decimals(ctrl.Param[2]);
  line = date_column(now, sep) + time_column(now, sep);
  // Input 0 is the enable input and gets no column. Inputs without a name are left out, so naming
  // another one shifts the columns after it.
  for (int i = 1; i < LOGIC_SLOT_COUNT; ++i) {
    if (ctrl.EibUnitIn[i].Name[0] != '\0') line += value_column(ctrl.InputValue[i], decimals, sep);
  }
}

void CLogic_GUI_Control_CSV_LOG_MEHRFACH::calc() {
  const double enable = ctrl.InputValue[0];
  if (enable != 0.0 && prev_enable == 0.0) {
    // Built afresh at each rising edge, so the line holds the input values of that moment.
    build_line();
    append_line();
  }
  prev_enable = enable;
  write_all_outputs(false);
}
