// The control classes by type number: the controls' implementation of the
// visualisation's control factory (visu/control_factory.h). One table row
// per control class (control_classes.cpp); a type number without a row (20,
// numbers above 33, and the types whose class is not there yet) gets the
// class of type 0, the label control.
#pragma once

#include "visu/control_factory.h"

class CControl_Classes : public CControl_Factory {
 public:
  CQFrame_Eib_Control* create(int typ, QWidget* parent) override;
  bool has_class(int typ) override;
};

// The one table of the program (the main window registers it).
CControl_Classes& PanelControlClasses();
