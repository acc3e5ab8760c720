/*
 * Provides the on-screen keyboard and a spin box that opens it for number entry. A key changes the
 * dialog's line edit in slot_clicked, done() copies that text to m_text, and the caller reads
 * m_text once exec() has returned 1. The spin box opens the number pad from its event filter and
 * checks the text before storing it. Numbers typed directly pass through validate and fixup
 * instead, and both ways report a refused number through RefuseNumberEntry.
 */
#include "keyboard.h"

#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "log.h"
#include "main_services.h"
#include "msgbox.h"
#include "prompt.h"
#include "shell_globals.h"

namespace {
constexpr int kKeyWidth = 60;
constexpr int kKeyHeight = 40;
constexpr int kInfoHeight = 40;  // the info label's height for up to two lines
constexpr int kNoticeSeconds = 10;

// Character keys carry their label's first character as code.
int CharCode(const QString& label) { return label.isEmpty() ? 0 : label.at(0).unicode(); }
}  // namespace

CDlg_Keyboard_Button::CDlg_Keyboard_Button(QWidget* parent, int code)
    : QPushButton(parent), m_code(code) {
  connect(this, &QPushButton::clicked, this, &CDlg_Keyboard_Button::slot_clicked);
}

void CDlg_Keyboard_Button::slot_clicked() {
  // AddKey sets m_edit and m_keyboard after construction; a key without an edit does nothing.
  if (!m_edit) return;
  m_edit->deselect();
  switch (m_code) {
    case KEY_PASTE:
      // The clipboard text replaces the whole entry, it is not inserted at the cursor.
      put(QApplication::clipboard()->text());
      break;
    case KEY_OK:
      if (m_keyboard) m_keyboard->done(1);
      break;
    case KEY_CANCEL:
      if (m_keyboard) m_keyboard->done(0);
      break;
    case KEY_SPACE:
      put(m_edit->text() + QLatin1Char(' '));
      break;
    case KEY_COPY:
      QApplication::clipboard()->clear();
      QApplication::clipboard()->setText(m_edit->text());
      break;
    case KEY_DELETE: {
      QString text = m_edit->text();
      if (!text.isEmpty()) {
        // Removes the last character, wherever the cursor is.
        text.chop(1);
        m_edit->setText(text);
      }
      break;
    }
    default:
      // The first character key replaces the preset text, later ones append: with "12" preset, 5
      // and 7 give "57". Space and Del work on the preset text and also end this first-key state.
      put((m_keyboard && m_keyboard->m_first_key ? QString() : m_edit->text()) + text());
      break;
  }
  if (m_keyboard) m_keyboard->m_first_key = false;
  const int length = m_edit->text().length();
  if (length > 0) m_edit->setSelection(length - 1, 1);
}

// The entry holds at most the field's length: a key or paste beyond it
// leaves the entry as it was and the info line says why.
void CDlg_Keyboard_Button::put(const QString& wanted) {
  // Checked here because setText would silently cut the text to maxLength.
  if (wanted.size() > m_edit->maxLength()) {
    if (m_keyboard) m_keyboard->show_length_limit(m_edit->maxLength());
    return;
  }
  m_edit->setText(wanted);
}

void CDlg_Keyboard::show_length_limit(int max_chars) {
  const QString note = tr("Höchstens %1 Zeichen").arg(max_chars);
  // Repeated keys at the limit must not stack the same note line by line.
  if (m_label->text().endsWith(note)) return;
  m_label->setText(m_label->text().isEmpty() ? note : m_label->text() + QLatin1Char('\n') + note);
  m_label->setMaximumHeight(std::max(kInfoHeight, m_label->sizeHint().height()));
}

CDlg_Keyboard::CDlg_Keyboard(QWidget*, bool full, const QString& text)
    : QDialog(MainWidget()), m_text(text) {
  setModal(true);
  setWindowTitle(tr("Tastatur"));
  m_layout = new QGridLayout(this);
  m_layout->setContentsMargins(2, 2, 2, 2);
  m_layout->setSpacing(2);
  // The edit must exist before the keys are built, since AddKey hands the pointer to each of them.
  m_edit = new QLineEdit(this);
  m_edit->setText(text);
  m_edit->selectAll();
  m_label = new QLabel(this);
  m_label->setMaximumHeight(kInfoHeight);
  int columns = 4;
  if (full) {
    BuildKeyboard();
    columns = 12;
  } else {
    BuildNumPad();
  }
  // Label and entry take rows 0 and 1, so both builders place their keys from row 2 on.
  m_layout->addWidget(m_label, 0, 0, 1, columns);
  m_layout->addWidget(m_edit, 1, 0, 1, columns);
}

CDlg_Keyboard::~CDlg_Keyboard() = default;

CDlg_Keyboard_Button* CDlg_Keyboard::AddKey(int code, const QString& label, QWidget* parent,
                                            QGridLayout* layout, int row, int column, int row_span,
                                            int column_span) {
  auto* key = new CDlg_Keyboard_Button(parent, code);
  key->setText(label);
  key->m_keyboard = this;
  key->m_edit = m_edit;
  key->setMinimumSize(kKeyWidth, kKeyHeight);
  key->setMaximumSize(kKeyWidth, kKeyHeight);
  key->setDefault(false);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then click a
  // key instead of confirming the entry.
  key->setAutoDefault(false);
  layout->addWidget(key, row, column, row_span, column_span);
  return key;
}

void CDlg_Keyboard::BuildNumPad() {
  struct Key {
    const char* label;
    int code;
    int row, column, column_span;
  };
  static const Key keys[] = {
      {"7", 0, 2, 0, 1}, {"8", 0, 2, 1, 1}, {"9", 0, 2, 2, 1}, {"Del", KEY_DELETE, 2, 3, 1},
      {"4", 0, 3, 0, 1}, {"5", 0, 3, 1, 1}, {"6", 0, 3, 2, 1}, {"-", 0, 3, 3, 1},
      {"1", 0, 4, 0, 1}, {"2", 0, 4, 1, 1}, {"3", 0, 4, 2, 1}, {"#", 0, 4, 3, 1},
      {"0", 0, 5, 0, 2}, {".", 0, 5, 2, 1},
  };
  for (const Key& k : keys) {
    const QString label = QString::fromUtf8(k.label);
    // A table code of 0 means that the label supplies it: "7" gets 55. The KEY_ codes must differ
    // from the character codes in use, or slot_clicked would take a character for a command.
    AddKey(k.code ? k.code : CharCode(label), label, this, m_layout, k.row, k.column, 1,
           k.column_span);
  }
  // AddKey limits keys to 60 by 40; the returned key is allowed to grow across its columns.
  AddKey(KEY_CANCEL, tr("Abbrechen"), this, m_layout, 6, 0, 1, 2)->setMaximumSize(200, 100);
  AddKey(KEY_OK, tr("OK"), this, m_layout, 6, 2, 1, 2)->setMaximumSize(200, 100);
}

void CDlg_Keyboard::BuildKeyboard() {
  // The letter rows are the panel language's own layout: each row passes
  // through the translation table (an English panel types on QWERTY).
  static const char* const rows[] = {
      "1234567890",
      QT_TR_NOOP("QWERTZUIOPÜ*"),
      QT_TR_NOOP("ASDFGHJKLÖÄ#"),
      QT_TR_NOOP("YXCVBNM,.-"),
  };
  for (int r = 0; r < 4; ++r) {
    const QString keys = r == 0 ? QString::fromLatin1(rows[r]) : tr(rows[r]);
    // The digit row must stay at ten keys because Del occupies columns 10 and 11; the letter rows
    // can use all twelve columns.
    for (int c = 0; c < keys.size(); ++c) {
      const QString label(keys.at(c));
      AddKey(CharCode(label), label, this, m_layout, r + 2, c, 1, 1);
    }
  }
  AddKey(KEY_DELETE, QStringLiteral("Del"), this, m_layout, 2, 10, 1, 2);
  AddKey(KEY_CANCEL, tr("Abbrechen"), this, m_layout, 6, 0, 1, 3)->setMaximumSize(200, 100);
  AddKey(KEY_SPACE, QStringLiteral(" "), this, m_layout, 6, 3, 1, 6)->setMaximumSize(400, 100);
  AddKey(KEY_OK, tr("OK"), this, m_layout, 6, 9, 1, 3)->setMaximumSize(200, 100);
}

int CDlg_Keyboard::exec() {
  PauseScreensaver();
  // Keeps a spin box from opening a second keyboard while this one runs. It has to be cleared
  // again before returning, or no further keyboard would open.
  g_keyboard_open = true;
  const int result = Prompt()->run(PromptKind::Keyboard, this, m_label->text());
  g_keyboard_open = false;
  RestartScreensaverCountdown();
  return result == 1 ? 1 : 0;
}

void CDlg_Keyboard::done(int result) {
  // Cancelling empties m_text, so callers must check the result before using it. QDialog::reject()
  // ends here too and has the same effect.
  m_text = result != 0 ? m_edit->text() : QString();
  QDialog::done(result);
}

void CDlg_Keyboard::accept() {
  m_text = m_edit->text();
  done(1);
}

void CDlg_Keyboard::keyReleaseEvent(QKeyEvent* event) {
  // After typing on a real keyboard, the on-screen keys append instead of replacing what was
  // typed.
  m_first_key = false;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      done(1);
      break;
    case Qt::Key_Escape:
      done(0);
      break;
    default:
      break;
  }
}

void CDlg_Keyboard::showEvent(QShowEvent* event) {
  // A caller's info of more lines (a password prompt has three) is shown
  // whole: the label grows to it.
  m_label->setMaximumHeight(std::max(kInfoHeight, m_label->sizeHint().height()));
  // Loaded again at show time, so a caller may set m_text between construction and exec(), as the
  // spin box does.
  m_edit->setText(m_text);
  m_edit->selectAll();
  m_edit->setFocus();
  QDialog::showEvent(event);
}

CQDoubleSpinBox::CQDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  // Mouse events over the number go to the inner line edit, not to the spin box, so they are
  // caught there.
  lineEdit()->installEventFilter(this);
}

bool CQDoubleSpinBox::eventFilter(QObject* watched, QEvent* event) {
  QLineEdit* edit = lineEdit();
  if (watched == edit) {
    const bool input_dialog = g_config.m_system_config.UseInputDialog != 0;
    if (!input_dialog && event->type() == QEvent::MouseButtonDblClick) {
      edit->selectAll();
      return true;
    }
    // Swallowed so that scrolling with the pointer over the number does not change the value.
    if (event->type() == QEvent::Wheel) return true;
    // The keyboard opens on release, and only with input dialogs switched on, outside edit mode,
    // on an enabled field that has not opted out, and while no other keyboard is open.
    if (input_dialog && g_config.EditMode == 0 && !m_no_keyboard &&
        event->type() == QEvent::MouseButtonRelease && !g_keyboard_open && isEnabled()) {
      edit->selectAll();
      CDlg_Keyboard keyboard(this, false, QString());
      QString text = edit->text();
      // The shown text includes the unit, which would make the number conversion below fail.
      if (!suffix().isEmpty()) text.remove(suffix(), Qt::CaseSensitive);
      keyboard.m_text = text;
      if (keyboard.exec() == 1) {
        // Single precision first, as the entry always was: "2.35" with one
        // decimal becomes 2.3.
        bool is_number = false;
        const float number = keyboard.m_text.toFloat(&is_number);
        // An entry that is no number is refused in every field (it would
        // store 0 or the minimum unasked), one out of range where clamping
        // would store what was not entered.
        if (!is_number || (m_refuse_out_of_range && (number < minimum() || number > maximum()))) {
          refuse_entry(keyboard.m_text);
        } else {
          // Without m_refuse_out_of_range, setValue clamps: 150 in a field up to 100 is stored as
          // 100.
          setValue(static_cast<double>(number));
        }
        edit->selectAll();
      }
      return true;
    }
  }
  return QDoubleSpinBox::eventFilter(watched, event);
}

void CQDoubleSpinBox::refuse_entry(const QString& text) const {
  RefuseNumberEntry("CQDoubleSpinBox", text, minimum(), maximum());
}

// Strips prefix and suffix and unifies the separator before converting. With the suffix " °C" and
// a comma locale, "21.5 °C" becomes "21,5" and yields 21.5. An empty rest is no number.
bool CQDoubleSpinBox::typed_number(const QString& text, double& number) const {
  QString core = text;
  if (!prefix().isEmpty() && core.startsWith(prefix())) core.remove(0, prefix().size());
  if (!suffix().isEmpty() && core.endsWith(suffix())) core.chop(suffix().size());
  core = core.trimmed();
  decimal_separator(core);
  bool ok = false;
  number = locale().toDouble(core, &ok);
  if (!ok) number = core.toDouble(&ok);
  return ok;
}

// A typed comma or point is the decimal separator, whichever the field's
// locale shows: "2,5" is 2.5 on every panel, never 25.
void CQDoubleSpinBox::decimal_separator(QString& text) const {
  const QChar point = locale().decimalPoint();
  for (QChar& c : text) {
    // Grouping marks are converted as well, so "1.000,5" ends up with two decimal separators and
    // does not count as a number.
    if (c == QLatin1Char(',') || c == QLatin1Char('.')) c = point;
  }
}

QValidator::State CQDoubleSpinBox::validate(QString& text, int& pos) const {
  decimal_separator(text);
  const QValidator::State state = QDoubleSpinBox::validate(text, pos);
  if (state != QValidator::Invalid || !m_refuse_out_of_range) return state;
  double number = 0;
  // The base class rejects the keystroke that leaves the range. Reporting Intermediate lets the
  // number be typed in full, so that fixup can refuse it with a message.
  if (typed_number(text, number) && (number < minimum() || number > maximum()))
    return QValidator::Intermediate;
  return state;
}

void CQDoubleSpinBox::fixup(QString& text) const {
  double number = 0;
  if (m_refuse_out_of_range && typed_number(text, number) &&
      (number < minimum() || number > maximum())) {
    QString shown = text;
    if (!suffix().isEmpty() && shown.endsWith(suffix())) shown.chop(suffix().size());
    if (!prefix().isEmpty() && shown.startsWith(prefix())) shown.remove(0, prefix().size());
    // The stored value goes back into the field before the notice appears. With a range of 0 to 50
    // and a value of 20, typing 70 shows 20 again while the notice names 70.
    text = prefix() + textFromValue(value()) + suffix();
    // The notice can itself cause another fixup, for example by taking the focus; that one
    // restores the text without a second notice.
    if (m_refusing) return;
    m_refusing = true;
    refuse_entry(shown.trimmed());
    m_refusing = false;
    return;
  }
  QDoubleSpinBox::fixup(text);
}

bool TextStorable(const QString& text, int max_chars) {
  if (text.size() > max_chars) return false;
  for (const QChar ch : text) {
    // Accepts Latin-1 without control characters: "Küche" passes, while the euro sign (0x20AC) and
    // a tab do not. An empty text passes.
    if (ch.unicode() > 0xff || ch.unicode() < 0x20 || ch.unicode() == 0x7f) return false;
  }
  return true;
}

void RefuseNumberEntry(const char* who, const QString& text, double min, double max) {
  // Whole numbers up to ten digits are written out (1000000, not 1e+06).
  const QString range =
      QString("%1 - %2").arg(QString::number(min, 'g', 10), QString::number(max, 'g', 10));
  // Characters outside Latin-1 are replaced in the log line; the box shows the entry unchanged.
  write_log("%s - entry \"%s\" refused, allowed %s\n", who, text.toLatin1().constData(),
            range.toLatin1().constData());
  ShowInfoBox(CQDoubleSpinBox::tr("Ungültige Eingabe: %1\nErlaubt ist %2").arg(text, range),
              kNoticeSeconds);
}

double CQDoubleSpinBox::valueFromText(const QString& text) const {
  QString typed = text;
  // Must unify the separator just as validate does, so that a text accepted there converts to the
  // same number here.
  decimal_separator(typed);
  return QDoubleSpinBox::valueFromText(typed);
}

QString CQDoubleSpinBox::textFromValue(double value) const {
  return QDoubleSpinBox::textFromValue(value);
}
