// Dialogs of the block types that do more than bind rows: list positions
// kept in double fields, the counter's kind-dependent value row, the heat
// meter's media, the corrections of the CSV loggers and the RGB light, and
// three-decimal gains.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <cstring>
#include <functional>

#include "logic/block_counter.h"
#include "logic/block_desc.h"
#include "logic_block_table.h"
#include "panel/combo_hover.h"
#include "panel/logic/logic_test_support.h"
#include "shell/base/keyboard.h"

namespace logic_widget_test {
namespace {

class BlockDialogs : public BlockTest {};

TEST_F(BlockDialogs, CounterValueRowFollowsTheKind) {
  struct Case {
    int kind;
    const char* label;
    bool value_on, unit_on;
  };
  const Case cases[] = {{5, "Zeit", true, true},
                        {6, "Anzahl Werte", true, false},
                        {0, "", false, false},
                        {11, "", true, true}};  // outside the list: left as built
  for (const Case& c : cases) {
    _logic_gui_control rec = Record(LOGIC_TYP_COUNTER);
    rec.TypLogic = c.kind;
    auto* counter = static_cast<CQFrame_Logic_GUI_Control_COUNTER*>(Make(rec));
    Run(
        counter,
        [&](QDialog*) {
          EXPECT_EQ(counter->m_value_label->text(), c.label) << c.kind;
          EXPECT_EQ(counter->m_value_box->isEnabled(), c.value_on) << c.kind;
          EXPECT_EQ(counter->m_unit_choice->isEnabled(), c.unit_on) << c.kind;
        },
        false);
    EXPECT_EQ(counter->m_value_box, nullptr);  // no dialog open any more
  }

  // A kind the pointer only passed over in the open list leaves the row as
  // it was; a kind chosen with the keys sets it.
  auto* counter = static_cast<CQFrame_Logic_GUI_Control_COUNTER*>(Make(Record(LOGIC_TYP_COUNTER)));
  Run(
      counter,
      [&](QDialog* dlg) {
        dlg->show();
        HoverEntryAndEscape(counter->m_kind_choice, 9);
        EXPECT_EQ(counter->m_value_label->text(), "");
        EXPECT_FALSE(counter->m_unit_choice->isEnabled());
        counter->m_kind_choice->setFocus();
        for (int i = 0; i < 5; ++i) QTest::keyClick(counter->m_kind_choice, Qt::Key_Down);
        EXPECT_EQ(counter->m_kind_choice->currentIndex(), 5);
        EXPECT_EQ(counter->m_value_label->text(), "Zeit");
        EXPECT_TRUE(counter->m_unit_choice->isEnabled());
      },
      false);
  EXPECT_EQ(counter->m_control.TypLogic, 0);
}

TEST_F(BlockDialogs, ListPositionsInDoubleFieldsAreStoredOnOkOnly) {
  struct Case {
    int typ, param;
    double stored;
    const char* label;
    int list_n;
    const char* shown;
    double after_ok;
  };
  const Case cases[] = {
      {LOGIC_TYP_COUNTER, 1, 1.7, "Faktor", 0, "Stunden", 1.0},
      {LOGIC_TYP_COUNTER_STWM, 1, 1.7, "Faktor", 1, "Tag", 1.0},  // the second "Faktor"
      {LOGIC_TYP_ALARM_ML, 2, 0.7, "Typ Sabotageeingang", 0, "1=Sabotage", 0.0},
      {LOGIC_TYP_PID, 7, 1.7, "Typ Prozentausgang", 0, "Inkrementell", 1.0},
      {LOGIC_TYP_PID, 7, -0.5, "Typ Prozentausgang", 0, "Absolut", 0.0},
      {LOGIC_TYP_TEMP_WATCH, 0, 1.7, "Typ", 0, "Nur Positiv", 1.0},
      {LOGIC_TYP_TIMER, 0, 1.9, "Zeitbasis", 0, "100 ms", 1.0},
      {LOGIC_TYP_TIMER, 0, 3.7, "Zeitbasis", 0, "", 3.7},  // no entry: kept whole
      {LOGIC_TYP_BLINK_EINFACH, 0, 2.2, "Zeitbasis", 0, "10 ms", 2.0},
      {LOGIC_TYP_RESET_IMPULS, 0, 2.7, "Typ", 0, "1 Tag", 2.0},
      {LOGIC_TYP_RESET_IMPULS, 0, 6.0, "Typ", 0, "", 6.0},
      {LOGIC_TYP_MULTIF_TAST_2, 1, 1.7, "Typ Ausgang 1", 0, "Puls", 1.0},
      {LOGIC_TYP_MULTIF_TAST_2, 2, -1.0, "Typ Ausgang 2", 0, "", -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typ);
    auto* cancelled = WithParam(c.typ, c.param, c.stored);
    Run(
        cancelled,
        [&](QDialog* d) {
          QComboBox* list = List(d, c.label, c.list_n);
          ASSERT_NE(list, nullptr);
          EXPECT_EQ(list->currentText(), c.shown);
        },
        false);
    EXPECT_EQ(cancelled->m_control.Param[c.param], c.stored);
    auto* accepted = WithParam(c.typ, c.param, c.stored);
    Run(
        accepted, [](QDialog*) {}, true);
    EXPECT_EQ(accepted->m_control.Param[c.param], c.after_ok);
  }
  // A picked entry is stored as its position.
  auto* alarm = WithParam(LOGIC_TYP_ALARM_ML, 2, 0.0);
  Run(
      alarm, [](QDialog* d) { List(d, "Typ Sabotageeingang")->setCurrentIndex(1); }, true);
  EXPECT_EQ(alarm->m_control.Param[2], 1.0);
  // A position outside the list comes back unchanged (minimum counter).
  auto* minimum = WithParam(LOGIC_TYP_COUNTER, 1, 10.0);
  Run(
      minimum, [](QDialog*) {}, true);
  EXPECT_EQ(minimum->m_control.Param[1], 10.0);
}

TEST_F(BlockDialogs, HeatMeterStoresTheFactorOfItsMedium) {
  auto* water = Make(Record(LOGIC_TYP_COUNT_WAERMELEIST));
  Run(
      water,
      [](QDialog* d) {
        Number(d, "Faktor")->setValue(9.0);
        List(d, "Typ")->setCurrentIndex(List(d, "Typ")->findText("Wasser (4.19)"));
      },
      true);
  EXPECT_EQ(water->m_control.TypLogic, 1);
  EXPECT_EQ(water->m_control.Param[0], static_cast<double>(4.19f));
  EXPECT_EQ(water->m_control.Param[0], 4.190000057220459);

  auto* manual = Make(Record(LOGIC_TYP_COUNT_WAERMELEIST));
  Run(
      manual, [](QDialog* d) { Number(d, "Faktor")->setValue(4.2); }, true);
  EXPECT_EQ(manual->m_control.Param[0], 4.2);

  _logic_gui_control rec = Record(LOGIC_TYP_COUNT_WAERMELEIST);
  rec.TypLogic = 2;
  rec.Param[0] = 1.25;
  auto* cancelled = Make(rec);
  Run(
      cancelled, [](QDialog* d) { List(d, "Typ")->setCurrentIndex(1); }, false);
  EXPECT_EQ(cancelled->m_control.TypLogic, 2);
  EXPECT_EQ(cancelled->m_control.Param[0], 1.25);
}

TEST_F(BlockDialogs, CsvLoggersCorrectLinesAndDecimals) {
  // The dialog shows the defaults; "OK" stores them, "Abbrechen" does not.
  auto* mehrfach = WithParam(LOGIC_TYP_CSV_LOG_MEHRFACH, 1, 0.0);
  Run(
      mehrfach,
      [](QDialog* d) { EXPECT_EQ(Number(d, "Maximale Anzahl Zeilen")->value(), 10000.0); }, false);
  EXPECT_EQ(mehrfach->m_control.Param[1], 0.0);
  Run(
      mehrfach, [](QDialog*) {}, true);
  EXPECT_EQ(mehrfach->m_control.Param[1], 10000.0);
  auto* einfach = WithParam(LOGIC_TYP_CSV_LOG_EINFACH, 8, 0.0);
  einfach->m_control.Param[9] = 12.0;
  Run(
      einfach, [](QDialog* d) { EXPECT_EQ(Number(d, "Anzahl Nachkommastellen")->value(), 3.0); },
      false);
  EXPECT_EQ(einfach->m_control.Param[8], 0.0);
  EXPECT_EQ(einfach->m_control.Param[9], 12.0);
  Run(
      einfach, [](QDialog*) {}, true);
  EXPECT_EQ(einfach->m_control.Param[8], 100000.0);
  EXPECT_EQ(einfach->m_control.Param[9], 3.0);

  struct Case {
    double lines, decimals;
    double stored_lines, stored_decimals;
  };
  // Entries outside 100 .. and 0 .. 10 are refused (OutOfRangeEntriesAreRefusedWithAReason).
  const Case cases[] = {{100, 10, 100, 10}, {250000, 0, 250000, 0}, {100, 2, 100, 2}};
  for (const Case& c : cases) {
    auto* block = WithParam(LOGIC_TYP_CSV_LOG_EINFACH, 8, 500.0);
    Run(
        block,
        [&](QDialog* d) {
          Number(d, "Maximale Anzahl Zeilen")->setValue(c.lines);
          Number(d, "Anzahl Nachkommastellen")->setValue(c.decimals);
          List(d, "Trennzeichen")->setCurrentIndex(1);
        },
        true);
    EXPECT_EQ(block->m_control.Param[8], c.stored_lines) << c.lines;
    EXPECT_EQ(block->m_control.Param[9], c.stored_decimals) << c.decimals;
    EXPECT_EQ(block->m_control.TypLogic, 1);
  }
}

TEST_F(BlockDialogs, RgbTransitionTimeShowsItsDefault) {
  auto* preset = WithParam(LOGIC_TYP_RGB, 0, 1.0);
  Run(
      preset,
      [](QDialog* d) { EXPECT_EQ(Number(d, "Zeit Uebergang in ms (min 10ms)")->value(), 100.0); },
      false);
  EXPECT_EQ(preset->m_control.Param[0], 1.0) << "\"Abbrechen\" changes nothing";
  Run(
      preset, [](QDialog*) {}, true);
  EXPECT_EQ(preset->m_control.Param[0], 100.0);
  auto* short_time = WithParam(LOGIC_TYP_RGB, 0, 1.5);
  Run(
      short_time, [](QDialog*) {}, false);
  EXPECT_EQ(short_time->m_control.Param[0], 1.5);
  auto* edited = WithParam(LOGIC_TYP_RGB, 0, 500.0);
  Run(
      edited, [](QDialog* d) { Number(d, "Zeit Uebergang in ms (min 10ms)")->setValue(10.0); },
      true);
  EXPECT_EQ(edited->m_control.Param[0], 10.0);
}

// Opening a dialog and leaving it with "Abbrechen" changes nothing in the
// record of any type, also where the dialog shows defaults for unset values
// (a new block's record): the editor then has nothing to ask to save.
TEST_F(BlockDialogs, CancelLeavesEveryTypesRecordAsItWas) {
  for (const BlockWidgetDesc& desc : block_widget_descs()) {
    auto* block = Make(Record(desc.typ));
    const _logic_gui_control before = block->m_control;
    Run(
        block, [](QDialog*) {}, false);
    EXPECT_EQ(std::memcmp(&before, &block->m_control, sizeof(before)), 0) << desc.typ;
  }
}

// A setting the running block does not use is shown greyed (its value
// kept), so nobody sets it expecting an effect; the same row of a block
// that uses it stays open.
TEST_F(BlockDialogs, SettingsTheBlockDoesNotUseAreGreyed) {
  struct Case {
    int typ;
    const char* row;
    int n;  // the n-th row of that label
    bool open;
  };
  const Case cases[] = {
      {LOGIC_TYP_ASSIGN_NN, "Verzögert aktivieren", 0, false},
      {LOGIC_TYP_ASSIGN_NN, "Externe Änderung am Ausgang ignorieren", 0, false},
      {LOGIC_TYP_ASSIGN_NN, "Typ", 0, true},
      {LOGIC_TYP_ASSIGN_1_1, "Verzögert aktivieren", 0, true},
      {LOGIC_TYP_ASSIGN_1_1, "Externe Änderung am Ausgang ignorieren", 0, true},
      {LOGIC_TYP_DUO_MAX, "Zählertyp\n0: Impuls\n1: Momentanleistung", 0, false},
      {LOGIC_TYP_DUO_MAX, "Impulswert in Wh", 0, true},
      {LOGIC_TYP_COUNTER_STWM, "Faktor", 0, false},
      {LOGIC_TYP_COUNTER_STWM, "Faktor", 1, false},
      {LOGIC_TYP_EWS_HAND_AUTO, "Byte Wert 1", 0, false},
  };
  for (const Case& c : cases) {
    _logic_gui_control rec = Record(c.typ);
    rec.Param[0] = 7.0;
    auto* block = Make(rec);
    Run(
        block,
        [&](QDialog* d) {
          QWidget* w = RowWidget(d, QString::fromUtf8(c.row), c.n);
          ASSERT_NE(w, nullptr) << c.row;
          EXPECT_EQ(w->isEnabled(), c.open) << c.typ << " " << c.row;
        },
        true);
    EXPECT_EQ(block->m_control.Param[0], 7.0) << c.typ << " " << c.row;
  }
  // Only fields the daemon's block does not read are greyed.
  for (const BlockWidgetDesc& desc : block_widget_descs()) {
    const LogicBlockShape* shape = logic_block_shape(desc.typ);
    ASSERT_NE(shape, nullptr) << desc.typ;
    for (const BlockRowDesc& row : desc.rows) {
      if (row.inert) {
        EXPECT_EQ(shape->reads & logic_field_bit(row.field), 0u) << desc.typ;
      }
    }
  }
}

// A number the block cannot keep as typed (the editor or the running block
// would replace it) is refused at "OK" with a notice naming the row and
// the values allowed; the dialog stays open, nothing is written, and an
// allowed number is then taken.
TEST_F(BlockDialogs, OutOfRangeEntriesAreRefusedWithAReason) {
  struct Case {
    int typ;
    const char* row;
    int param;
    double stored, bad, good;
    const char* allowed;
  };
  const Case cases[] = {
      {LOGIC_TYP_CSV_LOG_EINFACH, "Maximale Anzahl Zeilen", 8, 500, 50, 250, "100 - 1000000"},
      {LOGIC_TYP_CSV_LOG_EINFACH, "Anzahl Nachkommastellen", 9, 3, 10.5, 2, "0 - 10"},
      {LOGIC_TYP_CSV_LOG_MEHRFACH, "Maximale Anzahl Zeilen", 1, 500, 99, 100, "100 - 1000000"},
      {LOGIC_TYP_RGB, "Zeit Uebergang in ms (min 10ms)", 0, 500, 0, 10, "10 - 1000000"},
      {LOGIC_TYP_RESET_IMPULS, "Impulszeit", 1, 2, 0.5, 4, "1 - 1000000"},
      {LOGIC_TYP_RAIN, "Anzahl Ventile", 0, 8, 33, 12, "1 - 32"},
      {LOGIC_TYP_RAIN, "Anzahl Ventile", 0, 8, -5, 1, "1 - 32"},
      {LOGIC_TYP_RAIN, "Mittelgruppe Freigabe", 2, 1, 0, 2, "1 - 255"},
      {LOGIC_TYP_RAIN, "Hauptgruppe Ventile", 9, 160, 256, 255, "1 - 255"},
      {LOGIC_TYP_RAIN, "Mittelgruppe Ventile", 10, 3, -1, 0, "0 - 255"},
      {LOGIC_TYP_DUO_MAX, "Kanal Sperre HG", 5, 1, 256, 255, "0 - 255"},
      {LOGIC_TYP_DUO_MAX, "Kanal Sperre MG", 6, 1, -1, 0, "0 - 255"},
      {LOGIC_TYP_DUO_MAX, "Kanal Abwurf HG", 7, 1, 300, 16, "0 - 255"},
      {LOGIC_TYP_DUO_MAX, "Kanal Abwurf MG", 8, 1, -3, 7, "0 - 255"},
  };
  for (const Case& c : cases) {
    auto* block = WithParam(c.typ, c.param, c.stored);
    const _logic_gui_control before = block->m_control;
    m_prompt.clear();
    bool stayed_open = false;
    m_prompt.push_fn([&](QDialog* d) {
      Number(d, c.row)->setValue(c.bad);
      ClickButton(d, "OK");
      stayed_open = d->isVisible();
      ClickButton(d, "Abbrechen");
      return d->result();
    });
    block->edit_param();
    EXPECT_TRUE(stayed_open) << c.row << " " << c.bad;
    EXPECT_EQ(block->m_control.Param[c.param], before.Param[c.param]) << c.row;
    ASSERT_EQ(m_prompt.asked().size(), 2u) << c.row;  // the dialog, then the notice
    const PromptRecord& notice = m_prompt.asked()[1];
    EXPECT_EQ(notice.kind, PromptKind::Notice);
    EXPECT_TRUE(notice.text.startsWith("Ungültige Eingabe: ")) << notice.text.toStdString();
    EXPECT_TRUE(notice.text.contains(c.row)) << notice.text.toStdString();
    EXPECT_TRUE(notice.text.endsWith(QString("Erlaubt ist %1").arg(c.allowed)))
        << notice.text.toStdString();

    Run(
        block, [&](QDialog* d) { Number(d, c.row)->setValue(c.good); }, true);
    EXPECT_EQ(block->m_control.Param[c.param], c.good) << c.row;
  }
}

TEST_F(BlockDialogs, RowsBindPerTypeIndexesAndDecimals) {
  // "Laufzeit" sits at different indexes in the two circuits.
  for (auto [typ, param] :
       {std::pair{LOGIC_TYP_MISCHER_VL, 3}, std::pair{LOGIC_TYP_MISCHER_RL, 5}}) {
    auto* mixer = Make(Record(typ));
    Run(
        mixer, [](QDialog* d) { Number(d, "Laufzeit")->setValue(120.0); }, true);
    EXPECT_EQ(mixer->m_control.Param[param], 120.0) << typ;
  }
  // Gains of the room controller show three decimals, those of the PID one.
  auto* room = WithParam(LOGIC_TYP_EINZELRR, 2, 0.125);
  Run(
      room, [](QDialog* d) { EXPECT_EQ(Number(d, "Verstärkung P")->text(), "0.125"); }, true);
  EXPECT_EQ(room->m_control.Param[2], 0.125);
  auto* pid = WithParam(LOGIC_TYP_PID, 1, 0.125);
  Run(
      pid,
      [](QDialog* d) {
        EXPECT_EQ(Number(d, "Verstärkung P")->decimals(), 1);
        Number(d, "Verstärkung P")->setValue(0.36);
      },
      true);
  EXPECT_EQ(pid->m_control.Param[1], 0.4);  // as the box holds it
  // A check box on a double reflects any non-zero value.
  auto* valve = WithParam(LOGIC_TYP_MISCHER_MAN, 2, 0.5);
  Run(
      valve,
      [](QDialog* d) {
        EXPECT_TRUE(qobject_cast<QCheckBox*>(RowWidget(d, "Abgleich beim Start"))->isChecked());
      },
      false);
}

}  // namespace
}  // namespace logic_widget_test
