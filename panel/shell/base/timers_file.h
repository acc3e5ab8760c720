// The time programs file (quarzel_timers.ini) as its editors read and
// write it: the time programs page and the time-switch remote control. Both
// keep the file as they showed it (CEditorFile) and save through the one
// writer here, so that a save writes only what its installer changed over
// the file as it lies now (see editor_file.h).
//
// GUI thread only.
#pragma once

#include "editor_file.h"

class CTimersFile : public CEditorFile {
 public:
  // Reads the file the way the programs write it: every key of every
  // program, so that a file in another form differs from a save only in
  // its edits.
  CTimersFile();

  struct Saved {
    // False: the file could not be written; nothing was sent (logged).
    bool written = false;
    CEditorSave::Outcome outcome = CEditorSave::Outcome::NotSent;
    // The file holds another panel's changes too (Merged) or stays the
    // other panel's (Kept): g_config and g_timers have read it again.
    bool reread() const {
      return outcome == CEditorSave::Outcome::Merged || outcome == CEditorSave::Outcome::Kept;
    }
  };
  // Writes the programs g_config holds and sends the file, merged over the
  // file as it lies now. asks false: a record both changed is kept both
  // ways unasked (CEditorSave).
  Saved save(bool asks = true);
};
