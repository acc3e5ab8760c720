/*
 * Page control that keeps three viewing angles, taken from a table of presets, and lets the user
 * import an image for itself. Param_Float[0] decides how it works: when it is not zero, bus
 * telegrams choose the preset by number and the image button is hidden; when it is zero, the
 * button is shown and telegrams leave the angles alone. Loading a control record starts again from
 * preset 0 and image 0. In edit mode an options dialog changes the switch and the number of the
 * first preview image, both stored in the control's own record.
 */
#include "control_3d.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "control_common.h"
#include "shell/base/keyboard.h"
#include "visu/control_style.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "visu/control_info.h"
#include "visu/visu_services.h"

namespace {

// Goes into a control's empty name field at its first image import, because the image file is
// named after the control.
const char kDefaultName[] = "view3d";

// The three angles of each preset, in degrees.
const double kPresets[CQFrame_Eib_Control_3D::PRESETS][3] = {{3, 3, 0},   {3, 93, 0},  {3, 183, 0},
                                                             {3, 273, 0}, {93, 0, -3}, {273, 0, 3}};

QString FontSheet(int size) { return StyleFontText(QStringLiteral("SansSerif"), size, 0); }

}  // namespace

CQFrame_Eib_Control_3D::CQFrame_Eib_Control_3D(QWidget* parent)
    : CQFrame_Eib_Control(parent),
      m_layout(new QGridLayout(this)),
      m_button_minus(new QPushButton(this)),
      m_button_plus(new QPushButton(this)),
      m_button_image(new QPushButton(tr("Bild Seite ..."), this)),
      m_timer(new QTimer(this)) {
  InitControlResources();
  m_layout->setContentsMargins(2, 2, 2, 2);
  // Ten equal rows and columns keep the buttons in the bottom row and leave the space above them
  // free. The option button, added later, takes column 0 of that row.
  for (int i = 0; i < 10; ++i) {
    m_layout->setRowStretch(i, 1);
    m_layout->setColumnStretch(i, 1);
  }
  m_layout->addWidget(m_button_minus, 9, 4);
  m_layout->addWidget(m_button_plus, 9, 6);
  m_layout->addWidget(m_button_image, 9, 9);
  m_button_image->setStyleSheet(FontSheet(10));
  connect(m_button_minus, &QPushButton::clicked, this, &CQFrame_Eib_Control_3D::slot_button_minus);
  connect(m_button_plus, &QPushButton::clicked, this, &CQFrame_Eib_Control_3D::slot_button_plus);
  connect(m_button_image, &QPushButton::clicked, this, &CQFrame_Eib_Control_3D::slot_button_image);
  connect(m_timer, &QTimer::timeout, this, &CQFrame_Eib_Control_3D::slot_timer);
}

// The base class goes first, because the steps after it depend on the new record in m_eib_control.
void CQFrame_Eib_Control_3D::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  slot_button_rot(0);
  m_image_nr = 0;
  add_config_button();
  m_button_image->setVisible(m_eib_control.Param_Float[0] == 0);
}

void CQFrame_Eib_Control_3D::set_state(bool) {}

void CQFrame_Eib_Control_3D::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  const QIcon left(ArrowIconPath("left"));
  const QIcon right(ArrowIconPath("right"));
  m_button_minus->setIcon(left);
  m_button_minus->setIconSize(QPixmap(ArrowIconPath("left")).size());
  m_button_plus->setIcon(right);
  m_button_plus->setIconSize(QPixmap(ArrowIconPath("right")).size());
  setStyleSheet(m_style_sheet_off);
}

// A 0 from the base class ends the handling here. Otherwise the result is 1, even if the value
// selects no preset. With previews on, a decoded 2.9 becomes 2 and sets the angles 3, 183, 0.
int CQFrame_Eib_Control_3D::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  if (m_eib_control.Param_Float[0] != 0) {
    _eib_unit& unit = m_eib_control.EibUnit[0];
    // Cut toward zero; numbers outside the presets change nothing.
    slot_button_rot(TruncToInt(DecodeEisValue(unit.Eis_Typ, unit.Value), -1, PRESETS));
  }
  return 1;
}

void CQFrame_Eib_Control_3D::on_timer() {}

// The geometry is set 4 pixels too small and then in full, so the second call changes the size
// even if the widget already had it: 200 x 100 goes through 196 x 96. The record's w and h are
// saved first and written back, so the smaller size cannot remain in it.
void CQFrame_Eib_Control_3D::showEvent(QShowEvent* event) {
  CQFrame_Eib_Control::showEvent(event);
  _eib_control& c = m_eib_control;
  const int w = c.w;
  const int h = c.h;
  set_control_geometry(c.x, c.y, w - 4, h - 4);
  set_control_geometry(c.x, c.y, w, h);
  c.w = w;
  c.h = h;
}

// May be called for every record loaded: the m_button_config check prevents a second button, and
// outside edit mode none is made.
void CQFrame_Eib_Control_3D::add_config_button() {
  if (!edit_mode() || m_button_config) return;
  m_button_config = new QPushButton(tr("Konfig..."), this);
  m_button_config->setMaximumWidth(60);
  m_button_config->setStyleSheet(FontSheet(9));
  m_layout->addWidget(m_button_config, 9, 0);
  connect(m_button_config, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_3D::slot_button_option);
}

void CQFrame_Eib_Control_3D::slot_button_plus() { emit signal_selected(this); }

void CQFrame_Eib_Control_3D::slot_button_minus() { emit signal_selected(this); }

// The one place that sets the angles. A number outside the table keeps the current ones, which
// lets callers pass unchecked values.
void CQFrame_Eib_Control_3D::slot_button_rot(int n) {
  if (n < 0 || n >= PRESETS) return;
  for (int i = 0; i < 3; ++i) m_rot[i] = kPresets[n][i];
}

void CQFrame_Eib_Control_3D::slot_timer() {}

// The record is written only after the dialog was accepted, so cancelling leaves it as it was. The
// image button is then updated by the same rule as in set_eib_control, since the record is not
// loaded again here.
void CQFrame_Eib_Control_3D::slot_button_option() {
  if (!edit_mode() || !m_button_config) return;
  emit signal_selected(this);
  CQFrame_Eib_Control_3D_Options dlg;
  _eib_control& c = m_eib_control;
  dlg.m_check_preview->setChecked(c.Param_Float[0] != 0);
  dlg.m_spin_first->setValue(c.Param_Float[1]);
  if (Prompt()->run(PromptKind::Dialog, &dlg, tr("Vorschaubilder verwenden")) !=
      QDialog::Accepted) {
    return;
  }
  c.Param_Float[0] = dlg.m_check_preview->isChecked() ? 1.0 : 0.0;
  c.Param_Float[1] = dlg.m_spin_first->value();
  RefreshPageEditor();
  m_button_image->setVisible(c.Param_Float[0] == 0);
}

void CQFrame_Eib_Control_3D::slot_button_image() {
  emit signal_selected(this);
  QString path;
  if (!PromptOpenImage(this, tr("Dateiname"), QString(), path)) {
    return;
  }
  QImage image;
  if (!LoadImportImage(path, image)) return;
  _eib_control& c = m_eib_control;
  // The name is filled in only once an image has loaded, so a cancelled or failed import leaves
  // the record unnamed. It is stored in the record itself, so later imports use the same name.
  if (c.Name[0] == 0) CopyText(c.Name, sizeof(c.Name), kDefaultName);
  const QString name = Latin1Field(c.Name, sizeof(c.Name));
  SaveImportImage(image, ControlImageFile(name, m_image_nr), name);
}

// --- options dialog -----------------------------------------------------------------

CQFrame_Eib_Control_3D_Options::CQFrame_Eib_Control_3D_Options()
    : m_check_preview(new QCheckBox(tr("Vorschaubilder verwenden"), this)),
      m_spin_first(new CQDoubleSpinBox(this)),
      m_button_cancel(new QPushButton(tr("Abbrechen"), this)),
      m_button_ok(new QPushButton(tr("Ok"), this)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->addWidget(new QLabel(this), 0, 0, 1, 4);
  grid->addWidget(m_check_preview, 1, 0, 1, 4);
  grid->addWidget(new QLabel(tr("Erstes Vorschaubild"), this), 2, 0, 1, 2);
  grid->addWidget(m_spin_first, 2, 2, 1, 2);
  grid->addWidget(m_button_cancel, 3, 0, 1, 2);
  grid->addWidget(m_button_ok, 3, 2, 1, 2);
  // The box holds whole numbers from 0 to 15 and fits what it is given to that: a stored 20 shows
  // as 15, and Ok then writes 15 back.
  m_spin_first->setDecimals(0);
  m_spin_first->setSingleStep(1);
  m_spin_first->setRange(0, 15);
  m_spin_first->setKeyboardTracking(false);
  m_spin_first->m_no_keyboard = false;
  connect(m_button_cancel, &QPushButton::clicked, this, &QDialog::close);
  connect(m_button_ok, &QPushButton::clicked, this, &QDialog::accept);
}
