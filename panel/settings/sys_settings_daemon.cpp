/*
 * Builds a form of check boxes from a static table and reacts to messages from the link. The base
 * class gets the page description, including a callback that writes the record; the constructor
 * then subscribes to two message types. OnLinkMsg logs an acknowledgement and passes file messages
 * to the base's reload check.
 */
#include "sys_settings_daemon.h"

#include <QCheckBox>

#include "log.h"
#include "msg_ids.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const char* const kSysSettingsDaemonFile = SettingsFileName(SETTINGS_FILE_DAEMON);

namespace {

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Daemon", text)
#define DAEMON(m) INI_AT(_daemon_config, m)
// The row order is also the index order of m_switch. More rows than kSwitchCount would not
// compile.
const FormRow kSwitches[CQFrame_Sys_Settings_Daemon::kSwitchCount] = {
    FormCheck(DAEMON(LogNetworkIn), 0, 4, TR("LOG Netzwerk IN")).Span(1, 2),
    FormCheck(DAEMON(LogNetworkOut), 1, 4, TR("LOG Netzwerk OUT")).Span(1, 2),
    FormCheck(DAEMON(LogSerialRead), 2, 4, TR("LOG Seriell IN")).Span(1, 2),
    FormCheck(DAEMON(LogSerialWrite), 3, 4, TR("LOG Seriell OUT")).Span(1, 2),
    FormCheck(DAEMON(LogCanRead), 4, 4, TR("LOG CAN IN")).Span(1, 2),
    FormCheck(DAEMON(LogCanWrite), 5, 4, TR("LOG CAN OUT")).Span(1, 2),
};
#undef DAEMON
#undef TR

// The values the daemon works with: a key missing from the file has the
// shared reader's default.
const SettingsFormPage kPage = {
    "CQFrame_Sys_Settings_Daemon", kSwitches,
    SettingsRecordIo(RecordOf<&CConfig::m_daemon_config>, [] { return g_config.WriteDaemon(); }),
    kSysSettingsDaemonFile, SettingsGrid(5, 12, 13, 8)};

}  // namespace

CQFrame_Sys_Settings_Daemon::CQFrame_Sys_Settings_Daemon(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {
  m_link = LinkSubscribe({MSG_FILE_PUT_ACK, MSG_FILE}, this);
}

void CQFrame_Sys_Settings_Daemon::AfterBuild(QGridLayout*) {
  for (int i = 0; i < kSwitchCount; ++i) m_switch[i] = m_form.Get<QCheckBox>(i);
}

void CQFrame_Sys_Settings_Daemon::OnLinkMsg(int id, uint32_t size, const char* data) {
  // Messages that arrive while the page is hidden are dropped here, not kept for later.
  if (!IsCreated() || !isVisible()) return;
  if (id == MSG_FILE_PUT_ACK) {
    write_log("transver: ok\n");
    return;
  }
  ReloadOnFile(id, size, data, kSysSettingsDaemonFile);
}
