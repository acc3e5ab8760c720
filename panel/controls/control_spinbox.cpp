/*
 * Shows one number in a field and sends it when it is changed by typing, by a step button or by a
 * remote click; these paths meet in slot_valueChanged, which checks the password and writes to
 * slot 0. Telegrams go the other way, through on_eib_telegram into the same field. m_busy keeps
 * the directions apart: while it is set, a change of the field is not sent. The mouse handlers set
 * the pressed and repeat flags, and on_timer turns them into steps. In edit mode a label stands in
 * for the field.
 */
#include "control_spinbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "control_common.h"
#include "control_shared_look.h"
#include "eis_codec.h"
#include "shell/base/keyboard.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_services.h"

namespace {

constexpr double FIELD_LIMIT = 1000000;
constexpr int SHADE = 120;

// The hidden field a look's sheet is put on: a spin box without buttons,
// as the control's field.
QWidget* NewField() {
  auto* field = new QDoubleSpinBox;
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return field;
}

}  // namespace

CQFrame_Eib_Control_Spinbox::CQFrame_Eib_Control_Spinbox(QWidget* parent)
    : CQFrame_Eib_Control(parent) {
  m_own_tick = true;
  InitControlResources();
  m_pixmap_plus = QPixmap(ArrowIconPath("right"));
  m_pixmap_minus = QPixmap(ArrowIconPath("left"));
  m_spin_box = new CQDoubleSpinBox(this);
  m_spin_box->setDecimals(0);
  m_spin_box->setSingleStep(1);
  // Holds until update_params sets the range of the record.
  m_spin_box->setRange(-FIELD_LIMIT, FIELD_LIMIT);
  // Without tracking, valueChanged comes once the entry is committed. With it, typing 150 would
  // send 1, 15 and 150.
  m_spin_box->setKeyboardTracking(false);
  m_spin_box->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // A number-pad entry the field would clamp (or read as 0) is refused with
  // a notice: the data point never gets a value the user did not enter.
  m_spin_box->m_refuse_out_of_range = true;
  m_id_plus = m_id + 1;
  m_id_minus = m_id + 2;
  // The label exists in edit mode only, so code that runs in both modes tests m_label first.
  if (edit_mode()) {
    m_label = new QLabel(this);
    m_spin_box->hide();
  }
}

// The field is deleted by hand because Qt would delete it as a child after m_field_look is already
// released, while its style may still belong to that look.
CQFrame_Eib_Control_Spinbox::~CQFrame_Eib_Control_Spinbox() { delete m_spin_box; }

bool CQFrame_Eib_Control_Spinbox::user_typing() const {
  const QLineEdit* edit = m_spin_box->findChild<QLineEdit*>();
  // Focus alone does not count as typing: isModified turns true with the first edit and is cleared
  // when code sets the text, so a field merely clicked into still follows telegrams.
  return edit && edit->hasFocus() && edit->isModified();
}

void CQFrame_Eib_Control_Spinbox::show_field_text() {
  if (m_label) m_label->setText(m_spin_box->text());
}

void CQFrame_Eib_Control_Spinbox::enable_field(bool enabled) {
  if (m_spin_box->isEnabled() != enabled) m_spin_box->setEnabled(enabled);
}

void CQFrame_Eib_Control_Spinbox::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  _eib_control& c = m_eib_control;
  setFocusPolicy(Qt::WheelFocus);
  // New decimals or a new range can move the value and emit valueChanged. A field at 0 given the
  // range 5 to 30 jumps to 5, and without the flag a second call of this method would send that 5.
  m_busy = true;
  update_params();
  m_spin_box->setSuffix(Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0])));
  if (edit_mode()) {
    m_spin_box->setEnabled(false);
    m_spin_box->hide();
    m_label->show();
    show_field_text();
  } else {
    // The unique connection matters when a record is set again: a second connection would write
    // each value twice.
    connect(m_spin_box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CQFrame_Eib_Control_Spinbox::slot_valueChanged, Qt::UniqueConnection);
    // With a password the field starts locked; on_timer and the password checks unlock it.
    if (c.Password[0] != 0) m_spin_box->setEnabled(false);
    m_spin_box->show();
  }
  update_text_align();
  m_busy = false;
}

void CQFrame_Eib_Control_Spinbox::set_state(bool) {}

void CQFrame_Eib_Control_Spinbox::update_style_sheet() {
  // The shared look works through setStyle, which Qt wraps in its own sheet style when the widget
  // or an ancestor carries a sheet, so any such sheet leads to the path below.
  if (!edit_mode() && styleSheet().isEmpty() && !AncestorCarriesSheet(this)) {
    wait_for_neutral_sheet();
    share_field_look();
    return;
  }
  CQFrame_Eib_Control::update_style_sheet();
  // The palette and font set by the shared look would otherwise stay on the field next to its own
  // sheet.
  drop_field_look();
  m_spin_box->setStyleSheet(BuildNumberFieldStyleSheet(m_eib_control));
  if (m_label) m_label->setStyleSheet(m_style_sheet_off);
}

void CQFrame_Eib_Control_Spinbox::apply_neutral_sheet() {
  if (!neutral_sheet_waiting()) return;
  // The field goes under the neutral sheet with its own sheet, as when the
  // control carried the neutral sheet from the start.
  drop_field_look();
  CQFrame_Eib_Control::apply_neutral_sheet();
  m_spin_box->setStyleSheet(BuildNumberFieldStyleSheet(m_eib_control));
}

QLineEdit* CQFrame_Eib_Control_Spinbox::field_edit() const {
  return m_spin_box->findChild<QLineEdit*>();
}

void CQFrame_Eib_Control_Spinbox::share_field_look() {
  std::shared_ptr<CShared_Look> look = SharedLook(
      "QDoubleSpinBox", BuildNumberFieldStyleSheet(m_eib_control), NewField, NeutralStyleSheet());
  // The same look is already on the field, so a repeated style update costs no repolish.
  if (look == m_field_look) return;
  // A sheet of its own would cover the style set below.
  if (!m_spin_box->styleSheet().isEmpty()) m_spin_box->setStyleSheet(QString());
  const QWidget* holder = SharedLookHolder(*look);
  const QLineEdit* holder_edit = holder->findChild<QLineEdit*>();
  QLineEdit* edit = field_edit();
  m_spin_box->setStyle(SharedLookStyle(*look));
  m_spin_box->setPalette(holder->palette());
  m_spin_box->setFont(holder->font());
  // Qt does not pass a style set on a widget on to its children, and the sheet may give the inner
  // edit its own palette and font, so the edit is treated separately.
  if (edit && holder_edit) {
    edit->setStyle(SharedLookStyle(*look));
    edit->setPalette(holder_edit->palette());
    edit->setFont(holder_edit->font());
  }
  // Stored last: the look held before is released here, when neither the field nor its edit draws
  // through it any more.
  m_field_look = std::move(look);
}

void CQFrame_Eib_Control_Spinbox::drop_field_look() {
  if (!m_field_look) return;
  if (QLineEdit* edit = field_edit()) {
    // A null style means the application's style again; the default palette and font carry no
    // settings of their own, so the inherited ones apply.
    edit->setStyle(nullptr);
    edit->setPalette(QPalette());
    edit->setFont(QFont());
  }
  m_spin_box->setStyle(nullptr);
  m_spin_box->setPalette(QPalette());
  m_spin_box->setFont(QFont());
  // Released after the style is off the field, since the style belongs to the look.
  m_field_look.reset();
}

void CQFrame_Eib_Control_Spinbox::update_text_align() {
  CQFrame_Eib_Control::update_text_align();
  const Qt::Alignment align = CaptionAlignment(m_eib_control);
  m_spin_box->setAlignment(align);
  if (m_label) m_label->setAlignment(align);
}

void CQFrame_Eib_Control_Spinbox::update_params() {
  CQFrame_Eib_Control::update_params();
  _eib_control& c = m_eib_control;
  // A page file may hold any number; the field cannot show more decimals
  // than a double carries, nor fewer than none.
  c.Decimals = std::clamp<int32_t>(c.Decimals, 0, MAX_DECIMALS);
  // Decimals go before the range because setRange rounds its limits to them: with 0 decimals a
  // limit of 20.75 becomes 21.
  m_spin_box->setDecimals(c.Decimals);
  const ValueRange range = ControlValueRange(c);
  m_spin_box->setRange(range.lo, range.hi);
  // Without decimals a step below 1 would be rounded away: 20 + 0.4 shows 20 again and the buttons
  // would do nothing. With decimals, 0.5 stays and only 0 is replaced. The corrected step is kept
  // in the record.
  if (c.Decimals == 0 && c.Step < 1) {
    c.Step = 1;
  } else if (c.Step == 0) {
    c.Step = 1;
  }
  m_spin_box->setSingleStep(c.Step);
  show_field_text();
}

void CQFrame_Eib_Control_Spinbox::update_cursor() {
  CQFrame_Eib_Control::update_cursor();
  if (edit_mode()) return;
  const Qt::CursorShape shape = isEnabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor;
  setCursor(shape);
  m_spin_box->setCursor(shape);
}

void CQFrame_Eib_Control_Spinbox::slot_valueChanged(double) {
  if (m_busy) return;
  _eib_control& c = m_eib_control;
  if (!c.EibUnit[0].has_write_addr()) return;
  if (edit_mode()) {
    show_field_text();
    return;
  }
  // A factor of 0 would turn each value sent into 0, and on_eib_telegram would divide by it.
  if (c.Factor == 0) c.Factor = 1.0;
  // A refused password sends nothing and locks the field.
  if (check_password() == 0) {
    enable_field(false);
    m_busy = false;
    return;
  }
  enable_field(true);
  // A telegram that arrives during the write finds the flag set and leaves the field alone.
  m_busy = true;
  ControlWrite(c.EibUnit[0], m_spin_box->value() * c.Factor);
  m_busy = false;
}

void CQFrame_Eib_Control_Spinbox::slot_button_plus_clicked() {
  // setValue stops at the range and emits valueChanged only on a real change. With a maximum of 30
  // and a step of 2, 29 goes to 30 and is sent; the next click sends nothing.
  m_spin_box->setValue(m_spin_box->value() + m_spin_box->singleStep());
}

void CQFrame_Eib_Control_Spinbox::slot_button_minus_clicked() {
  m_spin_box->setValue(m_spin_box->value() - m_spin_box->singleStep());
}

int CQFrame_Eib_Control_Spinbox::on_eib_telegram(_eib_telegram telegram) {
  const int result = CQFrame_Eib_Control::on_eib_telegram(telegram);
  if (result == 0) return 0;
  // The telegram still counts as handled, but the field keeps its content.
  if (m_busy || user_typing()) return 1;
  m_busy = true;
  _eib_control& c = m_eib_control;
  if (c.Factor == 0) c.Factor = 1.0;
  _eib_unit& unit = c.EibUnit[0];
  // The inverse of the write: with Factor 2, a shown 21 is sent as 42, and a received 42 shows 21.
  m_spin_box->setValue(DecodeEisValue(unit.Eis_Typ, unit.Value) / c.Factor);
  show_field_text();
  m_busy = false;
  return result;
}

void CQFrame_Eib_Control_Spinbox::on_timer() {
  CQFrame_Eib_Control::on_timer();
  // The field stays usable as long as the grace time of the last password check runs.
  if (!edit_mode() && m_eib_control.Password[0] != 0) enable_field(m_password_grace > 0);
  if (m_repeat_delay != 0) {
    // The tick that brings the delay to 0 sets the repeat flag and also makes the first step
    // below.
    if (--m_repeat_delay == 0) {
      if (m_plus_pressed) {
        m_repeat_plus = true;
        m_repeat_minus = false;
      } else if (m_minus_pressed) {
        m_repeat_minus = true;
        m_repeat_plus = false;
      }
    }
  }
  if (!m_plus_pressed && !m_minus_pressed) m_repeat_delay = 0;
  if (m_busy) return;
  if (m_repeat_plus) {
    slot_button_plus_clicked();
    // At the end of the range the run stops by itself, which also lets tick_needed turn false.
    if (m_spin_box->value() >= m_spin_box->maximum()) m_repeat_plus = false;
  }
  if (m_repeat_minus) {
    slot_button_minus_clicked();
    if (m_spin_box->value() <= m_spin_box->minimum()) m_repeat_minus = false;
  }
}

void CQFrame_Eib_Control_Spinbox::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  // For a width of 200, b is 50: minus covers x 0 to 49, plus 150 to 199, and the box 53 to 147.
  // For a width of 80 a quarter is 20, so b becomes 25.
  const int b = std::max(width / 4, MIN_BUTTON_WIDTH);
  if (m_eib_control.Param_Float[0] == 0) {
    m_rect_plus = QRect(width - b, 0, b, height);
    m_rect_minus = QRect(0, 0, b, height);
    m_rect_box = QRect(b + 3, 3, width - 2 * b - 5, height - 6);
  } else {
    // Hidden buttons get rectangles of zero width, which contain no point, so the mouse handlers
    // need no test of the option.
    m_rect_plus = QRect(width, 0, 0, height);
    m_rect_minus = QRect(0, 0, 0, height);
    m_rect_box = QRect(3, 3, width - 5, height - 6);
  }
  m_spin_box->setGeometry(m_rect_box);
  if (m_label) m_label->setGeometry(m_rect_box);
}

int CQFrame_Eib_Control_Spinbox::remote_click(uint32_t id) {
  if (id == m_id_plus) {
    // The step goes through the field, so the password check in slot_valueChanged applies to
    // remote clicks too.
    slot_button_plus_clicked();
    return 1;
  }
  if (id == m_id_minus) {
    slot_button_minus_clicked();
    return 1;
  }
  return 0;
}

void CQFrame_Eib_Control_Spinbox::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  _eib_control& c = m_eib_control;
  dlg.add_check_box_double(0, tr("Buttons ausblenden"), &c.Param_Float[0], 0);
  ++dlg.m_row;
  dlg.add_line_edit(0, tr("Suffix (kmh,kWh usw.)"), c.Param_Str[0], 0, sizeof(c.Param_Str[0]));
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  // Showing or hiding the buttons moves the box, so the rectangles are computed again.
  set_control_geometry(x(), y(), width(), height());
  m_spin_box->setSuffix(Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0])));
  show_field_text();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    to.Param_Float[0] = from.Param_Float[0];
    std::copy(std::begin(from.Param_Str[0]), std::end(from.Param_Str[0]),
              std::begin(to.Param_Str[0]));
  });
}

bool CQFrame_Eib_Control_Spinbox::tick_needed() const {
  // Names the states on_timer works on; a new state driven by ticks has to be added here too.
  return (!edit_mode() && m_eib_control.Password[0] != 0) || m_repeat_delay != 0 ||
         m_plus_pressed || m_minus_pressed || m_repeat_plus || m_repeat_minus;
}

void CQFrame_Eib_Control_Spinbox::mousePressEvent(QMouseEvent* event) {
  wake_tick();
  if (!isEnabled()) return;
  if (!edit_mode()) {
    if (check_password() == 0) {
      enable_field(false);
      return;
    }
    enable_field(true);
  }
  CQFrame_Eib_Control::mousePressEvent(event);
  if (edit_mode()) return;
  const QPoint pos = event->pos();
  if (m_rect_plus.contains(pos)) {
    if (event->button() == Qt::LeftButton) {
      m_plus_pressed = true;
      m_minus_pressed = false;
      // A left press makes no step yet. The step follows on release, or on_timer starts repeating
      // when the delay has run out.
      m_repeat_delay = REPEAT_DELAY_TICKS;
    } else if (event->button() == Qt::RightButton) {
      m_repeat_plus = !m_repeat_plus;
      // Toggling the run leaves the value as it is and so emits no signal; the direct call sends
      // the current value at once.
      slot_valueChanged(m_spin_box->value());
    }
  } else if (m_rect_minus.contains(pos)) {
    if (event->button() == Qt::LeftButton) {
      m_minus_pressed = true;
      m_plus_pressed = false;
      m_repeat_delay = REPEAT_DELAY_TICKS;
    } else if (event->button() == Qt::RightButton) {
      m_repeat_minus = !m_repeat_minus;
      slot_valueChanged(m_spin_box->value());
    }
  }
  update();
}

void CQFrame_Eib_Control_Spinbox::mouseReleaseEvent(QMouseEvent* event) {
  if (!isEnabled()) return;
  CQFrame_Eib_Control::mouseReleaseEvent(event);
  if (edit_mode()) return;
  if (event->button() == Qt::LeftButton) {
    // A short click makes its one step here; once the repeat has begun, the release adds none.
    if (m_plus_pressed && !m_repeat_plus) slot_button_plus_clicked();
    if (m_minus_pressed && !m_repeat_minus) slot_button_minus_clicked();
    m_repeat_delay = 0;
    // A left release also ends a run started with the right button.
    m_plus_pressed = m_minus_pressed = m_repeat_plus = m_repeat_minus = false;
  }
  update();
}

void CQFrame_Eib_Control_Spinbox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_eib_control.Transparent == 0) draw_box_background(painter);
  if (m_eib_control.Param_Float[0] == 0) {
    draw_step_button(painter, m_rect_plus, m_plus_pressed, m_pixmap_plus);
    draw_step_button(painter, m_rect_minus, m_minus_pressed, m_pixmap_minus);
  }
}

void CQFrame_Eib_Control_Spinbox::draw_box_background(QPainter& painter) {
  painter.save();
  const QColor base = RecordColor(m_eib_control.Bg_Color_Off);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, color_light(base, SHADE));
  gradient.setColorAt(1, color_dark(base, SHADE));
  painter.setBrush(gradient);
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawRoundedRect(1, 1, width() - 2, height() - 2, 3, 3, Qt::AbsoluteSize);
  painter.restore();
}

void CQFrame_Eib_Control_Spinbox::draw_step_button(QPainter& painter, const QRect& rect,
                                                   bool pressed, const QPixmap& pixmap) {
  painter.save();
  const QColor base = RecordColor(m_eib_control.Bg_Color_Off);
  QLinearGradient gradient(0, 0, 0, rect.height());
  // A pressed button swaps the light and dark ends, which makes it look sunk in.
  gradient.setColorAt(pressed ? 1 : 0, color_light(base, SHADE));
  gradient.setColorAt(pressed ? 0 : 1, color_dark(base, SHADE));
  painter.setBrush(gradient);
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawRoundedRect(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2, 3, 3,
                          Qt::AbsoluteSize);
  // Centres the arrow: in a rectangle at x 150 with width 50, a pixmap 16 wide starts at 150 + 25
  // - 8 = 167.
  painter.drawPixmap(rect.x() + rect.width() / 2 - pixmap.width() / 2,
                     rect.y() + rect.height() / 2 - pixmap.height() / 2, pixmap);
  painter.restore();
}
