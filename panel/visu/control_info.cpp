/*
 * Builds the information text and the tooltip of a control from its record. ControlInfoText
 * strings together the type line, the action line of a button and one block for each data point in
 * use. The line functions return an empty string for numbers without an entry, so an odd value
 * only shortens the text. The pieces carry their own line breaks, so their order matters.
 */
#include "control_info.h"

#include <QCoreApplication>
#include <cstring>

#include "eib_control_table.h"
#include "shell/base/eis_type_text.h"

namespace {

const char* const kActionLines[] = {
    "0:Schalten_Wertgeber_(EIS1-14,_Wert_EIN)\n",
    "1:Umschalten_(Toggeln_EIS1)\n",
    "2:Umschalten/Wertgeber_(Toggeln_EIS1-14,_Wert_EIN/AUS)\n",
    "3:Taster/Wertgeber_(EIS1-14,_Wert_EIN/AUS)\n",
    "4:Anwendung_starten_(Befehl=Control Name)\n",
    "5:Seite_wechseln\n",
    "6:Klang_abspielen\n",
};

// UTF-8 literals.
const char* const kEisLines[] = {
    "",
    "\nEIS_Typ_1__Bit_(Schalten)",
    "\nEIS_Typ_2__4_Bit_(Dimmer_Control)",
    "\nEIS_Typ_3__3_Byte_(Zeit)",
    "\nEIS_Typ_4__3_Byte_(Datum)",
    "\nEIS_Typ_5__2_Byte_float_(Heizung)",
    "\nEIS_Typ_6__1_Byte_(Wert)",
    "\nEIS_Typ_7__1_Bit_(Antriebssteuerung)",
    "\nEIS_Typ_8__2_Bit_(Priorität)",
    "\nEIS_Typ_9__4_Byte_float",
    "\nEIS_Typ_10__2_Byte_Zählwert",
    "\nEIS_Typ_11__4_Byte_Zählwert",
    "\nEIS_Typ_12__4_Byte_(Zugangskontrolle)",
    "\nEIS_Typ_13__1_Byte_(ASCII Zeichen)",
    "\nEIS_Typ_14__1_Byte_Zählwert",
    "\nEIS_Typ_15__14_Byte_(String)",
};

template <size_t N>
QString TableLine(const char* const (&table)[N], int index) {
  // N is the length of the table passed in, so the check follows added rows; with the seven action
  // lines, 7 already gives an empty string.
  if (index < 0 || index >= static_cast<int>(N)) return QString();
  return QString::fromUtf8(table[index]);
}

QString Address(const uint8_t* addr) {
  return QStringLiteral("%1/%2/%3").arg(addr[0]).arg(addr[1]).arg(addr[2]);
}

}  // namespace

QString Latin1Field(const char* field, size_t size) {
  // strnlen stops at size, so a field filled to its last byte without a zero is not read beyond
  // its end.
  return QString::fromLatin1(field, static_cast<int>(strnlen(field, size)));
}

QString ControlTypeLine(int typ) {
  const ControlTypeEntry* entry = control_type_entry(typ);
  return entry ? QString::fromUtf8(entry->info_line) : QString();
}

QString ControlActionLine(int toggle) { return TableLine(kActionLines, toggle); }

QString ControlEisLine(int eis) { return TableLine(kEisLines, eis); }

QString ControlInfoText(const _eib_control& control) {
  QString text = ControlTypeLine(control.Typ);
  if (control.Typ == CONTROL_TYP_BUTTON) text += ControlActionLine(control.Toggle);
  for (int i = 0; i < CONTROL_UNITS; ++i) {
    const _eib_unit& unit = control.EibUnit[i];
    const QString name = Latin1Field(control.Eib_Unit_Name[i], sizeof(control.Eib_Unit_Name[i]));
    // A slot needs both a type and a name. Skipped slots still count: with slots 0 and 2 in use
    // the headings are EIB Name 1 and EIB Name 3.
    if (unit.Eis_Typ == EIS_NONE || name.isEmpty()) continue;
    // One multi-argument call: a name holding "%3" stays as it is.
    text += QStringLiteral("EIB Name %1: \"%2\"\nAdresse: %3")
                .arg(QString::number(i + 1), name, Address(unit.Addr_Write));
    bool first = true;
    for (int j = 0; j < EIB_UNIT_LISTEN_COUNT; ++j) {
      if (!_eib_unit::is_addr_set(unit.Addr_Listen[j])) continue;
      // The line break comes before the first set address only, so a data point without listen
      // addresses gets no empty line.
      if (first) text += QLatin1Char('\n');
      first = false;
      text += QStringLiteral("L%1: %2, ").arg(QString::number(j + 1), Address(unit.Addr_Listen[j]));
    }
    text += ControlEisLine(unit.Eis_Typ);
    text += QStringLiteral("\n\n");
  }
  return text;
}

QString DataPointTooltip(const _eib_unit& unit) {
  // One multi-argument call: a name holding "%2" stays as it is.
  QString text =
      QCoreApplication::translate("CQFrame_Eib_Control", "EIB Name: \"%1\"\nAdresse: %2/%3/%4")
          .arg(Latin1Field(unit.Name, sizeof(unit.Name)), QString::number(unit.Addr_Write[0]),
               QString::number(unit.Addr_Write[1]), QString::number(unit.Addr_Write[2]));
  if (unit.Eis_Typ <= EIS_TYPE_MAX) text += "\nEIS " + EisTypeLabel(unit.Eis_Typ);
  return text;
}
