#include "control_classes.h"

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
#include "visu/qframe_eib_control.h"

namespace {

using ControlCreator = CQFrame_Eib_Control* (*)(QWidget* parent);

template <class T>
CQFrame_Eib_Control* Create(QWidget* parent) {
  return new T(parent);
}

struct _control_class_row {
  int typ;
  ControlCreator create;
};

// One row per control class, by type number. Type 0 is the label control:
// every type without a row of its own is created as it.
const _control_class_row kControlClasses[] = {
    {0, &Create<CQFrame_Eib_Control_Label>},
    {1, &Create<CQFrame_Eib_Control_Button>},
    {2, &Create<CQFrame_Eib_Control_Spinbox>},
    {3, &Create<CQFrame_Eib_Control_Slider>},
    {4, &Create<CQFrame_Eib_Control_Progress>},
    {5, &Create<CQFrame_Eib_Control_SlideShow>},
    {6, &Create<CQFrame_Eib_Control_Dial>},
    {7, &Create<CQFrame_Eib_Control_LCD>},
    {8, &Create<CQFrame_Eib_Control_EIBLOG>},
    {9, &Create<CQFrame_Eib_Control_IE>},
    {10, &Create<CQFrame_Eib_Control_LOG>},
    {11, &Create<CQFrame_Eib_Control_TIMER>},
    {12, &Create<CQFrame_Eib_Control_NOTE>},
    {13, &Create<CQFrame_Eib_Control_CALENDER>},
    {14, &Create<CQFrame_Eib_Control_SceneGroup>},
    {15, &Create<CQFrame_Eib_Control_Mischer_Fernv>},
    {16, &Create<CQFrame_Eib_Control_RaumR_Fernv>},
    {17, &Create<CQFrame_Eib_Control_Timer_Fernv>},
    {18, &Create<CQFrame_Eib_Control_MusicPlayer>},
    {19, &Create<CQFrame_Eib_Control_Menu>},
    {21, &Create<CQFrame_Eib_Control_Alarm>},
    {22, &Create<CQFrame_Eib_Control_Rollo>},
    {23, &Create<CQFrame_Eib_Control_RGB_Fernv>},
    {24, &Create<CQFrame_Eib_Control_ErrMsg>},
    {25, &Create<CQFrame_Eib_Control_Fuellst>},
    {26, &Create<CQFrame_Eib_Control_CAM>},
    {27, &Create<CQFrame_Eib_Control_FORM>},
    {28, &Create<CQFrame_Eib_Control_Android>},
    {29, &Create<CQFrame_Eib_Control_Label_Splitt>},
    {30, &Create<CQFrame_Eib_Control_Button_Code>},
    {31, &Create<CQFrame_Eib_Control_Button_RMO>},
    {32, &Create<CQFrame_Eib_Control_CodeSchalter>},
    {33, &Create<CQFrame_Eib_Control_Button_Dimm>},
};

ControlCreator Find(int typ) {
  for (const _control_class_row& row : kControlClasses) {
    if (row.typ == typ) return row.create;
  }
  return nullptr;
}

}  // namespace

CQFrame_Eib_Control* CControl_Classes::create(int typ, QWidget* parent) {
  ControlCreator create = Find(typ);
  if (!create) create = Find(0);
  return create(parent);
}

bool CControl_Classes::has_class(int typ) { return Find(typ) != nullptr; }

CControl_Classes& PanelControlClasses() {
  static CControl_Classes classes;
  return classes;
}
