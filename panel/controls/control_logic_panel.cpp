/*
 * Ties a remote panel to one block of the logic file and does the work the panels share. In edit
 * mode slot_button_typ opens the chooser and slot_popup_gui stores the chosen name in
 * Param_Str[0]. bind_block later looks that name up, hands the block to the derived class through
 * take_block and collects the pin addresses that telegram_addresses reports. The widgets come
 * late, when update_style_sheet calls build_look, so show_reading keeps values that arrive
 * earlier.
 */
#include "control_logic_panel.h"

#include <QEvent>

#include <QCursor>
#include <QFrame>
#include <QLCDNumber>
#include <QMenu>
#include <QStringList>
#include <cstring>
#include <limits>

#include "control_common.h"
#include "eis_codec.h"
#include "ini_file.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/dlg_control_options.h"
#include "visu/qframe_eib_control_pushbutton.h"
#include "visu/visu_services.h"

namespace {

// Reads the blocks of the logic file in order, from section 0 to the first
// one that is not in use, and calls fn(n, block) for each; fn returns false
// to stop. The file is only read.
template <class Fn>
void ForEachLogicBlock(Fn fn) {
  CIniFile ini;
  ini.Read(std::string(g_config.BaseDir) + g_config.PathConfig, LOGIC_FILE_NAME);
  _logic_gui_control block;
  // The same block object is filled anew for each section, so fn has to copy what it wants to
  // keep. A gap ends the walk: with sections 0, 1 and 3 in use, section 3 is not reached.
  for (int n = 0;; ++n) {
    read_control(n, ini, block, g_config);
    if (block.UseIt == 0) return;
    if (!fn(n, block)) return;
  }
}

QString BlockName(const _logic_gui_control& block) {
  return Latin1Field(block.Name, sizeof(block.Name));
}

QString LogicInfo(int id, const QString& name) {
  return CQFrame_Eib_Control_Logic_Panel::tr("Logik GUI, ID: %1\n%2").arg(id).arg(name);
}

}  // namespace

QString LogicBackgroundStyle(const QColor& color) {
  return QString("background: rgb(%1, %2, %3); ")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue());
}

QString LogicStatusStyle(double value, const QColor& active, uint32_t bg_color_off) {
  const QString border =
      "border-width: 1px; border-style: solid; border-color: rgb(10,10,10); border-radius: 3px; ";
  // Tested in single precision, so a value too small for a float, such as 1e-60, counts as 0.
  // bg_color_off holds red, green and blue from the high byte down: 0x204060 gives rgb(32, 64,
  // 96).
  if (SinglePrecision(value) != 0) return border + LogicBackgroundStyle(active);
  return border + LogicBackgroundStyle(QColor((bg_color_off >> 16) & 0xFF,
                                              (bg_color_off >> 8) & 0xFF, bg_color_off & 0xFF));
}

// family is kept by reference and has to outlive the panel. build_widgets is pure virtual and
// cannot be called from here, so only the frame and the button are made.
CQFrame_Eib_Control_Logic_Panel::CQFrame_Eib_Control_Logic_Panel(QWidget* parent,
                                                                 const _logic_panel_family& family)
    : CQFrame_Eib_Control(parent), m_family(family) {
  InitControlResources();
  m_frame = new QFrame(this);
  m_button_typ = new CQFrame_Eib_Control_PushButton(tr(family.button_text), this);
  connect(m_button_typ, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Logic_Panel::slot_button_typ);
}

bool CQFrame_Eib_Control_Logic_Panel::match_unit_telegram(_eib_unit& unit,
                                                          const _eib_telegram& telegram) {
  if (telegram.cmd == CMD_READ) return false;
  if (!unit.has_addr(telegram.dest)) return false;
  std::memcpy(unit.Value, telegram.data, EIS_DATA_SIZE);
  return true;
}

void CQFrame_Eib_Control_Logic_Panel::send_unit_value(const _eib_unit& unit, double value) {
  if (unit.Eis_Typ == EIS_NONE || !unit.has_write_addr()) return;
  ControlWrite(unit, value);
}

double CQFrame_Eib_Control_Logic_Panel::unit_value(const _eib_unit& unit) {
  _eib_unit copy = unit;
  return DecodeEisValue(copy.Eis_Typ, copy.Value);
}

int CQFrame_Eib_Control_Logic_Panel::unit_int(const _eib_unit& unit) {
  return TruncToInt(SinglePrecision(unit_value(unit)), std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::max());
}

double CQFrame_Eib_Control_Logic_Panel::unit_number(const _eib_unit& unit) {
  if (unit.is_constant()) return unit.get_value();
  return unit_value(unit);
}

QString CQFrame_Eib_Control_Logic_Panel::unit_tooltip(const _eib_unit& unit) {
  return DataPointTooltip(unit);
}

void CQFrame_Eib_Control_Logic_Panel::set_unit_tooltip(QWidget* widget, const _eib_unit& unit) {
  widget->setToolTip(QString());
  widget->setToolTip(unit_tooltip(unit));
}

void CQFrame_Eib_Control_Logic_Panel::update_caption() {
  CQFrame_Eib_Control::update_caption();
  if (m_eib_control.Param_Float[1] != 0 && !edit_mode()) {
    m_button_typ->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
  }
}

// With a heading, its %1 becomes the block number and %2 the info text, replacing the tooltip the
// base set. Without one the base is not called, and the info goes on last.
void CQFrame_Eib_Control_Logic_Panel::update_tooltip() {
  if (m_family.heading) {
    CQFrame_Eib_Control::update_tooltip();
    setToolTip(QString());
    setToolTip(tr(m_family.heading).arg(m_logic_id).arg(m_logic_info));
  }
  update_unit_tooltips();
  if (!m_family.heading) setToolTip(m_logic_info);
}

void CQFrame_Eib_Control_Logic_Panel::build_look() {
  if (m_look_built) return;
  // Set before build_widgets runs, so a call that comes back here during building returns at once
  // instead of building twice.
  m_look_built = true;
  build_widgets();
  // Built into a panel already shown, a widget shows by itself only when told.
  ShowBuiltChildren(this);
}

void CQFrame_Eib_Control_Logic_Panel::show_reading(QLCDNumber* lcd, double& reading, double value) {
  reading = value;
  if (lcd) lcd->display(value);
}

void CQFrame_Eib_Control_Logic_Panel::update_style_sheet() {
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
}

void CQFrame_Eib_Control_Logic_Panel::set_state(bool) {}

void CQFrame_Eib_Control_Logic_Panel::telegram_addresses(std::vector<uint32_t>& out) const {
  CQFrame_Eib_Control::telegram_addresses(out);
  out.insert(out.end(), m_block_addresses.begin(), m_block_addresses.end());
}

// Without a name or a matching block this returns false and leaves the id, info, data points and
// addresses as they were. The first match wins, even when later blocks bear the same name.
bool CQFrame_Eib_Control_Logic_Panel::bind_block() {
  const _eib_control& c = m_eib_control;
  if (c.Param_Str[0][0] == '\0') return false;
  const QString wanted = Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0]));
  bool bound = false;
  ForEachLogicBlock([&](int n, const _logic_gui_control& block) {
    if (!accepts(block.Typ) || BlockName(block) != wanted) return true;
    m_logic_id = n;
    take_block(block);
    // The list is complete before addresses_changed announces it; the other way round, a reader of
    // telegram_addresses could pick up the previous block's keys.
    m_block_addresses.clear();
    for (const _eib_unit& pin : block.EibUnitIn) append_unit_addresses(pin, m_block_addresses);
    for (const _eib_unit& pin : block.EibUnitOut) append_unit_addresses(pin, m_block_addresses);
    addresses_changed();
    m_logic_info = LogicInfo(n, BlockName(block));
    bound = true;
    return false;
  });
  return bound;
}

// Covers the widgets inside m_frame; m_button_typ lies beside it, directly on the control, and is
// not stopped here. Returning true swallows the press.
bool CQFrame_Eib_Control_Logic_Panel::eventFilter(QObject* watched, QEvent* event) {
  if (event && !edit_mode() && m_eib_control.Password[0] != 0 && watched != this &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && m_frame->isAncestorOf(widget) && check_password() == 0) return true;
  }
  return CQFrame_Eib_Control::eventFilter(watched, event);
}

void CQFrame_Eib_Control_Logic_Panel::apply_compact(QWidget* status) {
  const _eib_control& c = m_eib_control;
  if (!edit_mode()) {
    // Reaches just the widgets that exist at this point. Installing the filter again on a later
    // call does no harm, as Qt keeps one entry per filter object.
    for (QWidget* widget : m_frame->findChildren<QWidget*>()) widget->installEventFilter(this);
  }
  if (c.Param_Float[1] != 0) {
    if (status) status->hide();
    m_frame->hide();
    m_button_typ->setText(Latin1Field(c.Caption, sizeof(c.Caption)));
    m_button_typ->show();
    return;
  }
  if (status && !edit_mode()) {
    // The status row takes the button's place in run mode: the button's
    // text would show beneath its labels.
    status->show();
    m_button_typ->hide();
  }
  m_frame->show();
}

// In edit mode the button selects the control and opens the chooser, in compact run mode it
// expands or closes the panel, otherwise it does nothing.
void CQFrame_Eib_Control_Logic_Panel::slot_button_typ() {
  if (edit_mode()) {
    set_selected(true);
    emit signal_selected(this);
    fill_chooser();
    return;
  }
  if (m_eib_control.Param_Float[1] == 0) return;
  expand_or_close();
}

void CQFrame_Eib_Control_Logic_Panel::fill_chooser() {
  // popup() below returns while the menu is still open, so the menu is a member and the previous
  // one goes when a new one is made.
  delete m_popup;
  m_popup = new QMenu(this);
  ForEachLogicBlock([&](int n, const _logic_gui_control& block) {
    if (!accepts(block.Typ)) return true;
    QAction* action = m_popup->addAction(QString("ID: %1 - %2").arg(n).arg(BlockName(block)));
    action->setData(n);
    return true;
  });
  if (m_popup->actions().isEmpty()) {
    // Other blocks of the same kind may lie on the sheet: name the ones
    // this control takes.
    QStringList blocks;
    for (const char* block : {m_family.block_a, m_family.block_b})
      if (block) blocks << QStringLiteral("\"%1\"").arg(tr(block));
    ShowInfoBox(tr("Keine passende Logik für dieses Control vorhanden!\n"
                   "Es passen nur diese Bausteine: %1\n"
                   "Bitte Konfigurieren Sie zuerst die Logik.")
                    .arg(blocks.join(QStringLiteral(", "))),
                NO_BLOCK_NOTICE_SECONDS);
    return;
  }
  connect(m_popup, &QMenu::triggered, this,
          [this](QAction* action) { slot_popup_gui(action->data().toInt()); });
  m_popup->popup(QCursor::pos());
}

// Reads the file again to turn the number into a name; if that section is no longer in use,
// nothing changes. The block's data points are not taken here but in bind_block.
void CQFrame_Eib_Control_Logic_Panel::slot_popup_gui(int id) {
  QString name;
  int section = -1;
  ForEachLogicBlock([&](int n, const _logic_gui_control& block) {
    if (n != id) return true;
    section = n;
    name = BlockName(block);
    return false;
  });
  if (section < 0) return;
  _eib_control& c = m_eib_control;
  PutLatin1Field(c.Param_Str[0], sizeof(c.Param_Str[0]), name, sizeof(c.Param_Str[0]) - 1);
  RefreshPageEditor();
  m_logic_id = id;
  m_logic_info = LogicInfo(id, name);
  update_tooltip();
}

void CQFrame_Eib_Control_Logic_Panel::expand_or_close() {
  const _eib_control& c = m_eib_control;
  // isHidden tells whether the frame itself was hidden; isVisible would also be false while a
  // parent is not shown.
  if (!m_frame->isHidden()) {
    set_control_geometry(c.x, c.y, c.w, c.h);
    m_frame->hide();
    m_button_typ->setText(Latin1Field(c.Caption, sizeof(c.Caption)));
    return;
  }
  const int w = m_family.width;
  const int h = m_family.height;
  const int page_w = m_page ? m_page->width() : parentWidget()->width();
  const int page_h = m_page ? m_page->height() : parentWidget()->height();
  // Centres the expanded panel on the record's top left corner and keeps it on the page. With w =
  // 300 and a page 600 wide, c.x = 100 gives 2, c.x = 250 gives 100, and c.x = 500 gives 350,
  // which is pulled back to 300.
  int x = c.x < w / 2 ? 2 : c.x - w / 2;
  if (x + w >= page_w) x = page_w - w;
  int y = c.y < h / 2 ? 2 : c.y - h / 2;
  if (y + h >= page_h) y = page_h - h;
  set_control_geometry(x, y, w, h);
  m_frame->show();
  m_button_typ->setText(tr("Beenden"));
  raise();
}

void CQFrame_Eib_Control_Logic_Panel::show_options() {
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box_double(0, tr("Alle Bedienelemente ausblenden"), &c.Param_Float[1], 0);
  ++dlg.m_row;
  // The derived class adds its rows from m_row on. The whole Param_Float array is copied to the
  // selection below, so its options go along with the shared one.
  add_option_rows(dlg);
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    std::copy(std::begin(from.Param_Float), std::end(from.Param_Float), std::begin(to.Param_Float));
  });
  m_frame->setVisible(c.Param_Float[1] == 0);
  apply_option_rows();
}
