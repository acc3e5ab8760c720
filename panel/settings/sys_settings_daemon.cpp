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

struct SwitchRow {
  const char* caption;
  int32_t _daemon_config::*value;
};

constexpr SwitchRow kSwitches[CQFrame_Sys_Settings_Daemon::kSwitchCount] = {
    {QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG Netzwerk IN"),
     &_daemon_config::LogNetworkIn},
    {QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG Netzwerk OUT"),
     &_daemon_config::LogNetworkOut},
    {QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG Seriell IN"),
     &_daemon_config::LogSerialRead},
    {QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG Seriell OUT"),
     &_daemon_config::LogSerialWrite},
    {QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG CAN IN"), &_daemon_config::LogCanRead},
    {QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", "LOG CAN OUT"), &_daemon_config::LogCanWrite},
};

}  // namespace

CQFrame_Sys_Settings_Daemon::CQFrame_Sys_Settings_Daemon(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent) {}

void CQFrame_Sys_Settings_Daemon::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(5, 5, 5, 5);
  for (int i = 0; i < kSwitchCount; ++i) {
    m_switch[i] = new QCheckBox(tr(kSwitches[i].caption), this);
    grid->addWidget(m_switch[i], i, 4, 1, 2);
  }
  grid->setRowStretch(12, 10);
  auto* save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(save, 13, 8, 1, 2);
  connect(save, SIGNAL(clicked()), this, SLOT(slot_save()));
}

void CQFrame_Sys_Settings_Daemon::slot_load() {
  if (!IsCreated()) return;
  // The values the daemon works with: a key missing from the file has the
  // shared reader's default.
  for (int i = 0; i < kSwitchCount; ++i)
    m_switch[i]->setChecked(g_config.m_daemon_config.*kSwitches[i].value != 0);
}

void CQFrame_Sys_Settings_Daemon::slot_save() {
  if (!IsCreated()) return;
  for (int i = 0; i < kSwitchCount; ++i) {
    g_config.m_daemon_config.*kSwitches[i].value = m_switch[i]->isChecked() ? 1 : 0;
  }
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
