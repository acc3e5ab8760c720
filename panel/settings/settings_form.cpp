#include "settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSpinBox>
#include <algorithm>
#include <cstring>

#include "controls/control_common.h"
#include "number_text.h"
#include "shell/base/msgbox.h"

namespace {

bool IsCheck(IniWidget widget) { return widget == IniWidget::Check || widget == IniWidget::Use; }

// The element of a row in the record.
char* Member(void* record, const FormRow& row, int element) {
  return static_cast<char*>(record) + row.field.at.offset + element * row.field.at.size;
}
const char* Member(const void* record, const FormRow& row, int element) {
  return static_cast<const char*>(record) + row.field.at.offset + element * row.field.at.size;
}

// The numbers a form shows: 32-bit signed, or bytes.
long long GetNumber(const IniField& f, const char* p) {
  if (f.kind == IniKind::Byte) return static_cast<uint8_t>(*p);
  int32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
void PutNumber(const IniField& f, char* p, long long value) {
  if (f.kind == IniKind::Byte) {
    *p = static_cast<char>(static_cast<uint8_t>(value));
    return;
  }
  const auto v = static_cast<uint32_t>(value);
  std::memcpy(p, &v, sizeof(v));
}

// Seconds the note of a refused entry shows.
constexpr int kRefusedEntryNoteSeconds = 5;

// The spin box of a form's number row. The toolkit's own box keeps only
// the leading digits of an entry beyond its range (999999 typed into a
// box up to 9999 keeps "9"); this one lets the whole entry be typed and,
// when the edit ends (the field left, Enter), refuses it with a note of
// the range and shows again the value from before the edit. Values in
// the range are taken as they are typed.
class FormSpinBox : public QSpinBox {
 public:
  explicit FormSpinBox(QWidget* parent) : QSpinBox(parent) {}

  QValidator::State validate(QString& input, int& pos) const override {
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state == QValidator::Invalid && Beyond(input)) return QValidator::Intermediate;
    return state;
  }

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    EndEdit();
    QSpinBox::focusOutEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const bool ends = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (ends) {
      EndEdit();
    } else if (!m_editing) {
      // The first key of an edit: the value to go back to.
      m_before = value();
      m_editing = true;
    }
    QSpinBox::keyPressEvent(event);
  }

 private:
  // The number of a text beyond the range, without prefix and suffix.
  bool Beyond(const QString& text, long long* number = nullptr) const {
    QString core = text;
    if (core.startsWith(prefix())) core.remove(0, prefix().size());
    if (!suffix().isEmpty() && core.endsWith(suffix())) core.chop(suffix().size());
    bool ok = false;
    const long long n = core.trimmed().toLongLong(&ok);
    if (!ok || (n >= minimum() && n <= maximum())) return false;
    if (number != nullptr) *number = n;
    return true;
  }
  // An entry beyond the range is refused: the note names the range, the
  // field shows the value from before the edit again.
  void EndEdit() {
    const bool editing = m_editing;
    m_editing = false;
    long long entry = 0;
    if (!editing || !Beyond(lineEdit()->text(), &entry)) return;
    setValue(m_before);
    ShowNote(QCoreApplication::translate("CSettingsForm",
                                         "Die Eingabe %1 liegt außerhalb des Bereichs %2 bis %3.")
                 .arg(entry)
                 .arg(minimum())
                 .arg(maximum()),
             kRefusedEntryNoteSeconds);
  }

  int m_before = 0;
  bool m_editing = false;
};

}  // namespace

void CSettingsForm::Build(QWidget* page, QGridLayout* grid, const char* context, FormRows table) {
  const FormRow* rows = table.rows;
  const size_t count = table.count;
  const size_t first = m_rows;
  m_rows += count;
  for (size_t i = 0; i < count;) {
    // A run of repeated rows of one length is built element by element.
    size_t end = i + 1;
    const int repeat = rows[i].field.repeat;
    while (repeat > 0 && end < count && rows[end].field.repeat == repeat) ++end;
    for (int element = 0; element < (repeat > 0 ? repeat : 1); ++element) {
      for (size_t r = i; r < end; ++r) BuildOne(page, grid, context, rows[r], first + r, element);
    }
    i = end;
  }
}

const char* const kFormParities[3] = {QT_TRANSLATE_NOOP("CSettingsForm", "none"),
                                      QT_TRANSLATE_NOOP("CSettingsForm", "even"),
                                      QT_TRANSLATE_NOOP("CSettingsForm", "odd")};

void CSettingsForm::BuildOne(QWidget* page, QGridLayout* grid, const char* context,
                             const FormRow& row, size_t index, int element) {
  const IniField& f = row.field;
  QString label;
  if (f.label != nullptr) {
    label = QCoreApplication::translate(context, f.label);
    if (f.repeat > 0) label = label.arg(element + 1);
  }
  int at_row = row.row;
  int at_column = row.column;
  if (row.per_column > 0) {
    at_row += element % row.per_column;
    at_column += row.column_step * (element / row.per_column);
  }

  QWidget* input = nullptr;
  switch (f.widget) {
    case IniWidget::Check:
    case IniWidget::Use: {
      auto* box = new QCheckBox(label, page);
      if (f.widget == IniWidget::Use) {
        m_use = box;
        QObject::connect(box, &QCheckBox::clicked, page, [this] { UpdateEnabled(); });
      }
      input = box;
      break;
    }
    case IniWidget::Line: {
      auto* line = new QLineEdit(page);
      // A text takes no more characters than its field holds.
      int length = row.max_length;
      if (f.kind == IniKind::Text && f.at.size > 0) {
        const int fits = static_cast<int>(f.at.size) - 1;
        length = length > 0 ? std::min(length, fits) : fits;
      }
      if (length > 0) line->setMaxLength(length);
      input = line;
      break;
    }
    case IniWidget::Spin: {
      auto* spin = new FormSpinBox(page);
      if (f.clamp == IniClamp::Range)
        spin->setRange(static_cast<int>(f.lo), static_cast<int>(f.hi));
      if (row.suffix != nullptr) spin->setSuffix(QString::fromUtf8(row.suffix));
      input = spin;
      break;
    }
    case IniWidget::Choice:
    case IniWidget::NumberChoice: {
      auto* combo = new QComboBox(page);
      for (int i = 0; i < row.item_count; ++i) {
        combo->addItem(row.items_translated ? QCoreApplication::translate(context, row.items[i])
                                            : QString::fromUtf8(row.items[i]));
      }
      input = combo;
      break;
    }
    case IniWidget::None:
      return;
  }
  if (row.max_width > 0) input->setMaximumWidth(row.max_width);
  if (row.style != nullptr) input->setStyleSheet(QString::fromUtf8(row.style));
  if (!IsCheck(f.widget) && f.label != nullptr)
    grid->addWidget(new QLabel(label, page), at_row, at_column - 1);
  grid->addWidget(input, at_row, at_column, row.row_span, row.column_span);
  m_inputs.push_back({&row, index, element, input});
}

void CSettingsForm::Load(const void* record) {
  for (const Built& b : m_inputs) {
    const IniField& f = b.row->field;
    const char* p = Member(record, *b.row, b.element);
    switch (f.widget) {
      case IniWidget::Check:
      case IniWidget::Use:
        static_cast<QCheckBox*>(b.input)->setChecked(GetNumber(f, p) != 0);
        break;
      case IniWidget::Line:
        static_cast<QLineEdit*>(b.input)->setText(
            f.kind == IniKind::Text ? QString::fromLatin1(p, strnlen(p, f.at.size))
                                    : QString::number(GetNumber(f, p)));
        break;
      case IniWidget::Spin:
        static_cast<QSpinBox*>(b.input)->setValue(static_cast<int>(GetNumber(f, p)));
        break;
      case IniWidget::Choice:
        static_cast<QComboBox*>(b.input)->setCurrentIndex(static_cast<int>(GetNumber(f, p)));
        break;
      case IniWidget::NumberChoice: {
        // A number not offered replaces the current entry, so it is kept on
        // saving.
        auto* combo = static_cast<QComboBox*>(b.input);
        const QString number = QString::number(GetNumber(f, p));
        const int found = combo->findText(number, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0) {
          combo->setCurrentIndex(found);
        } else {
          combo->setItemText(combo->currentIndex(), number);
        }
        break;
      }
      case IniWidget::None:
        break;
    }
  }
  UpdateEnabled();
}

void CSettingsForm::Save(void* record) const {
  for (const Built& b : m_inputs) {
    const IniField& f = b.row->field;
    char* p = Member(record, *b.row, b.element);
    switch (f.widget) {
      case IniWidget::Check:
      case IniWidget::Use:
        PutNumber(f, p, static_cast<QCheckBox*>(b.input)->isChecked() ? 1 : 0);
        break;
      case IniWidget::Line: {
        const QString text = static_cast<QLineEdit*>(b.input)->text();
        if (f.kind == IniKind::Text) {
          PutLatin1Field(p, f.at.size, text, f.at.size - 1);
        } else {
          PutNumber(f, p, text.trimmed().toUInt());  // no number: 0
        }
        break;
      } break;
      case IniWidget::Spin:
        PutNumber(f, p, static_cast<QSpinBox*>(b.input)->value());
        break;
      case IniWidget::Choice:
        PutNumber(f, p, static_cast<QComboBox*>(b.input)->currentIndex());
        break;
      case IniWidget::NumberChoice: {
        const QByteArray text = static_cast<QComboBox*>(b.input)->currentText().toLatin1();
        PutNumber(f, p, text_to_uint32(text.toStdString()));
        break;
      }
      case IniWidget::None:
        break;
    }
  }
}

void CSettingsForm::UpdateEnabled() {
  if (m_use == nullptr) return;
  const bool on = static_cast<QCheckBox*>(m_use)->isChecked();
  for (const Built& b : m_inputs) {
    if (b.input != m_use && b.row->follows_use) b.input->setEnabled(on);
  }
  for (QWidget* w : m_followers) w->setEnabled(on);
}

QWidget* CSettingsForm::Input(size_t row, int element) const {
  for (const Built& b : m_inputs) {
    if (b.index == row && b.element == element) return b.input;
  }
  return nullptr;
}
