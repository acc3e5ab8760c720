// The translator the panel installs before any dialog runs: every text
// that passes through the toolkit's translation (tr) is looked up by its
// German reference text in the translation table; a text without
// translation is shown as it is. Context and disambiguation are ignored.
#pragma once

#include <QTranslator>

class CLanguage;

class CQTranslator : public QTranslator {
  Q_OBJECT
 public:
  explicit CQTranslator(QObject* parent = nullptr) : QTranslator(parent) {}

  QString translate(const char* context, const char* source_text,
                    const char* disambiguation = nullptr, int n = -1) const override;
  bool isEmpty() const override { return m_language == nullptr; }

  // The table asked; not owned, null until main sets it.
  CLanguage* m_language = nullptr;
};
