/*
 * Holds the table of blocks the logic editor offers, and turns its entries into new block records.
 * build_catalogue writes the table with the helpers tr, plain and stamped, which return a Blk
 * whose chained setters fill in what differs from block to block. logic_catalogue builds it on
 * first use and keeps it; logic_catalogue_entry searches it by slot name. For the LogicNewBlock
 * found there, logic_new_block_record makes the record and logic_generated_name the name, two
 * separate steps, since the record function leaves Name alone.
 */
#include "logic_catalogue.h"

#include <cstdio>
#include <cstring>

namespace {

using K = LogicNameKind;

// A block of the catalogue, filled by chained setters.
struct Blk {
  LogicNewBlock b;
  // Takes what each block must state. What is not passed here (off value, its flag, cycle,
  // parameters, inputs) keeps the defaults of LogicNewBlock until a setter changes it.
  Blk(int typ, int typ_logic, const char* name, K kind, int w, int h, double on) {
    b.typ = typ;
    b.typ_logic = typ_logic;
    b.name = name;
    b.name_kind = kind;
    b.w = w;
    b.h = h;
    b.value_on = on;
  }
  // Sets the value only. The flag that goes with it has its own setter, use_off, so a block with
  // an off value of its own needs both, as the absence timer does with off(1).use_off().
  Blk& off(double value) {
    b.value_off = value;
    return *this;
  }
  // Most blocks that call this leave value_off at its default; the flag alone ends up in the
  // record as UseValueOutOff.
  Blk& use_off() {
    b.use_value_off = 1;
    return *this;
  }
  Blk& zykl(double seconds) {
    b.zykl = seconds;
    return *this;
  }
  // Each pair is an index into the record's Param array and the value stored there. The list
  // replaces an earlier one, so a second call in the same chain would drop the first call's pairs.
  Blk& params(std::vector<std::pair<int, double>> p) {
    b.params = std::move(p);
    return *this;
  }
  // Each pair is an index into EibUnitIn and the text handed to set_name. Only the pointer is
  // kept, so the text must live as long as the catalogue; string literals do. As with params, a
  // second call replaces the list.
  Blk& inputs(std::vector<std::pair<int, const char*>> in) {
    b.inputs = std::move(in);
    return *this;
  }
  // Lets a finished chain be passed straight to entry, which expects a LogicNewBlock. It returns a
  // copy because the Blk at the head of the chain is a temporary that is gone after the full
  // expression.
  operator LogicNewBlock() const { return b; }
};

Blk tr(int typ, int typ_logic, const char* name, int w, int h, double on = 1) {
  // Differs from plain only in the default of the on value, 1 here and 0 there. The clock for
  // switching off passes 0 explicitly, so tr does not imply an on value of 1.
  return Blk(typ, typ_logic, name, K::Translated, w, h, on);
}
// A block whose output value stays 0 unless given.
Blk plain(int typ, int typ_logic, const char* name, int w, int h, double on = 0) {
  return Blk(typ, typ_logic, name, K::Translated, w, h, on);
}
// Counters, mixers and the other blocks with a stamped name.
Blk stamped(int typ, int typ_logic, const char* pattern, int w, int h, double on, double zykl) {
  // Has no defaults for the on value and the cycle, so each use states both. The pattern holds a
  // "%s", which logic_generated_name replaces; without it the name would come out the same for
  // each block.
  return Blk(typ, typ_logic, pattern, K::Stamped, w, h, on).zykl(zykl);
}

// The 16 parameters -1 of the bit-pattern selector.
std::vector<std::pair<int, double>> all_params(double value) {
  std::vector<std::pair<int, double>> p;
  // One pair for each index from 0 to LOGIC_PARAM_COUNT - 1, so no parameter keeps the value of
  // the empty record. A parameter left out of a list does keep it, which is why the selector has
  // to name them all.
  for (int i = 0; i < LOGIC_PARAM_COUNT; ++i) p.emplace_back(i, value);
  return p;
}

// Shared by the two limit comparisons. Index 0 is missing on purpose of the list's form: an input
// not named here gets no text and stays as logic_control_zero made it.
const std::vector<std::pair<int, const char*>> kLimitInputs = {{1, "#1"}, {2, "#10"}, {3, "#1"}};
// Shared by the two weekly clock entries, which also have type, name and size in common and differ
// only in menu text, slot and on value (1 and 0). A change here reaches both. These vectors are
// filled during static initialisation, so the catalogue must not be asked for before that is done.
const std::vector<std::pair<int, const char*>> kClockInputs = {
    {0, "#1"}, {1, "#12"}, {2, "#0"}, {3, "#1"}, {4, "#1"}, {5, "#1"},
    {6, "#1"}, {7, "#1"},  {8, "#1"}, {9, "#1"}, {10, "#1"}};
// Shared by the single and the multiple clock generator; the indexes beyond 2 get no text in
// either.
const std::vector<std::pair<int, const char*>> kBlinkInputs = {{0, "#1"}, {1, "#1"}, {2, "#1"}};

// A null submenu marks an entry that belongs directly to its group. The strings are kept as
// pointers, so they have to be literals or other storage that lasts as long as the catalogue.
LogicCatalogueEntry entry(const char* group, const char* submenu, const char* text,
                          const char* slot, LogicNewBlock block) {
  return {group, submenu, text, slot, std::move(block)};
}
// Carries nothing but its group. The null text and slot set it apart from a real entry, and code
// that walks the catalogue has to test for them before using the strings.
LogicCatalogueEntry separator(const char* group) { return {group, nullptr, nullptr, nullptr, {}}; }

// The entries and logic_catalogue_groups use these same arrays, so an entry's group and the listed
// group are the same pointer as well as the same text.
const char kBit[] = "Bitlogik";
const char kCmp[] = "Vergleich";
const char kTime[] = "Zeiten";
const char kMath[] = "Berechnungen";
const char kCount[] = "Zähler";
const char kHeat[] = "Heizungslogik";
const char kRollo[] = "Rollo";
const char kSpecial[] = "Sonderfunktionen";

// Entries stand group by group, in the order given by logic_catalogue_groups, with separators at
// their place between them. The slot string is the key of an entry and must be unique:
// logic_catalogue_entry returns the first match, so a later duplicate could not be reached.
std::vector<LogicCatalogueEntry> build_catalogue() {
  // These four pointers refer to literals, which outlive the function, so the returned entries may
  // go on using them.
  const char* und = "UND";
  const char* oder = "ODER";
  const char* zuw = "Zuweisung/Inverter";
  const char* ews = "Eingangswahlschalter";
  // The variant becomes typ_logic: 0 for T_ON, 1 for T_OFF, 2 for T_PULS and 3 for T_TREPPE. The
  // setters return a reference into a temporary, but a lambda with a deduced return type returns a
  // plain Blk, so the caller gets a copy and nothing dangles.
  const auto timer = [](int variant, const char* name) {
    return tr(LOGIC_TYP_TIMER, variant, name, 200, 65).use_off().params({{1, 1}});
  };
  // Variants 0 to 4 stand for equal, greater or equal, greater, less or equal, and less. They
  // share type and size, so typ_logic is what tells these comparisons apart in a record.
  const auto cmp0 = [](int variant, const char* name) {
    return tr(LOGIC_TYP_CMP_0, variant, name, 190, 65).use_off();
  };
  // The variant numbers do not follow the order of the entries: pulse length is 3 and stands
  // before uptime with 2, minimum is 8 and stands before maximum with 7. Entries may change
  // places, but each must keep its number, since that is what goes into the record.
  const auto counter = [](int variant, const char* pattern, std::vector<std::pair<int, double>> p) {
    // Counters start with an on value of 1 and a cycle of 60. An empty parameter list, as for the
    // plain pulse count, leaves the record's parameters untouched.
    return stamped(LOGIC_TYP_COUNTER, variant, pattern, 190, 65, 1, 60).params(std::move(p));
  };
  // The operation number is used twice, as typ_logic and to look up the name, so the two cannot
  // drift apart. It must be 0 to 3; any other number would give a block with an empty name.
  const auto math = [](int op) { return tr(LOGIC_TYP_MATH, op, logic_math_name(op), 175, 65); };
  // The text shown for an entry and the name in its block are separate strings and often differ:
  // "Addition" is offered, "ADDITION" is the block's name. Sizes are wishes, as a block widget
  // raises a size that is too small for its content.
  return {
      entry(kBit, und, "UND 2E", "slot_button_add_and_2n",
            tr(LOGIC_TYP_AND, 0, "UND 2E:", 200, 65).params({{0, 1}})),
      entry(kBit, und, "UND 4E", "slot_button_add_and_4n",
            tr(LOGIC_TYP_AND_4, 0, "UND 4E:", 200, 100).params({{0, 1}})),
      entry(kBit, und, "UND 8E", "slot_button_add_and_8n",
            tr(LOGIC_TYP_AND_8, 0, "UND 8E:", 200, 180).params({{0, 1}})),
      entry(kBit, oder, "ODER 2E", "slot_button_add_or_2n",
            tr(LOGIC_TYP_OR, 0, "ODER 2E", 200, 65).params({{0, 1}})),
      entry(kBit, oder, "ODER 4E", "slot_button_add_or_4n",
            tr(LOGIC_TYP_OR_4, 0, "ODER 4E", 200, 100).params({{0, 1}})),
      entry(kBit, oder, "ODER 8E", "slot_button_add_or_8n",
            tr(LOGIC_TYP_OR_8, 0, "ODER 8E", 200, 180).params({{0, 1}})),
      entry(kBit, zuw, "Zuweisung/Inverter 1-1", "slot_button_add_assign_11",
            tr(LOGIC_TYP_ASSIGN_1_1, 0, "ZUWEISUNG-1-1", 200, 50)),
      entry(kBit, zuw, "Zuweisung/Inverter 1-N-2", "slot_button_add_assign_1n_2",
            tr(LOGIC_TYP_ASSIGN_1N_57, 0, "ZUWEISUNG-1N", 200, 65)),
      entry(kBit, zuw, "Zuweisung/Inverter 1-N-4", "slot_button_add_assign_1n_4",
            tr(LOGIC_TYP_ASSIGN_1N_58, 0, "ZUWEISUNG-1N", 200, 105)),
      entry(kBit, zuw, "Zuweisung/Inverter 1-N-8", "slot_button_add_assign_1n_8",
            tr(LOGIC_TYP_ASSIGN_1N, 0, "ZUWEISUNG-1N", 200, 185)),
      entry(kBit, zuw, "Zuweisung/Inverter N-N", "slot_button_add_assign_nn",
            tr(LOGIC_TYP_ASSIGN_NN, 0, "ZUWEISUNG-NN", 210, 190)),
      entry(kBit, ews, "Zweifach", "slot_button_add_EWS_ZF",
            tr(LOGIC_TYP_EWS_ZF, 0, "EINGANGS_WAHLSCH_ZWEIFACH", 195, 90)),
      entry(kBit, ews, "Mehrfach", "slot_button_add_EWS_MF",
            tr(LOGIC_TYP_EWS_MF, 0, "EINGANGS_WAHLSCH_MEHRFACH", 195, 185)),
      entry(kBit, ews, "Auswahl", "slot_button_add_EWS_AW",
            tr(LOGIC_TYP_EWS_AW, 0, "EINGANGS_WAHLSCH_AUSWAHL", 195, 185)),
      entry(kBit, ews, "Bitmuster", "slot_button_add_EWS_BM",
            tr(LOGIC_TYP_EWS_BM, 0, "EINGANGS_WAHLSCH_BIT", 195, 185).params(all_params(-1))),
      entry(kBit, nullptr, "Hand/Automatik Umschaltung", "slot_button_add_EWS_HAND_AUTO",
            tr(LOGIC_TYP_EWS_HAND_AUTO, 0, "HAND/AUTO", 366, 104).inputs({{2, "#1"}, {3, "#0"}})),
      entry(kBit, nullptr, "FlipFlop", "slot_button_add_sr",
            tr(LOGIC_TYP_ASSIGN_SR, 0, "SET/RESET", 180, 85)),
      entry(kBit, nullptr, "Trigger", "slot_button_add_trigger",
            tr(LOGIC_TYP_TRIGGER, 0, "TRIGGER", 200, 50)),
      entry(kBit, nullptr, "Initialisierung", "slot_button_add_init",
            tr(LOGIC_TYP_INIT, 0, "INIT", 220, 180)),
      separator(kBit),
      entry(kBit, nullptr, "Multiplexer", "slot_button_add_multiplex",
            tr(LOGIC_TYP_MULTIPLEX, 0, "MULTIPLEXER", 200, 180)),
      entry(kBit, nullptr, "DeMultiplexer", "slot_button_add_demultiplex",
            tr(LOGIC_TYP_DEMULTIPLEX, 0, "DE-MULTIPLEXER", 200, 180)),

      entry(kCmp, nullptr, "Vergleich - E1 GLEICH  E2", "slot_button_add_cmp_0_E1_GLEICH_E2",
            cmp0(0, "E1_GLEICH_E2")),
      entry(kCmp, nullptr, "Vergleich - E1 GROSSER/GLEICH E2",
            "slot_button_add_cmp_0_E1_GROSSER_GLEICH_E2", cmp0(1, "E1_GROSSER_GLEICH_E2")),
      entry(kCmp, nullptr, "Vergleich - E1 GROSSER E2", "slot_button_add_cmp_0_E1_GROSSER_E2",
            cmp0(2, "E1_GROSSER_E2")),
      entry(kCmp, nullptr, "Vergleich - E1 KLEINER/GLEICH E2",
            "slot_button_add_cmp_0_E1_KLEINER_GLEICH_E2", cmp0(3, "E1_KLEINER_GLEICH_E2")),
      entry(kCmp, nullptr, "Vergleich - E1 KLEINER E2", "slot_button_add_cmp_0_E1_KLEINER_E2",
            cmp0(4, "E1_KLEINER_E2")),
      entry(kCmp, nullptr, "Vergleich Zweifach mit Offset", "slot_button_add_cmp_1",
            tr(LOGIC_TYP_CMP_1, 0, "VERGLEICH ZWEIFACH", 190, 105).use_off()),
      entry(kCmp, nullptr, "Vergleich Mehrfach mit Offset", "slot_button_add_cmp_2",
            tr(LOGIC_TYP_CMP_2, 0, "VERGLEICH FENSTER", 180, 185).use_off()),
      entry(kCmp, nullptr, "Vergleich Stufen (Fenster)", "slot_button_add_cmp_win",
            tr(LOGIC_TYP_CMP_WIN, 0, "VERGLEICH STUFEN", 180, 185).use_off()),
      entry(kCmp, nullptr, "Vergleich Ein (E1 < EIN: A1=EIN,E1 > AUS: A1=AUS)",
            "slot_button_add_cmp_grenzwert_ein",
            tr(LOGIC_TYP_CMP_GRENZWERT_EIN, 0, "VERGLEICH GRENZE EIN/AUS", 200, 100)
                .use_off()
                .inputs(kLimitInputs)),
      entry(kCmp, nullptr, "Vergleich Aus (E1 > EIN: A1=EIN,E1 < AUS: A1=AUS)",
            "slot_button_add_cmp_grenzwert_aus",
            tr(LOGIC_TYP_CMP_GRENZWERT_AUS, 0, "VERGLEICH GRENZE AUS/EIN", 200, 100)
                .use_off()
                .inputs(kLimitInputs)),

      entry(kTime, nullptr, "Einschaltverzögerung", "slot_button_add_timer_ton", timer(0, "T_ON")),
      entry(kTime, nullptr, "Ausschaltverzögerung", "slot_button_add_timer_toff",
            timer(1, "T_OFF")),
      entry(kTime, nullptr, "Puls", "slot_button_add_timer_puls", timer(2, "T_PULS")),
      entry(kTime, nullptr, "Treppenhaus", "slot_button_add_timer_treppe", timer(3, "T_TREPPE")),
      separator(kTime),
      entry(kTime, nullptr, "Multifunktionstaster 2 Fach", "slot_button_add_MULTIF_TAST_2",
            plain(LOGIC_TYP_MULTIF_TAST_2, 0, "MF_TA_2", 190, 85, 1).params({{0, 30}, {3, 1}})),
      entry(kTime, nullptr, "Multifunktionstaster 3 Fach", "slot_button_add_MULTIF_TAST_3",
            plain(LOGIC_TYP_MULTIF_TAST_3, 0, "MF_TA_3", 190, 105, 1).params({{1, 20}, {2, 40}})),
      separator(kTime),
      entry(kTime, nullptr, "Telegrammüberwachung", "slot_button_add_telegrammueberwachung",
            tr(LOGIC_TYP_TELEGRAMM_UEBERWACHUNG, 0, "TGM_UEBERWACHUNG", 200, 80)
                .inputs({{1, "#10"}})),
      entry(kTime, nullptr, "Filter/Kontakt Entprellung", "slot_button_add_dig_entprellung",
            tr(LOGIC_TYP_DIG_ENTPRELLUNG, 0, "ENTPRELLUNG", 200, 65).inputs({{1, "#100"}})),
      entry(kTime, nullptr, "Abwesenheits-Timer", "slot_button_add_r_timer",
            stamped(LOGIC_TYP_R_TIMER, 0, "Abwesenheit_%s", 200, 130, 0, 0).off(1).use_off()),
      separator(kTime),
      entry(kTime, nullptr, "Taktgeber Einfach", "slot_button_add_blink_einfach",
            tr(LOGIC_TYP_BLINK_EINFACH, 0, "TAKTGEBER", 270, 82).inputs(kBlinkInputs)),
      entry(kTime, nullptr, "Taktgeber Multi", "slot_button_add_blink",
            tr(LOGIC_TYP_BLINK, 0, "TAKTGEBER", 200, 185).inputs(kBlinkInputs)),
      entry(kTime, nullptr, "Reset Impuls", "slot_button_add_zeit_impuls",
            tr(LOGIC_TYP_RESET_IMPULS, 0, "RST-IMPULS", 275, 90).inputs({{0, "#1"}})),
      separator(kTime),
      entry(kTime, nullptr, "Zeit/Datums(-Server)", "slot_button_add_datum",
            tr(LOGIC_TYP_DATUM, 0, "DATUM", 280, 227).inputs({{0, "#1"}})),
      entry(kTime, nullptr, "Wochenschaltuhr Einschalten", "slot_button_add_uhr_ein",
            tr(LOGIC_TYP_UHR, 0, "SCHALTUHR", 298, 82, 1).inputs(kClockInputs)),
      entry(kTime, nullptr, "Wochenschaltuhr Ausschalten", "slot_button_add_uhr_aus",
            tr(LOGIC_TYP_UHR, 0, "SCHALTUHR", 298, 82, 0).inputs(kClockInputs)),

      entry(kMath, nullptr, "Addition", "slot_button_add_math_add", math(0)),
      entry(kMath, nullptr, "Subtraktion", "slot_button_add_math_sub", math(1)),
      entry(kMath, nullptr, "Multiplikation", "slot_button_add_math_mul", math(2)),
      entry(kMath, nullptr, "Division", "slot_button_add_math_div", math(3)),
      separator(kMath),
      entry(kMath, nullptr, "Min/Max", "slot_button_add_min_max",
            tr(LOGIC_TYP_MIN_MAX, 0, "MIN/MAX", 175, 190, 0)),
      entry(kMath, nullptr, "Absolutwert", "slot_button_add_abs",
            tr(LOGIC_TYP_ABS, 0, "ABS", 200, 50)),
      entry(kMath, nullptr, "Sonnenstand", "slot_button_add_sun",
            plain(LOGIC_TYP_SUN, 0, "SONNENSTAND", 180, 135)
                .params({{0, static_cast<double>(15.4f)}, {1, 47}, {4, 2}, {5, 1}})),
      separator(kMath),
      entry(kMath, nullptr, "Temperatur Überwachung/Differenz", "slot_button_add_temp_watch",
            tr(LOGIC_TYP_TEMP_WATCH, 0, "TEMP-WATCH", 332, 148).inputs({{1, "#10"}})),

      entry(kCount, nullptr, "Zähler Wärmeleistung", "slot_button_add_count_waermeleistung",
            stamped(LOGIC_TYP_COUNT_WAERMELEIST, 0, "Leistung_WMZ_%s", 190, 125, 1, 60)),
      entry(kCount, nullptr, "Zähler Impulse Anzahl", "slot_button_add_count_puls",
            counter(0, "Impulse_%s", {})),
      entry(kCount, nullptr, "Zähler Impulse pro Zeit", "slot_button_add_count_puls_per_time",
            counter(1, "Impulse_Zeit_%s", {{0, 3600}})),
      entry(kCount, nullptr, "Zähler Impulslänge", "slot_button_add_count_puls_len",
            counter(3, "Impulslaenge_%s", {{0, 1}, {1, 1}})),
      entry(kCount, nullptr, "Zähler Einschaltzeit", "slot_button_add_count_uptime",
            counter(2, "Einschaltzeit_%s", {})),
      entry(kCount, nullptr, "Zähler Summe", "slot_button_add_count_sum",
            counter(4, "Summe_%s", {{0, 1}})),
      entry(kCount, nullptr, "Zähler Durchschnitt / Zeit", "slot_button_add_count_avr_time",
            counter(5, "Avr_Time_%s", {{0, 3600}})),
      entry(kCount, nullptr, "Zähler Durchschnitt / Anzahl", "slot_button_add_count_avr_count",
            counter(6, "Avr_Count_%s", {{0, 10}})),
      entry(kCount, nullptr, "Zähler Minimum", "slot_button_add_count_min",
            counter(8, "Avr_Min_%s", {{0, 10}, {1, 10}})),
      entry(kCount, nullptr, "Zähler Maximum", "slot_button_add_count_max",
            counter(7, "Avr_Max_%s", {{0, 10}})),
      entry(kCount, nullptr, "Zähler Differenz / Zeit", "slot_button_add_count_diff",
            counter(9, "Diff_Time_%s", {{0, 3600}})),
      entry(kCount, nullptr, "Zähler Elektrische Leistung kwh", "slot_button_add_count_leist_el",
            counter(10, "Leist_El_kwh_%s", {{0, 3600}})),
      entry(kCount, nullptr, "Zähler Stunde/Tag/Woche...", "slot_button_add_count_stwm",
            stamped(LOGIC_TYP_COUNTER_STWM, 10, "Count_stwm_%s", 328, 225, 1, 60)
                .params({{0, 3600}})),

      entry(kHeat, nullptr, "Mischer Einfach", "slot_button_add_mischer_stand",
            stamped(LOGIC_TYP_MISCHER_STAND, 0, "MISCHER_EINFACH_%s", 185, 125, 1, 60)
                .params({{0, 120}, {1, 2}})),
      entry(kHeat, nullptr, "Mischer Witterungsgeführt", "slot_button_add_mischer_vl",
            stamped(LOGIC_TYP_MISCHER_VL, 0, "MISCHER_WITTERUNGSG_%s", 190, 190, 0, 60)
                .params({{1, 10}, {2, 75}, {3, 120}, {4, -10}, {6, 110}, {7, 1}, {9, 20}})),
      entry(kHeat, nullptr, "Mischer Netz (RL Begrenzung)", "slot_button_add_mischer_rl",
            stamped(LOGIC_TYP_MISCHER_RL, 0, "MISCHER_NETZ_%s", 230, 250, 0, 60)
                .params({{0, 2},
                         {1, 25},
                         {2, 55},
                         {3, 75},
                         {4, 75},
                         {5, 120},
                         {6, -10},
                         {8, 120},
                         {9, 1},
                         {11, 22}})),
      entry(kHeat, nullptr, "Mischer Jalosieaktor", "slot_button_add_mischer_jal_akt",
            tr(LOGIC_TYP_MISCHER_JAL_AKT, 0, "MK_JAL_AKT:", 200, 65)),
      entry(kHeat, nullptr, "Mischer manuelle Steuerung", "slot_button_add_mischer_man",
            tr(LOGIC_TYP_MISCHER_MAN, 0, "MK_MAN:", 295, 125)
                .params({{0, 5}, {2, 1}})
                .inputs({{2, "#30"}})),
      separator(kHeat),
      entry(kHeat, nullptr, "Heizungsschema", "slot_button_add_schema",
            plain(LOGIC_TYP_SCHEMA, 0, "HEIZUNGSSCHEMA", 265, 195).zykl(60)),
      entry(kHeat, nullptr, "Einzelraumregelung", "slot_button_add_einzelrr",
            stamped(LOGIC_TYP_EINZELRR, 0, "EINZELRR_%s", 160, 165, 1, 60)
                .params({{0, 240}, {1, 0.5}, {2, 10}, {3, 10}})),
      separator(kHeat),
      entry(kHeat, nullptr, "PID Regler", "slot_button_add_pid",
            plain(LOGIC_TYP_PID, 0, "PID Regelung", 165, 85, 1)
                .zykl(60)
                .params({{0, 1}, {1, 10}, {2, 1}, {4, -255}, {5, 255}, {6, 10}, {7, 1}})),
      entry(kHeat, nullptr, "Pulsweitenmodulation (Taktung)", "slot_button_add_pwm",
            plain(LOGIC_TYP_PWM, 0, "PWM", 190, 105)
                .zykl(60)
                .inputs({{1, "#30"}, {2, "#0"}, {3, "#255"}})),
      entry(kHeat, nullptr, "Sommer Winter Umschaltung", "slot_button_add_som_wint_umsch",
            stamped(LOGIC_TYP_SO_WINT_UMSCH, 0, "SO_WINT_%s", 190, 125, 1, 60)),
      entry(kHeat, nullptr, "Raumfühler Umschaltung", "slot_button_add_raumf",
            stamped(LOGIC_TYP_RAUMF, 0, "RAUMF_%s", 190, 85, 1, 60)
                .params({{0, 55}, {1, 51.2}, {2, 105}, {3, 102.4}, {4, 158}, {5, 153.6}})),

      entry(kRollo, nullptr, "Rollosteuerung", "slot_button_add_rollo",
            plain(LOGIC_TYP_ROLLO, 0, "ROLLOSTEUERUNG", 295, 105).params({{0, 60}})),
      entry(
          kRollo, nullptr, "Raffstorsteuerung", "slot_button_add_raffstor",
          plain(LOGIC_TYP_RAFFSTOR, 0, "RAFFSTORENSTEUERUNG", 175, 125).params({{0, 60}, {1, 2}})),
      separator(kRollo),
      entry(kRollo, nullptr, "Beschattung Einfach", "slot_button_add_beschattung_einfach",
            plain(LOGIC_TYP_BESCHATTUNG_EINFACH, 0, "BESCHATTUNG EINFACH", 175, 125)
                .params({{0, 60}, {1, 2}})),
      entry(kRollo, nullptr, "Beschattung Geregelt", "slot_button_add_beschattung_geregelt",
            plain(LOGIC_TYP_BESCHATTUNG_GEREGELT, 0, "BESCHATTUNG GEREGELT", 175, 125)
                .params({{0, 60}, {1, 2}})),

      entry(kSpecial, nullptr, "Alarmanlage Melderlinie", "slot_button_add_alarm_ml",
            stamped(LOGIC_TYP_ALARM_ML, 0, "ALARM_ML_%s", 210, 85, 0, 0)),
      entry(kSpecial, nullptr, "Alarmanlage Sicherungsbereich", "slot_button_add_alarm_sb",
            stamped(LOGIC_TYP_ALARM_SB, 0, "ALARM_SB_%s", 240, 185, 0, 0)),
      entry(kSpecial, nullptr, "Alarmanlage Steuerungsmodul", "slot_button_add_alarm_strg",
            stamped(LOGIC_TYP_ALARM_STRG, 0, "ALARM_STRG_%s", 400, 245, 0, 0)),
      separator(kSpecial),
      entry(kSpecial, nullptr, "RGB Beleuchtung", "slot_button_add_rgb",
            stamped(LOGIC_TYP_RGB, 0, "RGB_BELEUCHTUNG_%s", 220, 270, 0, 0)
                .params({{0, 100}})
                .inputs({{11, "#2"}})),
      entry(kSpecial, nullptr, "Beregnung", "slot_button_add_rain",
            plain(LOGIC_TYP_RAIN, 0, "RAIN", 190, 70)),
      entry(kSpecial, nullptr, "Lastabwurf", "slot_button_add_duo_max",
            plain(LOGIC_TYP_DUO_MAX, 0, "LASTABWURF", 190, 210)),
      entry(kSpecial, nullptr, "Telegramm Lesen 1", "slot_button_add_tgm_read_1",
            tr(LOGIC_TYP_TGM_READ_1, 0, "TGM_READ", 200, 65).use_off()),
      entry(kSpecial, nullptr, "Telegramm Lesen 16", "slot_button_add_tgm_read_16",
            tr(LOGIC_TYP_TGM_READ_16, 0, "TGM_READ", 383, 344).use_off()),
      entry(kSpecial, nullptr, "Szene", "slot_button_add_szene",
            Blk(LOGIC_TYP_SZENE, 0, "SZENE_", K::Suffixed, 383, 344, 1)
                .use_off()
                .inputs({{1, "#1"}})),
      separator(kSpecial),
      entry(
          kSpecial, nullptr, "CSV Log Einfach", "slot_button_add_csv_log_einfach",
          stamped(LOGIC_TYP_CSV_LOG_EINFACH, 0, "CSV_LOG_EINFACH_%s.csv", 200, 65, 1, 0)
              .use_off()
              .params({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {8, 1000}, {9, 3}})),
      entry(kSpecial, nullptr, "CSV Log Mehrfach", "slot_button_add_csv_log_mehrfach",
            stamped(LOGIC_TYP_CSV_LOG_MEHRFACH, 0, "CSV_LOG_MEHRFACH_%s.csv", 305, 345, 1, 0)
                .use_off()
                .params({{1, 1000}, {2, 3}})),
      separator(kSpecial),
      entry(kSpecial, nullptr, "Photovoltaik Energiemonitor", "slot_button_add_pv_mon",
            tr(LOGIC_TYP_PV_MON, 0, "PV_MONITOR", 200, 120).use_off()),
      entry(kSpecial, nullptr, "Telegramm Monitor", "slot_button_add_tgm_mon",
            plain(LOGIC_TYP_TGM_MON, 0, "TGM_MONITOR", 300, 195)),
      separator(kSpecial),
      entry(kSpecial, nullptr, "Werte Vorgeben", "slot_button_add_eibtest",
            plain(LOGIC_TYP_EIBTEST, 0, "EIBTEST", 370, 195)),
      entry(kSpecial, nullptr, "Kommentar", "slot_button_add_comment",
            plain(LOGIC_TYP_COMMENT, 0, "KOMMENTAR", 220, 40)),
  };
}

}  // namespace

const std::vector<const char*>& logic_catalogue_groups() {
  // Kept by hand next to the table: a new group constant has to be added here too, or its entries
  // belong to a group that this list does not name.
  static const std::vector<const char*> groups = {kBit,   kCmp,  kTime,  kMath,
                                                  kCount, kHeat, kRollo, kSpecial};
  return groups;
}

const std::vector<LogicCatalogueEntry>& logic_catalogue() {
  // Built once, on the first call, and constant from then on. References to it and pointers to its
  // entries therefore stay valid until the program ends.
  static const std::vector<LogicCatalogueEntry> catalogue = build_catalogue();
  return catalogue;
}

// Compares the text, not the pointer, so the slot name may come from any buffer. A null or unknown
// name gives a null pointer, which the caller has to expect.
const LogicCatalogueEntry* logic_catalogue_entry(const char* slot) {
  if (!slot) return nullptr;
  for (const LogicCatalogueEntry& e : logic_catalogue()) {
    // Separators have a null slot, and strcmp must not be given one, so that test has to come
    // first.
    if (e.slot && std::strcmp(e.slot, slot) == 0) return &e;
  }
  return nullptr;
}

const char* logic_math_name(int operation) {
  static const char* const names[] = {"ADDITION", "SUBTRAKTION", "MULTIPLIKATION", "DIVISION"};
  // Operation 2 gives "MULTIPLIKATION"; -1 or 4 gives an empty string, so the result is never
  // null. A further operation needs both a new name and a higher limit here.
  return operation >= 0 && operation < 4 ? names[operation] : "";
}

// Starts from the empty record and copies over what the catalogue states. Name, Page, ID and the
// position are not set, so the caller has to supply them before the record stands for a block on a
// page.
_logic_gui_control logic_new_block_record(const LogicNewBlock& block) {
  _logic_gui_control rec = logic_control_zero();
  rec.Active = 1;
  rec.Typ = block.typ;
  rec.TypLogic = block.typ_logic;
  rec.W = block.w;
  rec.H = block.h;
  // For the weekly clock that switches off, ValueOutOn is 0: it is the value put out when the
  // block switches, not a promise that something is turned on.
  rec.ValueOutOn = block.value_on;
  rec.ValueOutOff = block.value_off;
  rec.UseValueOutOff = block.use_value_off;
  rec.Zykl = block.zykl;
  // The index is not checked, so the lists in the table must stay within Param, and those of the
  // inputs within EibUnitIn. If an index occurs twice, the later pair wins.
  for (const auto& [index, value] : block.params) rec.Param[index] = value;
  for (const auto& [index, text] : block.inputs) rec.EibUnitIn[index].set_name(text);
  return rec;
}

// Builds the name from page, ID and time of day, and does so only from its arguments: the same
// four give the same name again. ms_of_day is expected as milliseconds since midnight, 0 to
// 86399999.
std::string logic_generated_name(const LogicNewBlock& block, int page, int id, int ms_of_day) {
  char time[16];
  // 49530250 ms is 13:45:30.250 and becomes "134530250". The zero padding keeps the width at nine
  // digits, which with the terminator fits the buffer.
  std::snprintf(time, sizeof(time), "%02d%02d%02d%03d", ms_of_day / 3600000 % 24,
                ms_of_day / 60000 % 60, ms_of_day / 1000 % 60, ms_of_day % 1000);
  // Page 2 and ID 15 give "215", with nothing between the two numbers.
  const std::string numbers = std::to_string(page) + std::to_string(id);
  // No placeholder is looked for in this kind; the digits simply follow. With the numbers above,
  // "SZENE_" becomes "SZENE_215134530250".
  if (block.name_kind == LogicNameKind::Suffixed) return block.name + numbers + time;
  // The stamp brings its own leading underscore, so a pattern that has one before "%s" ends up
  // with two: "Impulse_%s" becomes "Impulse__215_134530250".
  const std::string stamp = "_" + numbers + "_" + time;
  std::string name = block.name;
  // Replaced by search instead of being used as a printf format, so other percent signs in a
  // pattern do no harm. Text after the placeholder survives, which keeps the ".csv" ending of the
  // log blocks. Only the first "%s" is replaced, and a name without one, such as those of the
  // translated kind, comes back unchanged.
  const size_t at = name.find("%s");
  if (at != std::string::npos) name.replace(at, 2, stamp);
  return name;
}
