// The control classes by type number: the controls' implementation of the
// visualisation's control factory (visu/control_factory.h), derived from the
// class column of the control type rows (eib_control_types.h). A type
// number without a row (20, numbers above 33) gets the class of type 0, the
// label control.
#pragma once

#include <cstddef>

#include "visu/control_factory.h"

class QWidget;

// Constructor of a control class: the parent (the page canvas).
using ControlMaker = CQFrame_Eib_Control* (*)(QWidget* parent);

struct ControlClassEntry {
  int typ;
  ControlMaker make;
};

template <class Control>
CQFrame_Eib_Control* make_control(QWidget* parent) {
  return new Control(parent);
}

// The panel's column of a control type row: its class.
#define CONTROL_CLASS_OF_ROW(name, number, cls, ...) {number, &make_control<cls>},

// A new control of the class that serves typ among rows sorted by type, the
// class of type 0 for a number without a row; nullptr when the rows have no
// type 0 either.
CQFrame_Eib_Control* new_control(const ControlClassEntry* rows, size_t count, int typ,
                                 QWidget* parent);
// The classes of every type row, sorted by type; count receives their
// number.
const ControlClassEntry* control_classes(size_t& count);

class CControl_Classes : public CControl_Factory {
 public:
  CQFrame_Eib_Control* create(int typ, QWidget* parent) override;
  bool has_class(int typ) override;
};

// The one table of the program (the main window registers it).
CControl_Classes& PanelControlClasses();
