// The control factory: the class of each control type number. One table
// row per control class (control_factory.cpp); a type number without a row
// (20, numbers above 33, and the types whose class is not there yet) gets
// the class of type 0, the label control.
#pragma once

class CQFrame_Eib_Control;
class QWidget;

// Constructs the control class of typ with parent (the page canvas); the
// record follows with set_eib_control. Never null.
CQFrame_Eib_Control* CreateControlOfType(int typ, QWidget* parent);

// True when typ has a class of its own in the table.
bool ControlTypeHasClass(int typ);
