// The one log function of both programs and the telegram trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "log_gate.h"

struct _eib_telegram;
struct sockaddr_in;

// The longest text write_log writes: a longer one is cut to this many
// characters (the bound of a line in the log), keeping the line break it
// ended with.
constexpr size_t kMaxLogText = 4095;

// Formats like printf into a 4096-byte buffer (longer text is cut to
// kMaxLogText characters), writes the text unchanged to stdout as one
// piece, then hands it to the installed log hook. Callers end their lines
// with "\n" themselves. Number formatting always uses the "C" locale. Safe from every thread.
// Every place that calls it is bounded on its own (log_gate.h), in the
// lines its texts hold: a flood of one place writes its burst, then one line
// with the count once its period has ended.
void write_log(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The lines of a writer that hands them over in pieces that need not end
// a line (a script's print and io.write): the pieces are gathered into
// lines, and only whole lines go on to write_log, so the bound of the place
// counts lines, not pieces. A line that grows longer than kMaxLogText, line
// break included, is cut there as write_log cuts a longer text, ending with
// its line break, and the rest of it up to its own line break is left out;
// the pieces of one line never run on into a log line of any length.
// Plain data: it needs no destructor.
class CLogLinePieces {
 public:
  // Takes a piece (len bytes): the lines it ends (or cuts), each with its
  // line break; what it leaves unfinished is held for the next piece.
  std::string Take(const char* text, size_t len);
  // The line left unfinished, ended with a line break ("" when none): the
  // writer writes no more.
  std::string Rest();

 private:
  char m_line[kMaxLogText] = {};  // the current line, not ended yet
  size_t m_column = 0;            // characters of it held
  bool m_cut = false;             // the current line was cut: the rest is left out
};

// write_log bounded as the place named by key instead of the place that
// calls it: for the one caller that writes the lines of many sources (the
// output of each program the programs start), each bounded on its own. The
// key stays valid while the program runs.
void write_log_as(const void* key, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// write_log past the bound of the place that calls it, for a caller that
// bounds its lines itself (CLogLimit).
void write_log_self_bounded(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The bound of every place that logs (kDefaultLogBound until changed; a new
// bound starts every count afresh and drops what was counted), and
// the summaries of its periods that ended by now on the current clock (of
// every period when all is set). A program calls FlushLogRepeats regularly,
// so that a count is written also when its place writes nothing more.
void SetLogBound(const LogBound& bound);
LogBound GetLogBound();
void FlushLogRepeats(bool all = false);

// snprintf that always formats numbers in the "C" locale ("21.5", never
// "21,5"), whatever locale the process runs under.
int snprintf_c(char* buf, size_t size, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// The log hook receives the finished text of every message (also empty ones)
// after it was printed. Each program installs its own at start (the daemon
// queues the lines for tracing panels, the panel shows them in its debug
// window); nullptr removes it. The hook locks whatever it touches itself.
typedef void (*WriteLogHook)(const char* text);
void SetWriteLogHook(WriteLogHook hook);

// Telegram trace switch (daemon logging setting LogNetworkOut) and the
// broadcast port printed after a peer address (PortBroadcast). Filled by the
// configuration store; trace is off and the port 16001 until then.
void SetTelegramTrace(bool on);
bool GetTelegramTrace();
void SetTracePortBroadcast(int port);

// Logs one fixed-column trace line for the telegram when tracing is on,
// bounded per tag. peer may be nullptr. The telegram is not changed.
void DumpEibMsg(const char* tag, const _eib_telegram& tel, const sockaddr_in* peer);

// "HEX: " then " %02x" per byte; no line end. Each dump is bounded as one
// line of the place that calls it.
void LogHexDump(const uint8_t* bytes, int count);
// "BIN: " then the 8 bits, most significant first, each as " %d"; no line end.
void LogBinDump(uint8_t byte);
