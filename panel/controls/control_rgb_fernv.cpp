/*
 * Drives an RGB lighting block over the bus: telegrams update the panel's own copies of the
 * block's units, and keys send new values back. Readings, colours and style sheets are kept in
 * members first and put on the widgets second, because the widgets may not be built yet;
 * build_widgets replays what was kept. Holding a key is timed in ticks: a press loads a counter
 * and wakes the tick, on_timer counts it down and then either repeats a time step or stores the
 * shown colour.
 */
#include "control_rgb_fernv.h"

#include <QFrame>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <algorithm>

#include "control_common.h"
#include "eis_codec.h"
#include "shell/base/prompt.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

// QT_TR_NOOP only marks the texts for translation; at static initialisation no translator is
// installed yet.
const _logic_panel_family kRgb = {LOGIC_TYP_RGB, -1,      QT_TR_NOOP("Auswahl RGB"),     380,
                                  320,           nullptr, QT_TR_NOOP("RGB Beleuchtung"), nullptr};

// Three digits cover a colour channel's full range of 0 to 255.
constexpr int LCD_DIGITS = 3;
constexpr int MIN_AUTO_LABEL_HEIGHT = 20;

// The result ends in a separator, so callers can append border rules directly.
QString ColourStyle(const QColor& background, const QColor& text) {
  return LogicBackgroundStyle(background) +
         QString("color: rgb(%1, %2, %3); ").arg(text.red()).arg(text.green()).arg(text.blue());
}

// A colour number 0xRRGGBB as a colour.
QColor ColourOfNumber(double value) {
  // The bounds keep the number within 24 bits. 0xFF8000 (16744448) splits into red 255, green 128
  // and blue 0; colour_key packs in the same order.
  const uint32_t rgb = static_cast<uint32_t>(TruncToInt(value, 0, 0xFFFFFF));
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QLCDNumber* MakeLcd(QWidget* parent) {
  auto* lcd = new QLCDNumber(LCD_DIGITS, parent);
  lcd->setSegmentStyle(QLCDNumber::Filled);
  lcd->display(0);
  return lcd;
}

CQFrame_Eib_Control_PushButton* ArrowButton(const char* direction, QWidget* parent) {
  auto* button = new CQFrame_Eib_Control_PushButton(QString(), parent);
  // The icon size follows the pixmap, otherwise the style's default icon size would apply.
  const QPixmap pixmap(ArrowIconPath(direction));
  button->setIcon(pixmap);
  button->setIconSize(pixmap.size());
  return button;
}

}  // namespace

CQFrame_Eib_Control_RGB_Fernv::CQFrame_Eib_Control_RGB_Fernv(QWidget* parent)
    : CQFrame_Eib_Control_Logic_Panel(parent, kRgb) {
  m_own_tick = true;
}

// Creates the widgets, connects them and then replays the kept state. Until this has run the
// widget pointers are null, which is why the other methods test them or look_built() first.
void CQFrame_Eib_Control_RGB_Fernv::build_widgets() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->addWidget(m_frame, 0, 0, 11, 8);
  grid->addWidget(m_button_typ, 11, 0, 1, 8);

  auto* inner = new QGridLayout(m_frame);
  inner->setContentsMargins(2, 2, 2, 2);
  m_label_name = new QLabel(tr("Name"), m_frame);
  m_label_name->setMaximumHeight(45);
  m_label_name->setMinimumHeight(25);
  inner->addWidget(m_label_name, 0, 0, 1, 5);

  auto* colours = new QFrame(m_frame);
  auto* colour_grid = new QGridLayout(colours);
  colour_grid->setContentsMargins(0, 0, 0, 0);
  const struct {
    const char* text;
    QColor colour;
  } channels[] = {{QT_TR_NOOP("Rot:"), QColor(255, 0, 0)},
                  {QT_TR_NOOP("Grün:"), QColor(0, 255, 0)},
                  {QT_TR_NOOP("Blau:"), QColor(0, 0, 255)}};
  // Addresses of the member pointers, so that the loop can both create each display and store it
  // in its member.
  QLCDNumber** lcds[] = {&m_lcd_red, &m_lcd_green, &m_lcd_blue};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(tr(channels[i].text), colours);
    label->setStyleSheet(ColourStyle(channels[i].colour, QColor(255, 255, 255)) +
                         "border: 1px solid black; border-radius: 3px; text-align: center center;");
    *lcds[i] = MakeLcd(colours);
    // Label and display alternate: channel i takes columns 2i and 2i + 1, so blue lands in columns
    // 4 and 5.
    colour_grid->addWidget(label, 0, 2 * i);
    colour_grid->addWidget(*lcds[i], 0, 2 * i + 1);
  }
  inner->addWidget(colours, 1, 0, 1, 5);

  m_button_sel_color = new CQFrame_Eib_Control_PushButton(tr("Auswahl Farbe..."), m_frame);
  m_button_sel_color->setIcon(
      SharedIcon(QStringLiteral(":/images/images_intern/icon_insertimage.png")));
  inner->addWidget(m_button_sel_color, 2, 1, 2, 3);
  const struct {
    const char* text;
    CQFrame_Eib_Control_PushButton** minus;
    QLCDNumber** lcd;
    CQFrame_Eib_Control_PushButton** plus;
  } time_rows[] = {{QT_TR_NOOP("Zeit Automatik"), &m_button_time_auto_minus, &m_lcd_time_auto,
                    &m_button_time_auto_plus},
                   {QT_TR_NOOP("Übergang"), &m_button_time_dimm_minus, &m_lcd_time_dimm,
                    &m_button_time_dimm_plus}};
  // The colour dialog key covers rows 2 and 3, so the two time rows take 4 and 5 and the Automatik
  // key starts at 6.
  int row = 4;
  for (const auto& r : time_rows) {
    inner->addWidget(new QLabel(tr(r.text), m_frame), row, 0);
    *r.minus = ArrowButton("left", m_frame);
    *r.lcd = MakeLcd(m_frame);
    *r.plus = ArrowButton("right", m_frame);
    inner->addWidget(*r.minus, row, 1);
    inner->addWidget(*r.lcd, row, 2, 1, 2);
    inner->addWidget(*r.plus, row, 4);
    ++row;
  }
  m_button_auto = new CQFrame_Eib_Control_PushButton(tr("Automatik Ein/Aus"), m_frame);
  m_button_auto->setCheckable(true);
  m_button_auto->setIcon(
      SharedIcon(QStringLiteral(":/images/images_intern/icon_mischer_fernv.png")));
  inner->addWidget(m_button_auto, 6, 1, 2, 3);
  m_label_auto = new QLabel(m_frame);
  inner->addWidget(m_label_auto, 6, 4, 2, 1);

  auto* keys = new QFrame(m_frame);
  auto* key_grid = new QGridLayout(keys);
  key_grid->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < COLOURS; ++i) {
    m_button_f[i] = new CQFrame_Eib_Control_PushButton(QString("F%1").arg(i + 1), keys);
    m_button_f[i]->setMinimumHeight(20);
    // Two rows of four: F6 (i = 5) goes to row 1, column 1.
    key_grid->addWidget(m_button_f[i], i / 4, i % 4);
    // These signals pass the button itself, so one set of slots serves all the F keys.
    connect(m_button_f[i], &CQFrame_Eib_Control_PushButton::signal_clicked, this,
            &CQFrame_Eib_Control_RGB_Fernv::slot_button_f1_clicked);
    connect(m_button_f[i], &CQFrame_Eib_Control_PushButton::signal_pressed, this,
            &CQFrame_Eib_Control_RGB_Fernv::slot_button_f1_pressed);
    connect(m_button_f[i], &CQFrame_Eib_Control_PushButton::signal_released, this,
            &CQFrame_Eib_Control_RGB_Fernv::slot_button_f1_released);
  }
  inner->addWidget(keys, 8, 0, 1, 5);

  const std::pair<CQFrame_Eib_Control_PushButton*, void (CQFrame_Eib_Control_RGB_Fernv::*)()>
      steps[] = {
          {m_button_time_auto_plus, &CQFrame_Eib_Control_RGB_Fernv::slot_button_time_auto_plus},
          {m_button_time_auto_minus, &CQFrame_Eib_Control_RGB_Fernv::slot_button_time_auto_minus},
          {m_button_time_dimm_plus, &CQFrame_Eib_Control_RGB_Fernv::slot_button_time_dimm_plus},
          {m_button_time_dimm_minus, &CQFrame_Eib_Control_RGB_Fernv::slot_button_time_dimm_minus}};
  // A tap steps once through clicked. pressed and released only start and end the repeat, which
  // on_timer carries out.
  for (const auto& s : steps) {
    connect(s.first, &QPushButton::clicked, this, s.second);
    connect(s.first, &QPushButton::pressed, this,
            &CQFrame_Eib_Control_RGB_Fernv::slot_step_pressed);
    connect(s.first, &QPushButton::released, this,
            &CQFrame_Eib_Control_RGB_Fernv::slot_step_released);
  }
  connect(m_button_auto, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_RGB_Fernv::slot_button_auto);
  connect(m_button_sel_color, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_RGB_Fernv::slot_button_sel_color);

  // Disabling the frame also disables the keys inside it, so they do not operate in the editor.
  // The event filter lets this panel see the widgets' events first.
  if (edit_mode()) {
    m_frame->setEnabled(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_frame, m_button_time_auto_plus, m_button_time_auto_minus,
                                         m_button_auto, m_button_sel_color}) {
      w->installEventFilter(this);
    }
    for (QWidget* w : m_button_f) w->installEventFilter(this);
  }

  // What the panel kept while the widgets were not built.
  m_lcd_red->display(m_reading_red);
  m_lcd_green->display(m_reading_green);
  m_lcd_blue->display(m_reading_blue);
  m_lcd_time_auto->display(m_reading_time_auto);
  m_lcd_time_dimm->display(m_reading_time_dimm);
  // A null sheet means that no colour has been worked out yet, and the label keeps its default
  // look.
  if (!m_swatch_sheet.isNull()) m_label_name->setStyleSheet(m_swatch_sheet);
  for (int i = 0; i < COLOURS; ++i) {
    if (!m_f_sheets[i].isNull()) m_button_f[i]->setStyleSheet(m_f_sheets[i]);
  }
  // setDown changes only the look and emits no click, so replaying the state sends nothing.
  if (m_auto_down) m_button_auto->setDown(true);
  if (m_auto_shown >= 0) show_auto_state(m_auto_shown != 0);
  m_label_name->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
  // If set_eib_control has not run yet, it will call configure_look itself; if it has, its widget
  // steps were skipped and are made up for here.
  if (m_configured) configure_look();
  if (m_geometry_set) fit_auto_label();
}

// Copies the block's units into the panel. Inputs 3 to 10 are the stored colours F1 to F8, and the
// transition time follows them at 11, away from the cycle time at 1.
void CQFrame_Eib_Control_RGB_Fernv::take_block(const _logic_gui_control& block) {
  const _eib_unit* in = block.EibUnitIn;
  m_unit_auto = in[0];
  m_unit_time_auto = in[1];
  m_unit_sel_color = in[2];
  for (int i = 0; i < COLOURS; ++i) m_unit_color[i] = in[3 + i];
  m_unit_time_dimm = in[11];
  m_unit_red = block.EibUnitOut[0];
  m_unit_green = block.EibUnitOut[1];
  m_unit_blue = block.EibUnitOut[2];
  // The outputs carry plain numbers 0 to 255, not percentages.
  for (_eib_unit* unit : {&m_unit_red, &m_unit_green, &m_unit_blue}) {
    if (unit->Eis_Typ == EIS_PERCENT) unit->Eis_Typ = EIS_COUNTER8;
  }
}

// The base call comes first because the rest works on m_eib_control. m_busy blocks time_step until
// the panel is set up.
void CQFrame_Eib_Control_RGB_Fernv::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  m_busy = true;
  _eib_control& c = m_eib_control;
  if (c.Step < 1) c.Step = 1;
  if (c.Param_Str[0][0] == '\0') m_logic_id = 0;
  bind_block();
  // Other times reach their display through on_eib_telegram; a constant one is shown here, once
  // the block is bound.
  if (m_unit_time_auto.is_constant()) {
    show_reading(m_lcd_time_auto, m_reading_time_auto, unit_number(m_unit_time_auto));
  }
  if (m_unit_time_dimm.is_constant()) {
    show_reading(m_lcd_time_dimm, m_reading_time_dimm, unit_number(m_unit_time_dimm));
  }
  if (edit_mode()) show_auto_state(true);
  configure_look();
  // From now on a later build_widgets repeats configure_look.
  m_configured = true;
  m_busy = false;
}

// Runs from set_eib_control and, if the widgets came later, again from build_widgets. The steps
// before look_built() do not touch the widgets made there.
void CQFrame_Eib_Control_RGB_Fernv::configure_look() {
  apply_compact(nullptr);
  if (m_eib_control.Param_Float[1] == 0 && !edit_mode()) m_button_typ->hide();
  if (look_built()) {
    // A constant time cannot be set, so its step keys go and only the display stays.
    if (m_unit_time_auto.is_constant()) {
      m_button_time_auto_minus->hide();
      m_button_time_auto_plus->hide();
    }
    if (m_unit_time_dimm.is_constant()) {
      m_button_time_dimm_minus->hide();
      m_button_time_dimm_plus->hide();
    }
    if (edit_mode()) {
      // In the editor only F1 to F4, the first key row, remain visible.
      for (int i = 4; i < COLOURS; ++i) m_button_f[i]->hide();
    }
  }
  update_tooltip();
}

void CQFrame_Eib_Control_RGB_Fernv::update_caption() {
  CQFrame_Eib_Control_Logic_Panel::update_caption();
  if (m_label_name)
    m_label_name->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
}

void CQFrame_Eib_Control_RGB_Fernv::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  // Remembered so that build_widgets can fit the label if the geometry arrived before the widgets.
  m_geometry_set = true;
  if (look_built()) fit_auto_label();
}

// Needs built widgets, since it uses both pointers unchecked. A key 14 pixels high still gives the
// label 20; one of 32 gives 32.
void CQFrame_Eib_Control_RGB_Fernv::fit_auto_label() {
  m_label_auto->setMaximumHeight(std::max(m_button_auto->height(), MIN_AUTO_LABEL_HEIGHT));
}

void CQFrame_Eib_Control_RGB_Fernv::update_unit_tooltips() {
  if (!look_built()) return;
  set_unit_tooltip(m_lcd_red, m_unit_red);
  set_unit_tooltip(m_lcd_green, m_unit_green);
  set_unit_tooltip(m_lcd_blue, m_unit_blue);
}

// Reads the kept readings, not the displays, and so works before the widgets exist. The bounds
// matter because QColor treats components outside 0 to 255 as invalid.
QColor CQFrame_Eib_Control_RGB_Fernv::shown_colour() const {
  return QColor(TruncToInt(m_reading_red, 0, 255), TruncToInt(m_reading_green, 0, 255),
                TruncToInt(m_reading_blue, 0, 255), 255);
}

// The sheet is stored before the label is tested, so a colour arriving early is not lost.
void CQFrame_Eib_Control_RGB_Fernv::refresh_swatch() {
  m_swatch_sheet = LogicBackgroundStyle(shown_colour());
  if (m_label_name) m_label_name->setStyleSheet(m_swatch_sheet);
}

void CQFrame_Eib_Control_RGB_Fernv::set_f_sheet(int i, const QString& sheet) {
  m_f_sheets[i] = sheet;
  if (m_button_f[i]) m_button_f[i]->setStyleSheet(sheet);
}

// Records the state even without a label; build_widgets then shows it. Running is white on red,
// off uses the record's own off colour.
void CQFrame_Eib_Control_RGB_Fernv::show_auto_state(bool running) {
  m_auto_shown = running ? 1 : 0;
  if (!m_label_auto) return;
  const QColor white(255, 255, 255);
  if (running) {
    m_label_auto->setText(tr("läuft..."));
    m_label_auto->setStyleSheet(
        ColourStyle(QColor(255, 0, 0), white) +
        " border: 1px solid black; border-radius: 3px; text-align: center; ");
    return;
  }
  m_label_auto->setText(tr("aus"));
  m_label_auto->setStyleSheet(
      ColourStyle(RecordColor(m_eib_control.Bg_Color_Off), white) +
      " border: 1px solid black; border-radius: 3px; text-align: center center; ");
}

// Tests the units one after another without returning at the first match, so one telegram can
// update several of them when they share an address.
int CQFrame_Eib_Control_RGB_Fernv::on_eib_telegram(_eib_telegram telegram) {
  // The result is ignored because the panel does not display the selected colour number.
  match_unit_telegram(m_unit_sel_color, telegram);
  if (match_unit_telegram(m_unit_auto, telegram)) {
    const bool running = unit_number(m_unit_auto) != 0;
    // Kept apart from m_auto_shown: the editor shows the running label without pressing the key
    // down.
    m_auto_down = running;
    if (m_button_auto) m_button_auto->setDown(running);
    show_auto_state(running);
  }
  if (match_unit_telegram(m_unit_time_auto, telegram))
    show_reading(m_lcd_time_auto, m_reading_time_auto, unit_number(m_unit_time_auto));
  if (match_unit_telegram(m_unit_time_dimm, telegram))
    show_reading(m_lcd_time_dimm, m_reading_time_dimm, unit_number(m_unit_time_dimm));
  const struct {
    _eib_unit* unit;
    QLCDNumber* lcd;
    double* reading;
  } outputs[] = {{&m_unit_red, m_lcd_red, &m_reading_red},
                 {&m_unit_green, m_lcd_green, &m_reading_green},
                 {&m_unit_blue, m_lcd_blue, &m_reading_blue}};
  for (const auto& o : outputs) {
    if (!match_unit_telegram(*o.unit, telegram)) continue;
    show_reading(o.lcd, *o.reading, unit_number(*o.unit));
    // The swatch follows each channel separately. Going from (255, 0, 0) to (0, 0, 255) it turns
    // black after the red telegram and blue after the blue one.
    refresh_swatch();
  }
  for (int i = 0; i < COLOURS; ++i) {
    if (!match_unit_telegram(m_unit_color[i], telegram)) continue;
    set_f_sheet(i, LogicBackgroundStyle(ColourOfNumber(unit_number(m_unit_color[i]))));
    refresh_swatch();
    // One telegram recolours at most one F key, the first that matches.
    break;
  }
  return CQFrame_Eib_Control::on_eib_telegram(telegram) != 0 ? 1 : 0;
}

// Adds step to the kept reading, stops at 0 and sends the result. At 0 a step of -1 gives -1,
// which becomes 0, and 0 is sent again. m_busy keeps a nested call or one during set_eib_control
// from sending.
void CQFrame_Eib_Control_RGB_Fernv::time_step(QLCDNumber* lcd, double& reading,
                                              const _eib_unit& unit, double step) {
  if (m_busy) return;
  m_busy = true;
  double value = reading + step;
  if (value < 0) value = 0;
  show_reading(lcd, reading, value);
  // Sends the reading rather than value, so that the bus gets what the panel keeps.
  send_unit_value(unit, reading);
  m_busy = false;
}

void CQFrame_Eib_Control_RGB_Fernv::slot_button_time_auto_plus() {
  time_step(m_lcd_time_auto, m_reading_time_auto, m_unit_time_auto, 1);
}
void CQFrame_Eib_Control_RGB_Fernv::slot_button_time_auto_minus() {
  time_step(m_lcd_time_auto, m_reading_time_auto, m_unit_time_auto, -1);
}
void CQFrame_Eib_Control_RGB_Fernv::slot_button_time_dimm_plus() {
  time_step(m_lcd_time_dimm, m_reading_time_dimm, m_unit_time_dimm, 1);
}
void CQFrame_Eib_Control_RGB_Fernv::slot_button_time_dimm_minus() {
  time_step(m_lcd_time_dimm, m_reading_time_dimm, m_unit_time_dimm, -1);
}

// Starts the delay before the repeat. The tick has to be woken because it may be idle while
// tick_needed is false.
void CQFrame_Eib_Control_RGB_Fernv::slot_step_pressed() {
  m_repeat_count = REPEAT_DELAY_TICKS;
  wake_tick();
}

// m_f_count is not cleared on release, so after a short F key press this stays true until the
// count has run out.
bool CQFrame_Eib_Control_RGB_Fernv::tick_needed() const {
  return m_repeat_count != 0 || m_repeat || m_f_count != 0;
}

// Clears both the waiting and the running repeat, so a press shorter than the delay never repeats.
void CQFrame_Eib_Control_RGB_Fernv::slot_step_released() {
  m_repeat_count = 0;
  m_repeat = false;
}

// Recalls a colour by sending its number counted from 1: F3, at index 2, sends 3.
void CQFrame_Eib_Control_RGB_Fernv::slot_button_f1_clicked(CQFrame_Eib_Control_PushButton* button) {
  for (int i = 0; i < COLOURS; ++i) {
    if (m_button_f[i] == button) send_unit_value(m_unit_sel_color, i + 1);
  }
}

// Every F key press restarts the full count, so time held on an earlier key does not add to this
// one.
void CQFrame_Eib_Control_RGB_Fernv::slot_button_f1_pressed(CQFrame_Eib_Control_PushButton*) {
  m_f_count = STORE_TICKS;
  wake_tick();
}

// Nothing to cancel here: when the count ends, on_timer stores only if a key is still down.
void CQFrame_Eib_Control_RGB_Fernv::slot_button_f1_released(CQFrame_Eib_Control_PushButton*) {}

void CQFrame_Eib_Control_RGB_Fernv::slot_button_auto() {
  // Qt has already toggled the checkable key when clicked arrives. This undoes it, because the
  // shown state follows the telegram and not the click.
  m_button_auto->setChecked(false);
  send_unit_value(m_unit_auto, unit_number(m_unit_auto) == 0 ? 1 : 0);
}

void CQFrame_Eib_Control_RGB_Fernv::slot_button_sel_color() {
  // The cycle is switched off before the dialog opens, so that it does not change the colour being
  // picked. It stays off if the dialog is cancelled.
  send_unit_value(m_unit_auto, 0);
  QColor colour = shown_colour();
  if (!PromptGetColor(this, colour)) return;
  show_reading(m_lcd_red, m_reading_red, colour.red());
  show_reading(m_lcd_green, m_reading_green, colour.green());
  show_reading(m_lcd_blue, m_reading_blue, colour.blue());
  // The readings are sent as three separate writes; the swatch is recoloured when matching
  // telegrams come in.
  send_unit_value(m_unit_red, m_reading_red);
  send_unit_value(m_unit_green, m_reading_green);
  send_unit_value(m_unit_blue, m_reading_blue);
}

// Stores the shown colour under key n, which must be 1 to COLOURS because it indexes m_unit_color
// with n - 1.
void CQFrame_Eib_Control_RGB_Fernv::colour_key(int n) {
  const QColor colour = shown_colour();
  _eib_unit& unit = m_unit_color[n - 1];
  // Red is the high byte: (255, 128, 0) becomes 16744448, the inverse of ColourOfNumber.
  const double number = (colour.red() << 16) | (colour.green() << 8) | colour.blue();
  // The number is encoded into the unit and read back, so the value sent and the key's colour are
  // what the unit's data type can carry.
  EncodeEisValue(number, unit.Eis_Typ, unit.Value);
  send_unit_value(unit, unit_number(unit));
  set_f_sheet(n - 1, LogicBackgroundStyle(ColourOfNumber(unit_number(unit))));
  // Selected last, so that the number n already stands for the new colour.
  send_unit_value(m_unit_sel_color, n);
}

// Runs two independent countdowns, one for the step keys' repeat and one for storing a colour. The
// repeat starts in the same tick in which its count reaches 0.
void CQFrame_Eib_Control_RGB_Fernv::on_timer() {
  CQFrame_Eib_Control::on_timer();
  if (m_repeat_count != 0 && --m_repeat_count == 0) m_repeat = true;
  if (!look_built()) return;
  if (m_f_count != 0 && --m_f_count == 0) {
    for (int i = 0; i < COLOURS; ++i) {
      // Only a key still held stores, and the break limits it to the first one found.
      if (!m_button_f[i]->isDown()) continue;
      colour_key(i + 1);
      break;
    }
  }
  if (!m_repeat) return;
  // While the repeat runs, a held key steps once per tick through the same slot as a tap, so each
  // step is also sent.
  if (m_button_time_auto_plus->isDown()) slot_button_time_auto_plus();
  if (m_button_time_auto_minus->isDown()) slot_button_time_auto_minus();
  if (m_button_time_dimm_plus->isDown()) slot_button_time_dimm_plus();
  if (m_button_time_dimm_minus->isDown()) slot_button_time_dimm_minus();
}
