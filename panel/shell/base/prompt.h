// The one seam through which the panel runs every modal interaction:
// questions, notices, on-screen keyboards, text input, file and colour
// dialogs and modal dialogs of the shell. Production code builds the real
// dialog and hands it to Prompt()->run(); the default prompt runs it with
// the toolkit's modal loop, the scripted prompt (tests) answers from a queue
// without any event loop and records what was asked.
//
// Durations the panel's behaviour fixes (one-second ticks, automatic close
// of notices) are taken through timer_ms(), so tests can shorten them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QColor;
class QDialog;
class QEvent;
class QWidget;

enum class PromptKind { Question, Notice, Keyboard, TextInput, File, Colour, Dialog };

class CPrompt {
 public:
  virtual ~CPrompt() = default;
  // Runs dlg modally and returns its result code. text names what is asked
  // (box text, keyboard info, input label) for the record of tests.
  virtual int run(PromptKind kind, QDialog* dlg, const QString& text) = 0;
  // Interval in milliseconds for a duration of ms milliseconds.
  virtual int timer_ms(int ms) const { return ms; }
};

// Runs the dialog with QDialog::exec.
class CPrompt_Default : public CPrompt {
 public:
  int run(PromptKind kind, QDialog* dlg, const QString& text) override;
};

struct PromptRecord {
  PromptKind kind;
  QString text;
  QString title;
};

// Answers from a queue. An answer gets the dialog already shown (so its
// showEvent ran) and returns the result; when the dialog is still visible
// afterwards it is finished with that result (done). Without a queued answer
// the dialog is finished with 0 (cancelled, or no button) at once.
//
// A notice asks nothing: it never takes an answer of that queue, which is
// kept for the questions and dialogs that follow. It is recorded and
// acknowledged at once (its OK), unless a test queued a notice answer with
// push_notice to act while it is open.
class CPrompt_Scripted : public CPrompt {
 public:
  using Answer = std::function<int(QDialog*)>;

  // Finishes the dialog with result.
  void push(int result);
  // Puts text into the dialog's input (input dialog text value or its first
  // line edit), then finishes with result.
  void push_text(const QString& text, int result = 1);
  // Runs fn with the dialog (fn may click its buttons).
  void push_fn(Answer fn);
  // Runs fn with the next notice (shown) instead of acknowledging it.
  void push_notice(Answer fn);
  // Durations are divided by divisor (at least 1 ms).
  void set_time_divisor(int divisor) { m_divisor = divisor > 0 ? divisor : 1; }

  const std::vector<PromptRecord>& asked() const { return m_asked; }
  size_t pending() const { return m_answers.size() + m_notice_answers.size(); }
  void clear() {
    m_answers.clear();
    m_notice_answers.clear();
    m_asked.clear();
  }

  int run(PromptKind kind, QDialog* dlg, const QString& text) override;
  int timer_ms(int ms) const override;

 private:
  std::deque<Answer> m_answers;
  std::deque<Answer> m_notice_answers;
  std::vector<PromptRecord> m_asked;
  int m_divisor = 1;
};

// The prompt in use (the default prompt unless one was set).
CPrompt* Prompt();
// Sets the prompt in use; nullptr restores the default. Not owned.
void SetPrompt(CPrompt* prompt);

// The one guard of the boxes the panel opens by itself: for a daemon
// message, a timer or a received file, not as the answer to the user's own
// click. A box's modal loop goes on reading the link and running the
// timers, so its cause can come again while it is open: the next box of the
// same topic is then not opened inside the first one's loop, where a flood
// would stack loops until the stack is gone. It is counted instead, and the
// open box stands for it (a question's answer covers its repeats, a notice
// takes the newest text). Hold a turn for as long as the box is open.
class CPromptTurn {
 public:
  // topic: one name per box and cause ("server password"), the same for
  // every repeat.
  explicit CPromptTurn(const char* topic);
  ~CPromptTurn();
  CPromptTurn(const CPromptTurn&) = delete;
  CPromptTurn& operator=(const CPromptTurn&) = delete;
  // False when a box of the topic was open already (this one was counted).
  explicit operator bool() const { return m_taken; }

  // Boxes of topic turned away while one was open, since the start.
  static int refused(const std::string& topic);

 private:
  std::string m_topic;
  bool m_taken;
};

// Whether an item view holds an open cell editor. A notice asked for
// meanwhile may come from inside the editor's commit (a check of the typed
// text): its loop would let the view delete the editor under the commit,
// so it is shown once control is back in the event loop.
bool PromptItemEditorOpen();

// Keeps the cell editor the installer is typing in open while a box is
// open (hold one for as long as the box runs): the box takes the focus,
// and an item view ends an editor that loses it by putting its text into
// the cell, half-typed or not. While the hold stands the editor does not
// see the focus go; when the box is gone its window is brought back to
// the front and the editor has the focus again, with the text as the
// installer left it, so that his next keys reach it. Without an open cell
// editor it holds nothing.
class CPromptEditorHold : public QObject {
 public:
  CPromptEditorHold();
  ~CPromptEditorHold() override;
  CPromptEditorHold(const CPromptEditorHold&) = delete;
  CPromptEditorHold& operator=(const CPromptEditorHold&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The focus widget and its parents up to the cell editor.
  std::vector<QPointer<QWidget>> m_held;
};

// Standard text input (title, label, start text) through the prompt; true
// and the answer in text when confirmed.
bool PromptGetText(QWidget* parent, const QString& title, const QString& label, QString& text);

// Colour dialog (parent, start colour) through the prompt; true and the
// chosen colour in colour when confirmed with a valid colour.
bool PromptGetColor(QWidget* parent, QColor& colour);

// The toolkit's own file-open dialog (caption, start path, filter such as
// "Images (*.png *.jpg *.bmp)") through the prompt; true and the chosen
// file's path in path when a file was chosen, path unchanged otherwise.
bool PromptOpenFile(QWidget* parent, const QString& caption, const QString& start,
                    const QString& filter, QString& path);
// The same for a picture: the filter "Images (*.png *.jpg *.bmp)".
bool PromptOpenImage(QWidget* parent, const QString& caption, const QString& start, QString& path);
// The same for one or more existing files; true and the chosen paths, in
// the dialog's order, when at least one was chosen.
bool PromptOpenFiles(QWidget* parent, const QString& caption, const QString& start,
                     const QString& filter, QStringList& paths);
// The toolkit's own file-save dialog; true and the chosen path when a name
// was given. Existing files are asked about only with confirm_overwrite
// (the other callers overwrite).
bool PromptSaveFile(QWidget* parent, const QString& caption, const QString& start,
                    const QString& filter, QString& path, bool confirm_overwrite = false);
// path with its file name lower-cased and suffix appended when the name
// lacks it; the folders keep their letter case, so that a folder with
// capitals is still found.
QString LowerCaseFileName(const QString& path, const QString& suffix);
// path unchanged when its file name holds suffix in any letter case, else
// path with suffix appended (a folder named like the suffix does not count).
QString FileNameWithSuffix(const QString& path, const QString& suffix);
