// "RESOL/VBUS": the solar controller on a serial line, quarzel_vbus.ini.
#include "shell/base/shell_globals.h"
#include "sys_settings_serial_device.h"
#include "settings_files.h"

namespace {

// The entries of the protocol choice; kDesc passes this array with a separate count of 4, so a new
// entry needs both changed.
const char* const kProtocols[] = {"SKSR 1/2/3 - 0x7210", "Reserve 1", "Reserve 2", "Reserve 3"};

// Rows 16 to 24 keep the placeholder.
const char kRows[] = QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Value_Table",
                                       "Temperatur Sensor 1 [°C]\n"
                                       "Temperatur Sensor 2 [°C]\n"
                                       "Temperatur Sensor 3 [°C]\n"
                                       "Temperatur Sensor 4 [°C]\n"
                                       "Temperatur Sensor 5 [°C]\n"
                                       "Temperatur Sensor 6 [°C]\n"
                                       "Temperatur Sensor 7 [°C]\n"
                                       "Temperatur Sensor 8 [°C]\n"
                                       "Einstrahlung [W/qm]\n"
                                       "Volumenstrom [l/h]\n"
                                       "Drehzahl A1 [%]\n"
                                       "Drehzahl A2 [%]\n"
                                       "Drehzahl A3 [%]\n"
                                       "Drehzahl A [%]\n"
                                       "Wärme [Wh]");

// The initialisers go by position, so their order has to follow the members of
// SerialDevicePageDesc. The fields come from a lambda, which reads g_config when it is called and
// not while this constant is initialised. QT_TRANSLATE_NOOP only marks a text for translation and
// leaves it as it is; the lookup has to use the same context name.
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
    kRows,
    nullptr,
    0};

}  // namespace

// Handing over kDesc is all this page adds to its base class; the constant has static lifetime and
// therefore outlives every page built from it.
CQFrame_Sys_Settings_VBus::CQFrame_Sys_Settings_VBus(QWidget* parent)
    : CQFrame_Sys_Settings_Serial_Device(parent, kDesc) {}
