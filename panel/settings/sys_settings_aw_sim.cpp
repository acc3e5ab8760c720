/*
 * Edits the settings of the presence simulation: three inputs described by kRows and a table with
 * one data point name per row. The form base class drives the page through AfterBuild, then
 * AfterLoad on every load and BeforeWrite ahead of every write, and the table passes between
 * screen and g_config in the last two. Names enter the table through the context menu and the
 * chooser, which both act on the current row. Discarding the recording runs apart from saving: a
 * command goes out and the daemon's message brings the notice.
 */
#include "sys_settings_aw_sim.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "msg_ids.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "sys_settings_table.h"
#include "settings_files.h"

// Stands above kPage, which copies this pointer when it is initialized.
const char* const kSysSettingsAwSimFile = SettingsFileName(SETTINGS_FILE_AW_SIM);

namespace {

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_AW_Sim", text)
#define AW_SIM(m) INI_AT(_aw_sim_config, m)
const FormRow kRows[] = {
    FormUse(AW_SIM(m_enable), 0, 0, TR("Dienst aktivieren")),
    FormSpin(AW_SIM(m_record_days), 0, 3, TR("Aufzeichnungsdauer Tage: "), 1, 28),
    FormCheck(AW_SIM(m_record_test), 0, 4, TR("Aufzeichnung Testen")),
};
#undef AW_SIM
#undef TR

const SettingsFormPage kPage = {"CQFrame_Sys_Settings_AW_Sim", kRows,
                                RecordIo<&CConfig::m_aw_sim_config, WriteAwSim>(),
                                kSysSettingsAwSimFile, SettingsGrid(2, 10, 11, 8)};

}  // namespace

CQFrame_Sys_Settings_AW_Sim::CQFrame_Sys_Settings_AW_Sim(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {
  // Takes the place of the subscription the base constructor put into m_link, so MSG_FILE has to
  // be named here again or the page would no longer hear of its own file arriving.
  m_link = LinkSubscribe({MSG_AW_SIM_CLEARED, MSG_FILE}, this);
}

void CQFrame_Sys_Settings_AW_Sim::AfterBuild(QGridLayout* grid) {
  m_form.Bind(m_enable, m_record_days, m_record_test);
  m_reset = new QPushButton(tr("Reset"), this);
  grid->addWidget(m_reset, 0, 8, 1, 2);
  connect(m_reset, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_AW_Sim::slot_reset);

  m_table = NewMenuTable(this, AW_SIM_UNIT_COUNT, 1, {tr("KNX Gerät")});
  QStringList rows{tr("Aufzeichnung Start/Stopp"), tr("Simulation Start/Stopp")};
  // The first two rows have fixed captions, so device i stands in row i + 1: "Gerät 1" is row 2
  // and EibUnit[2].
  for (int i = 1; i <= AW_SIM_UNIT_COUNT - 2; ++i) rows << tr("Gerät %1").arg(i);
  m_table->setVerticalHeaderLabels(rows);
  connect(m_table, &QWidget::customContextMenuRequested, this,
          &CQFrame_Sys_Settings_AW_Sim::slot_tab_customContextMenuRequested);
  grid->addWidget(m_table, 2, 0, 9, 10);
  m_form.FollowUse(m_table);

  m_select = new CDlg_Select_Eib_Unit(this);
  connect(m_select, &CDlg_Select_Eib_Unit::signal_selected, this,
          &CQFrame_Sys_Settings_AW_Sim::slot_aw_sim_eib_unit_selected);
  m_menu = new QMenu(this);
  m_menu->addAction(tr("KNX Gerät Auswahl"))->setData(MENU_SELECT);
  m_menu->addAction(tr("KNX Gerät Löschen"))->setData(MENU_CLEAR);
}

void CQFrame_Sys_Settings_AW_Sim::AfterLoad() {
  const _aw_sim_config& cfg = g_config.m_aw_sim_config;
  for (int i = 0; i < AW_SIM_UNIT_COUNT; ++i) {
    auto* item = new QTableWidgetItem(QString::fromLatin1(cfg.EibUnit[i].Name));
    // Not editable in place, so a name changes only through the menu or the chooser.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    m_table->setItem(i, 0, item);
  }
  ResizeToContents(m_table);
}

// Runs after the form inputs were put into the record and before the record is written. The limit
// of one less than the field size leaves room for the terminating zero.
void CQFrame_Sys_Settings_AW_Sim::BeforeWrite() {
  _aw_sim_config& cfg = g_config.m_aw_sim_config;
  for (int i = 0; i < AW_SIM_UNIT_COUNT; ++i) {
    PutLatin1Field(cfg.EibUnit[i].Name, sizeof(cfg.EibUnit[i].Name), CellText(m_table, i, 0),
                   sizeof(cfg.EibUnit[i].Name) - 1);
  }
}

void CQFrame_Sys_Settings_AW_Sim::slot_reset() {
  if (AskYesNo(tr("Aufzeichnung wirklich löschen?")) != QMessageBox::Yes) return;
  LinkSendCommand(MSG_AW_SIM_CLEAR, tr("Aufzeichnung löschen"));
}

void CQFrame_Sys_Settings_AW_Sim::slot_tab_customContextMenuRequested(const QPoint&) {
  RunMenuAction(RunMenuAtCursor(m_menu));
}

void CQFrame_Sys_Settings_AW_Sim::RunMenuAction(int data) {
  // Both entries need a row to act on. The chooser answers through slot_aw_sim_eib_unit_selected,
  // which fills the row current at that time.
  if (m_table->currentItem() == nullptr) return;
  if (data == MENU_SELECT) m_select->show_dialog();
  if (data == MENU_CLEAR) SetCurrentRowText(m_table, 0, QString());
}

void CQFrame_Sys_Settings_AW_Sim::slot_aw_sim_eib_unit_selected(const QString name) {
  SetCurrentRowText(m_table, 0, name);
}

void CQFrame_Sys_Settings_AW_Sim::OnLinkMsg(int id, uint32_t size, const char* data) {
  // Messages can come before the tab was first displayed; a page not yet built shows no notice and
  // has nothing to reload.
  if (!IsCreated()) return;
  if (id == MSG_AW_SIM_CLEARED) {
    ShowInfoBox(tr("Aufzeichnung gelöscht!"), 60);
    return;
  }
  ReloadOnFile(id, size, data, kSysSettingsAwSimFile);
}
