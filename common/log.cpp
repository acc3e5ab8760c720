#include "log.h"

#include <arpa/inet.h>
#include <locale.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "eib_telegram.h"
#include "link_path.h"
#include "log_gate.h"
#include "log_limit.h"
#include "log_writer.h"

namespace {

std::atomic<WriteLogHook> g_hook{nullptr};
std::atomic<bool> g_trace{false};
std::atomic<int> g_trace_port{16001};
// The repeat limit of this thread's lines (CLogRepeats) and its time.
thread_local CLogLimit* t_repeats = nullptr;
thread_local int64_t t_repeats_now_ms = 0;

CLogGate& Gate() {
  // Never destroyed: threads may log while static objects go.
  static CLogGate* gate = new CLogGate();
  return *gate;
}

locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

int vsnprintf_c(char* buf, size_t size, const char* fmt, va_list ap) {
  locale_t loc = c_locale();
  locale_t old = loc ? uselocale(loc) : static_cast<locale_t>(nullptr);
  int n = vsnprintf(buf, size, fmt, ap);
  if (loc) uselocale(old);
  return n;
}

// Fixed-width line builder: appends text and pads columns with blanks,
// never writing past its buffer.
class CTraceLine {
 public:
  void add(const char* text, size_t count) {
    size_t room = sizeof(m_buf) - 1 - m_len;
    if (count > room) count = room;
    memcpy(m_buf + m_len, text, count);
    m_len += count;
    m_buf[m_len] = 0;
  }
  void add(const char* text) { add(text, strlen(text)); }
  // A number in decimal, as "%u" writes it.
  void add_number(unsigned value) {
    char digits[10];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) add(&digits[--n], 1);
  }
  void column(const char* text, size_t width) { column(text, strlen(text), width); }
  void column(const char* text, size_t count, size_t width) {
    size_t start = m_len;
    add(text, count);
    while (m_len - start < width && m_len < sizeof(m_buf) - 1) add(" ", 1);
  }
  const char* text() const { return m_buf; }

 private:
  char m_buf[1024] = {0};
  size_t m_len = 0;
};

const char* command_name(uint8_t cmd) {
  switch (cmd) {
    case CMD_READ:
      return "CMD_READ\t";
    case CMD_RESPONSE:
      return "CMD_RESPONSE\t";
    case CMD_WRITE:
      return "CMD_WRITE\t";
    case CMD_CSYS_ACK:
      return "CMD_CSYS_ACK\t";
    default:
      return "CMD_UNKNOWN\t";
  }
}

const char* origin_name(uint8_t from) {
  static const char* const names[] = {
      "",           "FROM_BUS\t",       "FROM_DAEMON\t",        "FROM_LISTEN\t",
      "FROM_QZL\t", "FROM_BROADCAST\t", "FROM_UPDATE_INTERN\t", "FROM_EIB\t",
      "FROM_CAN\t", "FROM_CSYSD\t",     "FROM_LOGIC_GUI\t",     "FROM_LOGIC_SCRIPT\t",
  };
  return from < sizeof(names) / sizeof(names[0]) ? names[from] : "";
}

}  // namespace

int snprintf_c(char* buf, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf_c(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

namespace {

// A whole text, past every bound.
void WriteOut(const char* text, size_t len) {
  // Whole texts go to the writer, so lines of different threads stay apart.
  LogOutput(text, len);
  WriteLogHook hook = g_hook.load();
  if (hook) hook(text);
}

void WriteSummaries(const std::vector<std::string>& due) {
  for (const std::string& line : due) WriteOut(line.c_str(), line.size());
}

// How much of text site may write now (the bound of every place that logs,
// counted in lines); summaries that fell due are written first.
size_t Admitted(const void* site, const char* text, size_t len) {
  std::vector<std::string> due;
  const size_t admitted = Gate().admit(site, text, len, GetClock().monotonic_ms(), &due);
  WriteSummaries(due);
  return admitted;
}

bool Admitted(const void* site, const char* text) {
  const size_t len = strlen(text);
  return Admitted(site, text, len) == len;
}

// A whole text of write_log or of a trace line, from site.
void WriteLogText(const char* text, size_t len, const void* site) {
  if (t_repeats != nullptr) {
    // The limit writes past the gate: it bounds the lines itself.
    CLogLimit* limit = t_repeats;
    t_repeats = nullptr;
    const size_t key_len = len > 0 && text[len - 1] == '\n' ? len - 1 : len;
    limit->log(std::string(text, key_len), t_repeats_now_ms, "%s", text);
    t_repeats = limit;
    return;
  }
  const size_t admitted = Admitted(site, text, len);
  if (admitted == len) {
    WriteOut(text, len);
  } else if (admitted > 0) {
    // The lines the bound still allows; the others are counted.
    const std::string lines(text, admitted);
    WriteOut(lines.c_str(), lines.size());
  }
}

// Formats like write_log; the text goes to site's bound, or past every
// bound when site is null.
void FormatLog(const void* site, const char* fmt, va_list ap) {
  char text[kMaxLogText + 1];
  va_list again;
  va_copy(again, ap);
  const int wanted = vsnprintf_c(text, sizeof(text), fmt, ap);
  if (wanted < 0) text[0] = 0;
  size_t len = strlen(text);
  if (wanted >= static_cast<int>(sizeof(text))) {
    // A line cut at the buffer's end keeps its line break, so the next
    // line never runs into it.
    std::vector<char> whole(static_cast<size_t>(wanted) + 1);
    if (vsnprintf_c(whole.data(), whole.size(), fmt, again) == wanted && whole[wanted - 1] == '\n')
      text[len - 1] = '\n';
  }
  va_end(again);
  if (site == nullptr)
    WriteOut(text, len);
  else
    WriteLogText(text, len, site);
}

}  // namespace

void write_log(const char* fmt, ...) {
  // Each place that logs is bounded on its own: the caller's address names
  // it.
  const void* site = __builtin_return_address(0);
  va_list ap;
  va_start(ap, fmt);
  FormatLog(site, fmt, ap);
  va_end(ap);
}

std::string CLogLinePieces::Take(const char* text, size_t len) {
  std::string out;
  // The room of the line, its line break kept aside.
  constexpr size_t kRoom = kMaxLogText - 1;
  for (size_t at = 0; at < len;) {
    const void* brk = memchr(text + at, '\n', len - at);
    const size_t end =
        brk == nullptr ? len : static_cast<size_t>(static_cast<const char*>(brk) - text);
    if (!m_cut) {
      const size_t taken = std::min(end - at, kRoom - m_column);
      memcpy(m_line + m_column, text + at, taken);
      m_column += taken;
      if (end - at > taken) {
        out.append(m_line, m_column);
        out += '\n';
        m_column = 0;
        m_cut = true;
      }
    }
    if (brk == nullptr) break;
    if (!m_cut) {
      out.append(m_line, m_column);
      out += '\n';
    }
    m_column = 0;
    m_cut = false;
    at = end + 1;
  }
  return out;
}

std::string CLogLinePieces::Rest() {
  std::string out;
  if (m_column > 0) out = std::string(m_line, m_column) + "\n";
  m_column = 0;
  m_cut = false;
  return out;
}

void write_log_as(const void* key, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  FormatLog(key, fmt, ap);
  va_end(ap);
}

void write_log_self_bounded(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  FormatLog(nullptr, fmt, ap);
  va_end(ap);
}

void SetLogBound(const LogBound& bound) { Gate().set_bound(bound); }

LogBound GetLogBound() { return Gate().bound(); }

void FlushLogRepeats(bool all) {
  std::vector<std::string> due;
  Gate().flush(GetClock().monotonic_ms(), all, &due);
  WriteSummaries(due);
}

CLogRepeats::CLogRepeats(CLogLimit& limit, int64_t now_ms)
    : m_outer(t_repeats), m_outer_now_ms(t_repeats_now_ms) {
  t_repeats = &limit;
  t_repeats_now_ms = now_ms;
}

CLogRepeats::CLogRepeats(const Current& scope)
    : m_outer(t_repeats), m_outer_now_ms(t_repeats_now_ms) {
  if (scope.limit == nullptr) return;
  t_repeats = scope.limit;
  t_repeats_now_ms = scope.now_ms;
}

CLogRepeats::Current CLogRepeats::current() { return Current{t_repeats, t_repeats_now_ms}; }

CLogRepeats::~CLogRepeats() {
  t_repeats = m_outer;
  t_repeats_now_ms = m_outer_now_ms;
}

void SetWriteLogHook(WriteLogHook hook) { g_hook.store(hook); }

void SetTelegramTrace(bool on) { g_trace.store(on); }

bool GetTelegramTrace() { return g_trace.load(); }

void SetTracePortBroadcast(int port) { g_trace_port.store(port); }

namespace {

// The trace line itself, apart so that the check before it costs no more
// than a load while tracing is off.
__attribute__((noinline)) void WriteTelegramTrace(const char* tag, const _eib_telegram& tel,
                                                  const sockaddr_in* peer) {
  _eib_telegram copy = tel;  // the type-1 decoder normalises its data byte
  CTraceLine line;
  char buf[64];

  line.column(tag ? tag : "", 12);
  // "%u.%u.%u->%u/%u/%u" of source and destination, without the formatter
  // (the trace runs on the threads that route).
  CTraceLine address;
  const char* const separators[] = {".", ".", "->", "/", "/", ""};
  const uint8_t parts[] = {copy.src[0],  copy.src[1],  copy.src[2],
                           copy.dest[0], copy.dest[1], copy.dest[2]};
  for (size_t i = 0; i < sizeof(parts); i++) {
    address.add_number(parts[i]);
    address.add(separators[i]);
  }
  line.column(address.text(), 20);

  if (copy.eis == EIS_NONE) {
    line.column("NO_EIS", 10);
  } else if (copy.eis == EIS_TEXT) {
    // The text comes from panels and other daemons: shown, never obeyed.
    line.column(PrintableName(reinterpret_cast<const char*>(copy.data), EIS_DATA_SIZE).c_str(), 9);
    line.add(" ");
  } else {
    const double value = DecodeEisValue(copy.eis, copy.data);
    // The digits "%.1f" gives, without the locale switch and the formatter
    // per telegram; a number too long for the buffer goes the long way.
    const std::to_chars_result digits =
        std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::fixed, 1);
    if (digits.ec == std::errc()) {
      *digits.ptr = 0;
    } else {
      snprintf_c(buf, sizeof(buf), "%.1f", value);
    }
    line.column(buf, 9);
    line.add(" ");
  }

  if (copy.eis != EIS_TEXT) {
    int n = copy.len;
    if (n > 1) n--;
    if (n > EIS_DATA_SIZE) n = EIS_DATA_SIZE;
    char hex[2 * EIS_DATA_SIZE + 1] = {0};
    static const char kHexDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < n; i++) {
      hex[2 * i] = kHexDigits[copy.data[i] >> 4];
      hex[2 * i + 1] = kHexDigits[copy.data[i] & 0x0F];
    }
    line.column(hex, 10);
    line.add(" ");
  }

  line.column(command_name(copy.cmd), 12);
  line.column(origin_name(copy.from), 12);

  if (peer) {
    char addr[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &peer->sin_addr, addr, sizeof(addr));
    snprintf(buf, sizeof(buf), "%s:%d", addr, g_trace_port.load());
    line.add(buf);
  }
  line.add("\n");
  // Each tag is bounded on its own.
  WriteLogText(line.text(), strlen(line.text()), tag);
}

}  // namespace

void DumpEibMsg(const char* tag, const _eib_telegram& tel, const sockaddr_in* peer) {
  if (g_trace.load(std::memory_order_relaxed)) WriteTelegramTrace(tag, tel, peer);
}

void LogHexDump(const uint8_t* bytes, int count) {
  // A dump is bounded as one line: its pieces go out whole or not at all.
  if (!Admitted(__builtin_return_address(0), "HEX: ")) return;
  write_log_self_bounded("HEX: ");
  for (int i = 0; i < count; i++) write_log_self_bounded(" %02x", bytes[i]);
}

void LogBinDump(uint8_t byte) {
  if (!Admitted(__builtin_return_address(0), "BIN: ")) return;
  write_log_self_bounded("BIN: ");
  for (int bit = 7; bit >= 0; bit--) write_log_self_bounded(" %d", (byte >> bit) & 1);
}
