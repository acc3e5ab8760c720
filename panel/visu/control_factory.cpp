#include "control_factory.h"

#include "controls/control_button.h"
#include "controls/control_button_group.h"
#include "controls/control_label.h"
#include "controls/control_rollo.h"
#include "controls/control_slider.h"
#include "qframe_eib_control.h"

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
    {3, &Create<CQFrame_Eib_Control_Slider>},
    {14, &Create<CQFrame_Eib_Control_SceneGroup>},
    {22, &Create<CQFrame_Eib_Control_Rollo>},
    {29, &Create<CQFrame_Eib_Control_Label_Splitt>},
};

ControlCreator Find(int typ) {
  for (const _control_class_row& row : kControlClasses) {
    if (row.typ == typ) return row.create;
  }
  return nullptr;
}

}  // namespace

CQFrame_Eib_Control* CreateControlOfType(int typ, QWidget* parent) {
  ControlCreator create = Find(typ);
  if (!create) create = Find(0);
  return create(parent);
}

bool ControlTypeHasClass(int typ) { return Find(typ) != nullptr; }
