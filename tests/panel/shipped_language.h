// The panel's own language tables for tests: the shipped table of one
// language, installed as the panel installs it while the object lives.
#pragma once

#include <QCoreApplication>
#include <QString>

#include "shell/base/language.h"
#include "shell/base/translator.h"

class ShippedLanguage {
 public:
  // table: "deutsch.txt" or "english.txt".
  explicit ShippedLanguage(const char* table) {
    const QString tables = QStringLiteral(QUARZEL_SOURCE_DIR "/panel/resources/language/");
    m_loaded = m_language.Load(tables + table, tables + "reference.txt", true);
    m_translator.m_language = &m_language;
    QCoreApplication::installTranslator(&m_translator);
  }
  ~ShippedLanguage() { QCoreApplication::removeTranslator(&m_translator); }
  ShippedLanguage(const ShippedLanguage&) = delete;
  ShippedLanguage& operator=(const ShippedLanguage&) = delete;

  bool loaded() const { return m_loaded; }
  CLanguage& language() { return m_language; }

 private:
  CLanguage m_language;
  CQTranslator m_translator;
  bool m_loaded = false;
};
