/*
 * Puts two frames around the data-point table: a modal dialog and a full-screen list page.
 * Loading, saving, import and export are done by the table frame; the code here wires the buttons
 * and keys to it and leaves only when the table reports that its edits are saved or dropped. The
 * one piece of logic of its own is the linking of listen addresses: it saves the table, walks the
 * controls of the loaded pages, adds addresses to the book, then reloads and saves the table again
 * so that both agree.
 */
#include "dlg_config_eib_unit.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <cstring>
#include <vector>

#include "config.h"
#include "dlg_select_eib_unit_table.h"
#include "eib_control_table.h"
#include "link_path.h"
#include "msg_ids.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// Compares all three bytes, unset addresses included: two unset ones are equal if their bytes are,
// so callers test for a set address first where that matters.
bool SameAddress(const uint8_t a[3], const uint8_t b[3]) { return std::memcmp(a, b, 3) == 0; }

constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;

}  // namespace

// --- editor dialog ---------------------------------------------------------------

CDlg_Config_Eib_Unit::CDlg_Config_Eib_Unit(QWidget* parent)
    : QDialog(parent,
              Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint) {
  setWindowIcon(QIcon(QStringLiteral(":/images/images_intern/main_icon.png")));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);

  auto* hint = new QLabel(tr("Bearbeitungsmenü rechte Maustaste"), this);
  hint->setMaximumHeight(25);
  grid->addWidget(hint, 0, 0, 1, 6);
  m_button_config = new QPushButton(tr("Bearbeiten"), this);
  grid->addWidget(m_button_config, 0, 9);
  connect(m_button_config, &QPushButton::clicked, this, &CDlg_Config_Eib_Unit::slot_button_config);

  m_eib_unit_table = new CDlg_Select_Eib_Unit_Table(this);
  m_eib_unit_table->setToolTip(tr("Rechte Maustaste für Optionen"));
  grid->addWidget(m_eib_unit_table, 1, 0, 9, 10);

  m_button_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_button_save, 10, 4);
  connect(m_button_save, &QPushButton::clicked, this, &CDlg_Config_Eib_Unit::slot_button_save);
  m_button_cancel = new QPushButton(tr("Beenden"), this);
  grid->addWidget(m_button_cancel, 10, 5);
  connect(m_button_cancel, &QPushButton::clicked, this, &CDlg_Config_Eib_Unit::slot_button_cancel);
  m_button_link = new QPushButton(tr("Mithöradressen ausfüllen"), this);
  grid->addWidget(m_button_link, 10, 6);
  connect(m_button_link, &QPushButton::clicked, this, &CDlg_Config_Eib_Unit::slot_link_addresses);
  m_button_csv_import = new QPushButton(tr("CSV Import"), this);
  grid->addWidget(m_button_csv_import, 10, 8);
  connect(m_button_csv_import, &QPushButton::clicked, this,
          &CDlg_Config_Eib_Unit::slot_button_show_cvs_import);
  m_button_esf_import = new QPushButton(tr("ESF Import"), this);
  grid->addWidget(m_button_esf_import, 10, 9);
  connect(m_button_esf_import, &QPushButton::clicked, this,
          &CDlg_Config_Eib_Unit::slot_button_show_esf_import);

  m_eib_unit_table->set_select_mode(false);
  m_eib_unit_table->set_sorting(true);
  m_eib_unit_table->reload_units();

  setWindowTitle(tr("EIB Config"));
  setMinimumSize(kMinWidth, kMinHeight);
  // Without a primary screen the minimum size stands in for the screen, which puts the dialog at
  // the top left corner.
  QRect available(0, 0, kMinWidth, kMinHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    available = screen->availableGeometry();
  }
  setGeometry(available.width() / 2 - width() / 2, available.height() / 2 - height() / 2, kMinWidth,
              kMinHeight);
}

int CDlg_Config_Eib_Unit::exec() { return Prompt()->run(PromptKind::Dialog, this, windowTitle()); }

// QDialog's own accept would end with 1, which callers of exec read as saved; only
// slot_button_save may give that result.
void CDlg_Config_Eib_Unit::accept() { done(0); }
void CDlg_Config_Eib_Unit::reject() { done(0); }

// Opens the table's context menu from the button. The slot takes a position inside the table's
// viewport, so the global cursor position is mapped to it first.
void CDlg_Config_Eib_Unit::slot_button_config() {
  m_eib_unit_table->slot_tab_customContextMenuRequested(
      m_eib_unit_table->m_table->viewport()->mapFromGlobal(QCursor::pos()));
}

void CDlg_Config_Eib_Unit::slot_button_show_esf_import() { m_eib_unit_table->read_esf_file(); }
void CDlg_Config_Eib_Unit::slot_button_show_cvs_import() { m_eib_unit_table->import_csv(); }

void CDlg_Config_Eib_Unit::slot_button_save() {
  // A list that could not be saved stays open with its edits.
  if (!m_eib_unit_table->save_units()) return;
  done(1);
}

void CDlg_Config_Eib_Unit::slot_button_cancel() {
  // Nothing to save: closes without a question. A list that could not be
  // saved stays open with its edits.
  if (m_eib_unit_table->ask_save_before_leaving()) done(0);
}

bool CDlg_Config_Eib_Unit::add_listen_addr(_eib_unit& entry, const uint8_t addr[3]) {
  if (SameAddress(addr, entry.Addr_Write)) return false;
  // The whole list is searched before a slot is filled: a free slot may lie ahead of the one that
  // already holds the address, and filling it at once would list the address twice.
  for (const uint8_t* listen : entry.Addr_Listen) {
    if (_eib_unit::is_addr_set(listen) && SameAddress(addr, listen)) return false;
  }
  // With slots 1/1/2, free, 1/1/4, free, a new 1/1/5 goes into the second slot. When no slot is
  // free, the entry stays as it is and the result is false.
  for (uint8_t* listen : entry.Addr_Listen) {
    if (_eib_unit::is_addr_set(listen)) continue;
    std::memcpy(listen, addr, 3);
    return true;
  }
  return false;
}

// Lets the data points of one control listen to each other. With 1/1/1 in the first slot and 1/1/2
// in the second, the book entry writing 1/1/1 gains 1/1/2 as a listen address and the other gains
// 1/1/1. A second run finds both listed, changes nothing and returns false.
bool CDlg_Config_Eib_Unit::link_control_addresses(const _eib_control& control) {
  if (!control_typ_has(control.Typ, control_flag::LINKS_LISTEN) ||
      !control.EibUnit[0].has_write_addr())
    return false;
  // Linking needs a partner: the first slot must have a write address, and at least one further
  // slot both a name and a write address.
  bool second = false;
  for (int k = 1; k < CONTROL_UNITS; ++k) {
    const _eib_unit& unit = control.EibUnit[k];
    if (unit.Name[0] != '\0' && unit.has_write_addr()) second = true;
  }
  if (!second) return false;

  std::vector<_eib_unit> changed;
  g_config.EibUnits().Update([&](_eib_unit& entry) {
    // Without this test an entry that has no write address could match an unused slot of the
    // control in the comparison below.
    if (!entry.has_write_addr()) return false;
    bool on_control = false;
    // Entries are matched by write address, not by name, so every book entry that writes one of
    // the control's addresses is extended.
    for (const _eib_unit& unit : control.EibUnit) {
      if (SameAddress(unit.Addr_Write, entry.Addr_Write)) on_control = true;
    }
    if (!on_control) return false;
    bool added = false;
    // The entry's own address comes up in this loop too; add_listen_addr refuses it.
    for (const _eib_unit& unit : control.EibUnit) {
      if (unit.Name[0] == '\0' || !unit.has_write_addr()) continue;
      if (add_listen_addr(entry, unit.Addr_Write)) added = true;
    }
    // The copy is taken after all addresses were added, so the ini object receives the final
    // entry. Returning added tells Update whether this entry changed.
    if (added) changed.push_back(entry);
    return added;
  });
  for (const _eib_unit& entry : changed)
    g_config.WriteEibUnit(entry, m_eib_unit_table->m_ini_units);
  return !changed.empty();
}

bool CDlg_Config_Eib_Unit::link_all_pages() {
  bool any = false;
  for (int page = 0; page < VisuUserPageCount(); ++page) {
    CQFrame_Eib_Control_Container* container = FindPageWidget(page);
    if (container == nullptr) continue;
    for (CQFrame_Eib_Control* control : container->m_controls) {
      // The call stands inside the condition on its own, so every control is linked even after one
      // has already reported a change.
      if (link_control_addresses(control->m_eib_control)) any = true;
    }
  }
  return any;
}

// The order matters: save the table's edits, link in the book, reload the table from the book,
// save again. Reloading without the first save would lose the edits. When linking adds nothing,
// the second half is skipped.
void CDlg_Config_Eib_Unit::slot_link_addresses() {
  if (AskYesNo(tr("Bereits vorhandene Adressen müssen manuell gelöscht werden, weiter?")) !=
      QMessageBox::Yes) {
    return;
  }
  // The book must hold what the table shows before addresses are added.
  if (!m_eib_unit_table->save_units()) return;
  ShowBusy(true, this, QStringLiteral("UpdateLinkedAddress"));
  if (link_all_pages()) {
    ShowBusy(false, this, QString());
    // The table shows the added addresses, and they go to the daemon at once
    // as the first save did: closing the dialog now must not leave them on
    // this panel alone.
    m_eib_unit_table->reload_units();
    m_eib_unit_table->save_units();
  }
  ShowBusy(false, this, QString());
}

// --- list page -------------------------------------------------------------------

CDlg_Config_Eib_Unit_List::CDlg_Config_Eib_Unit_List(QWidget* parent)
    : CQFrame_FKey(parent, false) {
  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(2, 2, 2, 2);
  m_eib_unit_table = new CDlg_Select_Eib_Unit_Table(m_content);
  grid->addWidget(m_eib_unit_table, 0, 0, 19, 10);
  m_eib_unit_table->set_select_mode(false);
  m_fkey[0]->setText(tr("CSV Export"));
  m_fkey[1]->setText(tr("ESF Export"));
  m_fkey[2]->setText(QString());
  m_fkey[3]->setText(QString());
  m_fkey[4]->setText(tr("Speichern"));
  m_fkey[5]->setText(tr("Zurück"));
}

// Keys 2 and 3 carry no text and fall through to the default, as does any other index.
void CDlg_Config_Eib_Unit_List::OnFKey(int index) {
  switch (index) {
    case 0:
      m_eib_unit_table->export_csv();
      break;
    case 1:
      m_eib_unit_table->export_esf();
      break;
    case 4:
      ShowBusy(true, this, QStringLiteral("Speichere"));
      m_eib_unit_table->slot_save();
      ShowBusy(false, this, QString());
      break;
    case 5:
      // Edits are saved or dropped on the question; a list that could not
      // be saved stays shown with its edits.
      if (m_eib_unit_table->ask_save_before_leaving()) hide_list();
      break;
    default:
      break;
  }
}

// Loads on each showing, so that changes made to the book while the page was hidden appear.
void CDlg_Config_Eib_Unit_List::show_list() {
  show_page();
  m_eib_unit_table->slot_load();
}

void CDlg_Config_Eib_Unit_List::hide_list() { hide_page(); }
