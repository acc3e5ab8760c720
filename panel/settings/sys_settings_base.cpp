#include "sys_settings_base.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHideEvent>
#include <QLayout>
#include <QPushButton>
#include <QShowEvent>
#include <cstring>

#include "link_path.h"
#include "msg_ids.h"
#include "settings_main_services.h"

CQFrame_Sys_Settings_Base::CQFrame_Sys_Settings_Base(QWidget* parent, const char* reload_file)
    : QFrame(parent, Qt::WindowFlags()), m_parent(parent) {
  if (reload_file == nullptr) return;
  m_link = LinkSubscribe({MSG_FILE}, [this, reload_file](int id, uint32_t size, const char* data) {
    ReloadOnFile(id, size, data, reload_file);
  });
}

bool CQFrame_Sys_Settings_Base::IsFileMsg(int id, uint32_t size, const char* data,
                                          const char* file_name) {
  if (id != MSG_FILE || size < FILE_HEADER_SIZE || data == nullptr) return false;
  const char* name = data + FILE_FIELD_SIZE;
  return strnlen(name, FILE_FIELD_SIZE) < FILE_FIELD_SIZE && std::strcmp(name, file_name) == 0;
}

void CQFrame_Sys_Settings_Base::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (!IsCreated()) {
    CreateWidgets(m_parent);
    ShowNewChildren();
  }
  slot_load();
  LayOutNow();
}

void CQFrame_Sys_Settings_Base::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (IsCreated()) StoreShownEntry();
}

void CQFrame_Sys_Settings_Base::ShowNewChildren() {
  // Children made while the page is being shown would be shown only by
  // posted events; show them as a later showing of the page would.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || child->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
    child->show();
  }
}

void CQFrame_Sys_Settings_Base::LayOutNow() {
  // The page's new or refilled widgets would lay out the page, and the
  // container around it, only by posted events: a click right after the
  // showing could miss them. Lay out from the page up to its window now
  // (a widget without a layout, such as the tab widget, places its
  // children on a layout request).
  for (QWidget* w = this; w != nullptr; w = w->parentWidget()) {
    if (w->layout() != nullptr) {
      w->layout()->activate();
    } else {
      QEvent request(QEvent::LayoutRequest);
      QCoreApplication::sendEvent(w, &request);
    }
    if (w->isWindow()) break;
  }
}

void CQFrame_Sys_Settings_Base::ReloadOnFile(int id, uint32_t size, const char* data,
                                             const char* file_name) {
  if (IsCreated() && IsFileMsg(id, size, data, file_name)) LoadOwnFile();
}

CQFrame_Sys_Settings_Form::CQFrame_Sys_Settings_Form(QWidget* parent, const SettingsFormPage& page)
    : CQFrame_Sys_Settings_Base(parent, page.file), m_page(page) {}

void CQFrame_Sys_Settings_Form::BuildInputs(QGridLayout* grid) {
  m_form.Build(this, grid, m_page.context, m_page.rows);
}

void CQFrame_Sys_Settings_Form::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  if (m_page.grid.margin >= 0)
    grid->setContentsMargins(m_page.grid.margin, m_page.grid.margin, m_page.grid.margin,
                             m_page.grid.margin);
  BuildInputs(grid);
  AfterBuild(grid);
  grid->setRowStretch(m_page.grid.stretch_row, 10);
  m_save = new QPushButton(QCoreApplication::translate(m_page.context, "Speichern"), this);
  grid->addWidget(m_save, m_page.grid.save_row, m_page.grid.save_column, m_page.grid.save_rows,
                  m_page.grid.save_columns);
  connect(m_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Form::slot_save);
}

void CQFrame_Sys_Settings_Form::slot_load() {
  if (!IsCreated()) return;
  m_form.Load(m_page.io.record());
  AfterLoad();
}

void CQFrame_Sys_Settings_Form::KeepInputsInStore() {
  m_form.Save(m_page.io.record());
  BeforeWrite();
}

bool CQFrame_Sys_Settings_Form::slot_save() {
  if (!IsCreated()) return false;
  if (!InputsAccepted()) return false;
  KeepInputsInStore();
  const bool saved = SettingsTransferWritten(m_page.io.write(), m_page.file) != 0;
  if (saved) AfterWrite();
  m_form.UpdateEnabled();
  return saved;
}
