/*
 * Describes the scheme block's pins and dialog rows, and keeps its labels in step with the scheme
 * number in m_control.TypLogic. Both ways to set that number here, a record arriving or Ok in the
 * picture chooser, end in apply_schema, which reloads the texts and relabels the pins and the
 * button. The texts and titles are members that load_schema_texts refills, so it must run before
 * the parameter dialog or the chooser reads them. The chooser only previews; the block itself
 * writes the number once Ok is signalled.
 */
#include "block_schema.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "block_param_dialog.h"
#include "block_pins.h"

namespace {

// Body grid: the pin rows take rows 0..8, the button row 9.
constexpr int SCHEMA_BUTTON_ROW = 9;
// Chooser grid: list in row 0, preview from row 1, buttons in row 11.
constexpr int CHOOSER_PREVIEW_ROWS = 10;
// Row 0 plus the ten preview rows 1 to 10 put the buttons in row 11; a change of the preview's
// span has to move this too.
constexpr int CHOOSER_BUTTON_ROW = 11;

// Numbering starts at 1, so "T" yields "T 1" to "T 8"; these names stand until apply_schema sets
// the scheme's texts.
std::vector<BlockPinDesc> schema_pins(const char* prefix) {
  std::vector<BlockPinDesc> pins;
  for (int n = 1; n <= SCHEMA_PINS; ++n)
    pins.push_back({QStringLiteral("%1 %2").arg(prefix).arg(n), false, true});
  return pins;
}

QString button_text(int number) {
  return QCoreApplication::translate(BLOCK_TEXT_CONTEXT, "Schema %1 ...").arg(number);
}

}  // namespace

std::vector<BlockWidgetDesc> schema_block_descs() {
  std::vector<BlockRowDesc> rows = {raw_row(BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC)};
  for (BlockRowDesc& row : numbered_value_rows("P", SCHEMA_PARAMS, 0, 0)) {
    row.raw = true;  // replaced by the scheme's texts
    rows.push_back(row);
  }
  // Inputs start at column 0 and outputs at column 2, each two columns wide, hence the button's
  // span of four columns in the constructor.
  return {{LOGIC_TYP_SCHEMA,
           schema_pins("T"),
           schema_pins("A"),
           0,
           {0, 0, SCHEMA_BUTTON_ROW, 2},
           {0, 2, SCHEMA_BUTTON_ROW, 2},
           std::move(rows)}};
}

CQFrame_Logic_GUI_Control_SCHEMA::CQFrame_Logic_GUI_Control_SCHEMA(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_SCHEMA) {
  m_button_image = new QPushButton(QStringLiteral("..."), body());
  static_cast<QGridLayout*>(body()->layout())
      ->addWidget(m_button_image, SCHEMA_BUTTON_ROW, 0, 1, 4);
  connect(m_button_image, &QPushButton::clicked, this,
          &CQFrame_Logic_GUI_Control_SCHEMA::slot_sel_image);
}

void CQFrame_Logic_GUI_Control_SCHEMA::set_logic_control(const _logic_gui_control& control) {
  // The base call comes first because apply_schema reads TypLogic from m_control.
  CQFrame_Logic_GUI_Control_Desc::set_logic_control(control);
  apply_schema();
}

void CQFrame_Logic_GUI_Control_SCHEMA::apply_schema() {
  load_schema_texts(m_control.TypLogic);
  for (int i = 0; i < SCHEMA_PINS; ++i) {
    inputs()->set_pin_text(i, m_text_in[i]);
    outputs()->set_pin_text(i, m_text_out[i]);
  }
  m_button_image->setText(button_text(m_control.TypLogic));
  // The scheme's texts are longer than a new block's: the block widens until
  // each reads whole, also when it comes from the file at its old width.
  fit_pin_texts();
  // Emitted last, when the pin texts and the fitted width are both in place.
  emit signal_pins_changed(this);
}

void CQFrame_Logic_GUI_Control_SCHEMA::edit_param() {
  // dialog_built takes the titles and parameter texts from the members, so they are loaded before
  // the dialog runs.
  load_schema_texts(m_control.TypLogic);
  if (run_dialog()) apply_schema();
}

void CQFrame_Logic_GUI_Control_SCHEMA::dialog_built(CQFrame_Logic_GUI_Control_Param& dlg,
                                                    const std::vector<QLabel*>& labels) {
  QComboBox* scheme = dlg.choice_box(0);
  // The description gives this row no choices; they come from the title list, where the index
  // equals the scheme number.
  scheme->addItems(m_schema_names);
  scheme->setEnabled(false);
  for (int k = 0; k < SCHEMA_PARAMS; ++k) {
    if (labels[k]) labels[k]->setText(m_text_param[k]);
  }
}

void CQFrame_Logic_GUI_Control_SCHEMA::slot_sel_image() {
  // On the first click the chooser's constructor copies m_schema_names into its list, so the
  // titles must be loaded by now.
  load_schema_texts(m_control.TypLogic);
  if (!m_dlg_image) {
    m_dlg_image = new CQFrame_Logic_GUI_Control_SCHEMA_Image(this);
    connect(m_dlg_image, &CQFrame_Logic_GUI_Control_SCHEMA_Image::signal_image_selected, this,
            &CQFrame_Logic_GUI_Control_SCHEMA::slot_image_selected);
  }
  const int number = m_control.TypLogic;
  // A number outside the list selects nothing: with 19 titles, 18 selects the last entry and 19
  // gives -1.
  m_dlg_image->m_combo->setCurrentIndex(
      number >= 0 && number < m_dlg_image->m_combo->count() ? number : -1);
  m_dlg_image->highlighted(number);
  m_dlg_image->show();
}

// The signal's argument is ignored and the list is read instead; index -1 leaves TypLogic alone,
// yet the labels are still refreshed and the chooser hidden.
void CQFrame_Logic_GUI_Control_SCHEMA::slot_image_selected(int) {
  if (!m_dlg_image) return;
  const int number = m_dlg_image->m_combo->currentIndex();
  if (number >= 0) m_control.TypLogic = number;
  apply_schema();
  m_dlg_image->hide();
}

CQFrame_Logic_GUI_Control_SCHEMA_Image::CQFrame_Logic_GUI_Control_SCHEMA_Image(
    CQFrame_Logic_GUI_Control_SCHEMA* owner)
    : QDialog(owner) {
  setModal(false);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);

  m_combo = new QComboBox(this);
  m_combo->addItems(owner->m_schema_names);
  grid->addWidget(m_combo, 0, 0, 1, 2);

  m_label_image = new QLabel(this);
  m_label_image->setMinimumSize(SCHEMA_PICTURE_W, SCHEMA_PICTURE_H);
  m_label_image->setMaximumSize(SCHEMA_PICTURE_W, SCHEMA_PICTURE_H);
  m_label_image->setAlignment(Qt::AlignCenter);
  m_label_image->setScaledContents(true);
  grid->addWidget(m_label_image, 1, 0, CHOOSER_PREVIEW_ROWS, 2);

  auto* cancel = new QPushButton(tr("Abbrechen"), this);
  grid->addWidget(cancel, CHOOSER_BUTTON_ROW, 0);
  // Closing only hides the dialog, as delete-on-close is not set, so the owner's m_dlg_image stays
  // valid for the next click.
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  auto* ok = new QPushButton(tr("Ok"), this);
  ok->setDefault(true);
  grid->addWidget(ok, CHOOSER_BUTTON_ROW, 1);
  connect(ok, &QPushButton::clicked, this, &CQFrame_Logic_GUI_Control_SCHEMA_Image::slot_ok);
  // activated fires only on a user's choice, not on setCurrentIndex, so code that sets the index
  // calls highlighted itself.
  connect(m_combo, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Logic_GUI_Control_SCHEMA_Image::highlighted);

  const int number = owner->m_control.TypLogic;
  m_combo->setCurrentIndex(number >= 0 && number < m_combo->count() ? number : -1);
  highlighted(number);
}

void CQFrame_Logic_GUI_Control_SCHEMA_Image::highlighted(int number) {
  const QPixmap picture = schema_picture(number);
  if (picture.isNull()) {
    // Without this, a number that has no picture, such as 0, would leave the previous scheme's
    // drawing on show.
    m_label_image->clear();
  } else {
    m_label_image->setPixmap(picture);
  }
}

void CQFrame_Logic_GUI_Control_SCHEMA_Image::slot_ok() {
  // The dialog does not close itself here; the owner's slot hides it after taking the number.
  emit signal_image_selected(m_combo->currentIndex());
}
