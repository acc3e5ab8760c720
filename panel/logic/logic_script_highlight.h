// CQFrame_Logic_Script_Highlight: colours the Lua script in the script
// page's editor: keywords blue, the daemon's script functions red,
// double-quoted strings green, line and block comments dark green. One
// text block is one line; the block state (1) carries an open --[[ comment
// to the next line.
#pragma once

#include <QRegExp>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <vector>

class QTextDocument;

struct _highlight_rule {
  QRegExp pattern;
  QTextCharFormat format;
};

// Block state of a line that ends inside a block comment.
constexpr int LUA_STATE_IN_COMMENT = 1;

class CQFrame_Logic_Script_Highlight : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_Script_Highlight(QTextDocument* document);

  const std::vector<_highlight_rule>& rules() const { return m_rules; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  std::vector<_highlight_rule> m_rules;
  QRegExp m_comment_start;
  QRegExp m_comment_end;
  QTextCharFormat m_format_keyword;
  QTextCharFormat m_format_function;
  QTextCharFormat m_format_string;
  QTextCharFormat m_format_comment;
  QTextCharFormat m_format_block_comment;
};
