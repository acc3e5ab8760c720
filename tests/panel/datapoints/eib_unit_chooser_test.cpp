// The data-point chooser: modal and non-modal choices and cancels, a save
// of the book ending the choice, and one run of its real modal loop.
#include <QDir>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "config.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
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
