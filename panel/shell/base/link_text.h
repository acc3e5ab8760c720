// Texts the panel takes from the daemon's messages, each bounded where it
// is used: a misbehaving daemon's four-megabyte text must neither stall
// the GUI nor grow the panel.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Widths the panel takes of such texts (bytes, without the zero).
// A configuration or file name, an IR code, the daemon's time: PathConfig's
// width.
constexpr size_t LINK_NAME_MAX = 254;
// One line of a log view (the daemon's log line with its line end).
constexpr size_t LINK_LINE_MAX = 4095;

// The text of a payload field: Latin-1 up to its first zero byte, the end
// of the size bytes or max bytes, whichever comes first.
QString LinkText(const char* data, size_t size, size_t max);

// A file the daemon did not send (message 64): false when that is no fault
// (the file is empty on the daemon) or the message names no file; else
// line := the file's name, behind its directory when with_dir, ": " and
// why (translated; "reason unknown" from a daemon that gives none).
bool FileUnavailableLine(const char* data, uint32_t size, bool with_dir, QString& line);

// Why the server refused to switch to a configuration (message 701, its
// reason), translated; "reason unknown" from a server that gives none.
QString ConfigSelectRefusalText(const char* data, uint32_t size);
