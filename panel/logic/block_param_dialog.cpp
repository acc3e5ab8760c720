/*
 * Builds the parameter dialog over a block record and moves values between the record and the
 * widgets. The caller constructs it, adds and tunes rows, then calls exec_dialog(), which loads
 * the widgets and notes what each one shows. accept() first checks the number rows and only then
 * writes back the widgets that differ from that note. The rows hold pointers into the record, so
 * the record must outlive the dialog.
 */
#include "block_param_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>

#include "shell/base/keyboard.h"
#include "shell/base/prompt.h"

namespace {

constexpr int PARAM_MIN_WIDTH = 300;

// The slot is in range and bound.
template <class Box, class Field>
bool bound(Box* const* boxes, Field* const* fields, int i) {
  // The row functions set box and field together, and slots without a row stay null from the
  // member initialisers. The index itself is not checked here; callers loop within the array size.
  return boxes[i] != nullptr && fields[i] != nullptr;
}

}  // namespace

CQFrame_Logic_GUI_Control_Param::CQFrame_Logic_GUI_Control_Param(QWidget* parent,
                                                                 _logic_gui_control* record)
    : QDialog(parent), m_record(record) {
  // The bounds arrays have no initialiser in the class. These defaults equal the range of the
  // boxes, so a row without set_allowed() passes the check.
  for (int i = 0; i < PARAM_ROW_SLOTS; ++i) {
    m_allowed_min[i] = -PARAM_NUMBER_LIMIT;
    m_allowed_max[i] = PARAM_NUMBER_LIMIT;
  }
  m_layout = new QGridLayout(this);
  m_layout->setContentsMargins(2, 2, 2, 2);
  m_layout->setSpacing(2);

  m_layout->addWidget(new QLabel(tr("Zyklisch Senden"), this), PARAM_GRID_ZYKL, 0);
  m_zykl_box = new QSpinBox(this);
  m_zykl_box->setRange(0, PARAM_ZYKL_MAX);
  m_zykl_box->setSuffix(" s");
  m_layout->addWidget(m_zykl_box, PARAM_GRID_ZYKL, 1);

  m_active_box = new QCheckBox(tr("Logik aktivieren"), this);
  // The installer can't toggle it; it only reflects the record unless a caller enables it through
  // active_box().
  m_active_box->setEnabled(false);
  m_layout->addWidget(m_active_box, PARAM_GRID_ACTIVE, 0, 1, 2);

  auto* cancel = new QPushButton(tr("Abbrechen"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  m_layout->addWidget(cancel, PARAM_GRID_BUTTONS, 0);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  // Goes to the override that checks and writes back, while "Abbrechen" uses the plain reject and
  // leaves the record alone.
  connect(ok, &QPushButton::clicked, this, &CQFrame_Logic_GUI_Control_Param::accept);
  m_layout->addWidget(ok, PARAM_GRID_BUTTONS, 1);

  setMinimumWidth(PARAM_MIN_WIDTH);
  setWindowTitle(tr("Parameter bearbeiten..."));
}

// Leaves m_next_row as it is, because the caller still has to put its box into column 1 of the
// same row and advance afterwards.
QLabel* CQFrame_Logic_GUI_Control_Param::add_label(const QString& text) {
  auto* label = new QLabel(text, this);
  m_layout->addWidget(label, m_next_row, 0);
  return label;
}

CQDoubleSpinBox* CQFrame_Logic_GUI_Control_Param::add_value(int index, const QString& label,
                                                            double& field, QLabel** label_out) {
  // Rejected before a widget is created, so a bad slot leaves neither a stray label nor a gap in
  // the grid.
  if (index < 0 || index >= PARAM_ROW_SLOTS) return nullptr;
  QLabel* text = add_label(label);
  auto* box = new CQDoubleSpinBox(this);
  box->setDecimals(1);
  box->setSingleStep(1.0);
  // The box takes far more than the row may allow. A narrower range set with set_allowed() is
  // tested at "OK", so a wrong entry is named to the installer and not silently clamped by the
  // box.
  box->setRange(-PARAM_NUMBER_LIMIT, PARAM_NUMBER_LIMIT);
  box->setKeyboardTracking(false);
  box->m_no_keyboard = true;
  box->setValue(field);
  m_layout->addWidget(box, m_next_row, 1);
  m_number_boxes[index] = box;
  // Keeps the address, not the value; load_rows() and accept() go through it.
  m_number_fields[index] = &field;
  m_number_labels[index] = text;
  ++m_next_row;
  if (label_out) *label_out = text;
  return box;
}

void CQFrame_Logic_GUI_Control_Param::set_allowed(int index, double min, double max) {
  if (index < 0 || index >= PARAM_ROW_SLOTS) return;
  m_allowed_min[index] = min;
  m_allowed_max[index] = max;
}

bool CQFrame_Logic_GUI_Control_Param::refuse_out_of_range() {
  for (int i = 0; i < PARAM_ROW_SLOTS; ++i) {
    if (!bound(m_number_boxes, m_number_fields, i)) continue;
    CQDoubleSpinBox* box = m_number_boxes[i];
    const double value = box->value();
    // Both bounds are inclusive. Untouched rows are tested too, so a stored value outside its
    // range holds up "OK" until it is changed.
    if (value >= m_allowed_min[i] && value <= m_allowed_max[i]) continue;
    const QString label = m_number_labels[i] ? m_number_labels[i]->text() : QString();
    // Quotes the number with the decimals the box shows, and flattens labels that span several
    // lines into one.
    const QString entry =
        QString("%1 (%2)").arg(box->textFromValue(value), QString(label).replace('\n', ' '));
    RefuseNumberEntry("CQFrame_Logic_GUI_Control_Param", entry, m_allowed_min[i], m_allowed_max[i]);
    box->setFocus();
    return true;
  }
  return false;
}

QCheckBox* CQFrame_Logic_GUI_Control_Param::add_check_row(const QString& label, bool checked) {
  auto* box = new QCheckBox(label, this);
  box->setChecked(checked);
  m_layout->addWidget(box, m_next_row++, 0, 1, 2);
  return box;
}

QCheckBox* CQFrame_Logic_GUI_Control_Param::add_check(int index, const QString& label,
                                                      int32_t& field) {
  if (index < 0 || index >= PARAM_ROW_SLOTS) return nullptr;
  m_check_fields[index] = &field;
  return m_check_boxes[index] = add_check_row(label, field != 0);
}

QCheckBox* CQFrame_Logic_GUI_Control_Param::add_check_value(int index, const QString& label,
                                                            double& field) {
  if (index < 0 || index >= PARAM_ROW_SLOTS) return nullptr;
  // Flags on doubles have arrays separate from those on ints, so slot 0 can be used once for each
  // kind.
  m_flag_fields[index] = &field;
  return m_flag_boxes[index] = add_check_row(label, field != 0.0);
}

QComboBox* CQFrame_Logic_GUI_Control_Param::add_choice(int index, const QString& label,
                                                       int32_t& field) {
  // Choices have only two slots, 0 and 1, unlike the 16 of the other kinds.
  if (index < 0 || index >= PARAM_CHOICE_SLOTS) return nullptr;
  add_label(label);
  auto* box = new QComboBox(this);
  QPalette pal = box->palette();
  pal.setBrush(box->backgroundRole(), Qt::yellow);
  box->setPalette(pal);
  m_layout->addWidget(box, m_next_row, 1);
  m_choice_boxes[index] = box;
  m_choice_fields[index] = &field;
  ++m_next_row;
  return box;
}

// Runs after the caller has set decimals and filled the lists, since both affect what a widget can
// show.
void CQFrame_Logic_GUI_Control_Param::load_rows() {
  for (int i = 0; i < PARAM_ROW_SLOTS; ++i) {
    if (bound(m_number_boxes, m_number_fields, i)) {
      m_number_boxes[i]->setValue(*m_number_fields[i]);
      // Read back from the box because the box rounds: 2.345 with one decimal shows 2.3. Comparing
      // with 2.3 at "OK" leaves the stored 2.345 alone unless the number was edited.
      m_number_shown[i] = m_number_boxes[i]->value();
    }
    if (bound(m_check_boxes, m_check_fields, i)) {
      m_check_boxes[i]->setChecked(*m_check_fields[i] != 0);
      m_check_shown[i] = m_check_boxes[i]->isChecked();
    }
    if (bound(m_flag_boxes, m_flag_fields, i)) {
      m_flag_boxes[i]->setChecked(*m_flag_fields[i] != 0.0);
      m_flag_shown[i] = m_flag_boxes[i]->isChecked();
    }
  }
  for (int i = 0; i < PARAM_CHOICE_SLOTS; ++i) {
    if (!bound(m_choice_boxes, m_choice_fields, i)) continue;
    const int value = *m_choice_fields[i];
    // A value without a matching item selects nothing. With two items, 1 picks the second and 7
    // gives -1.
    m_choice_boxes[i]->setCurrentIndex(value >= 0 && value < m_choice_boxes[i]->count() ? value
                                                                                        : -1);
    m_choice_shown[i] = m_choice_boxes[i]->currentIndex();
  }
  // The period is shown in whole seconds, cut toward zero and kept in range.
  const double zykl = m_record->Zykl;
  // The limits are tested on the double before the cast, since converting a double too large for
  // an int is undefined. 12.7 shows 12, -5 shows 0 and 40000 shows 32000.
  m_zykl_box->setValue(zykl >= PARAM_ZYKL_MAX ? PARAM_ZYKL_MAX
                       : zykl > 0.0           ? static_cast<int>(zykl)
                                              : 0);
  m_zykl_shown = m_zykl_box->value();
  m_active_box->setChecked(m_record->Active != 0);
  m_active_shown = m_active_box->isChecked();
}

int CQFrame_Logic_GUI_Control_Param::exec_dialog() {
  load_rows();
  return Prompt()->run(PromptKind::Dialog, this, windowTitle()) == QDialog::Accepted ? 1 : 0;
}

void CQFrame_Logic_GUI_Control_Param::accept() {
  // Must come before the first write, so that a refusal leaves no half-updated record.
  if (refuse_out_of_range()) return;
  for (int i = 0; i < PARAM_ROW_SLOTS; ++i) {
    if (bound(m_number_boxes, m_number_fields, i) &&
        m_number_boxes[i]->value() != m_number_shown[i]) {
      *m_number_fields[i] = m_number_boxes[i]->value();
    }
  }
  for (int i = 0; i < PARAM_ROW_SLOTS; ++i) {
    if (bound(m_check_boxes, m_check_fields, i) &&
        m_check_boxes[i]->isChecked() != m_check_shown[i]) {
      *m_check_fields[i] = m_check_boxes[i]->isChecked() ? 1 : 0;
    }
  }
  for (int i = 0; i < PARAM_ROW_SLOTS; ++i) {
    if (bound(m_flag_boxes, m_flag_fields, i) && m_flag_boxes[i]->isChecked() != m_flag_shown[i]) {
      *m_flag_fields[i] = m_flag_boxes[i]->isChecked() ? 1.0 : 0.0;
    }
  }
  for (int i = 0; i < PARAM_CHOICE_SLOTS; ++i) {
    if (!bound(m_choice_boxes, m_choice_fields, i)) continue;
    const int index = m_choice_boxes[i]->currentIndex();
    // An index of -1 means that nothing is selected, and it must not replace the unmatched value
    // in the record.
    if (index >= 0 && index != m_choice_shown[i]) *m_choice_fields[i] = index;
  }
  if (m_zykl_box->value() != m_zykl_shown) m_record->Zykl = m_zykl_box->value();
  if (m_active_box->isChecked() != m_active_shown)
    m_record->Active = m_active_box->isChecked() ? 1 : 0;
  // Closes the dialog after the writes, so the record is up to date when exec_dialog() returns 1.
  QDialog::done(QDialog::Accepted);
}
