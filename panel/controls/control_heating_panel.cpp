/*
 * Builds and runs the common part of the heating panels: mode keys, a hand/automatic pair, three
 * set temperatures with arrow keys, and a status line. Readings, shown mode and status are kept in
 * members apart from the widgets, so telegrams can arrive before the widgets exist; build_widgets
 * then shows what was kept. Key slots update the display first and send the value afterwards. They
 * share the flag m_busy, which makes a key slot return at once while another action is under way.
 * Arrow keys also repeat through on_timer while they are held down.
 */
#include "control_heating_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "control_common.h"
#include "visu/control_info.h"
#include "visu/dlg_control_options.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

// Used by set_eib_control when the record has no step; with a step of 0 the arrow keys would send
// the same temperature again and again.
constexpr double DEFAULT_STEP = 0.5;
constexpr int LCD_DIGITS = 5;
constexpr int STATUS_HEIGHT = 28;
constexpr int STATUS_LABEL_HEIGHT = 24;
constexpr int STATUS_FONT_SIZE = 9;

QLCDNumber* MakeLcd(QWidget* parent) {
  auto* lcd = new QLCDNumber(LCD_DIGITS, parent);
  lcd->setSegmentStyle(QLCDNumber::Filled);
  lcd->display(CQFrame_Eib_Control_Heating_Panel::INITIAL_READING);
  return lcd;
}

// The style puts this many pixels between a key's icon and its text.
constexpr int ICON_TEXT_GAP = 4;

// A mode or Hand/Auto key. It is never narrower than its icon and text in
// its current font: a row of keys with less room than the style would like
// gives way from its widest key first, which would cut that key's text. And
// the active mode is drawn with the pressed look of the control's style,
// also while a finger rests on the key or slides off it.
class CMode_Key : public CQFrame_Eib_Control_PushButton {
 public:
  using CQFrame_Eib_Control_PushButton::CQFrame_Eib_Control_PushButton;

  // Adds the style's border, the icon with its gap, and the text width. The border is found as the
  // full width minus the contents width. For example, a border of 8, an icon of 16 + 4 and a text
  // of 50 pixels give a minimum of 78. The height is left to the base class.
  QSize minimumSizeHint() const override {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int frame = option.rect.width() -
                      style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    const int icon =
        option.icon.isNull() ? 0 : option.icon.actualSize(option.iconSize).width() + ICON_TEXT_GAP;
    return QSize(frame + icon + fontMetrics().horizontalAdvance(option.text),
                 CQFrame_Eib_Control_PushButton::minimumSizeHint().height());
  }

  void show_pressed(bool pressed) {
    // Telegrams and keys may report the same state repeatedly; only a change causes a repaint.
    if (m_shown_pressed == pressed) return;
    m_shown_pressed = pressed;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Changes only the style option for this one painting. The button's own down state is not
    // touched, so clicks and isDown() work as on any other key.
    if (m_shown_pressed) option.state |= QStyle::State_Sunken;
    painter.drawControl(QStyle::CE_PushButton, option);
  }

 private:
  bool m_shown_pressed = false;
};

// A key that is not a CMode_Key, or a null pointer, fails the cast and is ignored.
void ShowPressed(QPushButton* key, bool pressed) {
  if (auto* mode_key = dynamic_cast<CMode_Key*>(key)) mode_key->show_pressed(pressed);
}

}  // namespace

// Creates a key of one of two kinds behind the same base type; mode_key selects the one that can
// be shown as pressed. The icon name may be null for a key without an icon.
CQFrame_Eib_Control_PushButton* CQFrame_Eib_Control_Heating_Panel::make_button(const QString& text,
                                                                               const char* icon,
                                                                               QWidget* parent,
                                                                               bool mode_key) {
  auto* button =
      mode_key ? new CMode_Key(text, parent) : new CQFrame_Eib_Control_PushButton(text, parent);
  if (icon) {
    const QPixmap pixmap(QString(":/images/images_intern/%1").arg(icon));
    button->setIcon(pixmap);
    // A key without text, such as an arrow, shows its icon in the picture's own size. A picture
    // that could not be loaded has no size to use, so the default stays.
    if (text.isEmpty() && !pixmap.isNull()) button->setIconSize(pixmap.size());
  }
  return button;
}

CQFrame_Eib_Control_Heating_Panel::CQFrame_Eib_Control_Heating_Panel(
    QWidget* parent, const _logic_panel_family& family)
    : CQFrame_Eib_Control_Logic_Panel(parent, family) {
  m_own_tick = true;
}

// Creates the widgets in a fixed order: frames and grids, keys and displays, connections, then the
// panel's own additions through build_panel, and last the kept state. m_frame and m_button_typ
// must exist before the call, since they are placed first.
void CQFrame_Eib_Control_Heating_Panel::build_widgets() {
  auto* grid = new QGridLayout(this);
  grid->setSpacing(0);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->addWidget(m_frame, 0, 0, 11, 8);
  grid->addWidget(m_button_typ, 11, 0, 1, 8);

  m_frame_grid = new QGridLayout(m_frame);
  m_frame_grid->setContentsMargins(2, 2, 2, 2);
  m_frame_modes = new QFrame(m_frame);
  m_modes_grid = new QGridLayout(m_frame_modes);
  m_modes_grid->setContentsMargins(2, 2, 2, 2);
  m_label_name = new QLabel(tr("Name"), m_frame);
  m_label_room = new QLabel(tr("Raum:"), m_frame_modes);
  m_label_room->setMaximumHeight(35);
  m_lcd_room = MakeLcd(m_frame_modes);

  m_button_mode_komfort =
      make_button(tr("Komfort"), "icon_mischer_komfort.png", m_frame_modes, true);
  m_button_mode_standby =
      make_button(tr("Standby"), "icon_mischer_standby.png", m_frame_modes, true);
  m_button_mode_nacht = make_button(tr("Nacht"), "icon_mischer_nacht.png", m_frame_modes, true);
  m_button_mode_frost = make_button(tr("Frost"), "icon_mischer_frost.png", m_frame_modes, true);
  m_button_mode_hand = make_button(tr("Handbetrieb"), "icon_mischer_hand.png", m_frame_modes, true);
  m_button_mode_auto =
      make_button(tr("Automatikbetrieb"), "icon_mischer_auto.png", m_frame_modes, true);
  CQFrame_Eib_Control_PushButton* const modes[] = {m_button_mode_komfort, m_button_mode_standby,
                                                   m_button_mode_nacht,   m_button_mode_frost,
                                                   m_button_mode_hand,    m_button_mode_auto};
  // The four modes fill row 1 with one column each. Hand and automatic take two columns each in
  // row 2, so both rows have the same width.
  for (int i = 0; i < 4; ++i) m_modes_grid->addWidget(modes[i], 1, i);
  m_modes_grid->addWidget(m_button_mode_hand, 2, 0, 1, 2);
  m_modes_grid->addWidget(m_button_mode_auto, 2, 2, 1, 2);

  const QString caption_style = "border-width: 0px; text-align: left;  border-radius: 0px; ";
  m_label_row_komfort = make_button(tr("Komfort"), "icon_mischer_komfort.png", m_frame);
  m_label_row_standby = make_button(tr("Standby"), "icon_mischer_standby.png", m_frame);
  m_label_row_nacht = make_button(tr("Nacht"), "icon_mischer_nacht.png", m_frame);
  for (QPushButton* b : {m_label_row_komfort, m_label_row_standby, m_label_row_nacht}) {
    b->setStyleSheet(caption_style);
  }
  m_lcd_komfort = MakeLcd(m_frame);
  m_lcd_standby = MakeLcd(m_frame);
  m_lcd_nacht = MakeLcd(m_frame);
  m_button_komfort_minus = make_button(QString(), "icon_arrow_left.png", m_frame);
  m_button_komfort_plus = make_button(QString(), "icon_arrow_right.png", m_frame);
  m_button_standby_minus = make_button(QString(), "icon_arrow_left.png", m_frame);
  m_button_standby_plus = make_button(QString(), "icon_arrow_right.png", m_frame);
  m_button_nacht_minus = make_button(QString(), "icon_arrow_left.png", m_frame);
  m_button_nacht_plus = make_button(QString(), "icon_arrow_right.png", m_frame);

  m_frame_status = new QFrame(this);
  m_frame_status->setMaximumHeight(STATUS_HEIGHT);
  m_frame_status->setFont(QFont("SansSerif", STATUS_FONT_SIZE));
  m_status_grid = new QGridLayout(m_frame_status);
  m_status_grid->setContentsMargins(0, 0, 0, 0);
  // The status line belongs in the row that also holds m_button_typ, and only outside edit mode;
  // in edit mode it is hidden and never enters the grid.
  if (edit_mode()) {
    m_frame_status->hide();
  } else {
    grid->addWidget(m_frame_status, 11, 0, 1, 8);
  }

  connect(m_button_mode_komfort, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_komfort);
  connect(m_button_mode_standby, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_standby);
  connect(m_button_mode_nacht, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_nacht);
  connect(m_button_mode_frost, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_frost);
  connect(m_button_mode_hand, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_hand);
  connect(m_button_mode_auto, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Heating_Panel::slot_button_mode_auto);
  const std::pair<CQFrame_Eib_Control_PushButton*, void (CQFrame_Eib_Control_Heating_Panel::*)()>
      steps[] = {
          {m_button_komfort_plus, &CQFrame_Eib_Control_Heating_Panel::slot_button_komfort_plus},
          {m_button_komfort_minus, &CQFrame_Eib_Control_Heating_Panel::slot_button_komfort_minus},
          {m_button_standby_plus, &CQFrame_Eib_Control_Heating_Panel::slot_button_standby_plus},
          {m_button_standby_minus, &CQFrame_Eib_Control_Heating_Panel::slot_button_standby_minus},
          {m_button_nacht_plus, &CQFrame_Eib_Control_Heating_Panel::slot_button_nacht_plus},
          {m_button_nacht_minus, &CQFrame_Eib_Control_Heating_Panel::slot_button_nacht_minus}};
  // Each arrow key has three connections: clicked makes one step, while pressed and released start
  // and stop the repetition.
  for (const auto& s : steps) {
    connect(s.first, &QPushButton::clicked, this, s.second);
    connect(s.first, &QPushButton::pressed, this,
            &CQFrame_Eib_Control_Heating_Panel::slot_step_pressed);
    connect(s.first, &QPushButton::released, this,
            &CQFrame_Eib_Control_Heating_Panel::slot_step_released);
  }

  // In edit mode the keys must not operate anything. The event filter lets this control see the
  // events of its frames and keys before they do.
  if (edit_mode()) {
    m_frame_modes->setEnabled(false);
    m_frame->setEnabled(false);
    m_frame_modes->installEventFilter(this);
    m_frame->installEventFilter(this);
    for (QWidget* w : modes) w->installEventFilter(this);
    for (const auto& s : steps) s.first->installEventFilter(this);
  }
  build_panel();

  // What the panel kept while the widgets were not built.
  m_lcd_room->display(m_reading_room);
  m_lcd_komfort->display(m_reading_komfort);
  m_lcd_standby->display(m_reading_standby);
  m_lcd_nacht->display(m_reading_nacht);
  // Runs after build_panel so that labels added there are found. A column without a label is
  // skipped. A null string means that nothing was kept for the column, so the label keeps the text
  // or style it was created with; a text that was set to empty is applied.
  for (int column = 0; column < STATUS_COLUMNS; ++column) {
    QLabel* label = m_status_labels[column];
    if (!label) continue;
    if (!m_status_texts[column].isNull()) label->setText(m_status_texts[column]);
    if (!m_status_sheets[column].isNull()) label->setStyleSheet(m_status_sheets[column]);
  }
  show_mode(m_shown_mode);
  // m_shown_hand is negative until a state is known. Neither key is shown as pressed until then.
  if (m_shown_hand >= 0) show_hand_auto(m_shown_hand != 0);
  m_label_name->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
  // If the record was set before the widgets existed, the steps of configure_look that need
  // widgets were left out and are made up for here.
  if (m_configured) configure_look();
}

// Puts the mode frame into the two rows above first_row and the three temperature rows from there
// on, so first_row must be at least 2. With first_row 4 the modes take rows 2 and 3, Komfort 4,
// Standby 5 and Nacht 6. Each row fills seven columns: three for the caption, one for minus, two
// for the display and one for plus. That matches the width of the mode frame.
void CQFrame_Eib_Control_Heating_Panel::place_rows(int first_row) {
  m_frame_grid->addWidget(m_frame_modes, first_row - 2, 0, 2, 7);
  const struct {
    QWidget* caption;
    QWidget* minus;
    QWidget* lcd;
    QWidget* plus;
  } rows[] = {{m_label_row_komfort, m_button_komfort_minus, m_lcd_komfort, m_button_komfort_plus},
              {m_label_row_standby, m_button_standby_minus, m_lcd_standby, m_button_standby_plus},
              {m_label_row_nacht, m_button_nacht_minus, m_lcd_nacht, m_button_nacht_plus}};
  int row = first_row;
  for (const auto& r : rows) {
    m_frame_grid->addWidget(r.caption, row, 0, 1, 3);
    m_frame_grid->addWidget(r.minus, row, 3);
    m_frame_grid->addWidget(r.lcd, row, 4, 1, 2);
    m_frame_grid->addWidget(r.plus, row, 6);
    ++row;
  }
}

// column is both the grid column and the index into m_status_labels, so it must be below
// STATUS_COLUMNS. Registering the label is what lets set_status_text and set_status reach it.
QLabel* CQFrame_Eib_Control_Heating_Panel::add_status_label(const char* text, int column) {
  auto* label = new QLabel(tr(text), m_frame_status);
  label->setMaximumHeight(STATUS_LABEL_HEIGHT);
  m_status_grid->addWidget(label, 0, column);
  m_status_labels[column] = label;
  return label;
}

// The text is kept even when there is no label yet, and build_widgets applies it later.
void CQFrame_Eib_Control_Heating_Panel::set_status_text(int column, const QString& text) {
  m_status_texts[column] = text;
  if (m_status_labels[column]) m_status_labels[column]->setText(text);
}

// Calls the base control directly and then does the panel's own setup. m_busy stays set
// throughout, so a key slot that runs in between sends nothing. The step default is put in before
// update_params, and m_logic_id is reset before bind_block runs.
void CQFrame_Eib_Control_Heating_Panel::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  m_busy = true;
  if (m_eib_control.Step == 0) m_eib_control.Step = DEFAULT_STEP;
  update_params();
  if (m_reset_logic_id) m_logic_id = 0;
  bind_block();
  configure_look();
  // Tells build_widgets that a record has been set, so that it repeats configure_look for widgets
  // created later.
  m_configured = true;
  m_busy = false;
}

// Runs from set_eib_control and again from build_widgets. The look_built checks keep the first run
// away from widgets that do not exist yet.
void CQFrame_Eib_Control_Heating_Panel::configure_look() {
  if (look_built()) configure_after_binding();
  update_tooltip();
  apply_compact(m_frame_status);
  if (look_built()) apply_rows();
}

// The input order of the block is fixed here: 0 is the mode, 1 to 3 are the set temperatures for
// Komfort, Standby and Nacht. The key slots send to these units and finish_telegram compares
// telegrams with them.
void CQFrame_Eib_Control_Heating_Panel::take_block(const _logic_gui_control& block) {
  m_unit_mode = block.EibUnitIn[0];
  m_unit_set_komfort = block.EibUnitIn[1];
  m_unit_set_standby = block.EibUnitIn[2];
  m_unit_set_nacht = block.EibUnitIn[3];
}

void CQFrame_Eib_Control_Heating_Panel::update_caption() {
  CQFrame_Eib_Control_Logic_Panel::update_caption();
  // The name label is null until build_widgets has run, and that method sets the caption itself.
  if (m_label_name)
    m_label_name->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
}

// The parameters mean "hide", so 0 shows a row. Index 2 stands for the hand and automatic keys, 3
// for Standby and 4 for Nacht; the Komfort row has no such setting. The widgets must have been
// built.
void CQFrame_Eib_Control_Heating_Panel::apply_rows() {
  const _eib_control& c = m_eib_control;
  m_button_mode_hand->setVisible(c.Param_Float[2] == 0);
  m_button_mode_auto->setVisible(c.Param_Float[2] == 0);
  for (QWidget* w : std::initializer_list<QWidget*>{
           m_label_row_standby, m_lcd_standby, m_button_standby_plus, m_button_standby_minus}) {
    w->setVisible(c.Param_Float[3] == 0);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_label_row_nacht, m_lcd_nacht,
                                                    m_button_nacht_plus, m_button_nacht_minus}) {
    w->setVisible(c.Param_Float[4] == 0);
  }
}

// The first argument is one lower than the parameter index: 1 goes with Param_Float[2], up to 3
// with Param_Float[4]. The indices must stay the ones apply_rows reads. m_row is left on the next
// free row for whatever is added afterwards.
void CQFrame_Eib_Control_Heating_Panel::add_option_rows(CQFrame_Eib_Control_Options& dlg) {
  _eib_control& c = m_eib_control;
  dlg.add_check_box_double(1, tr("Hand/Automatik ausblenden"), &c.Param_Float[2], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(2, tr("Soll Standby ausblenden"), &c.Param_Float[3], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(3, tr("Soll Nacht ausblenden"), &c.Param_Float[4], 0);
  ++dlg.m_row;
}

void CQFrame_Eib_Control_Heating_Panel::apply_option_rows() { apply_rows(); }

// Modes count from 1, array positions from 0: n = 3 presses the key at index 2, Nacht, and
// releases the other three. A number outside 1 to 4 releases all four. The number is kept even
// without widgets, and finish_telegram uses it to skip a mode that is already shown.
void CQFrame_Eib_Control_Heating_Panel::show_mode(int n) {
  m_shown_mode = n;
  if (!look_built()) return;
  QPushButton* const modes[] = {m_button_mode_komfort, m_button_mode_standby, m_button_mode_nacht,
                                m_button_mode_frost};
  for (int i = 0; i < 4; ++i) ShowPressed(modes[i], i + 1 == n);
}

// Exactly one of the two keys is shown as pressed. The state is stored as 1 or 0 so that it
// differs from the negative starting value.
void CQFrame_Eib_Control_Heating_Panel::show_hand_auto(bool hand) {
  m_shown_hand = hand ? 1 : 0;
  if (!look_built()) return;
  ShowPressed(m_button_mode_hand, hand);
  ShowPressed(m_button_mode_auto, !hand);
}

// The pressed look changes before the value is sent, so the user sees the result without waiting
// for a telegram. m_busy is set during the sending, so a key slot called from within it returns
// without sending again.
void CQFrame_Eib_Control_Heating_Panel::mode_key(int n) {
  if (m_busy) return;
  m_busy = true;
  show_mode(n);
  send_unit_value(m_unit_mode, n);
  m_busy = false;
}

void CQFrame_Eib_Control_Heating_Panel::slot_button_mode_komfort() { mode_key(1); }
void CQFrame_Eib_Control_Heating_Panel::slot_button_mode_standby() { mode_key(2); }
void CQFrame_Eib_Control_Heating_Panel::slot_button_mode_nacht() { mode_key(3); }
void CQFrame_Eib_Control_Heating_Panel::slot_button_mode_frost() { mode_key(4); }

// Hand sends 1 and automatic sends 0 to slot 0 of the record. Saving and restoring the mode is not
// done here but in finish_telegram, when a telegram for that slot comes in.
void CQFrame_Eib_Control_Heating_Panel::slot_button_mode_hand() {
  if (m_busy) return;
  m_busy = true;
  show_hand_auto(true);
  send_unit_value(m_eib_control.EibUnit[0], 1);
  m_busy = false;
}

void CQFrame_Eib_Control_Heating_Panel::slot_button_mode_auto() {
  if (m_busy) return;
  m_busy = true;
  show_hand_auto(false);
  send_unit_value(m_eib_control.EibUnit[0], 0);
  m_busy = false;
}

void CQFrame_Eib_Control_Heating_Panel::step(QLCDNumber* lcd, double& reading,
                                             const _eib_unit& unit, double sign) {
  if (m_busy) return;
  m_busy = true;
  // reading is passed by reference and sent on the next line, so the unit gets the value that
  // show_reading left there. From 21.0 with a Step of 0.5 and sign -1 the new reading is 20.5. No
  // limit is applied here.
  show_reading(lcd, reading, reading + sign * m_eib_control.Step);
  send_unit_value(unit, reading);
  m_busy = false;
}

void CQFrame_Eib_Control_Heating_Panel::slot_button_komfort_plus() {
  step(m_lcd_komfort, m_reading_komfort, m_unit_set_komfort, 1);
}
void CQFrame_Eib_Control_Heating_Panel::slot_button_komfort_minus() {
  step(m_lcd_komfort, m_reading_komfort, m_unit_set_komfort, -1);
}
void CQFrame_Eib_Control_Heating_Panel::slot_button_standby_plus() {
  step(m_lcd_standby, m_reading_standby, m_unit_set_standby, 1);
}
void CQFrame_Eib_Control_Heating_Panel::slot_button_standby_minus() {
  step(m_lcd_standby, m_reading_standby, m_unit_set_standby, -1);
}
void CQFrame_Eib_Control_Heating_Panel::slot_button_nacht_plus() {
  step(m_lcd_nacht, m_reading_nacht, m_unit_set_nacht, 1);
}
void CQFrame_Eib_Control_Heating_Panel::slot_button_nacht_minus() {
  step(m_lcd_nacht, m_reading_nacht, m_unit_set_nacht, -1);
}

// Only starts the countdown. The step for a short press comes from the clicked signal, which a
// button emits on release.
void CQFrame_Eib_Control_Heating_Panel::slot_step_pressed() {
  m_repeat_count = REPEAT_DELAY_TICKS;
  wake_tick();
}

// Ticks are needed while the countdown runs and during the repetition; slot_step_released ends
// both.
bool CQFrame_Eib_Control_Heating_Panel::tick_needed() const {
  return m_repeat_count != 0 || m_repeat;
}

void CQFrame_Eib_Control_Heating_Panel::slot_step_released() {
  m_repeat_count = 0;
  m_repeat = false;
}

void CQFrame_Eib_Control_Heating_Panel::on_timer() {
  CQFrame_Eib_Control::on_timer();
  // The countdown stops at 0 and never goes below it. The tick that reaches 0 already makes the
  // first repeated step, and each later tick makes another. A key held for REPEAT_DELAY_TICKS + 2
  // ticks makes three steps, plus one for the click on release.
  if (m_repeat_count != 0 && --m_repeat_count == 0) m_repeat = true;
  if (!m_repeat || !look_built()) return;
  // m_repeat is shared by all six arrow keys, so isDown() tells which one is held. The slots are
  // the same as for a click and obey m_busy too.
  if (m_button_nacht_plus->isDown()) slot_button_nacht_plus();
  if (m_button_nacht_minus->isDown()) slot_button_nacht_minus();
  if (m_button_komfort_plus->isDown()) slot_button_komfort_plus();
  if (m_button_komfort_minus->isDown()) slot_button_komfort_minus();
  if (m_button_standby_plus->isDown()) slot_button_standby_plus();
  if (m_button_standby_minus->isDown()) slot_button_standby_minus();
}

// Works out the style from the unit's value and keeps it like the status text: applied at once if
// the label exists, otherwise when the widgets are built.
void CQFrame_Eib_Control_Heating_Panel::set_status(int column, const _eib_unit& unit,
                                                   const QColor& active) {
  m_status_sheets[column] = LogicStatusStyle(unit_value(unit), active, m_eib_control.Bg_Color_Off);
  if (m_status_labels[column]) m_status_labels[column]->setStyleSheet(m_status_sheets[column]);
}

// Handles the mode and the Standby and Nacht temperatures first, then the hand/automatic state of
// the control's own slot. A result of 0 only says that the base class did not take the telegram;
// the display may have changed all the same.
int CQFrame_Eib_Control_Heating_Panel::finish_telegram(const _eib_telegram& telegram) {
  if (match_unit_telegram(m_unit_mode, telegram)) {
    const double mode = SinglePrecision(unit_number(m_unit_mode));
    for (int n = 1; n <= 4; ++n) {
      // Only the whole numbers 1 to 4 match a key. Any other mode value leaves the shown mode as
      // it is.
      if (mode != n || m_shown_mode == n) continue;
      m_busy = true;
      show_mode(n);
      m_busy = false;
    }
  }
  if (match_unit_telegram(m_unit_set_standby, telegram))
    show_reading(m_lcd_standby, m_reading_standby, unit_value(m_unit_set_standby));
  if (match_unit_telegram(m_unit_set_nacht, telegram))
    show_reading(m_lcd_nacht, m_reading_nacht, unit_value(m_unit_set_nacht));
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  m_busy = true;
  const double hand = SinglePrecision(unit_number(m_eib_control.EibUnit[0]));
  // The mode is saved only on the change from 0 to another value. A repeated hand telegram must
  // not replace it with a mode chosen during manual operation.
  if (hand != 0 && m_hand_last == 0) m_mode_saved = unit_number(m_unit_mode);
  // On the way back the saved mode is shown and sent. If mode 2 was active when hand was switched
  // on and 4 was chosen meanwhile, switching hand off returns to 2.
  if (hand == 0 && m_hand_last != 0) {
    show_mode(TruncToInt(m_mode_saved, -1, 1000));
    send_unit_value(m_unit_mode, m_mode_saved);
  }
  // Has to follow both comparisons, which need the previous state to recognise a change.
  m_hand_last = hand;
  show_hand_auto(hand != 0);
  m_busy = false;
  return 1;
}

// Each widget gets the tooltip of the unit it shows or sends to, so the four mode keys share one
// unit, and hand and automatic share slot 0. Without widgets there is nothing to set.
void CQFrame_Eib_Control_Heating_Panel::update_common_tooltips() {
  if (!look_built()) return;
  set_unit_tooltip(m_lcd_room, m_unit_room_temp);
  for (QWidget* w : std::initializer_list<QWidget*>{m_button_mode_komfort, m_button_mode_standby,
                                                    m_button_mode_nacht, m_button_mode_frost}) {
    set_unit_tooltip(w, m_unit_mode);
  }
  set_unit_tooltip(m_button_mode_hand, m_eib_control.EibUnit[0]);
  set_unit_tooltip(m_button_mode_auto, m_eib_control.EibUnit[0]);
  set_unit_tooltip(m_lcd_komfort, m_unit_set_komfort);
  set_unit_tooltip(m_lcd_standby, m_unit_set_standby);
  set_unit_tooltip(m_lcd_nacht, m_unit_set_nacht);
}
