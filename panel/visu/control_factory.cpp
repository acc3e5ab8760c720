/*
 * Routes control creation through one plain pointer: register the factory before the first control
 * is made and keep it alive while it is registered.
 */
#include "control_factory.h"

#include "qframe_eib_control.h"

namespace {
CControl_Factory* s_factory = nullptr;
}  // namespace

CControl_Factory* ControlFactory() { return s_factory; }
void SetControlFactory(CControl_Factory* factory) { s_factory = factory; }

CQFrame_Eib_Control* CreateControlOfType(int typ, QWidget* parent) {
  if (s_factory) return s_factory->create(typ, parent);
  return new CQFrame_Eib_Control(parent);
}

bool ControlTypeHasClass(int typ) { return s_factory && s_factory->has_class(typ); }
