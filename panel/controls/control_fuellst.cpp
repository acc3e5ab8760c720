#include "control_fuellst.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "control_common.h"

#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/value_format.h"

namespace {

constexpr double EDIT_MODE_LEVEL = 50;
constexpr int GRADIENT_FACTOR = 120;
constexpr int CORNER_RADIUS = 3;
constexpr int MARK_LEFT = 4;
constexpr int MARK_RIGHT = 20;
constexpr int LABEL_LEFT = 24;

QLinearGradient VerticalGradient(const QColor& color, int height) {
  QLinearGradient gradient(0, 0, 0, height);
  gradient.setColorAt(0, CQFrame_Eib_Control::color_light(color, GRADIENT_FACTOR));
  gradient.setColorAt(1, CQFrame_Eib_Control::color_dark(color, GRADIENT_FACTOR));
  return gradient;
}

QPen OutlinePen() { return QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

}  // namespace

CQFrame_Eib_Control_Fuellst::CQFrame_Eib_Control_Fuellst(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

void CQFrame_Eib_Control_Fuellst::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  if (edit_mode()) m_value = m_level = EDIT_MODE_LEVEL;
}

void CQFrame_Eib_Control_Fuellst::set_state(bool) {}

void CQFrame_Eib_Control_Fuellst::update_caption() {
  CQFrame_Eib_Control::update_caption();
  update();
}

void CQFrame_Eib_Control_Fuellst::update_design() {
  CQFrame_Eib_Control::update_design();
  update();
}

void CQFrame_Eib_Control_Fuellst::update_transparent() {
  CQFrame_Eib_Control::update_transparent();
  update();
}

void CQFrame_Eib_Control_Fuellst::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
}

int CQFrame_Eib_Control_Fuellst::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  _eib_control& c = m_eib_control;
  _eib_unit& unit = c.EibUnit[0];
  m_value = DecodeEisValue(unit.Eis_Typ, unit.Value) * c.Factor + c.Offset;
  if (std::fabs(std::trunc(c.MinValue)) + std::fabs(std::trunc(c.MaxValue)) <= 0) {
    c.MinValue = 0;
    c.MaxValue = 100;
  }
  const double span = c.MaxValue - c.MinValue;
  // An empty range or a value that is no number leaves the bar as it was.
  if (span != 0 && !std::isnan(m_value)) {
    const double percent = std::floor((m_value - c.MinValue) / span * 100);
    m_level = std::min(100.0, std::max(0.0, percent));
  }
  update();
  return 1;
}

void CQFrame_Eib_Control_Fuellst::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  update();
}

QStringList CQFrame_Eib_Control_Fuellst::scale_labels() const {
  const _eib_control& c = m_eib_control;
  const double middle = c.MinValue + (c.MaxValue - c.MinValue) / 2;
  QStringList labels;
  for (double v : {c.MaxValue, middle, c.MinValue})
    labels << QStringLiteral("%1").arg(v, 0, 'g', 6);
  return labels;
}

void CQFrame_Eib_Control_Fuellst::paintEvent(QPaintEvent*) {
  const _eib_control& c = m_eib_control;
  const int w = width();
  const int h = height();
  const QFont font(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight,
                   false);
  const int font_height = QFontMetrics(font).height();
  QPainter painter(this);
  painter.setFont(font);

  if (!c.Transparent) {
    painter.setPen(OutlinePen());
    painter.setBrush(VerticalGradient(RecordColor(c.Bg_Color_Off), h));
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), CORNER_RADIUS, CORNER_RADIUS);
  }

  const int margin = font_height / 2 + 2;
  const double scale_height = h - 2 * margin;
  const double bar = scale_height / 100 * m_level;
  painter.setPen(OutlinePen());
  painter.setBrush(VerticalGradient(RecordColor(c.Bg_Color_On), h));
  painter.drawRoundedRect(QRectF(margin, h - margin - bar, w - 2 * margin, bar), CORNER_RADIUS,
                          CORNER_RADIUS);

  const QColor text_color = RecordColor(c.Font_Color_Off);
  painter.setPen(QPen(text_color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const int marks[3] = {margin, static_cast<int>(margin + scale_height / 2), h - margin};
  const QStringList labels = scale_labels();
  for (int i = 0; i < 3; ++i) {
    painter.drawLine(MARK_LEFT, marks[i], MARK_RIGHT, marks[i]);
    painter.drawText(QRect(LABEL_LEFT, marks[i] - font_height / 2, w, font_height),
                     Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
  }

  QString caption = m_caption_off;
  caption.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  painter.setPen(QPen(text_color, 1));
  painter.drawText(rect().adjusted(2, 2, -2, -2), CaptionAlignment(c), caption);
}
