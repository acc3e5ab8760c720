/*
 * Runs modal dialogs through one replaceable object: Prompt() gives the registered one or the
 * built-in default, which executes the dialog, while the scripted one records the request and
 * answers it from a queue. The text, colour and file helpers build a dialog, hand it to run and
 * write the caller's variable only after it was accepted. Two guards cover the time a box is open:
 * CPromptTurn admits one holder per topic, and CPromptEditorHold keeps an item view's cell editor
 * open while the box has the focus.
 */
#include "prompt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <map>

namespace {
CPrompt_Default s_default_prompt;
CPrompt* s_prompt = nullptr;

// The guard's record per topic (GUI thread only).
struct TopicState {
  bool open = false;
  int refused = 0;
};
// Records are made on first use and stay, so a topic's refused count outlives its turns.
std::map<std::string, TopicState>& Topics() {
  static std::map<std::string, TopicState> topics;
  return topics;
}
}  // namespace

// A turn made inside the first one's event loop finds the topic open, counts as refused and leaves
// m_taken false; the caller must test the turn before it shows a box.
CPromptTurn::CPromptTurn(const char* topic) : m_topic(topic) {
  TopicState& state = Topics()[m_topic];
  m_taken = !state.open;
  if (!m_taken) {
    ++state.refused;
    return;
  }
  state.open = true;
}

// A refused turn ends while the first box is still open, so it must not free the topic.
CPromptTurn::~CPromptTurn() {
  if (!m_taken) return;
  Topics()[m_topic].open = false;
}

int CPromptTurn::refused(const std::string& topic) {
  // Looked up with find, so that asking about an unknown topic adds no record.
  const auto it = Topics().find(topic);
  return it == Topics().end() ? 0 : it->second.refused;
}

namespace {

// Reads an item view's state, which the toolkit keeps to the view and its
// subclasses: a pointer to the member taken in a subclass's scope reaches it
// on any view.
struct ViewState : QAbstractItemView {
  static bool editing(const QAbstractItemView* view) {
    // The inherited member's pointer has the base class's type, so the view is not cast to
    // ViewState.
    return (view->*(&ViewState::state))() == QAbstractItemView::EditingState;
  }
};

}  // namespace

bool PromptItemEditorOpen() {
  // A cell editor at work (not a widget that stays in its cell) puts its
  // view in the editing state until the view has closed it.
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (view != nullptr && ViewState::editing(view)) return true;
  }
  return false;
}

// Must run before the box opens, while the focus is still in the cell. It climbs from the focus
// widget to the direct child of a view's viewport, which is the cell editor, and keeps the widgets
// passed: for a line edit inside a composite editor, first the line edit, then the editor. With no
// such view, or one not editing, m_held stays empty and the destructor does nothing.
CPromptEditorHold::CPromptEditorHold() {
  std::vector<QPointer<QWidget>> chain;
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr;
       widget = widget->parentWidget()) {
    chain.emplace_back(widget);
    QWidget* viewport = widget->parentWidget();
    auto* view = qobject_cast<QAbstractItemView*>(viewport ? viewport->parentWidget() : nullptr);
    if (view == nullptr || view->viewport() != viewport) continue;
    if (!ViewState::editing(view)) return;
    m_held = std::move(chain);
    for (const QPointer<QWidget>& held : m_held) held->installEventFilter(this);
    return;
  }
}

CPromptEditorHold::~CPromptEditorHold() {
  // The box's loop may have destroyed some of these widgets; their pointers are null then.
  for (const QPointer<QWidget>& held : m_held) {
    if (held) held->removeEventFilter(this);
  }
  // The box is gone: the installer's next keys go to the cell he was
  // typing in, without a click into it.
  if (m_held.empty() || !m_held.front()) return;
  QWidget* editor = m_held.front();
  editor->window()->activateWindow();
  editor->setFocus(Qt::OtherFocusReason);
}

// The filter installed last is asked first, so a FocusOut swallowed here does not reach the
// delegate's own filter, which would commit and close the editor as the box takes the focus.
bool CPromptEditorHold::eventFilter(QObject*, QEvent* event) {
  return event->type() == QEvent::FocusOut;
}

CPrompt* Prompt() { return s_prompt ? s_prompt : &s_default_prompt; }

// Takes no ownership: the object must outlive its registration, and null brings the default back.
void SetPrompt(CPrompt* prompt) { s_prompt = prompt; }

int CPrompt_Default::run(PromptKind, QDialog* dlg, const QString&) {
  // Non-virtual call: dialogs that override exec route through here.
  return dlg->QDialog::exec();
}

void CPrompt_Scripted::push(int result) {
  m_answers.push_back([result](QDialog*) { return result; });
}

void CPrompt_Scripted::push_text(const QString& text, int result) {
  m_answers.push_back([text, result](QDialog* dlg) {
    // An input dialog takes the text as its value, another dialog in the first line edit found;
    // one without a line edit gets just the result.
    if (auto* input = qobject_cast<QInputDialog*>(dlg)) {
      input->setTextValue(text);
    } else if (auto* edit = dlg->findChild<QLineEdit*>()) {
      edit->setText(text);
    }
    return result;
  });
}

void CPrompt_Scripted::push_fn(Answer fn) { m_answers.push_back(std::move(fn)); }

void CPrompt_Scripted::push_notice(Answer fn) { m_notice_answers.push_back(std::move(fn)); }

int CPrompt_Scripted::run(PromptKind kind, QDialog* dlg, const QString& text) {
  m_asked.push_back({kind, text, dlg->windowTitle()});
  // Notices have their own queue, so one that comes up unexpectedly does not use up the answer
  // meant for the next question.
  std::deque<Answer>& answers = kind == PromptKind::Notice ? m_notice_answers : m_answers;
  if (answers.empty()) {
    // Nothing queued: a question is cancelled, a notice acknowledged.
    int result = 0;
    if (kind == PromptKind::Notice) {
      // The code an OK press would give: a message box reports its button, other dialogs Accepted.
      result = qobject_cast<QMessageBox*>(dlg) ? static_cast<int>(QMessageBox::Ok)
                                               : static_cast<int>(QDialog::Accepted);
    }
    dlg->done(result);
    return result;
  }
  // Taken off the queue before it runs, since the answer may itself open a dialog that needs the
  // next one.
  Answer answer = std::move(answers.front());
  answers.pop_front();
  // The answer may delete the dialog (a notice closed by its countdown).
  QPointer<QDialog> guard(dlg);
  dlg->show();
  const int result = answer(dlg);
  if (guard && guard->isVisible()) guard->done(result);
  return result;
}

int CPrompt_Scripted::timer_ms(int ms) const {
  // With a divisor of 100, 1000 ms becomes 10, while 50 ms would become 0 and is raised to 1, as a
  // timer of 0 fires on each pass of the event loop.
  const int scaled = ms / m_divisor;
  return scaled > 0 ? scaled : 1;
}

// text is both the start value and the result; an accepted empty entry still returns true.
bool PromptGetText(QWidget* parent, const QString& title, const QString& label, QString& text) {
  QInputDialog dlg(parent);
  dlg.setInputMode(QInputDialog::TextInput);
  dlg.setWindowTitle(title);
  dlg.setLabelText(label);
  dlg.setTextValue(text);
  if (Prompt()->run(PromptKind::TextInput, &dlg, label) != QDialog::Accepted) return false;
  text = dlg.textValue();
  return true;
}

bool PromptGetColor(QWidget* parent, QColor& colour) {
  QColorDialog dlg(colour, parent);
  if (Prompt()->run(PromptKind::Colour, &dlg, dlg.windowTitle()) != QDialog::Accepted) return false;
  // The dialog sets this colour when it ends accepted; an invalid one counts as cancelled.
  const QColor chosen = dlg.selectedColor();
  if (!chosen.isValid()) return false;
  colour = chosen;
  return true;
}

namespace {

// Runs the widget file dialog (the same on the panel and in tests) through
// the prompt; the chosen paths, empty when none.
QStringList RunFileDialog(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter, QFileDialog::FileMode mode,
                          QFileDialog::AcceptMode accept, bool confirm_overwrite = false) {
  QFileDialog dlg(parent, caption, start, filter);
  dlg.setFileMode(mode);
  dlg.setAcceptMode(accept);
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  // The option is worded as a negative, hence the inversion.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !confirm_overwrite);
  if (Prompt()->run(PromptKind::File, &dlg, caption) != QDialog::Accepted) return QStringList();
  QStringList chosen = dlg.selectedFiles();
  // Without empty entries, the callers' isEmpty test also covers a blank choice.
  chosen.removeAll(QString());
  return chosen;
}

}  // namespace

bool PromptOpenFile(QWidget* parent, const QString& caption, const QString& start,
                    const QString& filter, QString& path) {
  const QStringList chosen = RunFileDialog(parent, caption, start, filter,
                                           QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
  if (chosen.isEmpty()) return false;
  path = chosen.first();
  return true;
}

bool PromptOpenImage(QWidget* parent, const QString& caption, const QString& start, QString& path) {
  return PromptOpenFile(parent, caption, start, QStringLiteral("Images (*.png *.jpg *.bmp)"), path);
}

bool PromptOpenFiles(QWidget* parent, const QString& caption, const QString& start,
                     const QString& filter, QStringList& paths) {
  const QStringList chosen = RunFileDialog(parent, caption, start, filter,
                                           QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
  if (chosen.isEmpty()) return false;
  paths = chosen;
  return true;
}

bool PromptSaveFile(QWidget* parent, const QString& caption, const QString& start,
                    const QString& filter, QString& path, bool confirm_overwrite) {
  const QStringList chosen = RunFileDialog(parent, caption, start, filter, QFileDialog::AnyFile,
                                           QFileDialog::AcceptSave, confirm_overwrite);
  if (chosen.isEmpty()) return false;
  path = chosen.first();
  return true;
}

QString FileNameWithSuffix(const QString& path, const QString& suffix) {
  // Searches the file name alone: with .txt, /a.txt/b becomes /a.txt/b.txt, while B.TXT stays as
  // it is.
  if (QFileInfo(path).fileName().contains(suffix, Qt::CaseInsensitive)) return path;
  return path + suffix;
}

// Lowers the name but not its folder: /Data/Plan.XML with .xml gives /Data/plan.xml. The suffix is
// compared as given with the lowered name, so it must be passed in lower case.
QString LowerCaseFileName(const QString& path, const QString& suffix) {
  const QFileInfo info(path);
  QString name = info.fileName().toLower();
  if (!name.contains(suffix)) name += suffix;
  return info.dir().filePath(name);
}
