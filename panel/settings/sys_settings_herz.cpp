// "Fröling/Herz Brenner": the boiler on a serial line, quarzel_herz.ini.
// The row names follow the protocol chosen.
#include "shell/base/shell_globals.h"
#include "sys_settings_serial_device.h"
#include "settings_files.h"

namespace {

const char* const kProtocols[] = {
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Herz"),
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Fröling H3000")};

const char* const kHerzRows[] = {
    "Datum",        "Uhrzeit",     "Status",     "KesselSoll", "KesselIst",   "AbgasIst",
    "O2Soll",       "O2Ist",       "Leistung",   "RL_Soll",    "RL_Ist",      "ExtTemp",
    "PufferOben",   "PufferUnten", "Aussen",     "BoilerSoll", "BoilerIst",   "TM_Ist_Temp",
    "TM_Soll_Temp", "HK1_VLSoll",  "HK1_VList",  "HK2_VLSoll", "HK2_VList",   "HK3_VLSoll",
    "HK3_VList",    "HK4_VLSoll",  "HK4_VList",  "HK5_VLSoll", "HK5_VList",   "HK6_VLSoll",
    "HK6_VList",    "Solartemp1",  "Solartemp2", "Solartemp3", "OutTerminal", "OutEWM",
    "Saugzug",      "Drehzahl",    "PrimLuft",   "SekLuft",    "AbgasSoll"};

const char* const kFroelingRows[] = {"Kesseltemperatur in °C",
                                     "Abgastemperatur in °C",
                                     "Gemessener Restsauerstoff in %",
                                     "Materialeinschub in %",
                                     "Vorgegebene Leistung (errechnete/geforderte Leistung) in %",
                                     "Leistung die der Kessel in der Lage ist, zu liefern in %",
                                     "Puffer Oben Temperatur in °C",
                                     "Puffer Unten Temperatur in °C",
                                     "Rücklauftemperatur in °C",
                                     "Primärluft in %",
                                     "Sekundärluft in %",
                                     "Tertiärluft in %",
                                     "Feuerraumtemperatur in °C",
                                     "Vorlauf 1 Ist Temperatur in °C",
                                     "Vorlauf 1 Soll Temperatur in °C",
                                     "Vorlauf 2 Ist Temperatur in °C",
                                     "Vorlauf 2 Soll Temperatur in °C",
                                     "Außentemperatur in °C",
                                     "Anlagenzustand als Nummer",
                                     "Kaminkehrer Anlagenzustand als Text",
                                     "Kesselzustand als Nummer",
                                     "Heizen Kesselzustand als Text",
                                     "Ölkesselzustand als Nummer",
                                     "Betriebsstunden",
                                     "Puffer Ist Ladezustand in %",
                                     "Puffer Soll Ladezustand in %",
                                     "Erster unquittierter Fehler"};

static_assert(sizeof(kHerzRows) / sizeof(kHerzRows[0]) == 41, "Herz rows");
static_assert(sizeof(kFroelingRows) / sizeof(kFroelingRows[0]) == 27, "H3000 rows");

const SettingsRowNames kRowsByProtocol[] = {{kHerzRows, 41}, {kFroelingRows, 27}};

const SerialDevicePageDesc kDesc = {
    SerialDevicePage(RecordIo<&CConfig::m_herz_config, WriteHerz>(),
                     SettingsFileName(SETTINGS_FILE_HERZ)),
    [] { return SerialDeviceFields(g_config.m_herz_config); },
    {kProtocols, 2},
    true,
    true,
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Baudrate"),
    false,
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Funktion/Name"),
    true,
    {nullptr, 0},
    kRowsByProtocol,
    2};

}  // namespace

CQFrame_Sys_Settings_Herz::CQFrame_Sys_Settings_Herz(QWidget* parent)
    : CQFrame_Sys_Settings_Serial_Device(parent, kDesc) {}
