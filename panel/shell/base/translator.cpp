#include "translator.h"

#include "language.h"

QString CQTranslator::translate(const char*, const char* source_text, const char*, int) const {
  if (m_language == nullptr || source_text == nullptr) return QString();
  return m_language->GetStringT(QString::fromUtf8(source_text));
}
