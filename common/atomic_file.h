// Whole-file replacement: readers see the old or the new file, never a
// part of it.
#pragma once

#include <cstddef>
#include <string>

enum class WriteResult {
  Ok,
  OpenFailed,   // the temporary file could not be created
  WriteFailed,  // writing, syncing or renaming failed (nothing changed)
};

// Replaces the file at path with size bytes: a temporary file beside it
// (path + ".tmp<process>_<n>") is written, synced and renamed over path. A replaced file keeps its
// mode; a new one gets 0666 less the umask. A symbolic link at path is replaced, not followed.
WriteResult WriteFileAtomic(const std::string& path, const void* data, size_t size);

// True for the name of such a temporary file ("quarzel.log.tmp812_3"); a
// kill during a write leaves it behind.
bool IsAtomicTempName(const std::string& name);
// Removes the temporary files of the folder dir (one log line each); the
// number removed.
int RemoveAtomicLeftovers(const std::string& dir);
