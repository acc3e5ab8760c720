// The arithmetic, shading, timer, clock, push-button, debounce, telegram-
// watch, irrigation, weekday-clock and date blocks: their pins, their
// dialogs and the corrections some of them make to their records.
#include <QDialog>
#include <QStringList>

#include "logic/block_desc.h"
#include "logic/block_param_dialog.h"
#include "panel/logic/logic_test_support.h"

namespace logic_widget_test {
namespace {

// The labels of the rows a dialog adds above its common rows.
QStringList RowLabels(QDialog* d) {
  QStringList rows;
  // findChild() returns a single grid, and the labels are read from that one.
  auto* grid = d->findChild<QGridLayout*>();
  // Rows from PARAM_GRID_ZYKL on are left out, so the result holds only what a block type adds
  // itself.
  for (int r = 0; r < PARAM_GRID_ZYKL; ++r) {
    QLayoutItem* item = grid->itemAtPosition(r, 0);
    // A position may be empty or hold an item that is not a widget; both are skipped.
    if (!item || !item->widget()) continue;
    if (auto* label = qobject_cast<QLabel*>(item->widget())) rows << label->text();
    // A check row has no separate label: the box sits in column 0 and carries the text itself.
    // Collecting both kinds in one pass keeps them in the order shown in the dialog.
    if (auto* box = qobject_cast<QCheckBox*>(item->widget())) rows << box->text();
  }
  return rows;
}

class PlainTypes : public BlockTest {};

TEST_F(PlainTypes, PinsAreLabelledByTypeWhateverTheVariant) {
  // invertible lists the indices of the inputs that have the invert flag, so {0} means the first
  // input only.
  struct Case {
    int typ;
    QStringList inputs, outputs;
    std::vector<int> invertible;
  };
  const Case cases[] = {
      {LOGIC_TYP_MIN_MAX, {"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8"}, {"A1"}, {}},
      {LOGIC_TYP_TIMER, {"Freigabe", "Zeit"}, {"A1", "Rest"}, {0}},
      {LOGIC_TYP_BLINK,
       {"Freigabe 1", "Zeit Ein", "Zeit Aus", "Freigabe 2(UND)", "Freigabe 3(UND)",
        "Freigabe 4(UND)", "Freigabe 5(UND)", "Freigabe 6(ODER)"},
       {"Takt", "Rest"},
       {0, 3, 4, 5, 6, 7}},
      {LOGIC_TYP_TEMP_WATCH,
       {"Isttempteratur", "Max.Differenz", "Reset", "Sperre", "Zeit Überwachung [s]",
        "Zeit autom. Reset [s]"},
       {"Überwachung", "Differenz", "Zeit Rest"},
       {}},
      {LOGIC_TYP_RAFFSTOR,
       {"Soll Hoehe %", "Soll Neigung %", "Manuell Auf", "Manuell Ab", "Manuell Stopp"},
       {"Auf", "Ab", "Istwert Hoehe %", "Istwert Neigung %"},
       {}},
      {LOGIC_TYP_BESCHATTUNG_GEREGELT,
       {"Reserve", "Reserve", "Reserve", "Reserve"},
       {"Reserve"},
       {}},
      {LOGIC_TYP_R_TIMER,
       {"Start", "Stopp", "Tage Wert", "Tage +", "Tage -"},
       {"A1", "Rest Sekunden", "Rest Tage", "Rest Stunden"},
       {}},
      {LOGIC_TYP_MULTIF_TAST_3,
       {"Taster"},
       {"Ausgang F1", "Ausgang F2", "Ausgang F3", "Rest Zeit"},
       {}},
      {LOGIC_TYP_TELEGRAMM_UEBERWACHUNG,
       {"Ueberwachung", "Zeit in s", "Reset"},
       {"Alarm", "Rest in s"},
       {}},
      {LOGIC_TYP_UHR,
       {"Freigabe", "Zeit Stunde", "Zeit Minute", "Sonntag", "Montag", "Dienstag", "Mittwoch",
        "Donnerstag", "Freitag", "Samstag"},
       {"Uhr Ein"},
       {}},
      {LOGIC_TYP_DATUM,
       {"Freigabe"},
       {"Sekunde [0,59]", "Minute [0,59]", "Stunde [0,23]", "Wochentag [0,6]", "Tag Monat [1,31]",
        "Monat [0,11]", "Tag Jahr [0,365]", "Jahr", "Zeitserver", "Datumsserver"},
       {}},
  };
  for (const Case& c : cases) {
    // The variant goes into TypLogic and Param[0] alike, so pins that depended on either field
    // would differ between the rounds. 0 is the plain case, and 9 serves as a high value.
    for (int variant : {0, 3, 9}) {
      _logic_gui_control rec = Record(c.typ);
      rec.TypLogic = variant;
      rec.Param[0] = variant;
      auto* block = Make(rec);
      EXPECT_EQ(PinTexts(block->inputs()), c.inputs) << c.typ;
      EXPECT_EQ(PinTexts(block->outputs()), c.outputs) << c.typ;
      EXPECT_EQ(FlaggedPins(block->inputs()), c.invertible) << c.typ;
      // None of the types listed here lets an output be inverted.
      EXPECT_TRUE(FlaggedPins(block->outputs()).empty()) << c.typ;
    }
  }
}

TEST_F(PlainTypes, TimerTitleFollowsTheChosenVariant) {
  auto* timer = Make(Record(LOGIC_TYP_TIMER));
  EXPECT_EQ(block_title_text(timer->m_control), "T_ON(ID:0)");
  // The last argument of Run() chooses how the dialog ends: true presses OK, false cancels.
  Run(
      timer,
      [](QDialog* d) {
        EXPECT_EQ(RowLabels(d),
                  (QStringList{"Wert Ein", "Wert Aus", "Aus Wert Senden", "Zeitbasis",
                               "Ausgänge zwangsweise schreiben", "Zeitänderung sofort übernehmen",
                               "Typ", "Treppenhausfunktion nachtriggern",
                               "Treppenhausfunktion 0 Telegramm = Aus"}));
        // Index 2 is stored as TypLogic 2, and the title, computed from the record, changes from
        // T_ON to T_PULS.
        List(d, "Typ")->setCurrentIndex(2);
        Check(d, "Treppenhausfunktion nachtriggern")->setChecked(true);
      },
      true);
  EXPECT_EQ(timer->m_control.TypLogic, 2);
  EXPECT_EQ(timer->m_control.Param[3], 1.0);
  EXPECT_EQ(block_title_text(timer->m_control), "T_PULS(ID:0)");
  // The variant changes the title but not the pins.
  EXPECT_EQ(PinTexts(timer->inputs()), (QStringList{"Freigabe", "Zeit"}));

  // A variant outside the list: no label, no entry, kept by "OK".
  _logic_gui_control rec = Record(LOGIC_TYP_TIMER);
  rec.TypLogic = 7;
  auto* odd = Make(rec);
  EXPECT_EQ(block_title_text(odd->m_control), "(ID:0)");
  Run(
      odd, [](QDialog* d) { EXPECT_EQ(List(d, "Typ")->currentIndex(), -1); }, true);
  EXPECT_EQ(odd->m_control.TypLogic, 7);
}

TEST_F(PlainTypes, ResetPulseNeverKeepsAPulseBelowOneSecond) {
  auto* fresh = Make(Record(LOGIC_TYP_RESET_IMPULS));
  // The record still holds 0, but the box already shows the smallest pulse allowed, 1.0.
  Run(
      fresh, [](QDialog* d) { EXPECT_EQ(Number(d, "Impulszeit")->value(), 1.0); }, false);
  EXPECT_EQ(fresh->m_control.Param[1], 0.0);  // "Abbrechen" changes nothing
  // Pressing OK without touching a row is enough to store the correction, so here a field does
  // change although the installer entered nothing.
  Run(
      fresh, [](QDialog*) {}, true);
  EXPECT_EQ(fresh->m_control.Param[1], 1.0);
  Run(
      fresh, [](QDialog* d) { Number(d, "Impulszeit")->setValue(4.0); }, true);
  // A value above the minimum is stored as entered.
  EXPECT_EQ(fresh->m_control.Param[1], 4.0);
}

TEST_F(PlainTypes, IrrigationFillsItsDefaultsOnLoadAndAfterTheDialog) {
  auto* rain = Make(Record(LOGIC_TYP_RAIN));
  // Expected contents of Param[0] to Param[10] for a record that came without settings of its own.
  const double defaults[] = {8, 160, 1, 160, 3, 160, 4, 160, 2, 160, 0};
  // No dialog has been opened yet, so the values were filled in while the block was made.
  for (int k = 0; k < 11; ++k) EXPECT_EQ(rain->m_control.Param[k], defaults[k]) << k;
  Run(
      rain,
      [](QDialog* d) {
        // The blank at the end belongs to the label; the row is looked up by its exact text.
        EXPECT_EQ(Number(d, "Hauptgruppe Restzeit Sek ")->value(), 160.0);
        Number(d, "Mittelgruppe Ventile")->setValue(0.0);
        Number(d, "Anzahl Ventile")->setValue(5.0);
      },
      true);
  // After the middle group was entered as 0, Param[2] and Param[10] hold 1 and 0, the same as
  // their defaults, while the 5 entered for the number of valves is kept.
  EXPECT_EQ(rain->m_control.Param[2], 1.0);
  EXPECT_EQ(rain->m_control.Param[10], 0.0);
  EXPECT_EQ(rain->m_control.Param[0], 5.0);

  // A valve group of its own is kept, also a middle group 0 of the valves.
  _logic_gui_control rec = Record(LOGIC_TYP_RAIN);
  // Set before the block is made, so that filling in the defaults finds a 7 here and does not put
  // 160 in its place.
  rec.Param[1] = 7.0;
  auto* own = Make(rec);
  EXPECT_EQ(own->m_control.Param[1], 7.0);
  Run(
      own, [](QDialog* d) { Number(d, "Hauptgruppe Freigabe")->setValue(9.0); }, false);
  // The edit was cancelled, and the 7 is still there after the dialog.
  EXPECT_EQ(own->m_control.Param[1], 7.0);
}

TEST_F(PlainTypes, DialogsOfTheRemainingTypes) {
  struct Case {
    int typ;
    QStringList rows;
  };
  // An empty list means that the type adds no rows and its dialog shows just the common ones.
  const Case cases[] = {
      {LOGIC_TYP_MATH, {"Typ"}},
      {LOGIC_TYP_MIN_MAX, {"Offset +/-", "Offset nur bei ungleich 0 verwenden", "Typ"}},
      {LOGIC_TYP_ROLLO, {"Laufzeit Hoehe"}},
      {LOGIC_TYP_BESCHATTUNG_EINFACH, {"Reserve"}},
      {LOGIC_TYP_R_TIMER, {"Wert Ein", "Wert Aus", "Aus Wert Senden", "Typ"}},
      {LOGIC_TYP_MULTIF_TAST_2,
       {"Verzögerung Funktion 2 (1/10s)", "Wert Ein Ausgang 1", "Wert Aus Ausgang 1",
        "Typ Ausgang 1", "Wert Ein Ausgang 2", "Wert Aus Ausgang 2", "Typ Ausgang 2"}},
      {LOGIC_TYP_DIG_ENTPRELLUNG, {"Typ"}},
      {LOGIC_TYP_TELEGRAMM_UEBERWACHUNG, {}},
      {LOGIC_TYP_UHR, {"Wert Ein", "Wert Aus", "Aus Wert verwenden"}},
      {LOGIC_TYP_DATUM, {}},
  };
  // These dialogs are only looked at and then cancelled. Capturing c by reference is fine because
  // Run() finishes the dialog before the loop moves on.
  for (const Case& c : cases) {
    Run(
        Make(Record(c.typ)), [&c](QDialog* d) { EXPECT_EQ(RowLabels(d), c.rows) << c.typ; }, false);
  }
  // The debounce offers "Immer" only.
  _logic_gui_control rec = Record(LOGIC_TYP_DIG_ENTPRELLUNG);
  // 1 lies past the end of a list with a single entry, so it can only be replaced by picking that
  // entry.
  rec.TypLogic = 1;
  auto* debounce = Make(rec);
  Run(
      debounce,
      [](QDialog* d) {
        EXPECT_EQ(List(d, "Typ")->count(), 1);
        EXPECT_EQ(List(d, "Typ")->itemText(0), "Immer");
        List(d, "Typ")->setCurrentIndex(0);
      },
      true);
  // Picking "Immer" counts as a change even though it is the first entry, and its index 0 replaces
  // the 1.
  EXPECT_EQ(debounce->m_control.TypLogic, 0);

  // Travel times keep one decimal; the clock's box stores 1 or 0.
  auto* rollo = WithParam(LOGIC_TYP_ROLLO, 0, 60.0);
  Run(
      rollo,
      [](QDialog* d) {
        EXPECT_EQ(Number(d, "Laufzeit Hoehe")->value(), 60.0);
        // The box rounds 12.34 to its one decimal, and the rounded 12.3 is what OK stores.
        Number(d, "Laufzeit Hoehe")->setValue(12.34);
      },
      true);
  EXPECT_DOUBLE_EQ(rollo->m_control.Param[0], 12.3);
  rec = Record(LOGIC_TYP_UHR);
  // Anything but 0 shows as a tick, here 5; clearing the box then stores a plain 0.
  rec.UseValueOutOff = 5;
  auto* uhr = Make(rec);
  Run(
      uhr,
      [](QDialog* d) {
        EXPECT_TRUE(Check(d, "Aus Wert verwenden")->isChecked());
        Check(d, "Aus Wert verwenden")->setChecked(false);
      },
      true);
  EXPECT_EQ(uhr->m_control.UseValueOutOff, 0);
}

}  // namespace
}  // namespace logic_widget_test
