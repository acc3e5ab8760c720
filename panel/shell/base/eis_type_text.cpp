/*
 * Builds the display texts of the EIS types from one German description table and reads the type
 * number back out of a cell text. EisTypeText joins number and description, EisTypeLabel
 * translates that string, and EisCellText cuts the description out of the translation. One
 * translation entry per type therefore serves both menu and cells.
 */
#include "eis_type_text.h"

#include <QCoreApplication>
#include <array>
#include <string>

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

}  // namespace

QString EisCellText(int type) {
  if (type < 0 || type > EIS_TYPE_MAX) return QString();
  // The translated "Typ 5 - ..." gives the description after its " - ".
  const QString separator = QStringLiteral(" - ");
  const QString translated = EisTypeLabel(type);
  const int at = translated.indexOf(separator);
  // "Type 5 - 2 byte float (heating)" has the separator at 6, so the description starts at 9. A
  // translation without " - " falls back to the German table.
  const QString description =
      at >= 0 ? translated.mid(at + separator.size()) : QString::fromUtf8(kEisDescriptions[type]);
  return QStringLiteral("%1").arg(type, 2, 10, QLatin1Char('0')) + separator + description;
}

const char* EisTypeText(int type) {
  if (type < 0 || type > EIS_TYPE_MAX) return "";
  // Built on the first call and kept until the program ends, so the returned pointers stay valid.
  static const std::array<std::string, EIS_TYPE_MAX + 1> texts = [] {
    std::array<std::string, EIS_TYPE_MAX + 1> t;
    for (int i = 0; i <= EIS_TYPE_MAX; ++i) {
      t[i] = "Typ " + std::to_string(i) + " - " + kEisDescriptions[i];
    }
    return t;
  }();
  return texts[type].c_str();
}

QString EisTypeLabel(int type) {
  if (type < 0 || type > EIS_TYPE_MAX) return QString();
  return QCoreApplication::translate("EisTypeText", EisTypeText(type));
}

const char* EisMenuText(int type) { return type < 1 ? "" : EisTypeText(type); }

int EisTypeOfCellText(const QString& text) {
  const QString head = text.left(2);
  bool ok = false;
  const uint type = head.toUInt(&ok, 10);
  // "16 - x" and "ab" both give 0, which is also the result for a real type 0.
  return ok && type <= static_cast<uint>(EIS_TYPE_MAX) ? static_cast<int>(type) : 0;
}
