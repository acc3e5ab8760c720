// Names of files that travel over the message link (messages 60 and 62):
// a directory text and a file name in two zero-terminated 64-byte fields.
// Both programs accept a name only when it stays inside one configuration
// directory below the base directory.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t FILE_FIELD_SIZE = 64;
constexpr uint32_t FILE_HEADER_SIZE = 2 * FILE_FIELD_SIZE;

// Why the daemon does not send a file (message 64): the file header naming
// the file, then one of these as an unsigned 32-bit little-endian number.
// A message with the header only (an older daemon) gives no reason.
enum FileUnavailable : uint32_t {
  FILE_UNAVAILABLE_UNKNOWN = 0,
  FILE_UNAVAILABLE_EMPTY = 1,       // there and empty: nothing to send, nothing failed
  FILE_UNAVAILABLE_MISSING = 2,     // no readable file of that name
  FILE_UNAVAILABLE_TOO_BIG = 3,     // more than one message carries
  FILE_UNAVAILABLE_REFUSED = 4,     // a name or place the daemon does not serve
  FILE_UNAVAILABLE_READ_ERROR = 5,  // reading it failed
  FILE_UNAVAILABLE_SEND_ERROR = 6,  // the message could not be sent
};
constexpr uint32_t FILE_UNAVAILABLE_SIZE = FILE_HEADER_SIZE + 4;

// Why the daemon did not store a file of message 60 (message 79, laid out
// as message 64): 61 acknowledges a stored file only.
enum FileNotStored : uint32_t {
  FILE_NOT_STORED_REFUSED = 1,       // a name or place the daemon does not serve
  FILE_NOT_STORED_OPEN_FAILED = 2,   // not made: no descriptor left, a folder in the way
  FILE_NOT_STORED_WRITE_FAILED = 3,  // writing it failed (a full disk): the old file stays
  // A network file naming a server port the daemon cannot listen on
  // (another program holds it): the daemon keeps its port and its file,
  // and sends its file (message 62) after this answer.
  FILE_NOT_STORED_PORT_IN_USE = 4,
};

// One directory below the base directory: "[A-Za-z0-9_.-]+/", not starting
// with "." (no hidden folder, neither "./" nor "../"), no "..".
bool IsTransferDirectory(const std::string& dir);
// One file name, optionally behind exactly one of "bg_dlg/", "controls/",
// "preview/": no further "/", no backslash, no "..", no control character,
// not empty and not starting with "." (no hidden file).
bool IsTransferFileName(const std::string& name);
// The picture folders a configuration may hold ("bg_dlg/", "controls/",
// "preview/"), ending with nullptr.
extern const char* const g_transfer_subdirs[];
// Splits the 128-byte file header at the start of data. False when data is
// shorter, a field is not terminated inside its 64 bytes, or a name breaks
// the rules above.
bool ParseFileHeader(const char* data, uint32_t size, std::string& dir, std::string& name);
// The 128-byte file header naming dir and name, each zero-filled in its
// field. Empty when either does not end inside its field: a cut name
// would name another file.
std::string MakeFileHeader(const std::string& dir, const std::string& name);
// True when a folder on the way from base (the base directory, which
// itself is not looked at) to the file dir + name is a symbolic link or
// not a folder: a file from the link is never written through a link into
// a place outside the base directory. A link in the file's own place is
// replaced by the write, not followed.
bool TransferPathHasLink(const std::string& base, const std::string& dir, const std::string& name);
// Opens the folder base + relative (relative is empty or folder names each
// ending in "/"): base as it is, every folder below it without following a
// link, so that a link put in the way after TransferPathHasLink looked is
// not followed either. -1 (errno set; ELOOP or ENOTDIR for a link, EACCES
// for "..") when one cannot be opened so. Close the descriptor.
int OpenFolderBelow(const std::string& base, const std::string& relative);
// Opens the file base + relative with flags (and mode when it is made),
// its folders as OpenFolderBelow opens them, the file itself not followed
// when it is a link (-1, ELOOP).
int OpenFileBelow(const std::string& base, const std::string& relative, int flags, mode_t mode = 0);
// Splits relative ("a/b/c") into its folders ("a/b/") and its last name ("c").
void SplitLastName(const std::string& relative, std::string& folders, std::string& name);
// Opens the folder that holds base + relative as OpenFolderBelow opens it,
// and gives the file's own name within it (relative's last name).
int OpenFolderOfBelow(const std::string& base, const std::string& relative, std::string& name);

// A name from the link for a log line: at most max bytes, control
// characters shown as "?".
std::string PrintableName(const char* text, size_t max);
