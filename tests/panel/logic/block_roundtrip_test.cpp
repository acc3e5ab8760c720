// What is edited on screen is what the daemon runs: blocks are edited in
// their widgets (dialog and invert boxes), stored with the shared section
// writer, read back with the daemon's own reader and run by the daemon's
// block manager.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "daemon/logic/block_files_support.h"
#include "daemon/logic/logic_harness.h"
#include "ini_file.h"
#include "logic/logic_factory.h"
#include "logic_block_table.h"
#include "msg_header.h"
#include "panel/logic/logic_test_support.h"
#include "logic/block_desc.h"
#include "logic/block_param_dialog.h"
#include "shell/base/keyboard.h"

namespace logic_widget_test {
namespace {

using logic_test::InAddr;
using logic_test::LogicHarness;
using logic_test::OutAddr;
using logic_test::Unit;

// The number box in the row labelled text.
CQDoubleSpinBox* NumberRow(QDialog* d, const QString& text) {
  auto* grid = d->findChild<QGridLayout*>();
  for (int r = 0; r < grid->rowCount(); ++r) {
    QLayoutItem* left = grid->itemAtPosition(r, 0);
    auto* label = left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
    if (label && label->text() == text)
      return qobject_cast<CQDoubleSpinBox*>(grid->itemAtPosition(r, 1)->widget());
  }
  ADD_FAILURE() << "no row " << text.toStdString();
  static CQDoubleSpinBox dummy;
  return &dummy;
}

void Pick(QDialog* d, const QString& item) {
  auto* list = d->findChild<QComboBox*>();
  ASSERT_NE(list, nullptr);
  const int i = list->findText(item);
  ASSERT_GE(i, 0) << item.toStdString();
  list->setCurrentIndex(i);
}

class BlockRoundTrip : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    CopyText(m_config.BaseDir, sizeof(m_config.BaseDir),
             (m_dir.path().toStdString() + "/").c_str());
    m_config.SetPathConfig("");
    std::vector<_eib_unit> units;
    for (int i = 0; i < 8; ++i) {
      units.push_back(Unit(("In" + std::to_string(i + 1)).c_str(), InAddr(i), EIS_FLOAT4));
      units.push_back(Unit(("Out" + std::to_string(i + 1)).c_str(), OutAddr(i), EIS_FLOAT4));
    }
    m_config.EibUnits().Replace(units);
  }

  // A record of the type with its first inputs and outputs bound by name.
  static _logic_gui_control Bound(int typ, int inputs, int outputs) {
    _logic_gui_control rec = Record(typ);
    for (int i = 0; i < inputs; ++i)
      rec.EibUnitIn[i].set_name(("In" + std::to_string(i + 1)).c_str());
    for (int j = 0; j < outputs; ++j)
      rec.EibUnitOut[j].set_name(("Out" + std::to_string(j + 1)).c_str());
    return rec;
  }

  // Edits the block's dialog with fn, then presses OK.
  void Edit(CQFrame_Logic_GUI_Control* block, std::function<void(QDialog*)> fn) {
    m_prompt.push_fn([fn](QDialog* d) {
      fn(d);
      ClickButton(d, "OK");
      return d->result();
    });
    block->edit_param();
  }

  // Stores the blocks as the editor does, reads them with the daemon's
  // reader (checking that every stored field came back) and starts them.
  void SaveAndRun(const std::vector<CQFrame_Logic_GUI_Control*>& blocks) {
    SaveAndRead(blocks);
    m_logic.Load(m_records);
  }

  // Stores the blocks and reads them back into m_records.
  void SaveAndRead(const std::vector<CQFrame_Logic_GUI_Control*>& blocks) {
    const std::string path = m_config.GetConfigDir() + LOGIC_FILE_NAME;
    {
      CIniFile ini(path);
      for (size_t n = 0; n < blocks.size(); ++n)
        write_control(static_cast<int>(n), ini, blocks[n]->m_control);
      ASSERT_EQ(ini.Write(), 1);
    }
    m_records = read_logic_file(path, m_config);
    ASSERT_EQ(m_records.size(), blocks.size());
    for (size_t n = 0; n < blocks.size(); ++n) ExpectStored(blocks[n]->m_control, m_records[n]);
  }

  static void ExpectStored(const _logic_gui_control& edited, const _logic_gui_control& read) {
    EXPECT_EQ(read.Typ, edited.Typ);
    EXPECT_EQ(read.TypLogic, edited.TypLogic);
    EXPECT_EQ(read.Active, edited.Active);
    EXPECT_EQ(read.Zykl, edited.Zykl);
    EXPECT_EQ(read.ValueOutOn, edited.ValueOutOn);
    EXPECT_EQ(read.ValueOutOff, edited.ValueOutOff);
    EXPECT_EQ(read.UseValueOutOn, edited.UseValueOutOn);
    EXPECT_EQ(read.UseValueOutOff, edited.UseValueOutOff);
    EXPECT_EQ(read.X, edited.X);
    EXPECT_EQ(read.W, edited.W);
    // Numbers are stored with six decimals.
    for (int i = 0; i < LOGIC_PARAM_COUNT; ++i)
      EXPECT_NEAR(read.Param[i], edited.Param[i], 1e-6) << "Param " << i;
    for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
      EXPECT_EQ(read.InvertInput[i], edited.InvertInput[i]) << i;
      EXPECT_EQ(read.InvertOutput[i], edited.InvertOutput[i]) << i;
      EXPECT_STREQ(read.EibUnitIn[i].Name, edited.EibUnitIn[i].Name) << i;
    }
  }

  QTemporaryDir m_dir;
  CConfig m_config;
  std::vector<_logic_gui_control> m_records;
  // The counter and heating blocks keep their files there, also when they
  // are destroyed with the logic: it outlives m_logic.
  logic_test::BlockFileDir m_block_files;
  LogicHarness m_logic;
};

TEST_F(BlockRoundTrip, GateWithInvertedInputSendsTheEditedValues) {
  auto* gate = Make(Bound(LOGIC_TYP_AND, 2, 1));
  Edit(gate, [](QDialog* d) {
    NumberRow(d, "Wert Ein")->setValue(5.0);
    NumberRow(d, "Wert Aus")->setValue(2.0);
  });
  // E2 inverted through its "Inv" box.
  m_prompt.push(QMessageBox::Yes);
  const QPoint inv = gate->inputs()->cells(1).invert.center();
  Press(gate->inputs(), inv);
  Release(gate->inputs(), inv);
  ASSERT_EQ(gate->m_control.InvertInput[1], 1);

  SaveAndRun({gate});
  m_logic.In(0, 1.0);
  m_logic.In(1, 0.0);
  m_logic.Seconds(1);
  EXPECT_EQ(m_logic.Last(OutAddr(0)), 5.0);
  m_logic.In(1, 1.0);
  m_logic.Seconds(1);
  EXPECT_EQ(m_logic.Last(OutAddr(0)), 2.0);
}

TEST_F(BlockRoundTrip, MultiplexerRunsTheEditedOffsetAndMode) {
  auto* mux = Make(Bound(LOGIC_TYP_MULTIPLEX, 1, 8));
  Edit(mux, [](QDialog* d) {
    NumberRow(d, "Offset Eingang +/-")->setValue(1.0);
    Pick(d, "Bitcodiert");
  });
  SaveAndRun({mux});
  m_logic.In(0, 4.0);  // 4 + 1 = bits 0 and 2
  m_logic.Seconds(1);
  const std::vector<double> expected = {1, 0, 1, 0, 0, 0, 0, 0};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(m_logic.Out(0, j), expected[j]) << "A" << j + 1;
}

TEST_F(BlockRoundTrip, StepComparatorRunsTheEditedThresholds) {
  auto* win = Make(Bound(LOGIC_TYP_CMP_WIN, 1, 8));
  Edit(win, [](QDialog* d) {
    NumberRow(d, "Wert Ein")->setValue(1.0);
    for (int k = 1; k <= 8; ++k) NumberRow(d, QString("Stufe %1").arg(k))->setValue(k * 10.0);
    NumberRow(d, "Offset Eingang +/-")->setValue(5.0);
  });
  SaveAndRun({win});
  m_logic.In(0, 30.0);  // 30 + 5 lies in step 3
  m_logic.Seconds(4);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(m_logic.Out(0, j), j == 2 ? 1.0 : 0.0) << "Stufe " << j + 1;
}

TEST_F(BlockRoundTrip, ComparatorRunsTheEditedRelationAndOffValue) {
  auto* cmp = Make(Bound(LOGIC_TYP_CMP_0, 2, 1));
  Edit(cmp, [](QDialog* d) {
    NumberRow(d, "Wert Ein")->setValue(7.0);
    NumberRow(d, "Wert Aus")->setValue(3.0);
    Pick(d, "E1 GROSSER E2");
    for (auto* box : d->findChildren<QCheckBox*>()) {
      if (box->text() == "Aus Wert Senden") box->setChecked(true);
    }
  });
  ASSERT_EQ(cmp->m_control.UseValueOutOff, 1);
  ASSERT_EQ(cmp->m_control.TypLogic, 2);
  SaveAndRun({cmp});
  m_logic.In(0, 10.0);
  m_logic.In(1, 4.0);
  m_logic.Seconds(1);
  EXPECT_EQ(m_logic.Last(OutAddr(0)), 7.0);
  m_logic.In(0, 1.0);
  m_logic.Seconds(1);
  EXPECT_EQ(m_logic.Last(OutAddr(0)), 3.0);
}

TEST_F(BlockRoundTrip, MathRunsTheEditedOperation) {
  auto* math = Make(Bound(LOGIC_TYP_MATH, 2, 1));
  Edit(math, [](QDialog* d) { Pick(d, "E1*E2 Multiplikation"); });
  SaveAndRun({math});
  m_logic.In(0, 3.0);
  m_logic.In(1, 4.0);
  m_logic.Seconds(2);
  EXPECT_EQ(m_logic.Last(OutAddr(0)), 12.0);
}

// A sheet with one block of every type the daemon runs: the editor has a
// widget for each, the daemon reads every one back, runs them and reports
// each block's live values.
TEST_F(BlockRoundTrip, EveryTypeTheDaemonRunsComesBackFromTheEditorsSheet) {
  std::vector<CQFrame_Logic_GUI_Control*> blocks;
  for (int typ = 0; typ < 256; ++typ) {
    if (!create_logic_block(typ)) continue;
    EXPECT_NE(logic_block_shape(typ), nullptr) << typ;
    auto* block = Make(Bound(typ, 1, 1));
    ASSERT_NE(block, nullptr) << "no widget for type " << typ;
    blocks.push_back(block);
  }
  ASSERT_GE(blocks.size(), 70u);
  SaveAndRun(blocks);
  ASSERT_EQ(m_logic.mgr.block_count(), blocks.size());
  m_logic.Seconds(3);
  m_logic.mgr.Msg(MSG_LOGIC_DEBUG_ENABLE, 0, nullptr);
  std::set<int> ids;
  for (const _logic_debug_state& state : m_logic.debug) ids.insert(state.ID);
  EXPECT_EQ(ids.size(), blocks.size());
  for (size_t n = 0; n < m_logic.mgr.block_count(); ++n)
    EXPECT_EQ(m_logic.Rec(n).Typ, blocks[n]->m_control.Typ) << n;
}

// Every dialog of every block type, with every row changed, comes back
// from the daemon's reader as edited.
TEST_F(BlockRoundTrip, EveryTypesEditedSettingsAreReadBack) {
  std::vector<CQFrame_Logic_GUI_Control*> blocks;
  for (const BlockWidgetDesc& desc : block_widget_descs()) {
    auto* block = Make(Bound(desc.typ, 1, 1));
    Edit(block, [&desc](QDialog* d) {
      auto* dlg = qobject_cast<CQFrame_Logic_GUI_Control_Param*>(d);
      ASSERT_NE(dlg, nullptr);
      int k = 0;
      // A different number in each row, within the values the row takes.
      for (const BlockRowDesc& row : desc.rows) {
        if (row.kind != BlockRowKind::Value) continue;
        const double v = 150.5 + 10 * k++;
        dlg->number_box(row.slot)->setValue(v > row.max ? row.max - 0.5 : std::max(v, row.min));
      }
      for (auto* box : d->findChildren<QCheckBox*>()) box->setChecked(!box->isChecked());
      for (auto* list : d->findChildren<QComboBox*>()) list->setCurrentIndex(list->count() - 1);
      d->findChild<QSpinBox*>()->setValue(7);
    });
    EXPECT_EQ(block->m_control.Zykl, 7.0) << desc.typ;
    blocks.push_back(block);
  }
  SaveAndRead(blocks);
}

}  // namespace
}  // namespace logic_widget_test
