/*
 * Paints each line in two passes: first the rules in m_rules, in the order the constructor added
 * them, then the block comments. A later setFormat replaces an earlier one on the same characters,
 * so strings cover keywords, line comments cover strings, and block comments cover them all. The
 * block state is all that one line hands to the next.
 */
#include "logic_script_highlight.h"

namespace {

QTextCharFormat coloured(Qt::GlobalColor colour) {
  QTextCharFormat format;
  format.setForeground(QBrush(colour));
  format.setFontFamily("Courier");
  return format;
}

const char* const kKeywords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                 "for", "function", "if",     "in",   "local",  "nil",   "not",
                                 "or",  "repeat",   "return", "then", "true",   "until", "while"};
// The script functions that are coloured (the bit functions and
// qzl_write_var_ex are not).
const char* const kFunctions[] = {"qzl_write_var", "qzl_get_var", "qzl_break",
                                  "qzl_print",     "qzl_watch",   "qzl_get_clock",
                                  "qzl_get_param", "qzl_set_opt", "qzl_get_wdir"};

// The \b on both sides keeps longer words uncoloured: "end" does not match in "append" or
// "end_pos", as the underscore counts as a word character.
QRegExp word(const char* text) {
  return QRegExp(QStringLiteral("\\b%1\\b").arg(QLatin1String(text)), Qt::CaseSensitive,
                 QRegExp::RegExp);
}

}  // namespace

CQFrame_Logic_Script_Highlight::CQFrame_Logic_Script_Highlight(QTextDocument* document)
    : QSyntaxHighlighter(document),
      m_comment_start("\\-\\-\\[\\[", Qt::CaseSensitive, QRegExp::RegExp),
      m_comment_end("\\]\\]", Qt::CaseSensitive, QRegExp::RegExp),
      m_format_keyword(coloured(Qt::blue)),
      m_format_function(coloured(Qt::red)),
      m_format_string(coloured(Qt::green)),
      m_format_comment(coloured(Qt::darkGreen)),
      m_format_block_comment(coloured(Qt::darkGreen)) {
  for (const char* keyword : kKeywords) m_rules.push_back({word(keyword), m_format_keyword});
  for (const char* function : kFunctions) m_rules.push_back({word(function), m_format_function});
  m_rules.push_back({QRegExp("\".*\"", Qt::CaseSensitive, QRegExp::RegExp), m_format_string});
  m_rules.push_back(
      {QRegExp("\\-\\-[^\n]*", Qt::CaseSensitive, QRegExp::RegExp), m_format_comment});
}

void CQFrame_Logic_Script_Highlight::highlightBlock(const QString& text) {
  for (const _highlight_rule& rule : m_rules) {
    QRegExp pattern(rule.pattern);
    int index = pattern.indexIn(text);
    while (index >= 0) {
      const int length = pattern.matchedLength();
      setFormat(index, length, rule.format);
      // An empty match would never move on.
      index = pattern.indexIn(text, index + (length > 0 ? length : 1));
    }
  }
  // Reset on each line, so that a line which closes its comment does not pass the old state on.
  setCurrentBlockState(0);
  int start = 0;
  // After a line that ended inside a comment, start stays 0 and the comment goes on from the first
  // character.
  if (previousBlockState() != LUA_STATE_IN_COMMENT) start = m_comment_start.indexIn(text);
  while (start >= 0) {
    const int end = m_comment_end.indexIn(text, start);
    int length;
    if (end == -1) {
      setCurrentBlockState(LUA_STATE_IN_COMMENT);
      // Reaching the end of the text also ends the loop, as the search below then finds nothing.
      length = text.length() - start;
    } else {
      length = end - start + m_comment_end.matchedLength();
    }
    setFormat(start, length, m_format_block_comment);
    start = m_comment_start.indexIn(text, start + length);
  }
}
