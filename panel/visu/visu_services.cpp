#include "visu_services.h"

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

void CControl_Undo_List::append(const _control_undo_entry& entry) {
  m_entries.push_back(entry);
  while (static_cast<int>(m_entries.size()) > MAX_ENTRIES) m_entries.pop_front();
}

bool CControl_Undo_List::take_last(_control_undo_entry& entry) {
  if (m_entries.empty()) return false;
  entry = m_entries.back();
  m_entries.pop_back();
  return true;
}
