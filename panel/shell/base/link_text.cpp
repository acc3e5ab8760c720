#include "link_text.h"

#include <cstring>

QString LinkText(const char* data, size_t size, size_t max) {
  if (data == nullptr) return QString();
  return QString::fromLatin1(data, static_cast<int>(strnlen(data, size < max ? size : max)));
}
