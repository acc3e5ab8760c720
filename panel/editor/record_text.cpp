#include "record_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "eib_control.h"
#include "eib_unit.h"
#include "number_text.h"
#include "visu/value_format.h"

void PutText(char* field, size_t size, const QString& text, size_t limit) {
  std::memset(field, 0, size);
  CopyText(field, std::min(size, limit), text.toLatin1().constData());
}

double ParseNumberText(const QString& text) {
  std::string number = text.trimmed().toLatin1().toStdString();
  std::replace(number.begin(), number.end(), ',', '.');
  size_t used = 0;
  const double value = text_to_double(number, &used);
  if (used == 0 || used != number.size() || !std::isfinite(value)) return 0.0;
  return value;
}

bool AcceptMask(const QString& text) {
  // Judged as the record will keep it.
  const QByteArray mask = text.toLatin1().left(CONTROL_SHORT_SIZE - 1);
  if (mask.isEmpty()) return true;
  return ParseValueMask(mask.constData(), static_cast<size_t>(mask.size()) + 1).valid;
}
