// The description entries of the heating-mixer blocks: simple mixer,
// weather-compensated flow and return circuits, the blind-actuator drive
// and the run-time driven valve, all shown by the description widget. None
// has an invertible pin.
#include "block_desc.h"

namespace {

// Gain rows show three decimals.
constexpr int GAIN_DECIMALS = 3;

// The dialog's number boxes start out with one decimal, at which a gain of 0.025 would read 0.0.
// Three decimals keep such gains visible and editable.
BlockRowDesc gain(int slot, const char* label, int param) {
  return param_row(slot, label, param, GAIN_DECIMALS);
}

// Puts the eight inputs common to the flow and return circuits first and appends the extra ones.
// An empty list gives 8 pins; the return circuit's three extras give 11, with "F.Rücklauf" at
// index 8. New inputs belong at the end, as an insertion would renumber the pins behind it.
std::vector<BlockPinDesc> circuit_inputs(std::initializer_list<const char*> more) {
  std::vector<BlockPinDesc> pins =
      named_pins({"Betriebsart", "Soll Komfort", "Soll Standby", "Soll Nacht", "F.Vorlauf",
                  "F.Aussen", "F.Raum", "Sperre"});
  // The list made by named_pins() serves this loop alone and lives until the loop ends, so its
  // entries can be moved out.
  for (BlockPinDesc& pin : named_pins(more)) pins.push_back(std::move(pin));
  return pins;
}

}  // namespace

// A pin's place in its list is its pin number, and the last argument of a row is its Param index,
// so neither may be reordered freely. The two circuits look alike but differ in numbering: the
// return circuit has two extra rows at 3 and 4, which puts "Laufzeit" at 5 instead of 3 and the P
// gain at 9 instead of 7. Its rows fill number slots 0 to 15, the last the dialog has. For
// MISCHER_MAN, check slots 0 and 1 edit parameters 2 and 3, because slots count per row kind.
std::vector<BlockWidgetDesc> mixer_block_descs() {
  return {
      column_desc(LOGIC_TYP_MISCHER_STAND,
                  named_pins({"Sollwert", "F.Vorlauf", "Sperre", "Kühlbetrieb"}),
                  named_pins({"MK Auf", "MK Zu", "Prozent", "Pumpe", "PID Y"}), 2,
                  {param_row(0, "Laufzeit", 0), gain(1, "Verstärkung P", 1),
                   gain(2, "Verstärkung/Zeit I", 2)}),
      column_desc(
          LOGIC_TYP_MISCHER_VL, circuit_inputs({}),
          named_pins({"MK Auf", "MK Zu", "Prozent", "Pumpe", "PID Y", "VL Soll", "PWM", "Timer"}),
          0,
          {param_row(0, "Temperatur Frostschutzbetrieb", 0),
           param_row(1, "Vorlauf Min. Temperatur", 1), param_row(2, "Vorlauf Max. Temperatur", 2),
           param_row(3, "Laufzeit", 3), param_row(4, "Heizkurve (Max. VL bei Aussentemp.)", 4),
           param_row(5, "Raumfühlereinfluss", 5), param_row(6, "Heizkörper Exponent", 6),
           gain(7, "Verstärkung P", 7), gain(8, "Verstärkung/Zeit I", 8),
           param_row(9, "Aussen Abschaltung", 9), param_row(10, "Raum Abschaltung (+/-)", 10),
           param_row(11, "Soll Offset (+/-)", 11),
           param_row(12, "Min. Pausenzeit(0=Automatisch)", 12),
           param_row(13, "Max. Taktzeit(0=Automatisch)", 13)}),
      column_desc(
          LOGIC_TYP_MISCHER_RL, circuit_inputs({"F.Rücklauf", "Freig.Soll Extern", "Soll Extern"}),
          named_pins(
              {"MK Auf", "MK Zu", "Prozent", "Pumpe", "PID Y", "VL Soll", "Timer", "RL Begr"}),
          0,
          {param_row(0, "Temperatur Frostschutzbetrieb", 0), param_row(1, "Vorlauf Min.", 1),
           param_row(2, "Vorlauf Max. Heizbetrieb", 2),
           param_row(3, "Rücklauf Max. Heizbetrieb", 3), param_row(4, "Rücklauf Max. Extern", 4),
           param_row(5, "Laufzeit", 5), param_row(6, "Heizkurve (Max. VL bei Aussentemp.)", 6),
           param_row(7, "Raumfühlereinfluss", 7), param_row(8, "Heizkörper Exponent", 8),
           gain(9, "Verstärkung P", 9), gain(10, "Verstärkung/Zeit I", 10),
           param_row(11, "Aussen Abschaltung", 11), param_row(12, "Raum Abschaltung (+/-)", 12),
           param_row(13, "Soll Offset (+/-)", 13),
           param_row(14, "Min. Pausenzeit(0=Automatisch)", 14),
           param_row(15, "Max. Taktzeit(0=Automatisch)", 15)}),
      column_desc(LOGIC_TYP_MISCHER_JAL_AKT, named_pins({"MK Auf", "MK Zu"}),
                  named_pins({"Auf/Ab (1=Auf,0=Zu)", "Stop"}), 2, {param_row(0, "Reserve", 0)}),
      column_desc(LOGIC_TYP_MISCHER_MAN,
                  named_pins({"Prozent", "Freigabe", "Laufzeit", "Manuell Auf", "Manuell Zu"}),
                  named_pins({"MK Auf", "MK Zu", "Istwert", "Autoabgleich"}), 2,
                  {param_row(0, "Laufzeit Überlauf Auf/Zu", 0),
                   param_row(1, "Zyklischer Abgleich in s\n(0=aus)", 1),
                   {BlockRowKind::CheckValue, 0, "Abgleich beim Start", logic_param_field(2)},
                   {BlockRowKind::CheckValue, 1, "Abgleich bei Freigabe", logic_param_field(3)}}),
  };
}
