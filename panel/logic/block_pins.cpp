/*
 * Draws a block's row of input or output pins and turns mouse actions on them into signals.
 * set_pin_text() and set_pin_flag() shape the row; each change of count, flag or size recomputes
 * the cached cells, which painting and hit testing share. Units, values and invert flags are not
 * copied: they are read from the block's record at the time of use, so the block must outlive the
 * row. A press or release is reported through signals, and only the invert flag is changed here,
 * after a question.
 */
#include "block_pins.h"

#include <QCoreApplication>
#include "visu/control_info.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "block_widget.h"
#include "number_text.h"
#include "shell/base/msgbox.h"

namespace {

// Live values are shown within +-2^48.
constexpr double PIN_VALUE_LIMIT = 281474976710656.0;
// A composed pin text "(value)name" is cut to this many characters.
constexpr int PIN_TEXT_MAX = 254;

const QColor kInputRowColour(244, 221, 189);
// Pixels of a button bevel's edge around its face.
constexpr int kBevelEdge = 2;
const QColor kOutputRowColour(BLOCK_COLOUR_R, BLOCK_COLOUR_G, BLOCK_COLOUR_B);

QString limited_value(double value) {
  // Clamping keeps the text short: 1e20 shows as 281474976710656.0, not with all its digits.
  return QString::fromStdString(
      format_fixed(std::clamp(value, -PIN_VALUE_LIMIT, PIN_VALUE_LIMIT), 1));
}

// The blocks whose pins always show what they are bound to.
bool shows_names_only(int typ) { return typ == LOGIC_TYP_EIBTEST || typ == LOGIC_TYP_TGM_MON; }

// The unit's name: Latin-1 bytes in the record.
QString unit_name(const _eib_unit& unit) { return QString::fromLatin1(unit.Name); }

// A pin's line in the text display mode, "(value)name", as drawn.
QString pin_line(const QString& value, const QString& name) {
  // Both texts are filled in by a single arg() call, so a "%1" inside a value or name stays
  // literal. The cut takes characters from the end of the name.
  return QStringLiteral("(%1)%2").arg(value, name).left(PIN_TEXT_MAX);
}

// Where that line is drawn within a pin's cells.
QRect pin_line_rect(const PinCells& c) { return c.label.united(c.value).adjusted(1, 1, -1, -1); }

// The room a pin's line keeps free after its last letter, so that it does
// not run into the pin's border: one blank of the row's font.
int pin_line_margin(const QFontMetrics& metrics) {
  return metrics.horizontalAdvance(QLatin1Char(' '));
}

}  // namespace

// Computes the cells of one pin. For an input row 120 wide and 80 high with 2 pins and flags, a
// pin is 40 high, the label takes x 0 to 29, the value 30 to 89 and the invert box 90 to 119, each
// then shrunk by one pixel per side. An output row is the mirror image, with the label at the
// right edge.
PinCells pin_cells(int row_kind, int width, int height, int pin_count, bool any_flag, int pin) {
  // Returns null rectangles, which contain no point, so a row without pins or width can't be hit.
  if (pin_count <= 0 || width <= 0) return {};
  // Integer division: with 85 pixels and 2 pins each gets 42, and the last pixel row belongs to no
  // pin.
  const int h = height / pin_count;
  const int q = static_cast<int>(0.25f * static_cast<float>(width));
  // One flagged pin narrows the value cell of all pins in the row, which keeps the columns
  // aligned.
  const int v = static_cast<int>((any_flag ? 0.5 : 0.75) * width);
  const int y0 = pin * h, y1 = y0 + h - 1;
  auto cell = [&](int x0, int x1) {
    return QRect(QPoint(x0, y0), QPoint(x1, y1)).adjusted(1, 1, -1, -1);
  };
  PinCells cells;
  if (row_kind == PIN_ROW_INPUTS) {
    cells.label = cell(0, q - 1);
    cells.value = cell(q, q + v - 1);
    if (any_flag) cells.invert = cell(q + v, 2 * q + v - 1);
  } else {
    cells.label = cell(width - q, width - 1);
    cells.value = cell(width - q - v, width - q - 1);
    if (any_flag) cells.invert = cell(width - 2 * q - v, width - q - v - 1);
  }
  return cells;
}

QString pin_value_text(double value, bool valid) {
  // The number stays visible behind the mark, so an input without a value yet reads "?0.0".
  return (valid ? QString() : QStringLiteral("?")) + limited_value(value);
}

QString pin_tooltip_text(const QString& pin_text, const _eib_unit& unit, double value) {
  QString text;
  if (!pin_text.isEmpty()) text += pin_text + ":\n";
  // A free function has no tr() of its own, so the translation context is named explicitly. It
  // must match the context in the translation files.
  const auto tr_pin = [](const char* source) {
    return QCoreApplication::translate("CQFrame_Logic_GUI", source);
  };
  // The order matters: an empty name means unassigned whatever the other fields hold, and
  // constants are told from internal names only once a bus type is ruled out.
  if (unit.Name[0] == '\0') {
    text += tr_pin("Nicht belegt");
  } else if (unit.Eis_Typ != EIS_NONE) {
    text += DataPointTooltip(unit);
  } else if (unit.is_constant()) {
    text += tr_pin("Konstante: \"%1\"").arg(unit_name(unit));
  } else {
    text += tr_pin("Name: \"%1\" (intern) ").arg(unit_name(unit));
  }
  return text + tr_pin("\nWert: %1").arg(limited_value(value));
}

CQFrame_Logic_GUI_Control_Eib_Button_Grp::CQFrame_Logic_GUI_Control_Eib_Button_Grp(
    int row_kind, QWidget* parent, CQFrame_Logic_GUI_Control* block)
    : QFrame(parent), m_block(block), m_row_kind(row_kind) {
  // The pins draw and measure with the row's own font, whatever the
  // machine makes of its family; the editor's sheet does not reach them.
  setStyleSheet(QStringLiteral("font-family: \"Courier\"; font-size: 8pt;"));
  // Without tracking, move events arrive only while a button is held, and the tooltips need plain
  // hovering.
  setMouseTracking(true);
  setAutoFillBackground(true);
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::set_pin_text(int pin, const QString& text) {
  if (pin < 0 || pin >= LOGIC_SLOT_COUNT) return;
  m_pin_text[pin] = text;
  // The count only grows. Naming pin 3 first gives a row of four pins, the first three with empty
  // text until they are named.
  if (pin >= m_pin_count) {
    m_pin_count = pin + 1;
    // Equal minimum and maximum fix the height at PIN_HEIGHT per pin, so a layout can only change
    // the width.
    setMinimumHeight(PIN_HEIGHT * m_pin_count);
    setMaximumHeight(PIN_HEIGHT * m_pin_count);
    update_cells();
  }
  update();
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::set_pin_flag(int pin, uint8_t flag) {
  if (pin < 0 || pin >= LOGIC_SLOT_COUNT) return;
  m_pin_flag[pin] = flag;
  // Recomputes the cells of all pins, since the first flag set or the last one cleared changes the
  // widths of the whole row.
  update_cells();
  update();
}

bool CQFrame_Logic_GUI_Control_Eib_Button_Grp::any_flag() const {
  return std::any_of(std::begin(m_pin_flag), std::end(m_pin_flag),
                     [](uint8_t f) { return f != 0; });
}

QSize CQFrame_Logic_GUI_Control_Eib_Button_Grp::sizeHint() const {
  return QSize(any_flag() ? 120 : 80, 40 * m_pin_count);
}

QSize CQFrame_Logic_GUI_Control_Eib_Button_Grp::minimumSizeHint() const {
  if (m_pin_count == 0) return QSize(0, 0);
  // The value cell is three quarters of the row (half with "Inv" boxes).
  const int value = fontMetrics().horizontalAdvance("(00.0)") + 4;
  // Works back from the value cell to the row width: a cell of 48 pixels needs a row of 64, or 96
  // with invert boxes.
  return QSize(any_flag() ? 2 * value : value * 4 / 3, PIN_HEIGHT * m_pin_count);
}

// Returns how many pixels the longest pin line lacks at the present width, or 0 if all fit. An
// extent of 70 with a margin of 6 in a room of 60 gives 16.
int CQFrame_Logic_GUI_Control_Eib_Button_Grp::text_shortfall() const {
  // These blocks show the bound names, not the pin texts measured below.
  if (shows_names_only(m_block->m_control.Typ)) return 0;
  const QFontMetrics metrics = fontMetrics();
  const bool flagged = any_flag();
  int lack = 0;
  for (int i = 0; i < m_pin_count; ++i) {
    if (m_pin_text[i].isEmpty()) continue;
    // The cells of the row's present width: a hidden row learns of a
    // resize only when shown.
    const PinCells c = pin_cells(m_row_kind, width(), height(), m_pin_count, flagged, i);
    // The line's rect reaches onto the pin's right border line.
    const int room = pin_line_rect(c).width() - 1;
    // The line as it is drawn now: "(?0.0)" on an input no value reached yet.
    const QString text = pin_line(pin_value_text(value(i), valid(i)), m_pin_text[i]);
    // A letter's ink may reach past its advance ("%").
    const int extent =
        std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right() + 1);
    lack = std::max(lack, extent + pin_line_margin(metrics) - room);
  }
  return lack;
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::update_cells() {
  const bool flagged = any_flag();
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    // Slots past the count get empty cells, so no stale rectangle remains.
    m_cells[i] = i < m_pin_count ? pin_cells(m_row_kind, width(), height(), m_pin_count, flagged, i)
                                 : PinCells{};
  }
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  update_cells();
}

// Returns a reference into the live record without a range check; the caller must pass a pin that
// exists.
const _eib_unit& CQFrame_Logic_GUI_Control_Eib_Button_Grp::unit(int pin) const {
  const _logic_gui_control& rec = m_block->m_control;
  return m_row_kind == PIN_ROW_INPUTS ? rec.EibUnitIn[pin] : rec.EibUnitOut[pin];
}

// Hands out a writable reference although the method is const, because the flag belongs to the
// block's record and not to the row.
int32_t& CQFrame_Logic_GUI_Control_Eib_Button_Grp::invert_flag(int pin) const {
  _logic_gui_control& rec = m_block->m_control;
  return m_row_kind == PIN_ROW_INPUTS ? rec.InvertInput[pin] : rec.InvertOutput[pin];
}

double CQFrame_Logic_GUI_Control_Eib_Button_Grp::value(int pin) const {
  const _logic_gui_control& rec = m_block->m_control;
  return m_row_kind == PIN_ROW_INPUTS ? rec.InputValue[pin] : rec.OutputValue[pin];
}

bool CQFrame_Logic_GUI_Control_Eib_Button_Grp::valid(int pin) const {
  // Only inputs carry a validity mark; outputs count as valid.
  return m_row_kind != PIN_ROW_INPUTS || m_block->m_control.InputValid[pin];
}

bool CQFrame_Logic_GUI_Control_Eib_Button_Grp::hit(int pin, const QPoint& point) const {
  const PinCells& c = m_cells[pin];
  // The invert box counts only for a pin that has the flag. An unflagged pin beside a flagged one
  // still has the rectangle, but it does not react.
  return c.value.contains(point) || c.label.contains(point) ||
         (m_pin_flag[pin] && c.invert.contains(point));
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::paintEvent(QPaintEvent*) {
  if (m_pin_count == 0 || width() <= 0 || height() <= 0) return;
  const int typ = m_block->m_control.Typ;
  // Stored in the block and not just used locally, so the block's mode itself changes when the row
  // is painted.
  if (shows_names_only(typ)) m_block->m_pin_mode = PIN_MODE_NAMES;
  const int mode = m_block->m_pin_mode;
  const bool inputs = m_row_kind == PIN_ROW_INPUTS;
  const QColor row_colour = inputs ? kInputRowColour : kOutputRowColour;

  QPixmap pixmap(size());
  pixmap.fill(row_colour);
  {
    // The inner scope ends this painter before the pixmap is drawn onto the widget below.
    QPainter p(&pixmap);
    p.setFont(font());
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < m_pin_count; ++i) {
      const PinCells& c = m_cells[i];
      const double v = value(i);
      const QString text = pin_value_text(v, valid(i));
      // Green means any value other than 0, negative ones included.
      const QColor value_colour = v != 0.0 ? QColor(Qt::green) : row_colour;
      if (mode == PIN_MODE_NUMBERS) {
        // Yellow for a missing input value takes precedence over green, so an old nonzero number
        // does not look current.
        p.fillRect(c.value, inputs && !valid(i) ? QColor(Qt::yellow) : value_colour);
        p.fillRect(c.label, unit(i).Name[0] != '\0' ? QColor(Qt::darkCyan) : row_colour);
        // Numbers count from 1: pin 0 reads "E1" in an input row and "A1" in an output row.
        p.drawText(c.label.adjusted(2, 0, -2, 0),
                   (inputs ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                   (inputs ? QStringLiteral("E%1") : QStringLiteral("A%1")).arg(i + 1));
        p.drawRect(c.value.adjusted(0, 0, -1, -1));
        p.drawText(c.value.adjusted(1, 1, -1, -1), Qt::AlignRight | Qt::AlignVCenter, text);
      } else {
        // The text modes merge label and value into one cell, and the union also covers the gap
        // between them.
        const QRect cell = c.label.united(c.value);
        p.fillRect(cell, value_colour);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        const QString name = mode == PIN_MODE_NAMES ? unit_name(unit(i)) : m_pin_text[i];
        p.drawText(pin_line_rect(c), Qt::AlignLeft | Qt::AlignVCenter, pin_line(text, name));
      }
      if (m_pin_flag[i]) {
        const bool inverted = invert_flag(i) != 0;
        QStyleOptionButton option;
        option.rect = c.invert;
        option.state =
            QStyle::State_Enabled | (inverted ? QStyle::State_Sunken : QStyle::State_Raised);
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, this);
        // The face within the bevel's edge: green while inverted.
        p.fillRect(c.invert.adjusted(kBevelEdge, kBevelEdge, -kBevelEdge, -kBevelEdge),
                   inverted ? QColor(Qt::green) : row_colour);
        p.drawText(c.invert.adjusted(1, 1, -1, -1), Qt::AlignCenter, QStringLiteral("Inv"));
      }
    }
  }
  QPainter(this).drawPixmap(0, 0, pixmap);
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_pin_count > 0) {
    for (int i = 0; i < m_pin_count; ++i) {
      const bool on = hit(i, event->pos());
      // Signals go out only on a change of state, so pressing a pin already marked is not reported
      // again.
      if (on == (m_pressed[i] != 0)) continue;
      m_pressed[i] = on ? 1 : 0;
      emit signal_io_mouseover(this, i);
    }
  }
  event->ignore();  // the block selects itself and arms its drag
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::mouseReleaseEvent(QMouseEvent* event) {
  event->ignore();
  if (event->button() != Qt::LeftButton || m_pin_count == 0) return;
  const QPoint pos = event->pos();
  for (int i = 0; i < m_pin_count; ++i) {
    // Clears the pressed mark and reports it before a click is handled, so a receiver sees the pin
    // released first.
    if (m_pressed[i]) {
      m_pressed[i] = 0;
      emit signal_io_mouseover(this, i);
    }
    const PinCells& c = m_cells[i];
    // Tested before the other cells. An answered question ends the handling, so toggling the flag
    // doesn't also count as a click on the pin.
    if (m_pin_flag[i] && c.invert.contains(pos)) {
      if (AskYesNo(tr("Ein- Ausgang invertieren?")) == QMessageBox::Yes) {
        int32_t& flag = invert_flag(i);
        // Normalises as it toggles: any nonzero value becomes 0, and 0 becomes 1.
        flag = flag != 0 ? 0 : 1;
      }
      update();
      return;
    }
    // The position of the release decides which pin is clicked, not where the button went down.
    if (c.value.contains(pos) || c.label.contains(pos)) {
      emit signal_io_clicked(this, i);
      return;
    }
  }
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::mouseMoveEvent(QMouseEvent* event) {
  event->ignore();
  for (int i = 0; i < m_pin_count; ++i) {
    if (hit(i, event->pos())) update_pin_tooltip(i);
  }
}

void CQFrame_Logic_GUI_Control_Eib_Button_Grp::update_pin_tooltip(int pin) {
  if (m_pin_count == 0 || pin < 0 || pin >= LOGIC_SLOT_COUNT) return;
  const QString text = pin_tooltip_text(m_pin_text[pin], unit(pin), value(pin));
  // The text contains the live value, so it differs as soon as the shown number does. With the
  // same text the tooltip is left alone and no signal is sent on each mouse move.
  if (text == m_tooltip) return;
  m_tooltip = text;
  setToolTip(QString());
  setToolTip(text);
  emit signal_tooltip(this, text);
}
