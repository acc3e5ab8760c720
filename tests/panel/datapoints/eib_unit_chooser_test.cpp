// The data-point chooser: modal and non-modal choices and cancels, a save
// of the book ending the choice, and one run of its real modal loop.
#include <QDir>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "config.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "shell/base/line_edit.h"
#include "panel/modal_driver.h"
#include "panel/visu/visu_test_support.h"

namespace {

class PanelEibUnitChooser : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(g_config.GetConfigDir())));
    _eib_unit a;
    a.set_name("Licht Flur");
    _eib_unit b;
    b.set_name("Temperatur");
    g_config.EibUnits().Replace({a, b});
    m_dlg = new CDlg_Select_Eib_Unit(&m_canvas);
  }
  void TearDown() override {
    delete m_dlg;
    g_config.EibUnits().Clear();
    VisuTest::TearDown();
  }
  // Makes row the current row of the chooser's table.
  void Pick(int row) { m_dlg->m_eib_unit_table->m_table->setCurrentCell(row, 0); }

  CDlg_Select_Eib_Unit* m_dlg = nullptr;
};

TEST_F(PanelEibUnitChooser, ModalChoiceAndCancel) {
  m_prompt.push_fn([this](QDialog*) {
    Pick(1);
    m_dlg->m_button_ok->click();
    return m_dlg->result();
  });
  EXPECT_EQ(m_dlg->exec_dialog(), 1);
  EXPECT_EQ(m_dlg->m_eib_unit_name, QStringLiteral("Temperatur"));
  EXPECT_EQ(m_dlg->m_eib_unit_table->m_table->rowCount(), 2);

  // A double click on a row picks without "Auswahl".
  m_prompt.push_fn([this](QDialog*) {
    Pick(0);
    m_dlg->m_eib_unit_table->slot_tab_cellDoubleClicked(0, 0);
    return m_dlg->result();
  });
  EXPECT_EQ(m_dlg->exec_dialog(), 1);
  EXPECT_EQ(m_dlg->m_eib_unit_name, QStringLiteral("Licht Flur"));

  // Escape, accept and "Abbrechen" all cancel and empty the name.
  for (int way = 0; way < 3; ++way) {
    m_prompt.push_fn([this, way](QDialog*) {
      if (way == 0) QTest::keyClick(m_dlg, Qt::Key_Escape);
      if (way == 1) m_dlg->accept();
      if (way == 2) m_dlg->m_button_cancel->click();
      return m_dlg->result();
    });
    EXPECT_EQ(m_dlg->exec_dialog(), 0) << way;
    EXPECT_TRUE(m_dlg->m_eib_unit_name.isEmpty()) << way;
  }
}

TEST_F(PanelEibUnitChooser, NonModalSignalsAndOrder) {
  bool visible_at_signal = true;
  QObject::connect(m_dlg, &CDlg_Select_Eib_Unit::signal_selected,
                   [&](const QString&) { visible_at_signal = m_dlg->isVisible(); });
  QSignalSpy selected(m_dlg, &CDlg_Select_Eib_Unit::signal_selected);
  QSignalSpy cancelled(m_dlg, &CDlg_Select_Eib_Unit::signal_cancel);
  m_dlg->show_dialog();
  Pick(1);
  m_dlg->m_button_ok->click();
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toString(), QStringLiteral("Temperatur"));
  EXPECT_FALSE(visible_at_signal);
  EXPECT_EQ(cancelled.count(), 0);

  // A second showing keeps the rows and the current row.
  m_dlg->show_dialog();
  EXPECT_EQ(m_dlg->m_eib_unit_table->current_unit_name(), QStringLiteral("Temperatur"));
  bool visible_at_cancel = false;
  QObject::connect(m_dlg, &CDlg_Select_Eib_Unit::signal_cancel,
                   [&] { visible_at_cancel = m_dlg->isVisible(); });
  m_dlg->m_button_cancel->click();
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_TRUE(visible_at_cancel);
  EXPECT_FALSE(m_dlg->isVisible());
  EXPECT_EQ(selected.count(), 1);
}

// A data point saved in the book since the chooser was filled is found by
// the search and listed at the next showing without "Aktualisieren"; a
// value that changes alone refills nothing (the search stays where it is).
TEST_F(PanelEibUnitChooser, ADataPointSavedSinceIsFoundWithoutRefresh) {
  m_dlg->show_dialog();
  CDlg_Select_Eib_Unit_Table* table = m_dlg->m_eib_unit_table;
  ASSERT_EQ(table->m_table->rowCount(), 2);
  m_dlg->m_button_cancel->click();

  std::vector<_eib_unit> book = g_config.EibUnits().Snapshot();
  _eib_unit added;
  added.set_name("Heizung Bad");
  added.Addr_Write[0] = 2;
  added.Addr_Write[2] = 7;
  book.push_back(added);
  g_config.EibUnits().Replace(book);

  m_dlg->show_dialog();
  ASSERT_EQ(table->m_table->rowCount(), 3) << "listed at the next showing";

  // Saved again while the chooser stays open: the search finds it.
  book[2].set_name("Heizung Kind");
  g_config.EibUnits().Replace(book);
  QTest::keyClicks(table->m_edit_find, QStringLiteral("Kind"));
  QTest::keyClick(table->m_edit_find, Qt::Key_Return);
  EXPECT_EQ(table->current_unit_name(), QStringLiteral("Heizung Kind"));

  // A live value alone: the table keeps its rows and the search its place.
  g_config.EibUnits().UpdateByName("Temperatur", [](_eib_unit& u) { u.set_value(21.5); });
  QTest::mouseClick(table->m_button_find, Qt::LeftButton);
  EXPECT_EQ(table->current_unit_name(), QStringLiteral("Heizung Kind"));
  EXPECT_EQ(table->m_table->rowCount(), 3);
}

TEST_F(PanelEibUnitChooser, SaveInBookEditingEndsTheChoice) {
  m_dlg->m_eib_unit_table->set_select_mode(false);
  m_dlg->m_button_ok->hide();
  m_prompt.push_fn([this](QDialog*) {
    Pick(0);
    m_dlg->m_eib_unit_table->m_button_save->click();
    return m_dlg->result();
  });
  EXPECT_EQ(m_dlg->exec_dialog(), 1);
  EXPECT_EQ(m_dlg->m_eib_unit_name, QStringLiteral("Licht Flur"));
}

TEST_F(PanelEibUnitChooser, RealLoopEndsWithEscape) {
  SetPrompt(nullptr);
  ModalDriver driver({ModalDriver::On<CDlg_Select_Eib_Unit>(
      [](CDlg_Select_Eib_Unit* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); })});
  m_dlg->m_eib_unit_name = QStringLiteral("alt");
  EXPECT_EQ(m_dlg->exec_dialog(), 0);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
  EXPECT_TRUE(m_dlg->m_eib_unit_name.isEmpty());
  EXPECT_FALSE(m_dlg->isVisible());
}

}  // namespace
