// The heating-scheme catalogue: the title of every scheme number and the
// texts of the inputs T1..T8, outputs A1..A8 and parameters P1..P16 of
// each scheme that has its own. Titles and the texts of pins and
// parameters pass through the panel's language table like every other
// block's pin texts.
#include <QCoreApplication>
#include <QStringList>
#include <iterator>

#include "block_schema.h"

namespace {

// The position in this array is the scheme number: entry 0 is the switched-off state and entry 11
// is the title of scheme 11, so the reserved numbers 6 to 10 need their placeholder titles to keep
// the later ones in place. The array has a fixed size. One title too many does not compile, while
// one too few leaves a null pointer at the end, which schema_titles() does not test for.
const char* const kTitles[SCHEMA_COUNT] = {
    "Deaktivieren",
    "Schema 1: Einfache Kesselanforderung",
    "Schema 2: Boilerladung",
    "Schema 3: Frischwassermodul",
    "Schema 4: Estrich Ausheizprogramm",
    "Schema 5: Kesselanforderung mit Legionellen Aufheizung",
    "Schema 6: Reserve",
    "Schema 7: Reserve",
    "Schema 8: Reserve",
    "Schema 9: Reserve",
    "Schema 10: Reserve",
    "Schema 11: Solaranlage mit Puffer und Boilerladung Umschaltventil",
    "Schema 12: Solaranlage mit Puffer und Boilerladung Umschaltpumpen",
    "Schema 13: Solaranlage mit 2 Kollektoren, Wärmetauscher",
    "Schema 14: Solaranlage mit Wärmetauscher",
    "Schema 15: Solaranlage Pufferladung mit Umschaltventil",
    "Schema 16: Solaranlage Pufferladung",
    "Schema 17: Solar Ventilumschaltung",
    "Schema 18: Solar Boiler - Puffer -Pool",
};

// The texts of one scheme; a missing text (nullptr or past the list) is
// the bare prefix.
struct SchemaTexts {
  // The key that load_schema_texts() compares with. It has to be stored because kSchemes leaves
  // out the reserved numbers, so an entry's position says nothing about its scheme: scheme 11
  // stands at index 5.
  int number;
  // Index 0 belongs to T1, index 1 to T2 and so on; the same holds for the outputs and parameters
  // below. A list shorter than the array is filled up with null pointers by the language, so
  // scheme 16 with two inputs leaves T3 and the rest bare.
  const char* in[SCHEMA_PINS];
  const char* out[SCHEMA_PINS];
  // A gap before the last text needs an explicit nullptr. Scheme 12 starts with four of them so
  // that its first text lands at index 4, which is P5.
  const char* param[SCHEMA_PARAMS];
};

// Schemes 1 and 5 pick these entries one by one by index, so inserting or removing a line here
// shifts the texts of both. Index 3 is a placeholder that keeps index and parameter number in
// step; each scheme puts its own P4 text in that place.
const char* const kBoilerParams[] = {
    "P1:Soll Überhöhung Heizbetrieb",
    "P2:Pausenzeit",
    "P3:Kessel Min Laufzeit in Sek.",
    nullptr,  // P4 differs between schemes 1 and 5
    "P5:Soll Überhöhung Warmwasserbetrieb",
    "P6:Faktor Analogausgang 0-255\n(=Kessel Maximaltemperatur bei 10V)",
    "P7:Kessel Maximaltemperatur",
    "P8:Kessel Schalthysterese Ein",
    "P9:Kessel Schalthysterese Aus",
    "P10: Kessel Soll Minimum",
};

// Each text is both what is shown without a translation and the key for looking one up, so
// changing even a space or the line break separates it from its existing translation. The number
// inside a text, such as "P5:", is plain text that no code compares with its position; both have
// to be kept equal by hand.
const SchemaTexts kSchemes[] = {
    {1,
     {"T1:Fühler Kessel", "T2:Fühler Boiler", "T3:Soll Heizbetrieb", "T4:Soll Warmwasserbetrieb",
      "T5:Sperre Warmwasser", "T6:Sperre Heizbetrieb"},
     {"A1:Kessel Anforderung Bit", "A2:Warmwasseranforderung", "A3:Kessel Anforderung Byte",
      "A4:Kessel Soll(info)", "A5:Kessel Min Laufzeit(info)", "A6:Kessel Pausezeit(info)"},
     {kBoilerParams[0], kBoilerParams[1], kBoilerParams[2], "P4:Boiler Einschalttemperatur",
      kBoilerParams[4], kBoilerParams[5], kBoilerParams[6], kBoilerParams[7], kBoilerParams[8],
      kBoilerParams[9]}},
    {2,
     {"T1:Fühler Boiler Oben", "T2:Fühler Boiler Unten", "T3:Sperre", "T4:Soll Boiler Ein",
      "T5:Soll Boiler Aus", "T6:Fühler Vorlauf"},
     {"A1:Anforderung Heizung", "A2:Solltemperatur", "A3:Anforderung Pumpe", "A4:Restlaufzeit"},
     {"P1:Reserve", "P2:Reserve", "P3:Max. Ladezeit in s", "P4:Soll Überhöhung"}},
    {3,
     {"T1:Fühler Tauscher Prim.", "T2:Fühler Brauchwasser Vorlauf",
      "T3:Fühler Brauchwasser Rücklauf", "T4:Anforderung (Druckabfallsch.)",
      "T5:Warmwasser Solltemperatur", "T6:Sperre Zirkulation", "T7:Sperre Gesamt"},
     {"A1:Pumpe Primär", "A2:Pumpe Zirkulation"},
     {"P1:Max. Temp. Tauscher Prim.", "P2:Sollwert Überhöhung", "P3:Zirkulation Nachlaufzeit",
      "P4:Zirkulation Takt Ein", "P5:Zirkulation Takt Aus", "P6:PID-P (10)", "P7:PID-I (5)",
      "P8:PID-D (1)"}},
    {4,
     {"T1:Soll Minimum Start", "T2:Soll Steigung", "T3:Soll Maximum", "T4:Soll Minimum Stop",
      "T5:Zeit Steigung", "T6:Zeit Maximum", "T7:Reset"},
     {"A1: Sollwert", "A2: Restzeit", "A3: Status"},
     {"P1:Zeitfaktor"}},
    {5,
     {"T1:Fühler Kessel", "T2:Fühler Boiler", "T3:Soll Heizbetrieb", "T4:Soll Warmwasserbetrieb",
      "T5:Soll Legionellen Aufheizung", "T6:Start Legionellen Aufheizung", "T7:Sperre Warmwasser",
      "T8:Sperre Heizbetrieb"},
     {"A1:Kessel Anforderung Bit", "A2:Warmwasseranforderung", "A3:Kessel Anforderung Byte",
      "A4:Kessel Soll(info)", "A5:Kessel Min Laufzeit(info)", "A6:Kessel Pausezeit(info)",
      "A7:Legionellen Aufheizung(info)"},
     {kBoilerParams[0], kBoilerParams[1], kBoilerParams[2], "P4:Boiler Schalthysterese",
      kBoilerParams[4], kBoilerParams[5], kBoilerParams[6], kBoilerParams[7], kBoilerParams[8],
      kBoilerParams[9]}},
    {11,
     {"T1:Kollektor", "T2:Boiler", "T3:Puffer"},
     {"A1:Kollektor", "A2:Boiler-Puffer", "A3:Puffer Pause (info)"},
     {"P1:Kollektor Maximaltemperatur", "P2:Boiler Maximaltemperatur",
      "P3:Puffer Maximaltemperatur", "P4:Differenz - Solar Ein", "P5:Verstärkung (PID-P)",
      "P6:Differenz - Solar Aus\n(0=Automatisch)", "P7:Boiler Vorrang", "P8:Puffer Taktung in s"}},
    {12,
     {"T1:Kollektor", "T2:Puffer Unten", "T3:Puffer Oben", "T4:Boiler Unten", "T5:Boiler Oben",
      "T6:Boiler Maximaltemperatur", "T7:Puffer Maximaltemperatur", "T8:Sperre Boiler"},
     {"A1:Pumpe Puffer", "A2:Pumpe Boiler"},
     {nullptr, nullptr, nullptr, nullptr, "P5:Kollektor Maximaltemperatur",
      "P6:Differenz Solar - Puffer Ein", "P7:Differenz Solar - Boiler Ein",
      "P8:Verstärkung (PID-P)", "P9:Differenz Solar - Puffer Aus\n(0=Automatisch)",
      "P10:Differenz Solar - Boiler Aus\n(0=Automatisch)"}},
    {13,
     {"T1:Kollektor 1", "T2:Kollektor 2", "T3:Tauscher Prim.", "T4:Tauscher Sek.",
      "T5:Puffer Unten", "T6:Puffer Oben"},
     {"A1:Kollektor 1", "A2:Kollektor 2", "A3:Puffer", "A4:Umschaltventil Puffer Oben / Unten"},
     {nullptr, "P2:Puffer Maximaltemperatur", "P3:Kollektor Maximaltemperatur",
      "P4:Differenz Solar - Puffer Ein", "P5:Verstärkung (PID-P)",
      "P6:Differenz Solar - Puffer Aus\n(0=Automatisch)"}},
    {14,
     {"T1:Kollektor", "T2:Tauscher Prim.", "T3:Tauscher Sek.", "T4:Puffer Unten", "T5:Puffer Oben"},
     {"A1:Kollektor", "A2:Puffer"},
     {nullptr, "P2:Puffer Maximaltemperatur", "P3:Kollektor Maximaltemperatur",
      "P4:Differenz Solar - Puffer Ein", "P5:Verstärkung (PID-P)",
      "P6:Differenz Solar - Puffer Aus\n(0=Automatisch)"}},
    {15,
     {"T1:Kollektor", "T2:Puffer Oben", "T3:Puffer Unten"},
     {"A1:Pumpe Kollektor", "A2:Umschaltventil Puffer Oben / Unten"},
     {nullptr, "P2:Puffer Maximaltemperatur", "P3:Kollektor Maximaltemperatur",
      "P4:Differenz Solar - Puffer Ein", "P5:Ventil Invertieren", "P6:Verstärkung (PID-P)",
      "P7:Differenz Solar - Puffer Aus\n(0=Automatisch)"}},
    {16,
     {"T1:Kollektor", "T2:Puffer Unten"},
     {"A1:Pumpe Kollektor"},
     {"P1:Puffer Maximaltemperatur", "P2:Kollektor Maximaltemperatur",
      "P3:Differenz Solar - Puffer Ein", "P4:Verstärkung (PID-P)",
      "P5:Differenz Solar - Puffer Aus\n(0=Automatisch)"}},
    {17,
     {"T1:Kollektor", "T2:Puffer 1", "T3:Puffer 2", "T4:Puffer 3", "T5:Puffer 4", "T6:Puffer 5"},
     {"A1:Ventil 1", "A2:Ventil 2", "A3:Ventil 3", "A4:Ventil 4", "A5:Ventil 5"},
     {"P1:Differenz Puffer - Solar", "P2:Schalthysterese"}},
    {18,
     {"T1:Kollektor", "T2:Boiler", "T3:Puffer", "T4:Pool", "T5:Max Pool"},
     {"A1:Kollektor", "A2:Boiler-Puffer", "A3:Puffer-Pool"},
     {"P1:Kollektor Maximaltemperatur", "P2:Boiler Maximaltemperatur",
      "P3:Puffer Maximaltemperatur", "P4:Pumpe Taktzeit", "P5:Differenz - Solar Ein",
      "P6:Differenz - Solar Aus\n(0=Automatisch)"}},
};

// Only a null pointer selects the bare form, which is put together from prefix and number and is
// not translated: prefix "T" and n = 7 give "T7:".
QString text_or_bare(const char* text, const char* prefix, int n) {
  return text ? QCoreApplication::translate(BLOCK_TEXT_CONTEXT, text)
              : QStringLiteral("%1%2:").arg(prefix).arg(n);
}

// N is deduced from both arrays, so a target member and a text list of different lengths do not
// compile. Every element of the target is written, with a text or with its bare prefix, which is
// why nothing of an earlier scheme can remain.
template <size_t N>
void set_texts(QString (&target)[N], const char* const (&texts)[N], const char* prefix) {
  // The index counts from 0 but the pins and parameters from 1, hence the + 1: index 0 with prefix
  // "A" becomes "A1:".
  for (size_t i = 0; i < N; ++i)
    target[i] = text_or_bare(texts[i], prefix, static_cast<int>(i) + 1);
}

}  // namespace

// The list keeps the order of kTitles, so a position in it is again the scheme number. The texts
// are translated anew on each call and follow the language in force at that moment.
QStringList schema_titles() {
  QStringList titles;
  for (const char* title : kTitles)
    titles << QCoreApplication::translate(BLOCK_TEXT_CONTEXT, title);
  return titles;
}

// Replaces the titles and all pin and parameter texts of the widget in one go. It can be called
// again for another number, since no step depends on what the members held before.
void CQFrame_Logic_GUI_Control_SCHEMA::load_schema_texts(int number) {
  // The titles do not depend on the number; loading them here as well keeps them in the same
  // language as the pin texts set below.
  m_schema_names = schema_titles();
  // The reserved numbers 6 to 10 run nothing: like 0 and unknown numbers
  // their pins and parameters carry only their prefixes, not the texts of
  // the scheme shown before.
  static const SchemaTexts bare = {0, {}, {}, {}};
  // Starting from the empty entry means the pointer is valid even when the search finds nothing,
  // so the three calls below need no special case.
  const SchemaTexts* texts = &bare;
  for (const SchemaTexts& scheme : kSchemes) {
    // The search runs to the end of the table, so a number entered twice would take its texts from
    // the later entry.
    if (scheme.number == number) texts = &scheme;
  }
  // The prefix letters must match those written in the tables, because both kinds of text appear
  // side by side. For scheme 12 the parameters begin with the bare "P1:" to "P4:", followed by
  // "P5:Kollektor Maximaltemperatur".
  set_texts(m_text_in, texts->in, "T");
  set_texts(m_text_out, texts->out, "A");
  set_texts(m_text_param, texts->param, "P");
}
