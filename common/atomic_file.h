// Whole-file replacement: readers see the old or the new file, never a
// part of it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

enum class WriteResult {
  Ok,
  OpenFailed,   // the temporary file could not be created
  WriteFailed,  // writing, syncing or renaming failed (nothing changed)
};

// Files that hold a password or a key are their owner's alone: every
// writer gives them this mode, whatever the umask, also when it replaces a
// file that had another.
constexpr int PRIVATE_FILE_MODE = 0600;
// True for such a file: by the name at the end of path, in any case and
// with any suffix (a copy "quarzel_mail.ini.bak" as well), the main
// settings file (the server password), the network, mail and users
// settings, the page files (codes of controls, log-ins of cameras) and the
// panel's list of servers; and by the size bytes at data, whatever the
// name, a file with a key that names a password or secret ("AuthPass",
// "PasswordServer", "Srv_1_Pwd") or with a private key.
bool HoldsSecrets(const std::string& path, const void* data = nullptr, size_t size = 0);
// The mode a write of the size bytes at data gives the file at path: mode
// when it is one (>= 0), else PRIVATE_FILE_MODE for a file that
// HoldsSecrets, else -1 (a replaced file keeps its mode, a new one gets
// 0666 less the umask).
int FileModeFor(const std::string& path, int mode, const void* data, size_t size);
// Files of the base directory and of its folders that hold secrets but
// may be read by others (made so before these rules, or by hand): each is
// tightened to PRIVATE_FILE_MODE, with one log line. The number tightened.
// A file is read no further than kSecretScanBytes, so no file makes the
// scan (and the start of a program) slow: a longer file without a secret
// in them, or one that cannot be read, is left as it is, with one log
// line.
int TightenSecretFiles(const std::string& base);
// A file the system writes with a secret key and does not know by its name
// has the key within this: such settings files are whole within it.
constexpr size_t kSecretScanBytes = 1 << 20;
// How the temporary file of such a write is created: readable by the
// owner only until it has its final mode (see GiveFinalMode), unless it
// is a new file of the umask's mode anyway, so that no other account
// opens it in between and reads what is written later.
mode_t TempCreateMode(int mode, bool replaces);
// Gives the temporary file fd its final mode before anything is written:
// mode (FileModeFor) when it is one, else the mode of the file it replaces
// (replaced, nullptr for a new file). False when that fails.
bool GiveFinalMode(int fd, int mode, const struct stat* replaced);

// Replaces the file at path with size bytes: a temporary file beside it
// (path + ".tmp<process>_<n>") is written, synced and renamed over path.
// The file gets FileModeFor(path, mode). A symbolic link at path is
// replaced, not followed.
WriteResult WriteFileAtomic(const std::string& path, const void* data, size_t size, int mode = -1);
// The same for the file name (no "/") in the open folder dir_fd.
WriteResult WriteFileAtomicIn(int dir_fd, const std::string& name, const void* data, size_t size,
                              int mode = -1);

// True for the name of such a temporary file ("quarzel.log.tmp812_3"); a
// kill during a write leaves it behind.
bool IsAtomicTempName(const std::string& name);
// Removes the temporary files of the folder dir (one log line each); the
// number removed.
int RemoveAtomicLeftovers(const std::string& dir);
