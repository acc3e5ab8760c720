// Control base, painting: background, picture, frame and caption.
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include "control_info.h"
#include "control_style.h"
#include "eib_control_table.h"
#include "qframe_eib_control.h"

// The factor is a percentage for Qt: 100 leaves the colour unchanged and 120 makes it a fifth
// brighter.
QColor CQFrame_Eib_Control::color_light(const QColor& color, int factor) {
  return color.lighter(factor);
}

QColor CQFrame_Eib_Control::color_dark(const QColor& color, int factor) {
  return color.darker(factor);
}

// The layers are painted from back to front, so the order of the calls decides what covers what:
// the picture lies on the background, and the caption on top of everything. Types with the
// NO_PAINTED_CAPTION flag get no caption here.
void CQFrame_Eib_Control::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw_background(painter);
  draw_image(painter);
  draw_frame(painter);
  if (!control_typ_has(m_eib_control.Typ, control_flag::NO_PAINTED_CAPTION)) {
    const uint32_t color = get_state() ? m_eib_control.Font_Color_On : m_eib_control.Font_Color_Off;
    draw_caption(painter, RecordColor(color));
  }
}

void CQFrame_Eib_Control::draw_background(QPainter& painter) {
  const _eib_control& c = m_eib_control;
  if (c.Transparent) return;
  const bool on = get_state();
  const QColor color = RecordColor(on ? c.Bg_Color_On : c.Bg_Color_Off);
  painter.save();
  painter.setPen(Qt::NoPen);
  if (control_typ_has(c.Typ, control_flag::GRADIENT)) {
    QLinearGradient gradient(0, 0, 0, height());
    const QColor light = color_light(color, 120);
    const QColor dark = color_dark(color, 120);
    // The on state swaps the two ends: dark above light looks pressed in, light above dark looks
    // raised.
    gradient.setColorAt(0, on ? dark : light);
    gradient.setColorAt(1, on ? light : dark);
    painter.setBrush(gradient);
  } else {
    painter.setBrush(color);
  }
  // The same rectangle and corner radius as in draw_frame(), so the outline runs along the edge of
  // the background.
  painter.drawRoundedRect(1, 1, width() - 2, height() - 2, 3, 3);
  painter.restore();
}

void CQFrame_Eib_Control::draw_image(QPainter& painter) {
  const QPixmap& picture = m_state ? m_pixmap_on : m_pixmap_off;
  const int pw = picture.width();
  const int ph = picture.height();
  // A pixmap that was not loaded has size 0 and ends here.
  if (pw < 1 || ph < 1) return;
  const int w = width();
  const int h = height();
  if (m_eib_control.Scale) {
    painter.drawPixmap(QRect(0, 0, w, h), picture);
    return;
  }
  // An axis on which the picture is too large keeps these values, so the picture starts at 0 and
  // is cut off at the widget's edge. On an axis with room it is centred: width 21 in a control of
  // 100 gives left 50 - 10 = 40 and right 50 + 10 = 60, both inclusive.
  int left = 0, right = pw - 1, top = 0, bottom = ph - 1;
  if (pw < w) {
    left = w / 2 - pw / 2;
    right = w / 2 + pw / 2;
  }
  if (ph < h) {
    top = h / 2 - ph / 2;
    bottom = h / 2 + ph / 2;
  }
  QRect target(QPoint(left, top), QPoint(right, bottom));
  // The picture makes way for the caption: with the text at the bottom (2) it moves to the top,
  // with the text at the top (0) it moves to the bottom. For height 40 in a control of 100 the
  // latter gives top 100 - 40 - 3 = 57. Otherwise it stays centred.
  if (ph < h - 3) {
    if (m_eib_control.TextAlignV == 2) {
      target.moveTop(3);
    } else if (m_eib_control.TextAlignV == 0) {
      target.moveTop(h - ph - 3);
    }
  }
  painter.drawPixmap(target, picture);
}

void CQFrame_Eib_Control::draw_frame(QPainter& painter) {
  const _eib_control& c = m_eib_control;
  if (c.Frame == 0) return;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(
      QPen(RecordColor(c.Font_Color_Off), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawRoundedRect(1, 1, width() - 2, height() - 2, 3, 3);
  // The alarm type gets a second, thicker ring inside the outline that shows its state. As it
  // comes after the Frame test, an alarm control with Frame 0 has no ring.
  if (c.Typ == CONTROL_TYP_ALARM) {
    QColor inner = RecordColor(c.Bg_Color_Off);
    if (m_alarm_state == 1) inner = RecordColor(c.Bg_Color_On);
    if (m_alarm_state == 2) inner = Qt::yellow;
    painter.setPen(QPen(inner, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRoundedRect(4, 4, width() - 8, height() - 8, 4, 4);
  }
  painter.restore();
}

void CQFrame_Eib_Control::draw_caption(QPainter& painter, const QColor& color) {
  QString text = m_state ? m_caption_on : m_caption_off;
  // Captions hold a line break as the two characters backslash and n; they become a real one
  // before drawing.
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  if (text.isEmpty()) return;
  const _eib_control& c = m_eib_control;
  painter.save();
  QFont font(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight, false);
  painter.setFont(font);
  painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const int w = width();
  const int h = height();
  if (c.Vertical) {
    const QFontMetrics metrics(font);
    const int half_char = metrics.boundingRect(QStringLiteral("_")).width() / 2;
    // The y given to drawText() is the baseline, so the first character sits one full line down.
    // If an X is 10 high, the baselines are at 14, 28 and 42.
    const int line = metrics.boundingRect(QStringLiteral("X")).height() + 4;
    for (int i = 0; i < text.size(); ++i) {
      painter.drawText(w / 2 - half_char, line * (i + 1), QString(text.at(i)));
    }
  } else {
    int flags = Qt::AlignHCenter;
    if (c.TextAlign == 1) flags = Qt::AlignLeft;
    if (c.TextAlign == 2) flags = Qt::AlignRight;
    if (c.TextAlignV == 1) {
      flags |= Qt::AlignVCenter;
    } else if (c.TextAlignV == 2) {
      flags |= Qt::AlignBottom;
    } else {
      flags |= Qt::AlignTop;
    }
    // Leaves two free pixels on each side: for a width of 100 the text area runs from 2 to 97
    // inclusive.
    painter.drawText(QRect(QPoint(2, 2), QPoint(w - 3, h - 3)), flags, text);
  }
  painter.restore();
}
