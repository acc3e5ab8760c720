// "RESOL/VBUS": the solar controller on a serial line, quarzel_vbus.ini.
#include "shell/base/shell_globals.h"
#include "sys_settings_serial_device.h"
#include "settings_files.h"

namespace {

const char* const kProtocols[] = {"SKSR 1/2/3 - 0x7210", "Reserve 1", "Reserve 2", "Reserve 3"};

// Rows 16 to 24 keep the placeholder.
const char* const kRows[] = {
    "Temperatur Sensor 1 [°C]", "Temperatur Sensor 2 [°C]", "Temperatur Sensor 3 [°C]",
    "Temperatur Sensor 4 [°C]", "Temperatur Sensor 5 [°C]", "Temperatur Sensor 6 [°C]",
    "Temperatur Sensor 7 [°C]", "Temperatur Sensor 8 [°C]", "Einstrahlung [W/qm]",
    "Volumenstrom [l/h]",       "Drehzahl A1 [%]",          "Drehzahl A2 [%]",
    "Drehzahl A3 [%]",          "Drehzahl A [%]",           "Wärme [Wh]"};

const SerialDevicePageDesc kDesc = {
    SerialDevicePage(RecordIo<&CConfig::m_vbus_config, WriteVbus>(),
                     SettingsFileName(SETTINGS_FILE_VBUS)),
    [] { return SerialDeviceFields(g_config.m_vbus_config); },
    {kProtocols, 4},
    true,
    false,
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Baudrate (9600)"),
    true,
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Funktion"),
    false,
    {kRows, 15},
    nullptr,
    0};

}  // namespace

CQFrame_Sys_Settings_VBus::CQFrame_Sys_Settings_VBus(QWidget* parent)
    : CQFrame_Sys_Settings_Serial_Device(parent, kDesc) {}
