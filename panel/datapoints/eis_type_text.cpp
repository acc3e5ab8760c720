/*
 * Turns an EIS type number into its cell or menu text and reads the number back from a cell text.
 * The two directions meet in the two-digit prefix: EisCellText writes it and EisTypeOfCellText
 * parses nothing else, so the wording behind it can change without breaking the way back.
 */
#include "eis_type_text.h"

namespace {

// Descriptions shared by the cell and the menu texts, by type.
const char* const kEisDescriptions[EIS_TYPE_MAX + 1] = {
    "(undefiniert)",
    "Bit (Schalten)",
    "4 Bit (Dimmer Control)",
    "3 Byte (Zeit)",
    "3 Byte (Datum)",
    "2 Byte float (Heizung)",
    "1 Byte (0-100%)",
    "1 Bit (Antriebssteuerung)",
    "2 Bit (Priorität)",
    "4 Byte float",
    "2 Byte Zählwert",
    "4 Byte Zählwert",
    "4 Byte (Zugangskontrolle)",
    "1 Byte (ASCII Zeichen)",
    "1 Byte Zählwert",
    "14 Byte (String)",
};

// Each entry repeats the description at the same index above, so new wording belongs in both
// tables.
const char* const kEisMenuTexts[EIS_TYPE_MAX + 1] = {
    nullptr,
    "Typ 1 - Bit (Schalten)",
    "Typ 2 - 4 Bit (Dimmer Control)",
    "Typ 3 - 3 Byte (Zeit)",
    "Typ 4 - 3 Byte (Datum)",
    "Typ 5 - 2 Byte float (Heizung)",
    "Typ 6 - 1 Byte (0-100%)",
    "Typ 7 - 1 Bit (Antriebssteuerung)",
    "Typ 8 - 2 Bit (Priorität)",
    "Typ 9 - 4 Byte float",
    "Typ 10 - 2 Byte Zählwert",
    "Typ 11 - 4 Byte Zählwert",
    "Typ 12 - 4 Byte (Zugangskontrolle)",
    "Typ 13 - 1 Byte (ASCII Zeichen)",
    "Typ 14 - 1 Byte Zählwert",
    "Typ 15 - 14 Byte (String)",
};

}  // namespace

QString EisCellText(int type) {
  if (type < 0 || type > EIS_TYPE_MAX) return QString();
  // Padded to two digits, 5 gives "05 - ", from which left(2) takes "05" again.
  return QStringLiteral("%1 - ").arg(type, 2, 10, QLatin1Char('0')) +
         QString::fromUtf8(kEisDescriptions[type]);
}

const char* EisMenuText(int type) {
  if (type < 1 || type > EIS_TYPE_MAX) return "";
  return kEisMenuTexts[type];
}

int EisTypeOfCellText(const QString& text) {
  const QString head = text.left(2);
  bool ok = false;
  const uint type = head.toUInt(&ok, 10);
  // "16" parses but lies above the limit, so it gives 0 just as "(u" does.
  return ok && type <= static_cast<uint>(EIS_TYPE_MAX) ? static_cast<int>(type) : 0;
}
