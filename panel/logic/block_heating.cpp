// The description entries of the room and heating control blocks:
// single-room controller, PID controller, summer/winter changeover and
// room-sensor mode split, all shown by the description widget. None has an
// invertible pin.
#include "block_desc.h"

namespace {

// Gain rows of the room controller show three decimals.
constexpr int GAIN_DECIMALS = 3;

}  // namespace

// In each entry the slot of a number row equals its Param index, which makes a shifted row easy to
// spot. The room controller keeps its type in TypLogic (0 "Zweipunkt", 1 "PID Regler"), whereas
// the PID block keeps its output type as a double in Param 7, so "Inkrementell" is stored as 1.0.
// Pin and row texts double as translation keys, so rewording one loses its translation. Numbers in
// brackets such as "(55)" are only label text and set neither a default nor a limit. column_desc()
// derives the cell heights: seven inputs and five outputs span seven and five grid rows.
std::vector<BlockWidgetDesc> heating_block_descs() {
  return {
      column_desc(
          LOGIC_TYP_EINZELRR,
          named_pins({"Betriebsart", "Soll Komfort", "Soll Standby", "Soll Nacht", "Raumfühler",
                      "Sperre Ein", "Heizen=1,Kühlen=0"}),
          named_pins({"Ventil Heizen", "Ventil Kühlen", "Ventil 0-100%", "PID Y(Info.)",
                      "Soll Akt.(Info.)"}),
          0,
          {param_row(0, "Laufzeit", 0),
           param_row(1, "Hysterese (Zweipunkt)", 1),
           param_row(2, "Verstärkung P", 2, GAIN_DECIMALS),
           param_row(3, "Verstärkung/Zeit I", 3, GAIN_DECIMALS),
           param_row(4, "Frostschutztemperatur", 4),
           {BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, {"Zweipunkt", "PID Regler"}}}),
      column_desc(LOGIC_TYP_PID, named_pins({"Sollwert", "Istwert", "Sperre"}),
                  named_pins({"PID Y", "Prozent", "PWM"}), 0,
                  {param_row(0, "Regelzeit", 0),
                   param_row(1, "Verstärkung P", 1),
                   param_row(2, "Verstärkung/Zeit I", 2),
                   param_row(3, "Differenzial D", 3),
                   param_row(4, "Ausgang Minimum", 4),
                   param_row(5, "Ausgang Maximum", 5),
                   param_row(6, "PWM Zeitbasis", 6),
                   {BlockRowKind::ChoiceCopy,
                    0,
                    "Typ Prozentausgang",
                    logic_param_field(7),
                    {"Absolut", "Inkrementell"}}}),
      column_desc(LOGIC_TYP_SO_WINT_UMSCH,
                  named_pins({"Aussentemperatur", "Tage Durschnitt (1-7)", "Schwellwert"}),
                  named_pins({"Sommerbetrieb", "Durchschnitt Stunde", "Durchschnitt Gesamt",
                              "Anzahl Messwerte", "Durchschnitt OK"}),
                  2, {param_row(0, "Warten bis alle Messwerte erfasst\n(1=warten)", 0)}),
      column_desc(LOGIC_TYP_RAUMF, named_pins({"Raumfühler", "Abgleich +/-", "Betriebsart Autom."}),
                  named_pins({"Raumfühler", "Betriebsart", "Handbtr."}), 2,
                  {param_row(0, "Grenzwert Komfort >= (55)", 0),
                   param_row(1, "Grenzwert Komfort Offset Ausgang +/- (51.2)", 1),
                   param_row(2, "Grenzwert Absenk Nacht >= (105)", 2),
                   param_row(3, "Grenzwert Absenk Nacht Offset Ausgang +/- (102.4)", 3),
                   param_row(4, "Grenzwert Standby >= (158)", 4),
                   param_row(5, "Grenzwert Standby Offset Ausgang +/- (153.6)", 5)}),
  };
}
