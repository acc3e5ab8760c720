// The TA controller page: quarzel_ta.ini, one device in section Global, an
// empty device combo box and a red label that nothing changes.
#include "shell/base/shell_globals.h"
#include "sys_settings_net_device.h"
#include "settings_files.h"

namespace {

const NetDevicePageDesc kTa = {
    NetDevicePage(
        [] { return WriteTa(g_config.BaseDir, g_config.PathConfig, g_config.m_ta_config); },
        SettingsFileName(SETTINGS_FILE_TA)),
    1, false, [](int) { return NetDeviceFields(g_config.m_ta_config); }, 0};

}  // namespace

CQFrame_Sys_Settings_TA::CQFrame_Sys_Settings_TA(QWidget* parent)
    : CQFrame_Sys_Settings_Net_Device(parent, kTa) {}
