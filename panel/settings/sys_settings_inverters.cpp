// The inverter pages: Kostal (a tab of the settings container), SMA and
// Fronius; four inverters each, sections WR_0 to WR_3.
#include "msg_ids.h"
#include "shell/base/shell_globals.h"
#include "sys_settings_net_device.h"
#include "settings_files.h"

namespace {

// The writer takes the directories and the whole device array, so a lambda wraps it into a call
// without arguments. Saving one inverter therefore writes all of them. The second lambda picks the
// device; i must stay below WR_DEVICE_COUNT.
const NetDevicePageDesc kKostal = {
    NetDevicePage(
        [] {
          return WriteWrKostal(g_config.BaseDir, g_config.PathConfig, g_config.m_wr_kostal_config);
        },
        SettingsFileName(SETTINGS_FILE_WR_KOSTAL)),
    WR_DEVICE_COUNT,
    true,
    [](int i) { return NetDeviceFields(g_config.m_wr_kostal_config[i]); },
    MSG_WR_KOSTAL_STATE,
};

// Differs from kKostal in the writer, the file, the record array and the state message. All four
// must name the same make, since a mixed set would still compile.
const NetDevicePageDesc kSma = {
    NetDevicePage(
        [] { return WriteWrSma(g_config.BaseDir, g_config.PathConfig, g_config.m_wr_sma_config); },
        SettingsFileName(SETTINGS_FILE_WR_SMA)),
    WR_DEVICE_COUNT,
    true,
    [](int i) { return NetDeviceFields(g_config.m_wr_sma_config[i]); },
    MSG_WR_SMA_STATE,
};

// The state message has another naming pattern than the two above but fills the same member.
const NetDevicePageDesc kFronius = {
    NetDevicePage(
        [] {
          return WriteWrFronius(g_config.BaseDir, g_config.PathConfig,
                                g_config.m_wr_fronius_config);
        },
        SettingsFileName(SETTINGS_FILE_WR_FRONIUS)),
    WR_DEVICE_COUNT,
    true,
    [](int i) { return NetDeviceFields(g_config.m_wr_fronius_config[i]); },
    MSG_SERVICE_RUNNING_FRONIUS,
};

}  // namespace

CQFrame_Sys_Settings_WR_Kostal::CQFrame_Sys_Settings_WR_Kostal(QWidget* parent)
    : CQFrame_Sys_Settings_Net_Device(parent, kKostal) {}

CQFrame_Sys_Settings_WR_SMA::CQFrame_Sys_Settings_WR_SMA(QWidget* parent)
    : CQFrame_Sys_Settings_Net_Device(parent, kSma) {}

CQFrame_Sys_Settings_WR_FRONIUS::CQFrame_Sys_Settings_WR_FRONIUS(QWidget* parent)
    : CQFrame_Sys_Settings_Net_Device(parent, kFronius) {}
