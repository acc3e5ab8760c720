/*
 * Lets the user set the width and height of the logic editor's canvas. The constructor builds the
 * form and calls exchange_values(false) last, once both fields exist, to fill them from the
 * editor. Speichern writes the fields back, has the editor save and closes with 1; Abbrechen
 * closes with 0 and writes nothing.
 */
#include "logic_options.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "logic_gui_page.h"
#include "shell/base/keyboard.h"

namespace {
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;

// Decimals are off because the editor keeps whole pixels; the range makes the box itself refuse
// sizes below minimum or above LOGIC_MAX_CANVAS.
CQDoubleSpinBox* size_box(QWidget* parent, int minimum) {
  auto* box = new CQDoubleSpinBox(parent);
  box->setDecimals(0);
  box->setSingleStep(1);
  box->setSuffix(QString());
  box->setKeyboardTracking(false);
  box->setRange(minimum, LOGIC_MAX_CANVAS);
  return box;
}
}  // namespace

CQFrame_Logic_GUI_Options::CQFrame_Logic_GUI_Options(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  setWindowTitle(tr("Einstellungen Logik Seite"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  m_width = size_box(this, kMinWidth);
  m_height = size_box(this, kMinHeight);
  grid->addWidget(new QLabel(tr("Scrollview breite in Pixel"), this), 0, 0, 1, 3);
  grid->addWidget(m_width, 0, 3);
  grid->addWidget(new QLabel(tr("Scrollview höhe in Pixel"), this), 1, 0, 1, 3);
  grid->addWidget(m_height, 1, 3);
  grid->setRowStretch(2, 1);
  m_button_ok = new QPushButton(tr("Speichern"), this);
  m_button_cancel = new QPushButton(tr("Abbrechen"), this);
  // Without this, Enter in a spin box could press one of the buttons and close the dialog.
  for (QPushButton* b : {m_button_ok, m_button_cancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  grid->addWidget(m_button_ok, 19, 0, 1, 2);
  grid->addWidget(m_button_cancel, 19, 2, 1, 2);
  connect(m_button_ok, &QPushButton::clicked, this, &CQFrame_Logic_GUI_Options::slot_button_ok);
  connect(m_button_cancel, &QPushButton::clicked, this,
          &CQFrame_Logic_GUI_Options::slot_button_cancel);
  exchange_values(false);
}

void CQFrame_Logic_GUI_Options::exchange_values(bool store) {
  CQFrame_Logic_GUI* gui = g_frame_logic_gui;
  if (!gui) return;
  if (!store) {
    // setValue cuts to the box's range: a stored width of 500 shows as 800, and Speichern then
    // stores 800.
    m_width->setValue(gui->m_scroll_w);
    m_height->setValue(gui->m_scroll_h);
    return;
  }
  gui->m_scroll_w = std::max(kMinWidth, static_cast<int>(m_width->value()));
  gui->m_scroll_h = std::max(kMinHeight, static_cast<int>(m_height->value()));
  gui->save_config();
}

void CQFrame_Logic_GUI_Options::slot_button_cancel() { done(0); }

void CQFrame_Logic_GUI_Options::slot_button_ok() {
  exchange_values(true);
  done(1);
}
