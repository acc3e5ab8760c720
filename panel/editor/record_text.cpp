/*
 * Checks or converts typed text before it reaches a control's record.
 */
#include "record_text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/control_common.h"
#include "eib_control.h"
#include "eib_unit.h"
#include "number_text.h"
#include "visu/value_format.h"

bool PutText(char* field, size_t size, const QString& text, size_t limit) {
  const size_t kept = std::min(size, limit);
  // kept is tested first because kept - 1 would wrap around at 0.
  return kept > 0 && PutLatin1Field(field, size, text, kept - 1);
}

double ParseNumberText(const QString& text) {
  std::string number = text.trimmed().toLatin1().toStdString();
  std::replace(number.begin(), number.end(), ',', '.');
  size_t used = 0;
  const double value = text_to_double(number, &used);
  // A partly read text is refused: "2.5x" stops after 3 of 4 characters and gives 0.
  if (used == 0 || used != number.size() || !std::isfinite(value)) return 0.0;
  return value;
}

bool AcceptMask(const QString& text) {
  // Judged as the record will keep it.
  const QByteArray mask = text.toLatin1().left(CONTROL_SHORT_SIZE - 1);
  if (mask.isEmpty()) return true;
  // The + 1 counts the terminator that QByteArray keeps behind its data.
  return ParseValueMask(mask.constData(), static_cast<size_t>(mask.size()) + 1).valid;
}
