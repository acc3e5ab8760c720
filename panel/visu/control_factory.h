// The control factory: the class of each control type number. The classes
// live above the visualisation (controls/control_classes.h holds their
// table); the main window registers that table at start-up, tests register
// it or a fake.
#pragma once

class CQFrame_Eib_Control;
class QWidget;

class CControl_Factory {
 public:
  virtual ~CControl_Factory() = default;
  // Constructs the control class of typ with parent (the page canvas); the
  // record follows with set_eib_control. Never null: a type number without
  // a class of its own gets the class of type 0.
  virtual CQFrame_Eib_Control* create(int typ, QWidget* parent) = 0;
  // True when typ has a class of its own.
  virtual bool has_class(int typ) = 0;
};

// The registered factory; null before one is registered.
CControl_Factory* ControlFactory();
// Registers the factory (nullptr unregisters it). Not owned.
void SetControlFactory(CControl_Factory* factory);

// The registered factory's control of typ; the control base class when no
// factory is registered. Never null.
CQFrame_Eib_Control* CreateControlOfType(int typ, QWidget* parent);

// True when typ has a class of its own in the registered factory.
bool ControlTypeHasClass(int typ);
