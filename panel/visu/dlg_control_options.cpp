/*
 * Builds a modal dialog whose rows each tie a widget to a field of the caller's record, and moves
 * the values both ways. The add functions put a widget and a raw field pointer into fixed arrays,
 * so the fields must outlive the dialog. exec_dialog copies the fields into the widgets before the
 * dialog runs; accept first checks the texts and only then writes back, so a refused OK leaves the
 * record as it was. CopyOptionsToSelection is a separate step for callers that want the edited
 * options on other selected controls too.
 */
#include "dlg_control_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "visu_page_services.h"
#include "qframe_eib_control.h"
#include "shell/base/editor_file.h"
#include "shell/base/keyboard.h"
#include "shell/base/prompt.h"

namespace {

// Bound for both signs. A stored value beyond it is shown clamped, which is one reason why
// load_fields remembers what the box displays.
constexpr double kNumberLimit = 1000000.0;

bool ValidIndex(int index) { return index >= 0 && index < CQFrame_Eib_Control_Options::PLACES; }

}  // namespace

CQFrame_Eib_Control_Options::CQFrame_Eib_Control_Options(QWidget* parent) : QDialog(parent) {
  auto* outer = new QGridLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  auto* hint = new QLabel(
      tr("Sie können diesen Dialog auch aufrufen indem Sie mit\nder rechten Maustaste auf das "
         "Control klicken"),
      this);
  outer->addWidget(hint, 0, 0, 1, 2);
  auto* inner_frame = new QFrame(this);
  m_inner = new QGridLayout(inner_frame);
  m_inner->setContentsMargins(2, 2, 2, 2);
  // The frame spans rows 1 to 15 of the outer grid, so the buttons go to row 16. Rows added later
  // go into the frame's own grid and cannot run into them.
  outer->addWidget(inner_frame, 1, 0, 15, 2);
  auto* cancel = new QPushButton(tr("Abbrechen"), this);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  outer->addWidget(cancel, 16, 0);
  outer->addWidget(ok, 16, 1);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &CQFrame_Eib_Control_Options::accept);
  setMinimumWidth(300);
  setWindowTitle(tr("Parameter bearbeiten..."));
}

// Leaves m_row alone so that the caller can put the widget beside the label in the same row.
QLabel* CQFrame_Eib_Control_Options::make_label(const QString& text, int column) {
  auto* label = new QLabel(text, this);
  m_inner->addWidget(label, m_row, column);
  return label;
}

QLabel* CQFrame_Eib_Control_Options::add_label(const QString& text) {
  auto* label = new QLabel(text, this);
  m_inner->addWidget(label, m_row, 0, 1, 2);
  ++m_row;
  return label;
}

CQDoubleSpinBox* CQFrame_Eib_Control_Options::add_double_spin_box(int index, const QString& label,
                                                                  double* field, int column) {
  if (!ValidIndex(index)) return nullptr;
  make_label(label, column);
  auto* box = new CQDoubleSpinBox(this);
  box->setDecimals(1);
  box->setSingleStep(1);
  box->setRange(-kNumberLimit, kNumberLimit);
  // Without keyboard tracking the box reports a typed number once editing ends, not after each
  // digit.
  box->setKeyboardTracking(false);
  box->m_no_keyboard = true;
  m_inner->addWidget(box, m_row, column + 1);
  m_numbers[index] = {box, field};
  if (field) box->setValue(*field);
  return box;
}

QComboBox* CQFrame_Eib_Control_Options::add_combo_box(int index, const QString& label,
                                                      double* field, int column) {
  if (!ValidIndex(index)) return nullptr;
  make_label(label, column);
  auto* combo = new QComboBox(this);
  QPalette palette = combo->palette();
  palette.setColor(combo->backgroundRole(), Qt::yellow);
  combo->setPalette(palette);
  m_inner->addWidget(combo, m_row, column + 1);
  // The field is not shown yet because the combo box has no entries; load_fields selects the entry
  // after the caller has added them.
  m_choices[index] = {combo, field};
  ++m_row;
  return combo;
}

QCheckBox* CQFrame_Eib_Control_Options::add_check_box(int index, const QString& text,
                                                      int32_t* field, int column) {
  if (!ValidIndex(index)) return nullptr;
  auto* box = new QCheckBox(text, this);
  m_inner->addWidget(box, m_row, column, 1, 2);
  m_switch_ints[index] = {box, field};
  if (field) box->setChecked(*field != 0);
  return box;
}

QCheckBox* CQFrame_Eib_Control_Options::add_check_box_double(int index, const QString& text,
                                                             double* field, int column) {
  if (!ValidIndex(index)) return nullptr;
  auto* box = new QCheckBox(text, this);
  m_inner->addWidget(box, m_row, column, 1, 2);
  m_switch_doubles[index] = {box, field};
  if (field) box->setChecked(*field != 0);
  return box;
}

QLineEdit* CQFrame_Eib_Control_Options::add_line_edit(int index, const QString& label, char* field,
                                                      int column, size_t field_size) {
  // A size of 0 must be refused here: accept computes size - 1, which would wrap around to a huge
  // limit.
  if (!ValidIndex(index) || field_size == 0) return nullptr;
  make_label(label, column);
  // No length of its own: a text longer than the field is refused and
  // said at OK (accept), not cut by the line edit.
  auto* edit = new QLineEdit(this);
  m_inner->addWidget(edit, m_row, column + 1);
  m_texts[index] = {edit, field};
  m_text_sizes[index] = field_size;
  // strnlen keeps the read inside the field even when its text fills it without a terminating
  // zero.
  if (field)
    edit->setText(QString::fromLatin1(field, static_cast<int>(strnlen(field, field_size))));
  return edit;
}

void CQFrame_Eib_Control_Options::load_fields() {
  for (int i = 0; i < PLACES; ++i) {
    Place<CQDoubleSpinBox, double>& p = m_numbers[i];
    if (!p.widget || !p.field) continue;
    p.widget->setValue(*p.field);
    // Read back from the box, not from the field, because the box rounds to one decimal and clamps
    // to its range. accept compares with exactly this value.
    m_numbers_shown[i] = p.widget->value();
  }
  for (auto& p : m_switch_doubles) {
    if (p.widget && p.field) p.widget->setChecked(*p.field != 0);
  }
  for (auto& p : m_switch_ints) {
    if (p.widget && p.field) p.widget->setChecked(*p.field != 0);
  }
  for (auto& p : m_choices) {
    if (p.widget && p.field) {
      const double value = *p.field;
      // Tested before the cast, since converting a double outside the int range is undefined. With
      // 3 entries 2.9 selects entry 2, while 3.0, -1.0 and NaN select none.
      const bool fits = value > -1.0 && value < p.widget->count();
      p.widget->setCurrentIndex(fits ? static_cast<int>(value) : -1);
    }
  }
  for (int i = 0; i < PLACES; ++i) {
    const auto& p = m_texts[i];
    if (p.widget && p.field) {
      p.widget->setText(
          QString::fromLatin1(p.field, static_cast<int>(strnlen(p.field, m_text_sizes[i]))));
    }
  }
}

int CQFrame_Eib_Control_Options::exec_dialog() {
  load_fields();
  // 1 is the result accept passes to done; any other outcome counts as cancelled.
  return Prompt()->run(PromptKind::Dialog, this, windowTitle()) == 1 ? 1 : 0;
}

void CQFrame_Eib_Control_Options::accept() {
  // A text longer than its field is never cut: OK is refused and says which
  // text and the limit, the dialog stays open and nothing is stored.
  {
    CTextFitWatch fit;
    for (int i = 0; i < PLACES && !fit.failed(); ++i) {
      const auto& p = m_texts[i];
      if (!p.widget || !p.field) continue;
      // One byte stays reserved for the terminating zero: a 32-byte field takes 31 characters, a
      // 200-byte field 127. The length is measured after conversion to Latin-1, the form that is
      // stored.
      const int limit = static_cast<int>(std::min<size_t>(MAX_TEXT, m_text_sizes[i] - 1));
      if (p.widget->text().toLatin1().size() > limit) NoteTextTooLong(p.widget->text(), limit);
    }
    if (fit.tell()) return;
  }
  for (int i = 0; i < PLACES; ++i) {
    const Place<CQDoubleSpinBox, double>& p = m_numbers[i];
    // A field of 2.34 is shown as 2.3. If the box still says 2.3 at OK, the field keeps 2.34
    // instead of losing a decimal.
    if (p.widget && p.field && p.widget->value() != m_numbers_shown[i])
      *p.field = p.widget->value();
  }
  for (auto& p : m_switch_doubles) {
    if (p.widget && p.field) *p.field = p.widget->isChecked() ? 1.0 : 0.0;
  }
  for (auto& p : m_switch_ints) {
    if (p.widget && p.field) *p.field = p.widget->isChecked() ? 1 : 0;
  }
  for (auto& p : m_choices) {
    // With nothing selected the index is -1, stored as -1.0, which load_fields shows as no
    // selection again.
    if (p.widget && p.field) *p.field = p.widget->currentIndex();
  }
  for (int i = 0; i < PLACES; ++i) {
    const auto& p = m_texts[i];
    if (!p.widget || !p.field) continue;
    const QByteArray text = p.widget->text().toLatin1();
    const size_t limit = std::min<size_t>(MAX_TEXT, m_text_sizes[i] - 1);
    const size_t length = std::min<size_t>(static_cast<size_t>(text.size()), limit);
    // Clearing the whole field removes the tail of a longer old text and supplies the terminating
    // zero, as the copy below leaves at least one byte free.
    std::memset(p.field, 0, m_text_sizes[i]);
    std::memcpy(p.field, text.constData(), length);
  }
  done(1);
}

int CopyOptionsToSelection(
    CQFrame_Eib_Control* source,
    const std::function<void(const _eib_control& from, _eib_control& to)>& copy) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !source || editor->selected_count() <= 1) return 0;
  int copied = 0;
  for (int i = 0; i < editor->selected_count(); ++i) {
    CQFrame_Eib_Control* other = editor->selected_control(i);
    if (!other || other == source) continue;
    // Parameter fields are used differently by each type, so copying between types would give them
    // unrelated values.
    if (other->m_eib_control.Typ != source->m_eib_control.Typ) continue;
    copy(source->m_eib_control, other->m_eib_control);
    ++copied;
  }
  return copied;
}
