#include "sys_settings_base.h"

#include <QShowEvent>
#include <cstring>

#include "link_path.h"
#include "msg_ids.h"

CQFrame_Sys_Settings_Base::CQFrame_Sys_Settings_Base(QWidget* parent)
    : QFrame(parent, Qt::WindowFlags()), m_parent(parent) {}

bool CQFrame_Sys_Settings_Base::IsFileMsg(int id, uint32_t size, const char* data,
                                          const char* file_name) {
  if (id != MSG_FILE || size < FILE_HEADER_SIZE || data == nullptr) return false;
  const char* name = data + FILE_FIELD_SIZE;
  return strnlen(name, FILE_FIELD_SIZE) < FILE_FIELD_SIZE && std::strcmp(name, file_name) == 0;
}

void CQFrame_Sys_Settings_Base::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (!IsCreated()) CreateWidgets(m_parent);
  slot_load();
}

void CQFrame_Sys_Settings_Base::ReloadOnFile(int id, uint32_t size, const char* data,
                                             const char* file_name) {
  if (IsCreated() && IsFileMsg(id, size, data, file_name)) slot_load();
}
