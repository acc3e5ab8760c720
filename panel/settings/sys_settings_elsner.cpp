// "Elsner Wetterstation": the weather station on a serial line,
// quarzel_serial.ini.
#include "shell/base/shell_globals.h"
#include "sys_settings_serial_device.h"
#include "settings_files.h"

namespace {

// The length is written out as 4 in kDesc, so an entry added or removed here must be counted there
// too.
const char* const kProtocols[] = {"Elsner/Eltako MS", "Reserve 1", "Reserve 2", "Reserve 3"};

// One literal holds all 16 captions, separated by line breaks, and is translated as a whole. A
// translation must therefore keep the number and order of the lines.
const char kRows[] = QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Value_Table",
                                       "Aussentemperatur\n"
                                       "Sonne Süd\n"
                                       "Sonne West\n"
                                       "Sonne Ost\n"
                                       "Dämmerung\n"
                                       "Tageslicht\n"
                                       "Wind\n"
                                       "Regen\n"
                                       "Wochentag\n"
                                       "Datum Tag\n"
                                       "Datum Monat\n"
                                       "Datum Jahr\n"
                                       "Uhrzeit Stunde\n"
                                       "Uhrzeit Minute\n"
                                       "Uhrzeit Sekunde\n"
                                       "Sommerzeit");

// The values are matched to the members by position, so the bare true and false entries must not
// change places. The lambda reads g_config only when it is called, not while this constant is
// being initialised.
const SerialDevicePageDesc kDesc = {
    SerialDevicePage(RecordIo<&CConfig::m_serial_config, WriteSerial>(),
                     SettingsFileName(SETTINGS_FILE_SERIAL)),
    [] { return SerialDeviceFields(g_config.m_serial_config); },
    {kProtocols, 4},
    false,
    false,
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Baudrate (19200)"),
    true,
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Funktion"),
    false,
    kRows,
    nullptr,
    0};

}  // namespace

// kDesc has static storage duration, so it stays valid for as long as the page exists.
CQFrame_Sys_Settings_Elsner::CQFrame_Sys_Settings_Elsner(QWidget* parent)
    : CQFrame_Sys_Settings_Serial_Device(parent, kDesc) {}
