/*
 * Shows a data point's value on a QLCDNumber that fills the control. update_caption and a changed
 * digit count both lead to show_number, which scales and rounds the value and then gives the
 * display a number, a text or dashes. The look comes either from style sheets set on the widgets
 * or from a shared look held in m_display_look, which has to live as long as the display uses its
 * style.
 */
#include "control_lcd.h"

#include <QComboBox>
#include <QLCDNumber>
#include <cmath>

#include "control_common.h"
#include "control_shared_look.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_page_services.h"
#include "visu/value_format.h"
#include "visu/visu_services.h"

CQFrame_Eib_Control_LCD::CQFrame_Eib_Control_LCD(QWidget* parent)
    : CQFrame_Eib_Control(parent), m_lcd(new QLCDNumber(this)) {
  m_lcd->setSegmentStyle(QLCDNumber::Filled);
  m_lcd->setFocusPolicy(Qt::NoFocus);
}

// Left to QWidget's destructor, the display would be deleted only after the members, and so after
// m_display_look had let go of the style it may still use.
CQFrame_Eib_Control_LCD::~CQFrame_Eib_Control_LCD() { delete m_lcd; }

void CQFrame_Eib_Control_LCD::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  update_params();
  m_lcd->show();
}

void CQFrame_Eib_Control_LCD::write_html_area(QTextStream& stream) {
  WriteControlPageArea(stream, this);
}

// Left empty because the digits depend on the value alone; an on or off state changes nothing
// here.
void CQFrame_Eib_Control_LCD::set_state(bool) {}

int CQFrame_Eib_Control_LCD::digit_count(int eis) {
  switch (eis) {
    case EIS_SWITCH:
    case EIS_DIMMER:
    case EIS_DRIVE:
    case EIS_PRIORITY:
      return 2;
    case EIS_TIME:
    case EIS_DATE:
    case EIS_PERCENT:
    case EIS_CHAR:
    case EIS_COUNTER8:
      return 4;
    case EIS_FLOAT4:
    case EIS_COUNTER16:
    case EIS_COUNTER32:
    case EIS_ACCESS:
      return 8;
    default:
      return 5;
  }
}

// For example 21.26 with 1 decimal becomes 212.6, then 213, then 21.3. Halves go towards the
// larger number, so -0.25 becomes -0.2.
double CQFrame_Eib_Control_LCD::round_to_decimals(double x, int decimals) {
  if (decimals <= 0) return x;
  const double scale = std::pow(10.0, decimals);
  const double scaled = x * scale;
  if (!std::isfinite(scaled)) return x;
  return std::floor(scaled + 0.5) / scale;
}

void CQFrame_Eib_Control_LCD::update_caption() {
  CQFrame_Eib_Control::update_caption();
  show_number();
}

void CQFrame_Eib_Control_LCD::show_number() {
  _eib_control& c = m_eib_control;
  // A factor of 0 would show every value as the bare offset, so it counts as 1 and is stored that
  // way.
  if (c.Factor == 0) c.Factor = 1;
  const double x = round_to_decimals(c.EibUnit[0].get_value() * c.Factor + c.Offset, c.Decimals);
  // The display keeps its last digits for a number it cannot show, and
  // shows only the right end of a longer text: dashes say there is a value
  // too long for the digits instead.
  const QString too_long(m_lcd->digitCount(), QLatin1Char('-'));
  if (c.Param_Float[0] == 0) {
    m_shown_text.clear();
    // NaN has to be sorted out before the overflow check, which is meant for real numbers.
    if (std::isnan(x)) {
      // No number: the placeholder every value text shows, not the "A" the
      // digits would make of "nan".
      m_shown_text = QString::fromLatin1(VALUE_TEXT_NO_NUMBER);
      m_lcd->display(m_shown_text);
    } else if (m_lcd->checkOverflow(x)) {
      m_lcd->display(too_long);
    } else {
      m_lcd->display(x);
    }
    return;
  }
  char text[VALUE_TEXT_SIZE] = {};
  format_value(text);
  m_shown_text = QString::fromLatin1(text);
  const int comma = m_shown_text.indexOf(QLatin1Char(','));
  // Seven segments can form a point but no comma.
  if (comma >= 0) m_shown_text[comma] = QLatin1Char('.');
  // The point takes a digit place of its own: "1234.5" has six characters and turns into dashes on
  // five digits. Spaces at the ends do not count.
  m_lcd->display(m_shown_text.trimmed().size() > m_lcd->digitCount() ? too_long : m_shown_text);
}

namespace {

// The display's own sheet.
QString DisplaySheet() { return QStringLiteral("background: transparent; "); }

QWidget* NewDisplay() { return new QLCDNumber; }

}  // namespace

void CQFrame_Eib_Control_LCD::update_style_sheet() {
  if (edit_mode() || AncestorCarriesSheet(this)) {
    CQFrame_Eib_Control::update_style_sheet();
    // Coming from the shared look, the display first gives up its style, palette and font; the
    // look is released last, since its style was in use until then.
    if (m_display_look) {
      m_lcd->setStyle(nullptr);
      m_lcd->setPalette(QPalette());
      m_lcd->setFont(QFont());
      m_display_look.reset();
    }
    setStyleSheet(m_style_sheet_off);
    m_lcd->setStyleSheet(DisplaySheet());
    return;
  }
  // Must run before SharedLook, which is given m_style_sheet_off.
  update_record_sheets();
  if (!styleSheet().isEmpty()) setStyleSheet(QString());
  std::shared_ptr<CShared_Look> look =
      SharedLook("QLCDNumber", DisplaySheet(), NewDisplay, m_style_sheet_off);
  // The same look as before means the display is already set up, so the restyling is spared.
  if (look == m_display_look) return;
  if (!m_lcd->styleSheet().isEmpty()) m_lcd->setStyleSheet(QString());
  const QWidget* holder = SharedLookHolder(*look);
  m_lcd->setStyle(SharedLookStyle(*look));
  m_lcd->setPalette(holder->palette());
  m_lcd->setFont(holder->font());
  // Assigned last: this may free the old look, and by now the display has left its style.
  m_display_look = std::move(look);
}

void CQFrame_Eib_Control_LCD::update_params() {
  CQFrame_Eib_Control::update_params();
  const int digits = digit_count(m_eib_control.EibUnit[0].Eis_Typ);
  if (digits == m_lcd->digitCount()) return;
  // The number shown with the old count is shown again with the new one.
  m_lcd->setDigitCount(digits);
  show_number();
}

int CQFrame_Eib_Control_LCD::on_eib_telegram(_eib_telegram telegram) {
  return CQFrame_Eib_Control::on_eib_telegram(telegram) != 0 ? 1 : 0;
}

// The corners are inclusive: a control 100 wide gives the display columns 2 to 97, a margin of 2
// pixels on either side.
void CQFrame_Eib_Control_LCD::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  // From (2, 2) to (w - 3, h - 3) of the control as it now stands.
  m_lcd->setGeometry(QRect(QPoint(2, 2), QPoint(this->width() - 3, this->height() - 3)));
}

void CQFrame_Eib_Control_LCD::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  QComboBox* mode = dlg.add_combo_box(0, tr("Anzeige"), &m_eib_control.Param_Float[0], 0);
  // The order of the entries matters: show_number takes 0, the first one, as the number mode.
  mode->addItem(tr("Als Zahl (automatisch)"));
  mode->addItem(tr("Mit Formatangabe aus Zahlendarstellung"));
  dlg.add_double_spin_box(0, tr("Liniendicke"), &m_eib_control.Param_Float[1], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  const int copied = CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    to.Param_Float[0] = from.Param_Float[0];
    to.Param_Float[1] = from.Param_Float[1];
  });
  if (copied == 0) return;
  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    for (int i = 0; i < editor->selected_count(); ++i) {
      if (CQFrame_Eib_Control* other = editor->selected_control(i)) other->update();
    }
  }
}
