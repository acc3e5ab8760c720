#include "unsaved_edits.h"

#include <QObject>
#include <QWidget>
#include <algorithm>

#include "log.h"
#include "msgbox.h"

namespace {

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
  for (const CUnsavedEdits* editor : editors) {
    if (editor && editor->has_edits()) edited.push_back(editor);
  }
  if (edited.empty()) return true;
  if (AskYesNo(QObject::tr("Änderungen speichern?")) != QMessageBox::Yes) {
    for (const CUnsavedEdits* editor : edited) editor->drop();
    return true;
  }
  for (const CUnsavedEdits* editor : edited) {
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
