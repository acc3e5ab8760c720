// One more page control type, as a new type adds it: one row like those of
// eib_control_types.h. The tests derive the shared table and the panel's
// control factory from the table's rows and this one; the panel's test
// defines the row's class.
#pragma once

constexpr int CONTROL_TYP_DUMMY = 90;

// Offered in the editor between types 30 (rank 50) and 31 (rank 60).
#define CONTROL_DUMMY_TYPE_ROW(X)                                                        \
  X(DUMMY, 90, CQFrame_Eib_Control_DUMMY, "Typ: Dummy\n", 55, "Dummy", "icon_label.png", \
    "Dummy_%1_%2", 120, 40, OPTIONS | MOBILE)
