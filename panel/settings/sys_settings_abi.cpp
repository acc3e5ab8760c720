#include "sys_settings_abi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "settings_main_services.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

namespace {

const char* const kFile = SettingsFileName(SETTINGS_FILE_ABI);
const char* const kBaudRates[] = {"110",  "300",   "600",   "1200",  "2400",  "4800",
                                  "9600", "19200", "38400", "57600", "115200"};
// The daemon addresses the panel with the byte named in the text.
const char* const kModels[] = {"MC-1500 (A=0x00)", "MC-1200 (A=0x80)", "MC-1100 (A=0x90)"};

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Abi", text)
#define ABI(m) INI_AT(_abi_config, m)
const FormRow kRows[] = {
    FormUse(ABI(m_fuse_it), 0, 0, "Verwenden").Span(1, 2).Plain(),
    FormLine(ABI(CommPort), 1, 1, TR("Schnittstelle (z.B.\\\\.\\COM10)")).Width(130),
    FormNumbers(ABI(m_baudrate), 1, 3, TR("Baudrate")).Items(kBaudRates),
    FormChoice(ABI(m_typ), 1, 4).Items(kModels),
};
#undef ABI
#undef TR

}  // namespace

CQFrame_Sys_Settings_Abi::CQFrame_Sys_Settings_Abi(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent, kFile) {}

void CQFrame_Sys_Settings_Abi::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  m_form.Build(this, grid, "CQFrame_Sys_Settings_Abi", kRows);
  m_form.Bind(m_use_it, m_comm_port, m_baudrate, m_typ);
  grid->setRowStretch(5, 10);
  m_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_save, 6, 8, 1, 2);
  connect(m_save, &QPushButton::clicked, this, &CQFrame_Sys_Settings_Abi::slot_save);
}

void CQFrame_Sys_Settings_Abi::slot_load() {
  if (IsCreated()) m_form.Load(&g_config.m_abi_config);
}

void CQFrame_Sys_Settings_Abi::slot_save() {
  if (!IsCreated()) return;
  m_form.Save(&g_config.m_abi_config);
  SettingsTransferWritten(WriteAbi(g_config.BaseDir, g_config.PathConfig, g_config.m_abi_config),
                          kFile);
  m_form.UpdateEnabled();
}
