// The block types of the gate, assignment, selector and comparator widgets:
// pins, invert boxes and dialogs, and their agreement with the table the
// daemon's blocks are held to.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <set>

#include "logic/block_gates.h"
#include "logic/block_param_dialog.h"
#include "logic/block_desc.h"
#include "logic_block_table.h"
#include "panel/test_translator.h"
#include "panel/logic/logic_test_support.h"
#include "shell/base/keyboard.h"
#include "shell/base/language.h"

namespace logic_widget_test {
namespace {

// What an open dialog shows, in grid order: the text of every added row
// (label or check box) and the items and current entry of its list.
struct DialogView {
  QStringList rows;
  QStringList items;
  // Starts at -2 because QComboBox itself reports -1 when nothing is selected; a view still at -2
  // met no list in the scanned rows.
  int current = -2;
};

// Walks the grid row by row and stops before PARAM_GRID_ZYKL, so whatever a dialog places at that
// row or below is left out. If several rows hold a list, their items run together and current is
// that of the last one.
DialogView View(QDialog* d) {
  DialogView view;
  auto* grid = d->findChild<QGridLayout*>();
  for (int r = 0; r < PARAM_GRID_ZYKL; ++r) {
    QLayoutItem* item = grid->itemAtPosition(r, 0);
    // An empty cell gives null, and a cell holding a spacer or layout has no widget. Such a row is
    // skipped together with its column 1.
    if (!item || !item->widget()) continue;
    if (auto* label = qobject_cast<QLabel*>(item->widget())) view.rows << label->text();
    if (auto* box = qobject_cast<QCheckBox*>(item->widget())) view.rows << box->text();
    QLayoutItem* right = grid->itemAtPosition(r, 1);
    if (auto* list = right ? qobject_cast<QComboBox*>(right->widget()) : nullptr) {
      for (int i = 0; i < list->count(); ++i) view.items << list->itemText(i);
      view.current = list->currentIndex();
    }
  }
  return view;
}

class BlockTypes : public BlockTest {
 protected:
  // Opens the block's dialog, records what it shows, then answers with fn
  // (nothing: cancel).
  DialogView OpenDialog(CQFrame_Logic_GUI_Control* block,
                        std::function<void(QDialog*)> fn = nullptr) {
    DialogView view;
    // The prompt runs this function while edit_param() is still on the stack, so the references to
    // view and fn are valid then.
    m_prompt.push_fn([&](QDialog* d) {
      view = View(d);
      if (fn) fn(d);
      // A QDialog that was never accepted has result 0, so without fn the block sees a cancel; an
      // fn that clicks OK turns this into the accepted code.
      return d->result();
    });
    block->edit_param();
    return view;
  }
};

// Holds the widgets' pins and dialog rows against the shared table, in both directions. A field
// the table marks as read but no row offers fails, and so does a row whose field the table does
// not know.
TEST_F(BlockTypes, EveryWidgetMatchesTheSharedBlockTable) {
  int count = 0;
  const LogicBlockShape* shapes = logic_block_shapes(count);
  // Strictly ascending also rules out a type that is listed twice.
  for (int i = 1; i < count; ++i) EXPECT_LT(shapes[i - 1].typ, shapes[i].typ) << "table sorted";
  for (const BlockWidgetDesc& desc : block_widget_descs()) {
    SCOPED_TRACE(desc.typ);
    const LogicBlockShape* shape = logic_block_shape(desc.typ);
    ASSERT_NE(shape, nullptr);
    // Owned here, so each block is deleted at the end of its iteration, before the next type is
    // built.
    std::unique_ptr<CQFrame_Logic_GUI_Control> block(Make(Record(desc.typ)));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_control.Typ, desc.typ);
    EXPECT_EQ(block->inputs()->pin_count(), shape->inputs);
    EXPECT_EQ(block->outputs()->pin_count(), shape->outputs);
    EXPECT_EQ(block->inputs()->height(), PIN_HEIGHT * shape->inputs);
    // Every field a dialog row writes is one the daemon's block reads (or
    // keeps on purpose), and no field is offered twice.
    std::set<int> seen;
    for (const BlockRowDesc& row : desc.rows) {
      // reads and kept are masks with one bit per field; a row passes if its bit is set in either
      // of them.
      EXPECT_TRUE((shape->reads | shape->kept) & logic_field_bit(row.field))
          << row.label << " field " << row.field;
      // insert().second is false when an earlier row of the same block already writes this field.
      EXPECT_TRUE(seen.insert(row.field).second) << row.label;
      // These three row kinds store into a double of the record, the others into an int. For each
      // field exactly one of the two accessors may return a pointer, and it has to be the one that
      // fits the row's kind.
      const bool is_double = row.kind == BlockRowKind::Value ||
                             row.kind == BlockRowKind::CheckValue ||
                             row.kind == BlockRowKind::ChoiceCopy;
      _logic_gui_control rec = Record(desc.typ);
      EXPECT_EQ(is_double, logic_field_double(rec, row.field) != nullptr) << row.label;
      EXPECT_EQ(!is_double, logic_field_int(rec, row.field) != nullptr) << row.label;
    }
    // The reverse: what the block reads is offered, apart from pins.
    for (int f = 0; f < LOGIC_FIELD_COUNT; ++f) {
      // Only reads is demanded here: a field that is merely kept may lack a row.
      if (shape->reads & logic_field_bit(static_cast<LogicField>(f))) {
        EXPECT_TRUE(seen.count(f)) << "field " << f;
      }
    }
  }
  // Every type of the table has a widget with its pins (the tool blocks
  // without a table entry of their own).
  for (int i = 0; i < count; ++i) {
    // Goes through the table rather than the descriptors, so a type that has a table entry but no
    // descriptor is still built and checked.
    std::unique_ptr<CQFrame_Logic_GUI_Control> block(Make(Record(shapes[i].typ)));
    ASSERT_NE(block, nullptr) << shapes[i].typ;
    EXPECT_EQ(block->inputs()->pin_count(), shapes[i].inputs) << shapes[i].typ;
    EXPECT_EQ(block->outputs()->pin_count(), shapes[i].outputs) << shapes[i].typ;
  }
  EXPECT_EQ(new_block_widget(60, m_canvas.get()), nullptr);
}

TEST_F(BlockTypes, GatesLabelAndFlagTheirInputsByType) {
  struct Case {
    int typ;
    QStringList inputs;
  };
  const QStringList e2{"E1", "E2"}, e4{"E1", "E2", "E3", "E4"};
  const QStringList e8{"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8"};
  for (const Case& c :
       {Case{LOGIC_TYP_AND, e2}, Case{LOGIC_TYP_AND_4, e4}, Case{LOGIC_TYP_AND_8, e8}}) {
    // Built directly instead of through Make, so the constructor alone has to derive the pins and
    // m_input_count from the type.
    CQFrame_Logic_GUI_Control_AND gate(m_canvas.get(), c.typ);
    EXPECT_EQ(PinTexts(gate.inputs()), c.inputs);
    EXPECT_EQ(gate.m_input_count, c.inputs.size());
  }
  for (const Case& c :
       {Case{LOGIC_TYP_OR, e2}, Case{LOGIC_TYP_OR_4, e4}, Case{LOGIC_TYP_OR_8, e8}}) {
    CQFrame_Logic_GUI_Control_OR gate(m_canvas.get(), c.typ);
    EXPECT_EQ(PinTexts(gate.inputs()), c.inputs);
  }
  // A type the class does not handle falls back to two inputs. An AND type given to the OR class
  // counts as unknown too, so its eight inputs are not taken over.
  CQFrame_Logic_GUI_Control_AND odd_and(m_canvas.get(), 99);
  CQFrame_Logic_GUI_Control_OR odd_or(m_canvas.get(), LOGIC_TYP_AND_8);
  EXPECT_EQ(PinTexts(odd_and.inputs()), e2);
  EXPECT_EQ(PinTexts(odd_or.inputs()), e2);

  auto* and4 = Make(Record(LOGIC_TYP_AND_4));
  // Four pins of PIN_HEIGHT each, which also fixes PIN_HEIGHT at 20.
  EXPECT_EQ(and4->inputs()->height(), 80);
  EXPECT_EQ(FlaggedPins(and4->inputs()), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(FlaggedPins(and4->outputs()).empty());
  EXPECT_EQ(PinTexts(and4->outputs()), QStringList{"A1"});
}

TEST_F(BlockTypes, AssignmentsAndInitInvertOutputsOnly) {
  struct Case {
    int typ;
    int inputs, outputs;
    bool outputs_invert;
  };
  const Case cases[] = {
      {LOGIC_TYP_ASSIGN_1_1, 1, 1, true},   {LOGIC_TYP_ASSIGN_1N, 1, 8, true},
      {LOGIC_TYP_ASSIGN_1N_57, 1, 2, true}, {LOGIC_TYP_ASSIGN_1N_58, 1, 4, true},
      {LOGIC_TYP_ASSIGN_NN, 8, 8, true},    {LOGIC_TYP_INIT, 1, 8, true},
      {LOGIC_TYP_ASSIGN_SR, 3, 1, false},   {LOGIC_TYP_TRIGGER, 1, 1, false},
  };
  for (const Case& c : cases) {
    auto* block = Make(Record(c.typ));
    EXPECT_TRUE(FlaggedPins(block->inputs()).empty()) << c.typ;
    // The count must be the full number of outputs or zero, so a block with only some outputs
    // flagged fails: ASSIGN_1N_57 expects 2, ASSIGN_SR expects 0.
    EXPECT_EQ(FlaggedPins(block->outputs()).size(), c.outputs_invert ? size_t(c.outputs) : 0u)
        << c.typ;
  }
  // An unknown type gets eight outputs here, whereas the gates fall back to their smallest form.
  CQFrame_Logic_GUI_Control_Assign_1N other(m_canvas.get(), 99);
  EXPECT_EQ(other.outputs()->pin_count(), 8);
  EXPECT_EQ(PinTexts(Make(Record(LOGIC_TYP_ASSIGN_1N_57))->outputs()), (QStringList{"A1", "A2"}));
  EXPECT_EQ(PinTexts(Make(Record(LOGIC_TYP_ASSIGN_SR))->inputs()),
            (QStringList{"Set", "Reset", "Set/Reset"}));
}

TEST_F(BlockTypes, SelectorsAndComparatorsLabelTheirPins) {
  struct Case {
    int typ;
    QStringList inputs, outputs;
  };
  const Case cases[] = {
      {LOGIC_TYP_EWS_HAND_AUTO,
       {"Betriebsart 0/1/2", "BA 0: Wert Auto", "BA 1: Wert Hand Ein", "BA 2: Wert Hand Aus"},
       {"A1", "Betriebsart"}},
      {LOGIC_TYP_EWS_BM,
       {"Bit 0", "Bit 1", "Bit 2", "Bit 3", "Bit 4", "Bit 5", "Bit 6", "Bit 7"},
       {"A1"}},
      {LOGIC_TYP_MULTIPLEX, {"Wert"}, {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"}},
      {LOGIC_TYP_CMP_2, {"E1", "+Offs1", "E3", "+Offs2", "E5", "+Offs2", "E7", "+Offs2"}, {"A 1"}},
      {LOGIC_TYP_CMP_WIN,
       {"Vergleichswert"},
       {"Stufe 1", "Stufe 2", "Stufe 3", "Stufe 4", "Stufe 5", "Stufe 6", "Stufe 7", "Stufe 8"}},
      {LOGIC_TYP_CMP_GRENZWERT_AUS, {"E1", "Grenze Ein", "Grenze Aus", "Freigabe"}, {"A1"}},
  };
  for (const Case& c : cases) {
    auto* block = Make(Record(c.typ));
    // Whole lists are compared, so the order counts as well: a label's position is its pin index.
    EXPECT_EQ(PinTexts(block->inputs()), c.inputs) << c.typ;
    EXPECT_EQ(PinTexts(block->outputs()), c.outputs) << c.typ;
    EXPECT_TRUE(FlaggedPins(block->inputs()).empty() && FlaggedPins(block->outputs()).empty())
        << c.typ;
  }
}

// TypLogic is a position in the type's own list, so one number means different things: 2 is
// "Fallende Flanke" for an assignment but "Bei Änderung" for a trigger. Reordering a list would
// change what existing records mean.
TEST_F(BlockTypes, SameWordsStandAtDifferentPositionsOfTheTypeLists) {
  _logic_gui_control rec = Record(LOGIC_TYP_ASSIGN_1_1);
  rec.TypLogic = 2;
  DialogView assign = OpenDialog(Make(rec));
  EXPECT_EQ(assign.items.size(), 5);
  EXPECT_EQ(assign.items.value(assign.current), "Fallende Flanke");
  EXPECT_EQ(assign.rows,
            (QStringList{"Typ", "Verzögert aktivieren", "Externe Änderung am Ausgang ignorieren"}));
  // Only Typ changes; TypLogic is still 2, which makes the two lists comparable.
  rec.Typ = LOGIC_TYP_TRIGGER;
  DialogView trigger = OpenDialog(Make(rec));
  EXPECT_EQ(trigger.items.size(), 4);
  EXPECT_EQ(trigger.items.value(trigger.current), "Bei Änderung");
  rec.Typ = LOGIC_TYP_EWS_AW;
  rec.TypLogic = 1;
  // Looks up entry 1 itself, not the current one, so this checks the wording but not the
  // preselection.
  EXPECT_EQ(OpenDialog(Make(rec)).items.value(1), "Auswahl Eingang mit 0-7");
  rec.Typ = LOGIC_TYP_DEMULTIPLEX;
  rec.TypLogic = 2;
  DialogView demux = OpenDialog(Make(rec));
  EXPECT_EQ(demux.items.value(demux.current), "Bitcodiert");
  EXPECT_EQ(OpenDialog(Make(Record(LOGIC_TYP_INIT))).rows, QStringList{});
  // These types have a single choice; the list is shown all the same, with entry 0 selected.
  for (int typ : {LOGIC_TYP_EWS_ZF, LOGIC_TYP_EWS_MF, LOGIC_TYP_EWS_HAND_AUTO, LOGIC_TYP_CMP_WIN}) {
    DialogView single = OpenDialog(Make(Record(typ)));
    EXPECT_EQ(single.items.size(), 1) << typ;
    EXPECT_EQ(single.current, 0) << typ;
  }
}

// With the shipped English table, the scene block's release input says
// what it releases: loading a scene, not charging a battery.
TEST_F(BlockTypes, SceneBlockPinsReadRightInTheShippedEnglishTable) {
  const QString dir = QStringLiteral(QUARZEL_SOURCE_DIR "/panel/resources/language/");
  auto table = std::make_shared<CLanguage>();
  ASSERT_TRUE(table->Load(dir + "english.txt", dir + "reference.txt", true));
  // The lambda copies the shared_ptr and so keeps the table alive as long as the function is held.
  // The translator is in place before the block is built, so texts looked up during construction
  // already come out in English.
  TestTranslator english([table](const QString& source) { return table->GetStringT(source); });
  CQFrame_Logic_GUI_Control* scene = Make(Record(LOGIC_TYP_SZENE));
  EXPECT_EQ(PinTexts(scene->inputs()).join(", ").toStdString(),
            "Scene number (0-127), Enable loading");
  EXPECT_EQ(PinTexts(scene->outputs()).first().toStdString(), "Scene address 1");
}

TEST_F(BlockTypes, GateCheckBoxStoresOneOnOk) {
  auto* gate = Make(Record(LOGIC_TYP_OR_4));
  DialogView view = OpenDialog(gate, [](QDialog* d) {
    QCheckBox* force = nullptr;
    for (auto* box : d->findChildren<QCheckBox*>()) {
      if (box->text() == "Ausgänge zwangsweise schreiben") force = box;
    }
    // ASSERT leaves only this lambda. The dialog then ends as cancelled, and the checks after
    // OpenDialog still run.
    ASSERT_NE(force, nullptr);
    EXPECT_FALSE(force->isChecked());
    force->setChecked(true);
    ClickButton(d, "OK");
  });
  EXPECT_EQ(view.rows, (QStringList{"Wert Ein", "Wert Aus", "Ausgänge zwangsweise schreiben"}));
  EXPECT_EQ(gate->m_control.Param[0], 1.0);
}

TEST_F(BlockTypes, NumberRowsWriteTheirParamsOnly) {
  // The bit-pattern selector uses all sixteen number slots.
  auto* bm = Make(Record(LOGIC_TYP_EWS_BM));
  DialogView view = OpenDialog(bm, [](QDialog* d) {
    // findChildren lists the boxes of one parent in creation order, so box i belongs to number row
    // i + 1, after the type row. The distinct values 1 to 16 expose two rows that write the same
    // slot.
    auto boxes = d->findChildren<CQDoubleSpinBox*>();
    for (int i = 0; i < boxes.size(); ++i) boxes[i]->setValue(i + 1.0);
    ClickButton(d, "OK");
  });
  ASSERT_EQ(view.rows.size(), 17);
  EXPECT_EQ(view.rows[1], "Byte Wert 1");
  EXPECT_EQ(view.rows[16], "Byte Wert 16");
  for (int k = 0; k < LOGIC_PARAM_COUNT; ++k) EXPECT_EQ(bm->m_control.Param[k], k + 1.0) << k;

  // The step comparator never touches Param 8.
  _logic_gui_control rec = Record(LOGIC_TYP_CMP_WIN);
  // A marker value: if a row did write Param[8], the loop below would leave 45.5 here.
  rec.Param[8] = 42.5;
  auto* win = Make(rec);
  OpenDialog(win, [](QDialog* d) {
    // Adds to the value shown instead of setting one, so a 0 from the record becomes 3 and the
    // result depends on the row having loaded its field.
    for (auto* box : d->findChildren<CQDoubleSpinBox*>()) box->setValue(box->value() + 3.0);
    ClickButton(d, "OK");
  });
  // Slots 7 and 9 lie on both sides of the gap and show that the rows skip 8 rather than end
  // there.
  for (int k : {0, 7, 9, 10}) EXPECT_EQ(win->m_control.Param[k], 3.0) << k;
  EXPECT_EQ(win->m_control.Param[8], 42.5);
  EXPECT_EQ(win->m_control.ValueOutOn, 3.0);
}

}  // namespace
}  // namespace logic_widget_test
