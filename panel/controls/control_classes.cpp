/*
 * Turns the control type rows into a constant table of type numbers and maker functions, and
 * builds page controls by looking a number up in it. create and has_class search the same table
 * but treat an unlisted number differently: create falls back to the label's row, has_class says
 * false. The factory object keeps no state of its own, so its calls need no order.
 */
#include "control_classes.h"

#include <iterator>

#include "control_alarm.h"
#include "control_android.h"
#include "control_button.h"
#include "control_button_code.h"
#include "control_button_dimm.h"
#include "control_button_group.h"
#include "control_button_rmo.h"
#include "control_calendar.h"
#include "control_cam.h"
#include "control_code_switch.h"
#include "control_dial.h"
#include "control_eiblog.h"
#include "control_errmsg.h"
#include "control_fuellst.h"
#include "control_ie.h"
#include "control_label.h"
#include "control_lcd.h"
#include "control_log.h"
#include "control_menu.h"
#include "control_mischer_fernv.h"
#include "control_music_player.h"
#include "control_note.h"
#include "control_progress.h"
#include "control_raumr_fernv.h"
#include "control_rgb_fernv.h"
#include "control_rollo.h"
#include "control_shape.h"
#include "control_slider.h"
#include "control_slideshow.h"
#include "control_spinbox.h"
#include "control_timer.h"
#include "control_timer_fernv.h"
#include "eib_control_table.h"
#include "visu/qframe_eib_control.h"

namespace {

// Expands to one entry per type row, so a new type needs its header above but no edit here. The
// lookup expects ascending type numbers, which makes the order of the rows matter.
const ControlClassEntry kControlClasses[] = {CONTROL_TYPES(CONTROL_CLASS_OF_ROW)};

}  // namespace

CQFrame_Eib_Control* new_control(const ControlClassEntry* rows, size_t count, int typ,
                                 QWidget* parent) {
  const ControlClassEntry* row = row_of_typ(rows, count, typ);
  // With rows that lack type 0 as well, this second lookup also finds nothing and the caller gets
  // nullptr.
  if (!row) row = row_of_typ(rows, count, CONTROL_TYP_LABEL);
  return row ? row->make(parent) : nullptr;
}

const ControlClassEntry* control_classes(size_t& count) {
  count = std::size(kControlClasses);
  return kControlClasses;
}

CQFrame_Eib_Control* CControl_Classes::create(int typ, QWidget* parent) {
  return new_control(kControlClasses, std::size(kControlClasses), typ, parent);
}

bool CControl_Classes::has_class(int typ) {
  return row_of_typ(kControlClasses, std::size(kControlClasses), typ) != nullptr;
}

CControl_Classes& PanelControlClasses() {
  static CControl_Classes classes;
  return classes;
}
