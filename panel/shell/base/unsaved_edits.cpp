/*
 * Keeps a program-wide list of living editors and settles what becomes of their unsaved edits when
 * they are left or when a file arrives from the server. The constructor and destructor maintain
 * the list, and the leaving functions choose editors from it for LeaveEditors, which asks one
 * question for the whole group. The functions for arriving files share AskTakeArrivingFile for the
 * decision and differ in how the question is put.
 */
#include "unsaved_edits.h"

#include <QObject>
#include <QWidget>
#include <algorithm>

#include "log.h"
#include "msgbox.h"
#include "prompt.h"
#include "shell_globals.h"

namespace {

// Built at the first call, so the list exists before the first editor enters it. It holds plain
// pointers that stay valid because the destructor takes each editor out again.
std::vector<const CUnsavedEdits*>& Registry() {
  static std::vector<const CUnsavedEdits*> editors;
  return editors;
}

}  // namespace

CUnsavedEdits::CUnsavedEdits(QWidget* editor, Hooks hooks)
    : m_editor(editor), m_hooks(std::move(hooks)) {
  Registry().push_back(this);
}

CUnsavedEdits::~CUnsavedEdits() {
  auto& editors = Registry();
  editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
}

bool LeaveEditors(const std::vector<const CUnsavedEdits*>& editors) {
  std::vector<const CUnsavedEdits*> edited;
  // Null entries are skipped. The edited ones are copied before the question, so save and drop run
  // over this copy and not over the registry.
  for (const CUnsavedEdits* editor : editors) {
    if (editor && editor->has_edits()) edited.push_back(editor);
  }
  if (edited.empty()) return true;
  if (AskYesNo(QObject::tr("Änderungen speichern?")) != QMessageBox::Yes) {
    for (const CUnsavedEdits* editor : edited) editor->drop();
    return true;
  }
  for (const CUnsavedEdits* editor : edited) {
    // The first failure ends the loop: with A, B and C edited and B failing, A is already stored
    // while B and C still hold their edits.
    if (!editor->save()) {
      write_log("leaving refused: an editor could not save its edits\n");
      return false;
    }
  }
  return true;
}

bool LeaveEditor(const CUnsavedEdits& editor) { return LeaveEditors({&editor}); }

bool LeaveShownEditors() {
  std::vector<const CUnsavedEdits*> shown;
  for (const CUnsavedEdits* editor : Registry()) {
    if (editor->editor() && editor->editor()->isVisible()) shown.push_back(editor);
  }
  return LeaveEditors(shown);
}

bool LeaveAllEditors() { return LeaveEditors(Registry()); }

bool TakeArrivingFile(const CUnsavedEdits& editor, const char* file) {
  return TakeArrivingFile(editor.has_edits(), file, editor.merges_on_save());
}

namespace {

// The question's text, and how the panel asks it.
bool AskTakeArrivingFile(bool has_edits, const char* file, bool merges_on_save,
                         const std::function<int(const QString&)>& ask) {
  if (!has_edits) return true;
  if (merges_on_save) {
    write_log("kept unsaved edits over the received file %s until they are saved\n", file);
    return false;
  }
  const std::string topic = std::string("file from the server ") + file;
  CPromptTurn turn(topic.c_str());
  // Without a turn, && stops before ask is called, so the answer counts as No and the edits stay.
  const bool take =
      turn && ask(QObject::tr("Die Datei %1 ist vom Server gekommen, die Änderungen hier "
                              "sind nicht gespeichert.\nDatei vom Server übernehmen und die "
                              "Änderungen verwerfen?\n(Nein: die Änderungen bleiben, noch "
                              "nicht gespeichert)")
                      .arg(QString::fromLatin1(file))) == QMessageBox::Yes;
  if (!take) write_log("kept unsaved edits over the received file %s\n", file);
  return take;
}

}  // namespace

bool TakeArrivingFile(bool has_edits, const char* file, bool merges_on_save) {
  return AskTakeArrivingFile(has_edits, file, merges_on_save, AskUnasked);
}

bool TakeArrivingFile(const CUnsavedEdits& editor, const char* file, QWidget* over,
                      const std::vector<QRect>& keep_clear) {
  return AskTakeArrivingFile(
      editor.has_edits(), file, editor.merges_on_save(), [&](const QString& text) {
        return AskUnaskedClearOf(QObject::tr("Datei vom Server"), text, over, keep_clear);
      });
}

bool ReadArrivingSettingsFile(SettingsFileId id) {
  const char* file = SettingsFileName(id);
  for (const CUnsavedEdits* editor : Registry()) {
    // A single such editor is enough to hold the file back. False can also come from ReadFileAgain
    // below, so it does not prove that an editor is waiting.
    if (editor->holds_in_config(file) && editor->has_edits()) {
      write_log("received file %s waits for the question of an editor holding edits in it\n", file);
      return false;
    }
  }
  return g_config.ReadFileAgain(id);
}
