// The base of every page of the settings container: the page builds its
// widgets the first time it is shown, refills them from CConfig every time
// it is shown, and its "Speichern" stores the widgets into CConfig, writes
// the page's file and sends it to the daemon.
//
// A page holds unsaved edits while what its inputs show differs from what
// they showed when the page was last loaded or saved (FormState): the
// settings container asks "Änderungen speichern?" through the one rule of
// shell/base/unsaved_edits.h when such a page is left, and a page shown
// again with its edits (left without the question, by an automatic page
// change) keeps and marks them instead of showing what is stored.
//
// CQFrame_Sys_Settings_Form does that for a page made of a generic form
// (settings_form.h) and a description; the page adds only what goes
// beyond loading and saving, in its hooks.
//
// GUI thread only.
#pragma once

#include <QFrame>
#include <QStringList>
#include <cstdint>
#include <string>
#include <utility>

#include "settings_form.h"
#include "shell/base/editor_file.h"
#include "shell/base/link_port.h"
#include "shell/base/shell_globals.h"
#include "shell/base/unsaved_edits.h"

class QGridLayout;
class QPushButton;
class QShowEvent;

class CQFrame_Sys_Settings_Base : public QFrame {
  Q_OBJECT

 public:
  // With reload_file (static storage) the page reloads (slot_load) once
  // created whenever the daemon sends that file (ReloadOnFile).
  explicit CQFrame_Sys_Settings_Base(QWidget* parent, const char* reload_file = nullptr);
  ~CQFrame_Sys_Settings_Base() override = default;

  // Builds the page's widgets; every page implements it and returns at once
  // when the page is already created.
  virtual void CreateWidgets(QWidget* parent) = 0;

  void SetCreated() { m_created = 1; }
  bool IsCreated() const { return m_created != 0; }

  // Whether a server message is the file file_name sent by the daemon
  // (MSG_FILE, at least the two 64-byte name fields, the second naming
  // exactly that file).
  static bool IsFileMsg(int id, uint32_t size, const char* data, const char* file_name);

  // What the page's inputs show: every line edit, check box, choice, spin
  // box, text field, table, tree and list of the page (not of the dialogs
  // it opens), and the labels marked with MarkValueLabel; the widgets
  // marked with MarkNoValue are left out. Empty before the page is
  // built.
  QStringList FormState() const;
  // Whether the page holds edits that are not stored.
  bool HasUnsavedEdits() const;
  // The page's part in the rule of leaving an editor.
  const CUnsavedEdits& Edits() const { return m_edits; }
  // A label that shows a value of the page (a chosen data point, a file).
  static void MarkValueLabel(QWidget* label);
  // A widget that shows no value of the page: the choice of which entry
  // is shown (a gateway, a device), a list the daemon fills.
  static void MarkNoValue(QWidget* widget);

 public slots:
  // Widgets to CConfig, file, daemon; nothing in the base. False when the
  // page was not saved (refused input or a file that could not be written,
  // each reported to the installer); nothing went to the daemon then.
  virtual bool slot_save() { return true; }
  // CConfig to widgets; nothing in the base.
  virtual void slot_load() {}
  // slot_save, after which the page holds no unsaved edits; what the
  // page's "Speichern" runs. The page's file is merged over another
  // panel's save of it (editor_file.h): the page shows the merged file; a
  // record both changed, kept in both copies by the installer, keeps the
  // edits unsaved (false).
  bool SaveEdits();
  // The edits go: CConfig reads the page's file again (ReadStored) and the
  // page shows it.
  void DropEdits();

 protected:
  void showEvent(QShowEvent* event) override;
  // A page that edits one of several entries of its record at a time (a
  // gateway, a device) puts the shown entry into CConfig when another is
  // shown; it calls EntryLeaving before and EntryShown after the switch, so
  // that an edit of the entry left stays an unsaved edit of the page.
  void EntryLeaving();
  void EntryShown();
  // A service dialog of the page put an edit into CConfig's record, where
  // no input of the page shows it: an unsaved edit of the page like an
  // entry left with edits (kept over an arriving file, saved or dropped
  // with the page's other edits).
  void RecordEdited() { m_entry_edits = true; }
  // What a page does on its own file (reload_file, or in its OnLinkMsg):
  // reloads once created; a page holding edits keeps them, and its save
  // takes the file (TakeArrivingFile).
  void ReloadOnFile(int id, uint32_t size, const char* data, const char* file_name);
  // The page's own file came back from the daemon: shows it (a page that
  // reads its file itself reads it again).
  virtual void LoadOwnFile() { slot_load(); }
  // Brings CConfig's part of the page back to what its file holds (the
  // page's edits may have gone into CConfig): reads the stored file again.
  virtual void ReadStored();
  // How the page reads its file as it would write it unchanged
  // (CEditorFile::set_reader); without one its bytes are taken.
  void SetFileReader(CEditorFile::Reader reader) { m_file.set_reader(std::move(reader)); }
  // The file ReadStored reads, for a page that gets no reload_file.
  void SetStoredFile(const char* file) {
    m_stored_file = file;
    m_file.set_name(file);
  }

  QWidget* m_parent;
  // The page's subscription to the daemon's messages (see the constructor,
  // or the page's own OnLinkMsg).
  CLinkSubscription m_link;

 private:
  // Shows the widgets CreateWidgets made, as a later showing would.
  void ShowNewChildren();
  // Lays out the page and the container around it at once.
  void LayOutNow();
  // slot_load, after which the page holds no unsaved edits.
  void LoadStored();

  uint8_t m_created = 0;
  const char* m_stored_file;
  // FormState when the page was last loaded or saved.
  QStringList m_stored_state;
  // An entry left with edits: they are in CConfig, not in the file.
  bool m_entry_edits = false;
  CUnsavedEdits m_edits;
  // The stored file as the page showed it last: a save merges the page's
  // edits over another panel's save of it.
  CEditorFile m_file;
};

// The record of a page in g_config and the writer of the page's file.
struct SettingsRecordIo {
  constexpr SettingsRecordIo(void* (*record)(), bool (*write)()) : record(record), write(write) {}
  void* (*record)();
  bool (*write)();
};
// The record member of CConfig.
template <auto member>
void* RecordOf() {
  return &(g_config.*member);
}
// The record member of CConfig, written by write(base, config dir, record).
template <auto member, auto write>
SettingsRecordIo RecordIo() {
  return {RecordOf<member>,
          [] { return write(g_config.BaseDir, g_config.PathConfig, g_config.*member); }};
}

// The places on a page's grid: its margins (< 0: the style's), the row
// that stretches and the cells of "Speichern".
struct SettingsGrid {
  constexpr SettingsGrid(int margin, int stretch_row, int save_row, int save_column,
                         int save_rows = 1, int save_columns = 2)
      : margin(margin),
        stretch_row(stretch_row),
        save_row(save_row),
        save_column(save_column),
        save_rows(save_rows),
        save_columns(save_columns) {}
  int margin, stretch_row;
  int save_row, save_column, save_rows, save_columns;
};

// What a page built on the generic form is: its rows, its record, its file
// and the places on its grid. A page with nothing beyond loading and saving
// is this description and a constructor.
struct SettingsFormPage {
  const char* context;  // the page's class name: the translations of its texts
  FormRows rows;
  SettingsRecordIo io;
  const char* file;  // sent to the daemon on saving, reloaded when it sends it
  SettingsGrid grid;
};

// A page of the generic form: builds the rows and the "Speichern" button,
// loads the record into the inputs and saves them into it, writes the file
// and sends it. A page with more adds it in the hooks.
class CQFrame_Sys_Settings_Form : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  CQFrame_Sys_Settings_Form(QWidget* parent, const SettingsFormPage& page);

  void CreateWidgets(QWidget* parent) override;

  QPushButton* m_save = nullptr;

 public slots:
  bool slot_save() override;
  void slot_load() override;

 protected:
  // The inputs of the rows; a page with widgets of its own between runs of
  // rows builds them here in turn.
  virtual void BuildInputs(QGridLayout* grid);
  // The page's own widgets after the inputs, before the "Speichern" button.
  virtual void AfterBuild(QGridLayout*) {}
  // After the record went into the inputs.
  virtual void AfterLoad() {}
  // Before anything is stored: false refuses the save (the page has told the
  // installer why); the inputs, the record and the file stay as they are.
  virtual bool InputsAccepted() { return true; }
  // After the inputs went into the record, before the file is written.
  virtual void BeforeWrite() {}
  // After the file was written and sent; not after a failed write.
  virtual void AfterWrite() {}
  // The inputs into the record without writing the file.
  void KeepInputsInStore();

  const SettingsFormPage& m_page;
  CSettingsForm m_form;
};
