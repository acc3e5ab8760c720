// "Fröling/Herz Brenner": the boiler on a serial line, quarzel_herz.ini.
// The row names follow the protocol chosen.
#include "shell/base/shell_globals.h"
#include "sys_settings_serial_device.h"
#include "settings_files.h"

namespace {

// The position links a protocol to its row names in kRowsByProtocol: 0 is Herz, 1 is Fröling. Both
// arrays must keep the same order and length, and the count given in kDesc must match.
const char* const kProtocols[] = {
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Herz"),
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Fröling H3000")};

// One string with a name per line, 41 in all, where the position of a line is its row. The
// compiler joins the pieces, so a forgotten "\n" would fuse two names and move all later ones up a
// row. The last name has no line break, which would otherwise add an empty line. The whole block
// is a single translation text: a translation has to keep the number and order of the lines.
const char kHerzRows[] = QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Value_Table",
                                           "Datum\n"
                                           "Uhrzeit\n"
                                           "Status\n"
                                           "KesselSoll\n"
                                           "KesselIst\n"
                                           "AbgasIst\n"
                                           "O2Soll\n"
                                           "O2Ist\n"
                                           "Leistung\n"
                                           "RL_Soll\n"
                                           "RL_Ist\n"
                                           "ExtTemp\n"
                                           "PufferOben\n"
                                           "PufferUnten\n"
                                           "Aussen\n"
                                           "BoilerSoll\n"
                                           "BoilerIst\n"
                                           "TM_Ist_Temp\n"
                                           "TM_Soll_Temp\n"
                                           "HK1_VLSoll\n"
                                           "HK1_VList\n"
                                           "HK2_VLSoll\n"
                                           "HK2_VList\n"
                                           "HK3_VLSoll\n"
                                           "HK3_VList\n"
                                           "HK4_VLSoll\n"
                                           "HK4_VList\n"
                                           "HK5_VLSoll\n"
                                           "HK5_VList\n"
                                           "HK6_VLSoll\n"
                                           "HK6_VList\n"
                                           "Solartemp1\n"
                                           "Solartemp2\n"
                                           "Solartemp3\n"
                                           "OutTerminal\n"
                                           "OutEWM\n"
                                           "Saugzug\n"
                                           "Drehzahl\n"
                                           "PrimLuft\n"
                                           "SekLuft\n"
                                           "AbgasSoll");

// Same form as kHerzRows, but with 27 names and its own order, so a row number means something
// only together with the protocol. The seventh row, for example, is "O2Soll" for Herz and the
// upper buffer temperature for Fröling.
const char kFroelingRows[] =
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Value_Table",
                      "Kesseltemperatur in °C\n"
                      "Abgastemperatur in °C\n"
                      "Gemessener Restsauerstoff in %\n"
                      "Materialeinschub in %\n"
                      "Vorgegebene Leistung (errechnete/geforderte Leistung) in %\n"
                      "Leistung die der Kessel in der Lage ist, zu liefern in %\n"
                      "Puffer Oben Temperatur in °C\n"
                      "Puffer Unten Temperatur in °C\n"
                      "Rücklauftemperatur in °C\n"
                      "Primärluft in %\n"
                      "Sekundärluft in %\n"
                      "Tertiärluft in %\n"
                      "Feuerraumtemperatur in °C\n"
                      "Vorlauf 1 Ist Temperatur in °C\n"
                      "Vorlauf 1 Soll Temperatur in °C\n"
                      "Vorlauf 2 Ist Temperatur in °C\n"
                      "Vorlauf 2 Soll Temperatur in °C\n"
                      "Außentemperatur in °C\n"
                      "Anlagenzustand als Nummer\n"
                      "Kaminkehrer Anlagenzustand als Text\n"
                      "Kesselzustand als Nummer\n"
                      "Heizen Kesselzustand als Text\n"
                      "Ölkesselzustand als Nummer\n"
                      "Betriebsstunden\n"
                      "Puffer Ist Ladezustand in %\n"
                      "Puffer Soll Ladezustand in %\n"
                      "Erster unquittierter Fehler");

// Indexed like kProtocols. A further protocol needs an entry in both arrays and a higher count in
// both places in kDesc.
const char* const kRowsByProtocol[] = {kHerzRows, kFroelingRows};

// The members are set by position, and several neighbours are plain booleans, so two swapped
// values would still compile; compare with the declaration of SerialDevicePageDesc before changing
// one. The lambda looks up the record in g_config each time it is called, not while this constant
// is being initialised. The two counts of 2 belong to kProtocols and kRowsByProtocol.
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
    nullptr,
    kRowsByProtocol,
    2};

}  // namespace

// Everything particular to this page is in kDesc, which has static storage and so outlives each
// page made from it.
CQFrame_Sys_Settings_Herz::CQFrame_Sys_Settings_Herz(QWidget* parent)
    : CQFrame_Sys_Settings_Serial_Device(parent, kDesc) {}
