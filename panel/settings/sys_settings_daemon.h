// The settings page "Debug": the six trace switches of the daemon, section
// [Logging] of quarzel_daemon.ini, written and sent to the daemon.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "sys_settings_base.h"

class QCheckBox;

extern const char* const kSysSettingsDaemonFile;

class CQFrame_Sys_Settings_Daemon : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  static constexpr int kSwitchCount = 6;

  explicit CQFrame_Sys_Settings_Daemon(QWidget* parent);

  // Reacts only while created and visible: 61 logs "transver: ok", 62 of
  // its own file reloads.
  void OnLinkMsg(int id, uint32_t size, const char* data);

  QCheckBox* m_switch[kSwitchCount] = {};

 protected:
  void AfterBuild(QGridLayout*) override;
};
