/*
 * Wraps the data-point table in a dialog that ends with a pick, which stores the table's current
 * name, or a cancel, which clears it. Both slots read the window modality to choose how to report:
 * done() with 1 or 0 in a modal run, otherwise a signal and hide().
 */
#include "dlg_select_eib_unit.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QScreen>

#include "dlg_select_eib_unit_table.h"
#include "shell/base/prompt.h"

CDlg_Select_Eib_Unit::CDlg_Select_Eib_Unit(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) {
  setWindowIcon(QIcon(QStringLiteral(":/images/images_intern/main_icon.png")));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);

  m_eib_unit_table = new CDlg_Select_Eib_Unit_Table(this);
  m_eib_unit_table->set_select_mode(true);
  connect(m_eib_unit_table, &CDlg_Select_Eib_Unit_Table::signal_selected, this,
          &CDlg_Select_Eib_Unit::slot_button_ok);
  connect(m_eib_unit_table, &CDlg_Select_Eib_Unit_Table::signal_eib_saved, this,
          &CDlg_Select_Eib_Unit::slot_eib_saved);
  grid->addWidget(m_eib_unit_table, 0, 0, 19, 4);

  m_button_ok = new QPushButton(tr("Auswahl"), this);
  grid->addWidget(m_button_ok, 19, 1, 1, 2);
  connect(m_button_ok, &QPushButton::clicked, this, &CDlg_Select_Eib_Unit::slot_button_ok);
  m_button_cancel = new QPushButton(tr("Abbrechen"), this);
  // Keeps Enter from pressing "Abbrechen" merely because the button has the focus.
  m_button_cancel->setDefault(false);
  m_button_cancel->setAutoDefault(false);
  grid->addWidget(m_button_cancel, 19, 3);
  connect(m_button_cancel, &QPushButton::clicked, this, &CDlg_Select_Eib_Unit::slot_button_cancel);

  setWindowTitle(tr("EIB Auswahl"));
}

void CDlg_Select_Eib_Unit::show_dialog() {
  setVisible(true);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    setGeometry(available.width() / 2 - width() / 2, available.height() / 2 - height() / 2, width(),
                height());
  }
  // Only an empty table is loaded, so showing the dialog again keeps the rows it already has.
  if (m_eib_unit_table->m_table->rowCount() == 0) m_eib_unit_table->slot_load();
}

int CDlg_Select_Eib_Unit::exec_dialog() {
  show_dialog();
  // Hidden again so that the modal run shows it as a modal window (at the
  // place show_dialog chose). The slots tell a modal run by the window
  // modality, also when a scripted prompt answers without a modal loop.
  hide();
  setWindowModality(Qt::ApplicationModal);
  const int result = Prompt()->run(PromptKind::Dialog, this, windowTitle());
  // Must be taken back, or a later show_dialog would end in done() and its caller would get no
  // signal.
  setWindowModality(Qt::NonModal);
  return result;
}

// done() does not call accept() or reject(), so a slot that ends a modal run does not come back
// here.
void CDlg_Select_Eib_Unit::accept() { slot_button_cancel(); }
void CDlg_Select_Eib_Unit::reject() { slot_button_cancel(); }

void CDlg_Select_Eib_Unit::slot_button_ok() {
  m_eib_unit_name = m_eib_unit_table->current_unit_name();
  if (windowModality() != Qt::NonModal) {
    done(1);
    return;
  }
  hide();
  emit signal_selected(m_eib_unit_name);
}

// Outside select mode the save takes the place of the button, with the same result.
void CDlg_Select_Eib_Unit::slot_eib_saved() { slot_button_ok(); }

void CDlg_Select_Eib_Unit::slot_button_cancel() {
  // Cleared first, so that neither a modal caller nor a receiver of signal_cancel finds the name
  // of an earlier pick.
  m_eib_unit_name.clear();
  if (windowModality() != Qt::NonModal) {
    done(0);
    return;
  }
  emit signal_cancel();
  hide();
}
