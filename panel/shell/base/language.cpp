/*
 * Loads a language file and an optional reference file into string lists and finds translations by
 * shared index: the n-th kept reference text belongs to the n-th kept translated text. Load passes
 * each line through the helpers in the order quoted text, number, bracket text, because each one
 * cuts what it read off the front of the line. GetStringT collects texts without a match, and
 * WriteMissing writes them out behind the known ones. Control characters are escaped on the way
 * out and restored on the way in.
 */
#include "language.h"

#include <QFile>
#include <QTextStream>
#include <QtGlobal>

namespace {

// Bracket value: text between the first "[" and the first "]"; the line
// loses everything up to that "]". false when a bracket is missing.
bool TakeBracket(QString& line, QString& value) {
  // For "[12][abc]" the value is "12" and the line becomes "[abc]", so a second call yields "abc".
  const int open = line.indexOf(QLatin1Char('['));
  const int close = line.indexOf(QLatin1Char(']'));
  if (open < 0 || close < 0) return false;
  // A "]" ahead of the first "[" gives an empty value, but the line is still cut behind that "]"
  // and the call succeeds.
  value = close > open ? line.mid(open + 1, close - open - 1) : QString();
  line.remove(0, close + 1);
  return true;
}

// The byte-order mark decides the byte order when there is one; the codec set here applies to a
// file without it. The stream keeps the address of file, so file must outlive it.
void OpenUtf16(QTextStream& stream, QFile& file) {
  stream.setDevice(&file);
  stream.setCodec("UTF-16");
  stream.setAutoDetectUnicode(true);
}

}  // namespace

bool CLanguage::IsTextLine(const QString& line) {
  return !line.isEmpty() && line.at(0) != QLatin1Char(';');
}

QString CLanguage::TakeQuotedText(QString& line) {
  const int first = line.indexOf(QLatin1Char('"'));
  if (first < 0) return QString();
  // Searching from the end keeps quotes inside the text: "a "b" c" yields a "b" c. With a single
  // quote in the line, last equals first and the text is empty.
  const int last = line.lastIndexOf(QLatin1Char('"'));
  const QString text = last > first ? line.mid(first + 1, last - first - 1) : QString();
  line.remove(0, last + 1);
  return text;
}

// Gives -1 when a bracket is missing and 0 when the bracket holds no decimal number, as in "[]".
int CLanguage::TakeBracketNumber(QString& line) {
  QString value;
  if (!TakeBracket(line, value)) return -1;
  bool ok = false;
  const int n = value.toInt(&ok, 10);
  return ok ? n : 0;
}

QString CLanguage::TakeBracketText(QString& line) {
  QString value;
  if (!TakeBracket(line, value)) return QString();
  return value;
}

// Control characters and their two-character form in the files, in the
// order they are replaced.
namespace {
struct EscapeForm {
  char real;
  const char* written;
};
constexpr EscapeForm kEscapes[] = {{'\r', "\\r"}, {'\n', "\\n"}, {'\t', "\\t"}};
}  // namespace

QString CLanguage::Escape(const QString& text) {
  QString s = text;
  for (const EscapeForm& e : kEscapes) s.replace(QLatin1Char(e.real), QLatin1String(e.written));
  return s;
}

QString CLanguage::Unescape(const QString& text) {
  QString s = text;
  for (const EscapeForm& e : kEscapes)
    s.replace(QLatin1String(e.written), QString(QLatin1Char(e.real)));
  return s;
}

// 12 gives "0012"; the width of 4 is a minimum, so 12345 keeps its five digits.
QString CLanguage::NumberText(int n) {
  return QString::fromLatin1("%1").arg(n, 4, 10, QLatin1Char('0'));
}

bool CLanguage::Load(const QString& language_path, const QString& reference_path, bool skip_empty) {
  QString lang_path = language_path;
  QString ref_path = reference_path;
  lang_path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  ref_path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Without a reference GetStringT hands every text back unchanged and collects nothing.
  m_reference_used = !ref_path.isEmpty();
  m_language_path = lang_path;

  QFile lang_file(lang_path);
  lang_file.open(QIODevice::ReadOnly);  // a missing file reads as empty
  QFile ref_file(ref_path);
  if (m_reference_used && !ref_file.open(QIODevice::ReadOnly)) return false;

  m_reference.clear();
  m_translated.clear();
  m_bracket_numbers.clear();
  // The bracket lists run parallel to the translated texts.
  m_bracket_texts.clear();

  if (lang_file.isOpen()) {
    QTextStream in;
    OpenUtf16(in, lang_file);
    while (!in.atEnd()) {
      QString line = in.readLine();
      if (!IsTextLine(line)) continue;
      const QString text = TakeQuotedText(line);
      // A skipped line must leave before the three appends below, so that one index fits the text,
      // its number and its bracket text.
      if (text.isEmpty() && skip_empty) continue;
      m_translated.append(Unescape(text));
      m_bracket_numbers.append(TakeBracketNumber(line));
      m_bracket_texts.append(TakeBracketText(line));
    }
  }
  if (m_reference_used) {
    QTextStream in;
    OpenUtf16(in, ref_file);
    while (!in.atEnd()) {
      QString line = in.readLine();
      if (!IsTextLine(line)) continue;
      const QString text = TakeQuotedText(line);
      // Empty reference texts are dropped whatever skip_empty says; the pairing by position relies
      // on the language list having dropped the same entries.
      if (!text.isEmpty()) m_reference.append(Unescape(text));
    }
  }
  return true;
}

bool CLanguage::Find(const QString& text, QString& translation) const {
  // Stops at the shorter list, so a reference text without a counterpart counts as not found. Of
  // duplicate reference texts the first one wins.
  for (int i = 0; i < m_reference.size() && i < m_translated.size(); ++i) {
    if (m_reference.at(i) == text) {
      translation = m_translated.at(i);
      return true;
    }
  }
  return false;
}

QString CLanguage::GetStringT(const QString& text) {
  if (!m_reference_used) return text;
  QString translation;
  if (Find(text, translation)) return translation;
  if (!m_missing.contains(text)) {
    m_missing.append(text);
    // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    qWarning("%s",
             qUtf8Printable(QStringLiteral("CLanguage::GetStringT Text not found: %1").arg(text)));
  }
  return text;
}

QString CLanguage::GetStringN(int n) const {
  if (n < 0 || n >= m_translated.size()) {
    qWarning("CLanguage::GetStringN %d not found", n);
    return QString();
  }
  return m_translated.at(n);
}

void CLanguage::SetStringN(int n, const QString& text) {
  if (n < 0 || n >= m_translated.size()) {
    qWarning("CLanguage::GetStringN %d not found", n);
    return;
  }
  m_translated[n] = text;
}

int CLanguage::GetLengthN(int n) const {
  if (n < 0 || n >= m_bracket_numbers.size()) {
    qWarning("CLanguage::GetLengthN %d not found", n);
    return 0;
  }
  return m_bracket_numbers.at(n);
}

void CLanguage::WriteMissing() const {
  if (m_missing.isEmpty()) return;
  QFile file(m_language_path + QLatin1String("_missing.txt"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QTextStream out(&file);
  out.setCodec("UTF-16");
  out.setGenerateByteOrderMark(true);
  // The file keeps only what Latin-1 can hold.
  auto line = [](int n, const QString& text) {
    const QString latin1 = QString::fromLatin1(Escape(text).toLatin1());
    // The arg call with several strings fills all places in one pass, so a "%1" inside a text
    // stays as it is.
    return QStringLiteral("TEXT%1 \"%2\"\t[-1][]\n").arg(NumberText(n), latin1);
  };
  out << "; ---> Vorhandene Texte\n";
  for (int i = 0; i < m_translated.size(); ++i) out << line(i, m_translated.at(i));
  out << "; ---> Neue Texte\n";
  // Missing texts continue the numbering: behind three known texts, TEXT0000 to TEXT0002, the
  // first missing one becomes TEXT0003.
  for (int k = 0; k < m_missing.size(); ++k) out << line(m_translated.size() + k, m_missing.at(k));
}

int CLanguage::Save(const QString& path) const {
  if (m_language_path.isEmpty()) return 0;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  QTextStream out(&file);
  out.setCodec("UTF-16");
  out.setGenerateByteOrderMark(true);
  for (int i = 0; i < m_translated.size(); ++i) {
    out << QStringLiteral("TEXT%1 \"%2\"\t[%3][%4]\n")
               .arg(NumberText(i), Escape(m_translated.at(i)),
                    QString::number(m_bracket_numbers.value(i, -1)), m_bracket_texts.value(i));
  }
  return 0;
}
