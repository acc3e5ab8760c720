#include "visu_services.h"

#include <algorithm>

#include "qframe_eib_control.h"

bool g_controls_locked = false;
bool g_password_entry_open = false;

namespace {
CVisu_Main_Services* s_main = nullptr;
CPage_Editor_Services* s_editor = nullptr;
}  // namespace

CVisu_Main_Services* VisuMainServices() { return s_main; }
void SetVisuMainServices(CVisu_Main_Services* services) { s_main = services; }

CPage_Editor_Services* PageEditor() { return s_editor; }
void SetPageEditor(CPage_Editor_Services* editor) { s_editor = editor; }
void RefreshPageEditor() {
  if (s_editor) s_editor->update_widgets();
}

void CControl_Undo_List::drop_deleted() {
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [](const _control_undo_entry& e) { return e.control.isNull(); }),
                  m_entries.end());
}

void CControl_Undo_List::append(const _control_undo_entry& entry) {
  drop_deleted();
  if (!m_entries.empty()) {
    const _control_undo_entry& last = m_entries.back();
    if (last.control == entry.control && last.x == entry.x && last.y == entry.y &&
        last.width == entry.width && last.height == entry.height) {
      return;
    }
  }
  m_entries.push_back(entry);
  while (static_cast<int>(m_entries.size()) > MAX_ENTRIES) m_entries.pop_front();
}

bool CControl_Undo_List::take_last(_control_undo_entry& entry) {
  drop_deleted();
  if (m_entries.empty()) return false;
  entry = m_entries.back();
  m_entries.pop_back();
  return true;
}
