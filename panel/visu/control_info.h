// Information text of a page control: its type, its action and its data
// points with addresses and EIS types. Shown as the control's tooltip and
// by the page editor for the current control. Depends on the record only.
#pragma once

#include <QString>

#include "eib_control.h"
#include "eib_unit.h"

// "Typ: Button\n" and so on; empty for 20 and numbers above 33.
QString ControlTypeLine(int typ);
// "0:Schalten_..." to "6:Klang_abspielen\n"; empty outside 0 to 6.
QString ControlActionLine(int toggle);
// "\nEIS_Typ_1__Bit_(Schalten)" and so on; empty for 0 and above 15.
QString ControlEisLine(int eis);
// The whole information text of a record.
QString ControlInfoText(const _eib_control& control);

// Text of a fixed-width Latin-1 record field (up to its first zero).
QString Latin1Field(const char* field, size_t size);

// The data-point tooltip in the panel's language: "EIB Name:
// \"<name>\"\nAdresse: <main>/<middle>/<sub>" with the write address, then
// "\nEIS " and the type text ("Typ 1 - Bit (Schalten)") for a type 0 to 15.
QString DataPointTooltip(const _eib_unit& unit);
