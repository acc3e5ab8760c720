// The description entries of the shading blocks: the roller-shutter drive,
// the venetian blind drive with slat angle, and the two shading controllers
// whose pins and parameter are reserved, all shown by the description
// widget. No pin is invertible.
#include "block_desc.h"

namespace {

// The reserved shading controllers: four inputs, one output, one row.
BlockWidgetDesc reserve_desc(int typ) {
  return column_desc(typ, named_pins({"Reserve", "Reserve", "Reserve", "Reserve"}),
                     named_pins({"Reserve"}), 0, {param_row(0, "Reserve", 0)});
}

}  // namespace

std::vector<BlockWidgetDesc> shading_block_descs() {
  return {
      column_desc(LOGIC_TYP_ROLLO,
                  named_pins({"Soll Hoehe %", "Manuell Auf", "Manuell Zu", "Manuell Stopp"}),
                  named_pins({"Auf", "Zu", "Istwert %"}), 0, {param_row(0, "Laufzeit Hoehe", 0)}),
      column_desc(LOGIC_TYP_RAFFSTOR,
                  named_pins({"Soll Hoehe %", "Soll Neigung %", "Manuell Auf", "Manuell Ab",
                              "Manuell Stopp"}),
                  named_pins({"Auf", "Ab", "Istwert Hoehe %", "Istwert Neigung %"}), 0,
                  {param_row(0, "Laufzeit Hoehe", 0), param_row(1, "Laufzeit Neigung", 1)}),
      reserve_desc(LOGIC_TYP_BESCHATTUNG_EINFACH),
      reserve_desc(LOGIC_TYP_BESCHATTUNG_GEREGELT),
  };
}
