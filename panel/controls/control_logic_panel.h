// CQFrame_Eib_Control_Logic_Panel: what the remote panels of one block of
// the daemon's graphical logic share (mixing circuit, room controller, RGB
// light). A panel never talks to the logic: it finds its block by name in
// the logic file quarzel_logic_gui.ini of the configuration directory,
// keeps copies of the data points wired to the block's pins, writes the
// block's inputs with ordinary WRITE telegrams and shows the telegrams of
// those data points.
//
// The binding: in edit mode m_button_typ opens a menu of the blocks of the
// accepted types; the chosen block's Name goes into Param_Str_0 and is
// found again (first block of an accepted type with exactly that Name)
// whenever the control is configured. Compact mode (Param_Float_1 not 0):
// in run mode only m_button_typ shows; it expands the panel to its own
// size and closes it again.
//
// GUI thread only.
#pragma once

#include <QString>

#include "logic_record.h"
#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Options;
class CQFrame_Eib_Control_PushButton;
class QFrame;
class QLCDNumber;
class QMenu;

// What tells the three panels apart in the binding.
struct _logic_panel_family {
  int typ_a;  // accepted block types (typ_b -1: only one)
  int typ_b;
  const char* button_text;  // m_button_typ outside compact run mode
  int width;                // expanded size
  int height;
  const char* heading;  // control tooltip with id and info; null: info alone
  // The toolbox names of the accepted block types (block_b null: only one),
  // told when the sheet holds none of them.
  const char* block_a;
  const char* block_b;
};

class CQFrame_Eib_Control_Logic_Panel : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  // Ticks a held step key waits before it repeats.
  static constexpr int REPEAT_DELAY_TICKS = 8;
  // Seconds the notice "no block" stays.
  static constexpr int NO_BLOCK_NOTICE_SECONDS = 60;

  CQFrame_Eib_Control_Logic_Panel(QWidget* parent, const _logic_panel_family& family);

  bool accepts(int typ) const { return typ == m_family.typ_a || typ == m_family.typ_b; }

  // --- the data points of the block ---

  // The data point takes the telegram: its group address is the write or
  // a listen address (0/0/0 never) and the command carries a value (a READ
  // asks for one and leaves the stored value alone). The 14 data bytes
  // become the stored value.
  static bool match_unit_telegram(_eib_unit& unit, const _eib_telegram& telegram);
  // Writes value unless the data point has no EIS type or no write address.
  static void send_unit_value(const _eib_unit& unit, double value);
  // The stored value decoded by the EIS type.
  static double unit_value(const _eib_unit& unit);
  // The value made single precision and cut toward zero to an integer.
  static int unit_int(const _eib_unit& unit);
  // The same, but a "#" constant stands for its number.
  static double unit_number(const _eib_unit& unit);
  // "EIB Name: ..." with the write address and the EIS type line.
  static void set_unit_tooltip(QWidget* widget, const _eib_unit& unit);
  static QString unit_tooltip(const _eib_unit& unit);

  // --- base operations the binding takes part in ---

  // The control's own addresses and those of every pin of the bound block
  // (the panel's data points are copies of pins).
  void telegram_addresses(std::vector<uint32_t>& out) const override;

  void update_caption() override;
  void update_tooltip() override;
  void update_style_sheet() override;
  void set_state(bool state) override;

  // Builds the widgets now unless they are built; they then show what the
  // panel keeps.
  void build_look();
  bool look_built() const { return m_look_built; }
  void show_options() override;
  // In run mode a control's Password guards the panel's keys and sliders:
  // a press while the password is not given asks for it and goes no
  // further (the user operates the key again), as on every other control
  // that writes.
  bool eventFilter(QObject* watched, QEvent* event) override;

  CQFrame_Eib_Control_PushButton* m_button_typ = nullptr;
  QFrame* m_frame = nullptr;
  QMenu* m_popup = nullptr;
  int m_logic_id = 0;
  QString m_logic_info;
  bool m_busy = false;

 public slots:
  void slot_button_typ();
  void slot_popup_gui(int id);

 protected:
  // The panel's widgets, showing what it keeps.
  virtual void build_widgets() = 0;
  // Shows value on lcd (null while not built) and keeps it in reading.
  static void show_reading(QLCDNumber* lcd, double& reading, double value);
  // Binding step: looks for the block named Param_Str_0 and, when found,
  // sets m_logic_id and m_logic_info and hands the block to take_block.
  // True when bound.
  bool bind_block();
  // Copies the data points of the pins the panel uses.
  virtual void take_block(const _logic_gui_control& block) = 0;
  // Compact-mode visibility of set_eib_control: status may be null.
  void apply_compact(QWidget* status);
  // The panel's own data-point tooltips (after the control tooltip).
  virtual void update_unit_tooltips() {}
  // Option rows after row 0, and their effect after OK.
  virtual void add_option_rows(CQFrame_Eib_Control_Options&) {}
  virtual void apply_option_rows() {}
  // Number of the logic file's sections of accepted blocks (chooser).
  void fill_chooser();

  const _logic_panel_family& m_family;

 private:
  bool m_look_built = false;
  // Keys of the bound block's pin addresses (telegram_addresses).
  std::vector<uint32_t> m_block_addresses;

  void expand_or_close();
};

// The status look of a label: dark thin border and the active colour
// when value is not 0, else the record's Bg_Color_Off.
QString LogicStatusStyle(double value, const QColor& active, uint32_t bg_color_off);
// "background: rgb(r, g, b); "
QString LogicBackgroundStyle(const QColor& color);
