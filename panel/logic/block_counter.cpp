/*
 * Describes three counting blocks as table entries and adds the behaviour that two of their
 * dialogs need beyond the table. Two constant arrays supply both the list texts and the data
 * looked up by the chosen list position, which is kept in TypLogic. For the counter, run_dialog()
 * calls dialog_built(), which remembers the open widgets and lets the slot adapt them to each
 * picked kind. The heat meter needs no hook: it reads the chosen medium once the dialog has been
 * confirmed.
 */
#include "block_counter.h"

#include <QComboBox>
#include <QLabel>
#include <iterator>

#include "block_param_dialog.h"
#include "shell/base/keyboard.h"

namespace {

// The counter kinds (TypLogic) and what their value row means.
enum class ValueRow { None, Time, Count };
struct CounterKind {
  const char* entry;
  ValueRow value;
};
// The position in this array is the stored TypLogic, while the number in the text is one higher:
// "2: Impulse pro Zeit" is kind 1. Reordering or inserting entries would change the meaning of
// stored blocks and move the kind that COUNTER_KIND_RAW_TIME points at.
const CounterKind kCounterKinds[] = {
    {"1: Impulse Anzahl (A1 = Gesamt, A2 = Gesamt)", ValueRow::None},
    {"2: Impulse pro Zeit (A1 = Aktuell, A2 = Gesamt)", ValueRow::Time},
    {"3: Einschaltzeit (A1 = Aktuell, A2 = Gesamt)", ValueRow::None},
    {"4: Impulslänge in Sekunden (A1 = Aktuell, A2 = Gesamt)", ValueRow::None},
    {"5: Summe (A1 = Aktuell, A2 = Gesamt)", ValueRow::None},
    {"6: Durchschnitt / Zeit (A1 = Aktuell, A2 = Gesamt)", ValueRow::Time},
    {"7: Durchschnitt / Anzahl Messwerte (A1 = Aktuell, A2 = Gesamt)", ValueRow::Count},
    {"8: Maximum (A1 = Aktuell, A2 = Gesamt)", ValueRow::None},
    {"9: Minimum (A1 = Aktuell, A2 = Gesamt)", ValueRow::None},
    {"10: Differenz / Zeit (A1 = Aktuell, A2 = Gesamt)", ValueRow::Time},
    {"11: Elektrische Leistung kwh (A1 = Aktuell, A2 = Gesamt)", ValueRow::None},
};
constexpr int COUNTER_KIND_COUNT = static_cast<int>(std::size(kCounterKinds));
// The kind whose "Zeit" label is shown untranslated.
constexpr int COUNTER_KIND_RAW_TIME = 5;

// Heat-carrying media (TypLogic of the heat meter) and their factors; the
// factors are single-precision constants (4.19 is stored as
// 4.190000057220459). Medium 0: the factor is typed in.
struct Medium {
  const char* entry;
  float factor;
};
// Here too the position is the stored TypLogic, so new media belong at the end. The 0.0f of entry
// 0 is a filler that edit_param() does not copy.
const Medium kMedia[] = {
    {"Wert manuell vorgeben", 0.0f},    {"Wasser (4.19)", 4.19f},
    {"Frostschutz -20° (3.49)", 3.49f}, {"Frostschutz -30° (3.68)", 3.68f},
    {"Frostschutz -40° (3.43)", 3.43f},
};

// The returned pointers refer to string literals, so the descriptions can keep them after this
// vector is gone.
std::vector<const char*> kind_entries() {
  std::vector<const char*> entries;
  for (const CounterKind& kind : kCounterKinds) entries.push_back(kind.entry);
  return entries;
}

std::vector<const char*> medium_entries() {
  std::vector<const char*> entries;
  for (const Medium& medium : kMedia) entries.push_back(medium.entry);
  return entries;
}

}  // namespace

// Number rows and lists count their slots separately, so a Value row and a list can both sit in
// slot 0. dialog_built() fetches the counter's widgets by these slots: list 0 is the kind, list 1
// the unit and number box 0 the value. The value row's label is empty here because
// slot_combo_activated() fills it in.
std::vector<BlockWidgetDesc> counter_block_descs() {
  const std::vector<BlockPinDesc> inputs = named_pins({"Zähler", "Reset"});
  return {
      column_desc(LOGIC_TYP_COUNTER, inputs, named_pins({"Aktuell", "Gesamt"}), 0,
                  {raw_row(BlockRowKind::Choice, 0, "Typ", LOGIC_FIELD_TYP_LOGIC, kind_entries()),
                   param_row(0, "", 0),
                   raw_row(BlockRowKind::ChoiceCopy, 1, "Faktor", logic_param_field(1),
                           {"Sekunden", "Stunden", "Tage"})}),
      column_desc(LOGIC_TYP_COUNTER_STWM, inputs,
                  named_pins({"Stunde Aktuell", "Tag Aktuell", "Woche Aktuell", "Monat Aktuell",
                              "Jahr Aktuell", "Stunde vorher", "Tag vorherig", "Woche vorherig",
                              "Monat vorherig", "Jahr vorherig"}),
                  0,
                  // The block counts every period as it comes: factor and
                  // period are shown greyed.
                  {inert_row(raw_row(BlockRowKind::Value, 0, "Faktor", logic_param_field(0))),
                   inert_row(raw_row(BlockRowKind::ChoiceCopy, 0, "Faktor", logic_param_field(1),
                                     {"Stunde", "Tag", "Woche", "Monat"}))}),
      column_desc(LOGIC_TYP_COUNT_WAERMELEIST,
                  named_pins({"Temp. Vorlauf", "Temp. Rücklauf", "Menge l/h", "Freigabe", "Reset"}),
                  named_pins({"Momentanleistung", "Gesamt (kwh)"}), 0,
                  {param_row(0, "Faktor", 0), raw_row(BlockRowKind::Choice, 0, "Typ",
                                                      LOGIC_FIELD_TYP_LOGIC, medium_entries())}),
  };
}

CQFrame_Logic_GUI_Control_COUNTER::CQFrame_Logic_GUI_Control_COUNTER(QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_COUNTER) {}

// The dialog is a local object of run_dialog(), so the widget pointers must not be kept beyond
// that call. Clearing them also turns a later slot_combo_activated() into a no-op.
void CQFrame_Logic_GUI_Control_COUNTER::edit_param() {
  run_dialog();
  m_value_box = nullptr;
  m_kind_choice = m_unit_choice = nullptr;
  m_value_label = nullptr;
}

void CQFrame_Logic_GUI_Control_COUNTER::dialog_built(CQFrame_Logic_GUI_Control_Param& dlg,
                                                     const std::vector<QLabel*>& labels) {
  m_kind_choice = dlg.choice_box(0);
  m_unit_choice = dlg.choice_box(1);
  m_value_box = dlg.number_box(0);
  m_value_label = labels[0];
  // activated reports a pick by the user, currentIndexChanged also a change made by code. A pick
  // may therefore run the slot twice, which does no harm because it only sets the state that
  // belongs to the kind.
  connect(m_kind_choice, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Logic_GUI_Control_COUNTER::slot_combo_activated);
  connect(m_kind_choice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CQFrame_Logic_GUI_Control_COUNTER::slot_combo_activated);
  // The list was filled before the signals were connected, so the starting state has to be set by
  // hand from the stored kind.
  slot_combo_activated(m_control.TypLogic);
}

void CQFrame_Logic_GUI_Control_COUNTER::slot_combo_activated(int kind) {
  // Qt reports -1 when a list has no current entry; the range check keeps that and an unknown
  // stored kind from indexing the array.
  if (!m_kind_choice || !m_value_box || kind < 0 || kind >= COUNTER_KIND_COUNT) return;
  const ValueRow row = kCounterKinds[kind].value;
  QString label;
  if (row == ValueRow::Time)
    label = kind == COUNTER_KIND_RAW_TIME ? QStringLiteral("Zeit") : tr("Zeit");
  if (row == ValueRow::Count) label = tr("Anzahl Werte");
  if (m_value_label) m_value_label->setText(label);
  // Kind 1 enables both the number box and the unit list, kind 6 only the number box, and kind 0
  // neither. Disabling leaves the shown values alone.
  m_value_box->setEnabled(row != ValueRow::None);
  if (m_unit_choice) m_unit_choice->setEnabled(row == ValueRow::Time);
}

CQFrame_Logic_GUI_Control_COUNT_WAERMELEIST::CQFrame_Logic_GUI_Control_COUNT_WAERMELEIST(
    QWidget* parent)
    : CQFrame_Logic_GUI_Control_Desc(parent, LOGIC_TYP_COUNT_WAERMELEIST) {}

void CQFrame_Logic_GUI_Control_COUNT_WAERMELEIST::edit_param() {
  if (!run_dialog()) return;
  const int medium = m_control.TypLogic;
  // Medium 0 is skipped so that the typed factor stays. Media 1 to 4 overwrite whatever was typed:
  // medium 2 puts 3.49f into Param[0]. The upper bound guards the array index.
  if (medium >= 1 && medium < static_cast<int>(std::size(kMedia)))
    m_control.Param[0] = kMedia[medium].factor;
}
