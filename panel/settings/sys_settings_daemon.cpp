#include "sys_settings_daemon.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>

#include "log.h"
#include "msg_ids.h"
#include "settings_services.h"
#include "shell/base/shell_globals.h"

const char* const kSysSettingsDaemonFile = "quarzel_daemon.ini";

namespace {

// One trace switch, in grid row row.
constexpr FormRow Switch(const IniField& field, int row, const char* caption) {
  return FormAt(field.Form(IniWidget::Check, caption), row, 4).Span(1, 2);
}

const FormRow kSwitches[CQFrame_Sys_Settings_Daemon::kSwitchCount] = {
    Switch(IniInt("LogNetworkIn", INI_AT(_daemon_config, LogNetworkIn)), 0,
           QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG Netzwerk IN")),
    Switch(IniInt("LogNetworkOut", INI_AT(_daemon_config, LogNetworkOut)), 1,
           QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG Netzwerk OUT")),
    Switch(IniInt("LogSerialRead", INI_AT(_daemon_config, LogSerialRead)), 2,
           QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG Seriell IN")),
    Switch(IniInt("LogSerialWrite", INI_AT(_daemon_config, LogSerialWrite)), 3,
           QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG Seriell OUT")),
    Switch(IniInt("LogCanRead", INI_AT(_daemon_config, LogCanRead)), 4,
           QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG CAN IN")),
    Switch(IniInt("LogCanWrite", INI_AT(_daemon_config, LogCanWrite)), 5,
           QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG CAN OUT")),
};

}  // namespace

CQFrame_Sys_Settings_Daemon::CQFrame_Sys_Settings_Daemon(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent) {}

void CQFrame_Sys_Settings_Daemon::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(5, 5, 5, 5);
  m_form.Build(this, grid, "CQFrame_Sys_Settings_Daemon", kSwitches);
  for (int i = 0; i < kSwitchCount; ++i) m_switch[i] = m_form.Get<QCheckBox>(i);
  grid->setRowStretch(12, 10);
  auto* save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(save, 13, 8, 1, 2);
  connect(save, &QPushButton::clicked, this, &CQFrame_Sys_Settings_Daemon::slot_save);
}

void CQFrame_Sys_Settings_Daemon::slot_load() {
  // The values the daemon works with: a key missing from the file has the
  // shared reader's default.
  if (IsCreated()) m_form.Load(&g_config.m_daemon_config);
}

void CQFrame_Sys_Settings_Daemon::slot_save() {
  if (!IsCreated()) return;
  m_form.Save(&g_config.m_daemon_config);
  SettingsTransferWritten(g_config.WriteDaemon(), kSysSettingsDaemonFile);
}

void CQFrame_Sys_Settings_Daemon::OnSvrMsg(int id, unsigned int size, const char* data) {
  if (!IsCreated() || !isVisible()) return;
  if (id == MSG_FILE_PUT_ACK) {
    write_log("transver: ok\n");
    return;
  }
  ReloadOnFile(id, size, data, kSysSettingsDaemonFile);
}
