// The one log function of both programs and the telegram trace.
#pragma once

#include <cstddef>
#include <cstdint>

struct _eib_telegram;
struct sockaddr_in;

// Formats like printf into a 4096-byte buffer (longer text is cut to 4095
// characters), writes the text unchanged to stdout as one piece, then hands
// it to the installed log hook. Callers end their lines with "\n" themselves.
// Number formatting always uses the "C" locale. Safe from every thread.
void write_log(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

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

// Logs one fixed-column trace line for the telegram when tracing is on.
// peer may be nullptr. The telegram is not changed.
void DumpEibMsg(const char* tag, const _eib_telegram& tel, const sockaddr_in* peer);

// "HEX: " then " %02x" per byte; no line end.
void LogHexDump(const uint8_t* bytes, int count);
// "BIN: " then the 8 bits, most significant first, each as " %d"; no line end.
void LogBinDump(uint8_t byte);
