/*
 * Shows one picture out of a numbered set, picked by a received value, with a dialog to import and
 * delete the pictures. A telegram's value is scaled to a number for change_picture, which loads
 * that picture's file into m_pictures and asks for a repaint; painting then uses whatever was left
 * there. File names are built from the record's Name and the number, so the name must be settled
 * before a picture is loaded. The dialog goes through the same functions and uses the control as
 * its preview, so paging in it changes what the control shows.
 */
#include "control_slideshow.h"

#include <QBitmap>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

#include "control_common.h"
#include "shell/base/link_port.h"
#include "log.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "visu/control_info.h"
#include "visu/control_style.h"

namespace {

const char kDefaultName[] = "slideshow";

}  // namespace

// --- the control ----------------------------------------------------------------------

CQFrame_Eib_Control_SlideShow::CQFrame_Eib_Control_SlideShow(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

CQFrame_Eib_Control_SlideShow::~CQFrame_Eib_Control_SlideShow() = default;

void CQFrame_Eib_Control_SlideShow::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  // The name has to be filled in before change_picture builds a file name from it. Controls left
  // without a name all get this one and so share the same picture files.
  if (m_eib_control.Name[0] == 0) {
    CopyText(m_eib_control.Name, sizeof(m_eib_control.Name), kDefaultName);
  }
  // Forced, because the number stays the same while the new record may name other files.
  change_picture(m_picture_nr, true);
}

void CQFrame_Eib_Control_SlideShow::set_state(bool) {}

void CQFrame_Eib_Control_SlideShow::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
}

int CQFrame_Eib_Control_SlideShow::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  const _eib_control& c = m_eib_control;
  const double x = c.EibUnit[0].get_value() * c.Factor + c.Offset;
  // Whole numbers below 0 are refused by change_picture.
  if (x < PICTURES) change_picture(TruncToInt(x, -1, PICTURES - 1), false);
  return 1;
}

void CQFrame_Eib_Control_SlideShow::show_options() {
  CQFrame_Eib_Control_SlideShow_Config dlg(this);
  Prompt()->run(PromptKind::Dialog, &dlg, QStringLiteral("SlideShow"));
}

QString CQFrame_Eib_Control_SlideShow::picture_file(int n) const {
  return ControlImageFile(Latin1Field(m_eib_control.Name, sizeof(m_eib_control.Name)), n);
}

// Drops the loaded picture only, not its file. Until it is loaded again, picture_rect returns an
// empty rectangle for it.
void CQFrame_Eib_Control_SlideShow::free_picture(int n) {
  if (n >= 0 && n < PICTURES) m_pictures[n].reset();
}

// Numbers outside the set leave the present picture alone. Without `force`, the number already
// shown is only repainted, so a file replaced on disk is read again only by a forced call or after
// another picture was shown.
void CQFrame_Eib_Control_SlideShow::change_picture(int n, bool force) {
  if (n < 0 || n >= PICTURES) return;
  if (n == m_picture_nr && !force) {
    update();
    return;
  }
  // Set before loading, so a missing file shows the bare background instead of the previous
  // picture.
  m_picture_nr = static_cast<uint8_t>(n);
  if (!m_pictures[n]) m_pictures[n] = std::make_unique<QPixmap>();
  const QString path = picture_file(n);
  if (!m_pictures[n]->load(path)) {
    *m_pictures[n] = QPixmap();
    // A missing file is logged once, not at every attempt; a successful load clears the mark, so a
    // later loss is logged again.
    if (!m_missing_logged[n]) {
      write_log("slideshow, error loading: %s\n", QFile::encodeName(path).constData());
    }
    m_missing_logged[n] = true;
    update();
    return;
  }
  m_missing_logged[n] = false;
  if (m_eib_control.Transparent) {
    // Qt guesses the background colour from the corners and clears it inwards from the edges, so
    // areas of that colour enclosed by the picture stay opaque.
    m_pictures[n]->setMask(m_pictures[n]->createHeuristicMask(true));
  }
  update();
}

// The picture's place, centred in the control; empty when nothing is loaded. Without Scale the
// picture keeps its size, and one larger than the control gets a negative x or y. With Scale, a
// 400 x 400 picture in a 200 x 100 control is first fitted to the width as 200 x 200, is then too
// high and becomes 100 x 100, placed at x 50, y 0.
QRect CQFrame_Eib_Control_SlideShow::picture_rect() const {
  const QPixmap* picture = m_pictures[m_picture_nr].get();
  if (!picture || picture->isNull()) return QRect();
  const float W = static_cast<float>(width());
  const float H = static_cast<float>(height());
  const float pw = static_cast<float>(picture->width());
  const float ph = static_cast<float>(picture->height());
  float w = pw;
  float h = ph;
  if (m_eib_control.Scale) {
    // Shrunk to the largest size that fits, never enlarged.
    if (W < pw) {
      w = W;
      h = ph * W / pw;
      if (h > H) {
        w = pw * H / ph;
        h = H;
      }
    }
    if (H < ph) {
      h = H;
      w = pw * H / ph;
      if (w > W) {
        w = W;
        h = ph * W / pw;
      }
    }
  }
  const int x = static_cast<int>(std::trunc(W * 0.5f - w * 0.5f));
  const int y = static_cast<int>(std::trunc(H * 0.5f - h * 0.5f));
  return QRect(x, y, static_cast<int>(std::trunc(w)), static_cast<int>(std::trunc(h)));
}

void CQFrame_Eib_Control_SlideShow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw_background(painter);
  const QRect target = picture_rect();
  // A rectangle that is not empty also proves that the picture exists, so the pointer can be
  // followed here.
  if (!target.isEmpty()) painter.drawPixmap(target, *m_pictures[m_picture_nr]);
  draw_frame(painter);
  if (edit_mode()) draw_caption(painter, RecordColor(m_eib_control.Font_Color_Off));
}

void CQFrame_Eib_Control_SlideShow::resizeEvent(QResizeEvent* event) {
  CQFrame_Eib_Control::resizeEvent(event);
  update();
}

// --- the picture dialog -----------------------------------------------------------------

CQFrame_Eib_Control_SlideShow_Config::CQFrame_Eib_Control_SlideShow_Config(
    CQFrame_Eib_Control_SlideShow* control)
    : QDialog(control), m_control(control) {
  setMinimumSize(300, 150);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  m_button_import = new QPushButton(tr("Grafik importieren"), this);
  m_button_delete = new QPushButton(tr("Grafik löschen"), this);
  m_label_file = new QLabel(this);
  m_button_minus = new QPushButton(QStringLiteral("-"), this);
  m_spin_box = new QSpinBox(this);
  m_spin_box->setRange(0, CQFrame_Eib_Control_SlideShow::PICTURES - 1);
  m_spin_box->setSingleStep(1);
  m_spin_box->setButtonSymbols(QAbstractSpinBox::NoButtons);
  m_spin_box->setFixedHeight(30);
  m_button_plus = new QPushButton(QStringLiteral("+"), this);
  m_button_close = new QPushButton(tr("Beenden"), this);
  // Push buttons in a QDialog are auto-default, so Enter in the number field would otherwise press
  // one of them, such as the import.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  grid->addWidget(m_button_import, 1, 1, 1, 3);
  grid->addWidget(m_button_delete, 2, 1, 1, 3);
  grid->addWidget(m_label_file, 3, 1, 1, 3);
  grid->addWidget(m_button_minus, 4, 1);
  grid->addWidget(m_spin_box, 4, 2);
  grid->addWidget(m_button_plus, 4, 3);
  grid->addWidget(m_button_close, 5, 1, 1, 3);
  connect(m_button_import, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_SlideShow_Config::slot_button_import_clicked);
  connect(m_button_delete, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_SlideShow_Config::slot_button_delete_clicked);
  connect(m_button_minus, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_SlideShow_Config::slot_button_minus_clicked);
  connect(m_button_plus, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_SlideShow_Config::slot_button_plus_clicked);
  connect(m_spin_box, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &CQFrame_Eib_Control_SlideShow_Config::slot_valueChanged);
  connect(m_button_close, &QPushButton::clicked, this, &QDialog::close);
  // The spin box already stands at 0 and would report no change, so the slot is called directly.
  // Opening the dialog therefore switches the control to picture 0.
  slot_valueChanged(0);
}

// Forced, so that the file is read afresh even when its number is already shown.
void CQFrame_Eib_Control_SlideShow_Config::slot_valueChanged(int value) {
  m_control->change_picture(value, true);
  // The name of the very file that is shown, imported and deleted.
  m_label_file->setText(QFileInfo(m_control->picture_file(m_control->m_picture_nr)).fileName());
}

void CQFrame_Eib_Control_SlideShow_Config::slot_button_plus_clicked() {
  // The spin box limits the number to its range, so a click at either end changes nothing.
  m_spin_box->setValue(m_spin_box->value() + 1);
}

void CQFrame_Eib_Control_SlideShow_Config::slot_button_minus_clicked() {
  m_spin_box->setValue(m_spin_box->value() - 1);
}

// Stores the chosen file under the number in the spin box. The source is read completely before
// anything is saved, so an unreadable one leaves the existing picture as it was. The path is
// remembered even then, and the next prompt is given it.
void CQFrame_Eib_Control_SlideShow_Config::slot_button_import_clicked() {
  QString path;
  if (!PromptOpenImage(this, tr("Dateiname"), m_last_file, path)) {
    return;
  }
  m_last_file = path;
  const int n = m_spin_box->value();
  QImage image;
  if (!LoadImportImage(path, image)) return;
  const _eib_control& c = m_control->m_eib_control;
  if (SaveImportImage(image, m_control->picture_file(n), Latin1Field(c.Name, sizeof(c.Name)))) {
    m_control->change_picture(n, true);
  }
}

void CQFrame_Eib_Control_SlideShow_Config::slot_button_delete_clicked() {
  const int n = m_spin_box->value();
  const QString path = m_control->picture_file(n);
  if (AskYesNo(tr("Grafik wirklich löschen?") + QStringLiteral("\n") + path) == QMessageBox::No) {
    return;
  }
  // The daemon's copy is removed only after the local file is gone, so a failed deletion leaves
  // both in place.
  if (QFile::remove(path)) {
    // The daemon's copy goes as well, as every picture changed here.
    LinkRemoveConfigFile(path);
  } else {
    ShowInfoBox(tr("Fehler beim Löschen der Datei") + QStringLiteral(":\n") + path, 60);
  }
  // Runs after a failure too: the forced load then finds the file still there and shows it again.
  // After a real deletion the load fails and the control shows only its background.
  m_control->free_picture(n);
  m_control->change_picture(n, true);
}
