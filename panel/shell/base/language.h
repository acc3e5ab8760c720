// The translation table: German reference texts paired by position with the
// texts of a language file. Texts asked for without a translation are
// collected and can be written to "<language file>_missing.txt".
//
// Files are UTF-16 text with a byte-order mark, one entry per line:
//   TEXT0012 "Text with \n for a line feed"<tab>[number][bracket text]
// Lines that are empty or start with ";" are skipped.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CLanguage {
 public:
  // Reads the language file (a missing one reads as empty) and, when
  // reference_path is not empty, the reference file; false when the
  // reference file cannot be opened. skip_empty drops text lines of the
  // language file whose text is empty.
  bool Load(const QString& language_path, const QString& reference_path, bool skip_empty);

  // Translation of a German text, or the text itself (collected as missing
  // and warned about once when a reference is used).
  QString GetStringT(const QString& text);
  // The translation of text into translation; false (nothing collected,
  // nothing warned) when the table has none.
  bool Find(const QString& text, QString& translation) const;

  QString GetStringN(int n) const;
  void SetStringN(int n, const QString& text);
  int GetLengthN(int n) const;

  // Writes every translated text and then every missing text to the
  // language file path with "_missing.txt" appended; nothing without
  // missing texts.
  void WriteMissing() const;
  // Writes the whole table (with bracket values) to path; returns 0.
  int Save(const QString& path) const;

  const QStringList& MissingTexts() const { return m_missing; }
  int TranslatedCount() const { return m_translated.size(); }
  int ReferenceCount() const { return m_reference.size(); }

  // Line helpers: each consumes what it read from the front of line.
  static bool IsTextLine(const QString& line);
  static QString TakeQuotedText(QString& line);
  static int TakeBracketNumber(QString& line);
  static QString TakeBracketText(QString& line);
  static QString Escape(const QString& text);
  static QString Unescape(const QString& text);

 private:
  static QString NumberText(int n);

  QStringList m_reference;
  QStringList m_translated;
  QStringList m_bracket_texts;
  QList<int> m_bracket_numbers;
  QStringList m_missing;
  bool m_reference_used = false;
  QString m_language_path;
};
