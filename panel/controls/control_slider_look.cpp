// The slider's look: painting of the step buttons and the caption, the
// style sheet of groove and handle, and the option dialog.
#include <QLinearGradient>
#include <QPainter>
#include <QSlider>
#include <climits>

#include "control_common.h"
#include "control_slider.h"
#include "control_shared_look.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_page_services.h"
#include "visu/visu_services.h"

namespace {

// SharedLook takes a plain function that makes its hidden widget, so the slider is created here
// without a parent.
QWidget* NewSlider() { return new QSlider; }

// Param_Float_2: 0 becomes 30, below 5 becomes 5.
void FixHandleLength(_eib_control& c) {
  // Zero is tested first; in the other order it would become 5 and never 30. The negated
  // comparison below also turns NaN into 5.
  if (c.Param_Float[2] == 0) c.Param_Float[2] = 30;
  if (!(c.Param_Float[2] >= 5)) c.Param_Float[2] = 5;
}

}  // namespace

// Paints only what lies around the slider; the groove and handle are drawn by the child widget
// itself.
void CQFrame_Eib_Control_Slider::paintEvent(QPaintEvent*) {
  const _eib_control& c = m_eib_control;
  QPainter painter(this);
  if (c.Param_Float[1] == 0) {
    draw_step_button(painter, m_rect_plus, m_plus_pressed, m_pixmap_plus);
    draw_step_button(painter, m_rect_minus, m_minus_pressed, m_pixmap_minus);
  }
  if (c.Param_Float[3] == 0) return;
  QString text = Latin1Field(c.Caption, sizeof(c.Caption));
  // A backslash followed by n, typed as two characters in the caption, starts a new line.
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  if (text.isEmpty()) return;
  painter.setFont(QFont(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight));
  painter.setPen(QPen(RecordColor(c.Font_Color_Off), 1));
  painter.drawText(QRect(6, 2, width() - 4, height() - 4), Qt::AlignLeft | Qt::AlignVCenter, text);
  draw_frame(painter);
}

// Pressing swaps the light and dark ends of the gradient, which makes the button look sunken. The
// painter is saved and restored so that brush and pen do not carry over to what is painted next.
// The arrow is centred: in a rectangle at x 160 and 40 wide, a 16 pixel picture starts at 160 + 20
// - 8 = 172.
void CQFrame_Eib_Control_Slider::draw_step_button(QPainter& painter, const QRect& rect,
                                                  bool pressed, const QPixmap& pixmap) {
  painter.save();
  const QColor background = RecordColor(m_eib_control.Bg_Color_Off);
  const QColor light = color_light(background, 120);
  const QColor dark = color_dark(background, 120);
  QLinearGradient gradient(0, 0, 0, rect.height());
  gradient.setColorAt(0, pressed ? dark : light);
  gradient.setColorAt(1, pressed ? light : dark);
  painter.setBrush(gradient);
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawRoundedRect(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2, 3, 3);
  painter.drawPixmap(rect.x() + rect.width() / 2 - pixmap.width() / 2,
                     rect.y() + rect.height() / 2 - pixmap.height() / 2, pixmap);
  painter.restore();
}

// The returned text also decides which sliders share a look, so everything put into it, such as
// the height or a colour, separates sliders that differ in it. Rules for both orientations are
// included, so the sheet does not depend on Vertical itself. A control 40 high gets a groove
// height of 32.
QString CQFrame_Eib_Control_Slider::look_sheet() {
  _eib_control& c = m_eib_control;
  FixHandleLength(c);
  const int handle = TruncToInt(c.Param_Float[2], 5, INT_MAX);
  const QColor off = RecordColor(c.Bg_Color_Off);
  const QColor on = RecordColor(c.Bg_Color_On);
  QString groove;
  QString filled;
  // With equal on and off colours the filled part could not be told from the groove, so one is
  // darkened and the other lightened.
  if (c.Bg_Color_Off != c.Bg_Color_On) {
    groove = StyleColorText(off);
    filled = StyleColorText(on);
  } else {
    groove = StyleColorText(color_dark(off, 150));
    filled = StyleColorText(color_light(on, 150));
  }
  const QString fill =
      QStringLiteral("qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 %2); ")
          .arg(StyleColorText(off), StyleColorText(on));
  const QString outline = StyleColorText(RecordColor(c.Font_Color_Off));
  return QStringLiteral(
             "QSlider::groove:horizontal {margin: 0px 0 0px 0; height: %1; border: 1px solid "
             "black; border-radius: 4px; background: %2; }")
             .arg(height() - 8)
             .arg(groove) +
         QStringLiteral(
             "QSlider::handle:horizontal {margin: 0px 0 0px 0; width: %1px; background: %2; "
             "border: 1px solid black; border-radius: %3px; }")
             .arg(handle)
             .arg(fill)
             .arg(c.h / 3) +
         QStringLiteral(
             "QSlider::sub-page:horizontal{background: %1;border: 1px solid %2;border-radius: "
             "1px;}")
             .arg(filled, outline) +
         QStringLiteral(
             "QSlider::groove:vertical {margin: 0 0px 0 0px; border: 1px solid black; "
             "border-radius: 4px; background: %1; }")
             .arg(groove) +
         QStringLiteral(
             "QSlider::handle:vertical {margin: 0 0px 0 0px; height: %1px; background: %2; "
             "border: 1px solid black; border-radius: %3px; }")
             .arg(handle)
             .arg(fill)
             .arg(c.w / 3) +
         QStringLiteral(
             "QSlider::sub-page:vertical{background: %1;border: 1px solid %2;border-radius: "
             "1px;}")
             .arg(filled, outline);
}

// Takes one of two routes: below a widget with a sheet, the control carries the rules itself;
// otherwise the slider draws with a shared look. Either route first undoes the other, since the
// surroundings may have changed since the last call.
void CQFrame_Eib_Control_Slider::update_style_sheet() {
  update_record_sheets();
  const QString sheet = look_sheet();
  if (AncestorCarriesSheet(this)) {
    // The rules above reach the slider only through its own ancestors.
    m_slider->setStyle(nullptr);
    m_look.reset();
    // A new sheet reaches children that were polished already only when the
    // control itself is polished; else the slider would keep the toolkit's
    // colours until the next change of the sheet.
    ensurePolished();
    setStyleSheet(sheet);
    return;
  }
  // The control itself carries no sheet: the slider's rules name only the
  // slider, and the neutral sheet is replaced by them on the control.
  if (!styleSheet().isEmpty()) setStyleSheet(QString());
  std::shared_ptr<CShared_Look> look = SharedLook("QSlider", sheet, NewSlider);
  // Every layout ends up here, mostly with an unchanged sheet; the slider then keeps its style and
  // is not polished again.
  if (look == m_look) return;
  // The new style is set while m_look still holds the old look. Assigning m_look first could
  // destroy the style the slider is using.
  m_slider->setStyle(SharedLookStyle(*look));
  m_look = std::move(look);
}

// The dialog's fields are bound to this record's members. After it is accepted, the values are
// corrected, applied to this slider, copied to the selection and then applied to the other
// selected sliders.
void CQFrame_Eib_Control_Slider::show_options() {
  _eib_control& c = m_eib_control;
  if (c.Param_Float[4] <= 0) c.Param_Float[4] = 40;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box(0, tr("Vertikal"), &c.Vertical, 0);
  ++dlg.m_row;
  dlg.add_check_box_double(0, tr("Anzeige umkehren"), &c.Param_Float[0], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(1, tr("Buttons ausblenden"), &c.Param_Float[1], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(2, tr("Text anzeigen"), &c.Param_Float[3], 0);
  ++dlg.m_row;
  dlg.add_double_spin_box(0, tr("Breite Schieberegler"), &c.Param_Float[2], 0);
  ++dlg.m_row;
  dlg.add_double_spin_box(1, tr("Breite Text in %"), &c.Param_Float[4], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  // The dialog accepts any handle length, so the limits are applied again before the value is
  // copied to other controls.
  FixHandleLength(c);
  RefreshPageEditor();
  apply_orientation();
  update_style_sheet();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    to.Vertical = from.Vertical;
    for (int i = 0; i <= 4; ++i) to.Param_Float[i] = from.Param_Float[i];
  });
  // Copying changes only the records, so each selected slider must be laid out anew. Each compares
  // Vertical with its own m_orientation, so only those whose direction really changed swap width
  // and height. The cast passes over selected controls of other kinds.
  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    for (int i = 0; i < editor->selected_count(); ++i) {
      auto* other = dynamic_cast<CQFrame_Eib_Control_Slider*>(editor->selected_control(i));
      if (!other || other == this) continue;
      other->apply_orientation();
      other->update_style_sheet();
    }
  }
}
