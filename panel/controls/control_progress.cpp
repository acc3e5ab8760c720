#include "control_progress.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "control_common.h"
#include "control_shared_look.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_page_services.h"
#include "visu/value_format.h"
#include "visu/visu_services.h"

namespace {

constexpr int EDIT_MODE_FILL = 50;

QWidget* NewBar() { return new QProgressBar; }

}  // namespace

// --- the bar -------------------------------------------------------------------------

CQFrame_Eib_Control_Progress_Progr::CQFrame_Eib_Control_Progress_Progr(
    CQFrame_Eib_Control_Progress* control)
    : QProgressBar(control), m_control(control) {}

void CQFrame_Eib_Control_Progress_Progr::paintEvent(QPaintEvent* event) {
  QProgressBar::paintEvent(event);
  const _eib_control& c = m_control->m_eib_control;
  QPainter painter(this);
  painter.setFont(
      QFont(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight, false));
  painter.setPen(QPen(RecordColor(c.Font_Color_Off), 1));
  painter.drawText(rect().adjusted(2, 2, -2, -2), CaptionAlignment(c), m_control->bar_text());
}

// --- the control ------------------------------------------------------------------------

CQFrame_Eib_Control_Progress::CQFrame_Eib_Control_Progress(QWidget* parent)
    : CQFrame_Eib_Control(parent), m_progress_bar(new CQFrame_Eib_Control_Progress_Progr(this)) {}

void CQFrame_Eib_Control_Progress::set_eib_control(const _eib_control& control) {
  _eib_control record = control;
  m_vertical = record.Vertical;
  if (record.Bg_Color_On == record.Bg_Color_Off) {
    // Keep the filled part visible against the empty part.
    record.Bg_Color_On = color_light(RecordColor(record.Bg_Color_Off), 120).rgb() & 0xFFFFFFu;
  }
  CQFrame_Eib_Control::set_eib_control(record);
  apply_bar_orientation();
  update_params();
  if (edit_mode()) {
    m_progress_bar->setRange(0, 100);
    m_progress_bar->setValue(EDIT_MODE_FILL);
  }
  m_progress_bar->setTextVisible(false);
  update_orientation();
}

void CQFrame_Eib_Control_Progress::write_html_area(QTextStream& stream) {
  WriteControlPageArea(stream, this);
}

void CQFrame_Eib_Control_Progress::set_state(bool) {}

void CQFrame_Eib_Control_Progress::update_caption() {
  CQFrame_Eib_Control::update_caption();
  update();
}

void CQFrame_Eib_Control_Progress::update_design() {
  CQFrame_Eib_Control::update_design();
  update();
}

void CQFrame_Eib_Control_Progress::update_transparent() {
  CQFrame_Eib_Control::update_transparent();
  update();
}

void CQFrame_Eib_Control_Progress::update_style_sheet() {
  if (edit_mode() || AncestorCarriesSheet(this)) {
    CQFrame_Eib_Control::update_style_sheet();
    m_progress_bar->setStyle(nullptr);
    m_progress_bar->setFont(QFont());
    m_bar_look.reset();
    setStyleSheet(m_style_sheet_off);
    return;
  }
  // Of the off sheet only the bar's rules draw anything here: the control
  // itself is no widget the sheet names. The bar takes the sheet's font,
  // which the text painted over it starts from.
  update_record_sheets();
  if (!styleSheet().isEmpty()) setStyleSheet(QString());
  m_progress_bar->setFont(RecordSheetFont(m_eib_control));
  std::shared_ptr<CShared_Look> look = SharedLook("QProgressBar", m_style_sheet_off, NewBar);
  if (look == m_bar_look) return;
  m_progress_bar->setStyle(SharedLookStyle(*look));
  m_bar_look = std::move(look);
}

int CQFrame_Eib_Control_Progress::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  _eib_control& c = m_eib_control;
  _eib_unit& unit = c.EibUnit[0];
  const double x = DecodeEisValue(unit.Eis_Typ, unit.Value) * c.Factor + c.Offset;
  if (std::trunc(c.MinValue) == 0 && std::trunc(c.MaxValue) == 0) {
    c.MinValue = 0;
    c.MaxValue = 100;
  }
  // The fill is where the value stands between the range's ends: a value
  // below the range is an empty bar, one above it a full bar (the bar would
  // keep an old fill for either). A range of one number is empty below it
  // and full from it on.
  const double min = std::trunc(c.MinValue);
  const double span = std::trunc(c.MaxValue) - min;
  const double fraction = span != 0 ? (std::trunc(x) - min) / span : (x >= min ? 1 : 0);
  // The bar would paint itself at once for a new value; it is painted with
  // the control's own next paint instead, once.
  m_progress_bar->setUpdatesEnabled(false);
  m_progress_bar->setRange(0, 100);
  // No number at all leaves the bar as it was.
  if (std::isfinite(fraction)) {
    m_percent = std::floor(std::clamp(fraction, 0.0, 1.0) * 100 + 1e-9);
    const double shown = c.Param_Float[0] != 0 ? 100 - m_percent : m_percent;
    m_progress_bar->setValue(TruncToInt(shown, 0, 100));
  }
  if (edit_mode()) m_progress_bar->setValue(EDIT_MODE_FILL);
  m_progress_bar->setUpdatesEnabled(true);
  update();
  return 1;
}

void CQFrame_Eib_Control_Progress::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  m_progress_bar->setGeometry(3, 3, this->width() - 5, this->height() - 5);
  update();
}

void CQFrame_Eib_Control_Progress::apply_bar_orientation() {
  const bool vertical = m_vertical != 0;
  m_progress_bar->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
  m_progress_bar->setInvertedAppearance(vertical);
}

void CQFrame_Eib_Control_Progress::update_orientation() {
  const _eib_control& c = m_eib_control;
  if (c.Vertical != m_vertical) {
    m_vertical = c.Vertical;
    CQFrame_Eib_Control::set_control_geometry(x(), y(), height(), width());
    if (edit_mode()) RefreshPageEditor();
  }
  apply_bar_orientation();
  set_control_geometry(x(), y(), width(), height());
  update();
}

QString CQFrame_Eib_Control_Progress::bar_text() {
  const _eib_control& c = m_eib_control;
  char value[VALUE_TEXT_SIZE] = {};
  format_value(value);
  QString text = Latin1Field(c.Caption, sizeof(c.Caption)) + QString::fromLatin1(value);
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return text;
}

void CQFrame_Eib_Control_Progress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw_frame(painter);
}

void CQFrame_Eib_Control_Progress::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box(0, tr("Vertikal"), &m_eib_control.Vertical, 0);
  ++dlg.m_row;
  dlg.add_check_box_double(1, tr("Anzeige umkehren"), &m_eib_control.Param_Float[0], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  update_orientation();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    to.Vertical = from.Vertical;
    to.Param_Float[0] = from.Param_Float[0];
  });
  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    for (int i = 0; i < editor->selected_count(); ++i) {
      auto* other = dynamic_cast<CQFrame_Eib_Control_Progress*>(editor->selected_control(i));
      if (other && other != this) other->update_orientation();
    }
  }
}
