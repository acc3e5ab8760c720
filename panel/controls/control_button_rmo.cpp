/*
 * Paints a two-part button by hand: a caption field on the left and an icon to its right, both
 * chosen by m_state. Presses and clicks go through shared button helpers that are handed the
 * control itself. The icons are scaled ahead of painting, on a new record or a changed size, so
 * that paintEvent only has to draw them. While the look is waiting, the scaling is put off and
 * update_style_sheet catches up on it.
 */
#include "control_button_rmo.h"

#include <QImage>
#include <QPainter>

#include "control_button.h"
#include "control_common.h"
#include "shell/base/click_sound.h"
#include "visu/control_info.h"
#include "visu/control_style.h"

namespace {

const char* const OK_ICON = ":/images/images_intern/standardbutton-ok-128.png";
const char* const POWER_OFF_ICON = ":/images/images_intern/power_off.png";
// Corner radius of the two rounded rectangles.
constexpr qreal RADIUS = 4;

// A control 4 pixels high or less gives a side of 0 or below and so a null pixmap, which
// paintEvent skips.
QPixmap ScaledIcon(const char* path, int side) {
  if (side <= 0) return QPixmap();
  const QImage image(QString::fromLatin1(path));
  return QPixmap::fromImage(
      image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

CQFrame_Eib_Control_Button_RMO::CQFrame_Eib_Control_Button_RMO(QWidget* parent)
    : CQFrame_Eib_Control(parent) {
  InitControlResources();
}

void CQFrame_Eib_Control_Button_RMO::make_icons() {
  m_icons_due = style_waiting();
  if (m_icons_due) return;
  const int side = height() - 4;
  m_pixmap_ok = ScaledIcon(OK_ICON, side);
  m_pixmap_power_off = ScaledIcon(POWER_OFF_ICON, side);
}

void CQFrame_Eib_Control_Button_RMO::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  make_icons();
}

void CQFrame_Eib_Control_Button_RMO::set_control_geometry(int x, int y, int width, int height) {
  // Compared before the base is handed the new size, so that a pure move skips the smooth scaling
  // of both icons.
  const bool same_size = width == m_eib_control.w && height == m_eib_control.h;
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  if (!same_size) make_icons();
}

void CQFrame_Eib_Control_Button_RMO::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  // make_icons asks style_waiting again, so a call that comes while the look still waits leaves
  // the icons due.
  if (m_icons_due) make_icons();
}

void CQFrame_Eib_Control_Button_RMO::pressed() {
  if (check_password() == 0) {
    update();
    return;
  }
  if (PressWriteAction(this)) return;
  const int action = m_eib_control.Toggle;
  // Reached only when PressWriteAction returned false; these actions then just clear the shown
  // state.
  if (action >= 4 && action <= 6) set_state(false);
}

void CQFrame_Eib_Control_Button_RMO::clicked() {
  if (!ButtonClickGoesOn(this)) return;
  ClickWriteAction(this, m_toggle_on);
}

int CQFrame_Eib_Control_Button_RMO::caption_width() const {
  return static_cast<int>(static_cast<float>(width()) * 0.7f);
}

QRect CQFrame_Eib_Control_Button_RMO::caption_field() const {
  return QRect(1, 1, caption_width() - 2, height() - 2);
}

QRect CQFrame_Eib_Control_Button_RMO::text_rect() const {
  return QRect(QPoint(4, 2), QPoint(caption_width() + 1, height() - 3));
}

// Centres the icon in the strip right of the caption field. At 200 by 40, l is 140, t is 60 and
// side is 36, so x is 138 - 18 + 29 = 149 and the icon covers columns 149 to 184.
QRect CQFrame_Eib_Control_Button_RMO::icon_rect() const {
  const int l = caption_width();
  const int t = static_cast<int>(static_cast<float>(width()) * 0.3f);
  const int side = height() - 4;
  return QRect((l - 2) - side / 2 + (t - 2) / 2, 2, side, side);
}

void CQFrame_Eib_Control_Button_RMO::paintEvent(QPaintEvent*) {
  const _eib_control& c = m_eib_control;
  const bool on = m_state;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor outline = RecordColor(c.Font_Color_Off);
  painter.setPen(QPen(outline, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(RecordColor(c.Bg_Color_Off));
  painter.drawRoundedRect(1, 1, width() - 2, height() - 2, RADIUS, RADIUS, Qt::AbsoluteSize);
  painter.setBrush(RecordColor(on ? c.Bg_Color_On : c.Bg_Color_Off));
  painter.drawRoundedRect(caption_field(), RADIUS, RADIUS, Qt::AbsoluteSize);

  // A caption carries a line break as the two characters backslash and n; they become a real one
  // only in this copy.
  QString text = on ? m_caption_on : m_caption_off;
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  QFont font(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight, false);
  painter.setFont(font);
  painter.setPen(QPen(RecordColor(on ? c.Font_Color_On : c.Font_Color_Off), 1, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
  painter.drawText(text_rect(), CaptionAlignment(c), text);

  const QPixmap& icon = on ? m_pixmap_power_off : m_pixmap_ok;
  if (!icon.isNull()) painter.drawPixmap(icon_rect(), icon);
}
