// The one rule for leaving an editor that holds unsaved edits: the
// settings pages, the logic editor, the script page, the data-point book
// and the page editor each own a CUnsavedEdits that says whether the
// editor holds edits, how it saves them and how it drops them. Whoever
// leaves an editor (its "Zurück", another tab, a page change, the
// program's end) asks through LeaveEditors: one question, "Änderungen
// speichern?", through the prompt seam; Yes saves, No drops (the editor
// shows what is stored again). A save that fails keeps the installer
// where the edits are.
//
// The same editors show files that the daemon sends when another panel
// saved them, through TakeArrivingFile: an editor holding edits keeps them,
// and one whose save merges (editor_file.h) takes the file at its save;
// another asks before such a file replaces them.
//
// GUI thread only.
#pragma once

#include <QRect>
#include <functional>
#include <vector>

#include "settings_files.h"

class QWidget;

class CUnsavedEdits {
 public:
  struct Hooks {
    // Whether the editor holds edits that are not stored.
    std::function<bool()> has_edits;
    // Stores them; false when they were not stored (the editor said why).
    std::function<bool()> save;
    // Drops them: the editor shows what is stored.
    std::function<void()> drop;
    // Whether its edits may stand in CConfig's copy of the settings file
    // named (a settings page puts an entry it switches away from there);
    // none for an editor that keeps its edits to itself.
    std::function<bool(const char* file)> holds_in_config = nullptr;
    // Whether its save merges the edits over the file as it is then
    // (editor_file.h): a file that comes while it holds edits is taken at
    // the save, and nothing is asked when it comes.
    bool merges_on_save = false;
  };

  // editor: the widget the installer sees while the edits are there (a
  // page change leaves it while it is visible); null for an editor that
  // only the program's end leaves.
  CUnsavedEdits(QWidget* editor, Hooks hooks);
  ~CUnsavedEdits();
  CUnsavedEdits(const CUnsavedEdits&) = delete;
  CUnsavedEdits& operator=(const CUnsavedEdits&) = delete;

  QWidget* editor() const { return m_editor; }
  bool has_edits() const { return m_hooks.has_edits && m_hooks.has_edits(); }
  bool save() const { return !m_hooks.save || m_hooks.save(); }
  bool merges_on_save() const { return m_hooks.merges_on_save; }
  bool holds_in_config(const char* file) const {
    return m_hooks.holds_in_config && m_hooks.holds_in_config(file);
  }
  void drop() const {
    if (m_hooks.drop) m_hooks.drop();
  }

 private:
  QWidget* m_editor;
  Hooks m_hooks;
};

// Leaves editors: when some of them hold edits, asks once "Änderungen
// speichern?"; Yes saves each of them, No (or a closed box) drops them.
// False when the installer is to stay: a save failed. True when nothing was
// to ask.
bool LeaveEditors(const std::vector<const CUnsavedEdits*>& editors);
bool LeaveEditor(const CUnsavedEdits& editor);
// A page change: the editors the installer sees (visible widgets).
bool LeaveShownEditors();
// The program's end: every editor.
bool LeaveAllEditors();

// file, one that editor shows, came from the daemon (another panel saved
// it): whether the editor is to show it now. Without edits it is (true).
// An editor that merges on its save keeps its edits (false) and asks
// nothing: its save takes the file. Another editor with edits asks the installer, through the
// prompt, whether he takes the server's file: Yes drops his edits (true), No keeps them (false),
// and the editor goes on showing them, unsaved. The question comes unasked, perhaps while he types:
// No, which loses nothing, is its default button, and a cell he is typing in stays open with his
// text (CPromptEditorHold). The file coming again while its question is open asks nothing more and
// keeps the edits for now: the open question's answer stands for it, and an editor told Yes shows
// what came last.
bool TakeArrivingFile(const CUnsavedEdits& editor, const char* file);
// The same for an editor outside the rule of leaving (the scene page,
// which saves when it is left), which says whether it holds edits and
// whether its save merges.
bool TakeArrivingFile(bool has_edits, const char* file, bool merges_on_save = false);
// The same for an editor of a sheet of items (the logic sheet): the
// question is a framed window of its own over the editor's window, clear
// of keep_clear (global rectangles of the items it is about).
bool TakeArrivingFile(const CUnsavedEdits& editor, const char* file, QWidget* over,
                      const std::vector<QRect>& keep_clear);

// Settings file id came from the daemon: CConfig reads it again, unless an
// editor holds unsaved edits in CConfig's copy of it. Then the file waits
// for that editor: CConfig keeps every edit, also those of entries not on
// screen, and the editor's save takes the file (it merges its edits over
// it and reads it again). True when CConfig read it.
bool ReadArrivingSettingsFile(SettingsFileId id);
