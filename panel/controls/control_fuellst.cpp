/*
 * Paints a vessel with a rising bar, three scale marks with labels, and a caption. A telegram
 * stores the scaled value in m_value and the fill in whole percent in m_level; painting reads
 * m_level and the record, never the telegram. The geometry is built in steps: the font gives the
 * margin, the margin gives the marks, the marks give the label rectangles, and these give the room
 * left for the caption. A change of font or size therefore moves all of them together.
 */
#include "control_fuellst.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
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
constexpr int CAPTION_GAP = 4;

// The gradient runs over the height given, not over the painted shape. The bar is painted with the
// control's height, so a given y has the same shade at any level.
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
  // Sets the level directly, so the sample bar stands at half height whatever range the record
  // has.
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
  // Whole parts decide: 0.2 to 0.9 counts as unset and becomes 0 to 100, while 0 to 1 is kept. The
  // new range is written into the record, so the scale labels follow it.
  if (std::fabs(std::trunc(c.MinValue)) + std::fabs(std::trunc(c.MaxValue)) <= 0) {
    c.MinValue = 0;
    c.MaxValue = 100;
  }
  const double span = c.MaxValue - c.MinValue;
  // An empty range or a value that is no number leaves the bar as it was.
  if (span != 0 && !std::isnan(m_value)) {
    // With the range 10 to 30, a value of 15 gives 5 / 20 = 25 percent, and 40 gives 150, limited
    // to 100. A range that runs downwards works too: from 100 to 0, a value of 25 gives -75 / -100
    // = 75 percent.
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

// The middle label is halfway between the two limits: -10 to 40 gives "40", "15" and "-10".
QStringList CQFrame_Eib_Control_Fuellst::scale_labels() const {
  const _eib_control& c = m_eib_control;
  const double middle = c.MinValue + (c.MaxValue - c.MinValue) / 2;
  QStringList labels;
  for (double v : {c.MaxValue, middle, c.MinValue})
    labels << QStringLiteral("%1").arg(v, 0, 'g', 6);
  return labels;
}

QFont CQFrame_Eib_Control_Fuellst::scale_font() const {
  const _eib_control& c = m_eib_control;
  return QFont(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight, false);
}

// Half a line of text plus 2 pixels, so that the top and bottom labels, which are centred on their
// marks, stay inside the control.
int CQFrame_Eib_Control_Fuellst::scale_margin() const {
  return QFontMetrics(scale_font()).height() / 2 + 2;
}

// i must be 0, 1 or 2. With height 200 and a font height of 16 the margin is 10 and the marks lie
// at y 10, 100 and 190.
int CQFrame_Eib_Control_Fuellst::scale_mark(int i) const {
  const int margin = scale_margin();
  const double scale_height = height() - 2 * margin;
  const int marks[3] = {margin, static_cast<int>(margin + scale_height / 2), height() - margin};
  return marks[i];
}

QRect CQFrame_Eib_Control_Fuellst::scale_label_rect(int i) const {
  const QFontMetrics metrics(scale_font());
  const int font_height = metrics.height();
  return QRect(LABEL_LEFT, scale_mark(i) - font_height / 2,
               metrics.horizontalAdvance(scale_labels()[i]), font_height);
}

QRect CQFrame_Eib_Control_Fuellst::caption_rect() const {
  // Beside the scale labels where the caption fits there; else across the
  // control between two label rows (below the top label, or above the
  // bottom one for a caption aligned to the bottom): never over a label.
  const _eib_control& c = m_eib_control;
  QString caption = m_caption_off;
  caption.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  const QSize need = QFontMetrics(scale_font()).size(0, caption);
  int right = LABEL_LEFT;
  // QRect::right() is the last column inside the rectangle, hence the + 1. A widest label of 21
  // pixels ends at 44, which makes right 45 and the caption start at 49.
  for (int i = 0; i < 3; ++i) right = std::max(right, scale_label_rect(i).right() + 1);
  const int left = right + CAPTION_GAP;
  const QRect beside(left, 2, std::max(0, width() - 2 - left), std::max(0, height() - 4));
  // Only the width decides. In a control 100 pixels wide with that label, 49 pixels remain beside
  // it: a caption of 40 goes there, one of 60 goes between the rows.
  if (need.width() <= beside.width()) return beside;
  const bool bottom = (CaptionAlignment(c) & Qt::AlignBottom) != 0;
  const int top = bottom ? scale_label_rect(1).bottom() + 1 : scale_label_rect(0).bottom() + 1;
  const int end = bottom ? scale_label_rect(2).top() : scale_label_rect(1).top();
  return QRect(2, top, std::max(0, width() - 4), std::max(0, end - top));
}

void CQFrame_Eib_Control_Fuellst::paintEvent(QPaintEvent*) {
  const _eib_control& c = m_eib_control;
  const int w = width();
  const int h = height();
  QPainter painter(this);
  painter.setFont(scale_font());

  // Transparent leaves out the vessel only; bar, scale and caption are still painted.
  if (!c.Transparent) {
    painter.setPen(OutlinePen());
    painter.setBrush(VerticalGradient(RecordColor(c.Bg_Color_Off), h));
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), CORNER_RADIUS, CORNER_RADIUS);
  }

  const int margin = scale_margin();
  const double scale_height = h - 2 * margin;
  // With height 200, margin 10 and level 50 the bar is 90 high and starts at y 100, exactly at the
  // middle mark.
  const double bar = scale_height / 100 * m_level;
  painter.setPen(OutlinePen());
  painter.setBrush(VerticalGradient(RecordColor(c.Bg_Color_On), h));
  painter.drawRoundedRect(QRectF(margin, h - margin - bar, w - 2 * margin, bar), CORNER_RADIUS,
                          CORNER_RADIUS);

  const QColor text_color = RecordColor(c.Font_Color_Off);
  painter.setPen(QPen(text_color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const QStringList labels = scale_labels();
  // Painted after the bar, so that marks and labels lie on top of it.
  for (int i = 0; i < 3; ++i) {
    painter.drawLine(MARK_LEFT, scale_mark(i), MARK_RIGHT, scale_mark(i));
    const QRect label = scale_label_rect(i);
    // Position and height come from the label rectangle, but the width is the control's, so
    // rounding in the text width cannot cut the label.
    painter.drawText(QRect(label.left(), label.top(), w, label.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
  }

  QString caption = m_caption_off;
  caption.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  painter.setPen(QPen(text_color, 1));
  painter.drawText(caption_rect(), CaptionAlignment(c), caption);
}
