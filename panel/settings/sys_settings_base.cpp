#include "sys_settings_base.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <cstring>

#include "link_path.h"
#include "msg_ids.h"
#include "settings_files.h"
#include "settings_main_services.h"

namespace {

const char kValueLabel[] = "settings_value_label";
const char kNoValue[] = "settings_no_value";

QString CheckText(Qt::CheckState state) { return QString::number(static_cast<int>(state)); }

void TreeState(const QTreeWidgetItem* item, int columns, QStringList& state) {
  QStringList cells;
  for (int c = 0; c < columns; ++c) cells << item->text(c) << CheckText(item->checkState(c));
  state << cells.join(QLatin1Char('\t'));
  for (int i = 0; i < item->childCount(); ++i) TreeState(item->child(i), columns, state);
}

// What one input shows; false for a widget that holds no value.
bool WidgetState(const QWidget* w, QStringList& state) {
  if (w->property(kNoValue).toBool()) return false;
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (!label->property(kValueLabel).toBool()) return false;
    state << label->text();
  } else if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
    state << spin->text();
  } else if (auto* combo = qobject_cast<const QComboBox*>(w)) {
    state << QString::number(combo->currentIndex()) + QLatin1Char(':') + combo->currentText();
  } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
    // The line edit of a spin box or a choice is its owner's.
    const QWidget* owner = edit->parentWidget();
    if (qobject_cast<const QAbstractSpinBox*>(owner) || qobject_cast<const QComboBox*>(owner))
      return false;
    state << edit->text();
  } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    if (!button->isCheckable()) return false;
    state << QString::number(button->isChecked() ? 1 : 0);
  } else if (auto* text = qobject_cast<const QPlainTextEdit*>(w)) {
    state << text->toPlainText();
  } else if (auto* rich = qobject_cast<const QTextEdit*>(w)) {
    state << rich->toPlainText();
  } else if (auto* table = qobject_cast<const QTableWidget*>(w)) {
    for (int r = 0; r < table->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem* item = table->item(r, c);
        cells << (item ? item->text() + CheckText(item->checkState()) : QString());
      }
      state << cells.join(QLatin1Char('\t'));
    }
  } else if (auto* tree = qobject_cast<const QTreeWidget*>(w)) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      TreeState(tree->topLevelItem(i), tree->columnCount(), state);
  } else if (auto* list = qobject_cast<const QListWidget*>(w)) {
    for (int i = 0; i < list->count(); ++i)
      state << list->item(i)->text() + CheckText(list->item(i)->checkState());
  } else {
    return false;
  }
  return true;
}

}  // namespace

CQFrame_Sys_Settings_Base::CQFrame_Sys_Settings_Base(QWidget* parent, const char* reload_file)
    : QFrame(parent, Qt::WindowFlags()),
      m_parent(parent),
      m_stored_file(reload_file),
      m_edits(this, {[this] { return HasUnsavedEdits(); }, [this] { return SaveEdits(); },
                     [this] { DropEdits(); },
                     [this](const char* file) {
                       return m_stored_file != nullptr && std::strcmp(m_stored_file, file) == 0;
                     }}),
      m_file(reload_file ? reload_file : "") {
  if (reload_file == nullptr) return;
  m_link = LinkSubscribe({MSG_FILE}, [this, reload_file](int id, uint32_t size, const char* data) {
    ReloadOnFile(id, size, data, reload_file);
  });
}

bool CQFrame_Sys_Settings_Base::IsFileMsg(int id, uint32_t size, const char* data,
                                          const char* file_name) {
  if (id != MSG_FILE || size < FILE_HEADER_SIZE || data == nullptr) return false;
  const char* name = data + FILE_FIELD_SIZE;
  return strnlen(name, FILE_FIELD_SIZE) < FILE_FIELD_SIZE && std::strcmp(name, file_name) == 0;
}

void CQFrame_Sys_Settings_Base::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (!IsCreated()) {
    CreateWidgets(m_parent);
    ShowNewChildren();
    LoadStored();
  } else if (!HasUnsavedEdits()) {
    // Shown again: what is stored. A page left with edits without being
    // asked (an automatic page change) keeps them; the container marks it.
    LoadStored();
  }
  LayOutNow();
}

QStringList CQFrame_Sys_Settings_Base::FormState() const {
  QStringList state;
  if (!IsCreated()) return state;
  for (const QWidget* w : findChildren<QWidget*>()) {
    // The dialogs the page opens (a data-point chooser) are not the page.
    if (w->window() != window()) continue;
    QStringList value;
    if (WidgetState(w, value)) state << QString::fromLatin1(w->metaObject()->className()) << value;
  }
  return state;
}

bool CQFrame_Sys_Settings_Base::HasUnsavedEdits() const {
  return IsCreated() && (m_entry_edits || FormState() != m_stored_state);
}

void CQFrame_Sys_Settings_Base::MarkValueLabel(QWidget* label) {
  label->setProperty(kValueLabel, true);
}

void CQFrame_Sys_Settings_Base::MarkNoValue(QWidget* selector) {
  selector->setProperty(kNoValue, true);
}

void CQFrame_Sys_Settings_Base::LoadStored() {
  m_file.take();
  slot_load();
  m_entry_edits = false;
  m_stored_state = FormState();
}

bool CQFrame_Sys_Settings_Base::SaveEdits() {
  CEditorSave save(m_file);
  if (!slot_save()) return false;
  if (save.outcome() == CEditorSave::Outcome::Kept) return false;
  if (save.outcome() == CEditorSave::Outcome::Merged) {
    // The file holds another panel's changes too: shown with them.
    ReadStored();
    LoadStored();
    return true;
  }
  m_entry_edits = false;
  m_stored_state = FormState();
  return true;
}

void CQFrame_Sys_Settings_Base::DropEdits() {
  if (!IsCreated()) return;
  ReadStored();
  LoadStored();
}

void CQFrame_Sys_Settings_Base::ReadStored() {
  if (m_stored_file == nullptr) return;
  const SettingsFileId id = FindSettingsFile(m_stored_file);
  if (id != SETTINGS_FILE_COUNT) g_config.ReadFileAgain(id);
}

void CQFrame_Sys_Settings_Base::EntryLeaving() {
  if (FormState() != m_stored_state) m_entry_edits = true;
}

void CQFrame_Sys_Settings_Base::EntryShown() { m_stored_state = FormState(); }

void CQFrame_Sys_Settings_Base::ShowNewChildren() {
  // Children made while the page is being shown would be shown only by
  // posted events; show them as a later showing of the page would.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || child->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
    child->show();
  }
}

void CQFrame_Sys_Settings_Base::LayOutNow() {
  // The page's new or refilled widgets would lay out the page, and the
  // container around it, only by posted events: a click right after the
  // showing could miss them. Lay out from the page up to its window now
  // (a widget without a layout, such as the tab widget, places its
  // children on a layout request).
  for (QWidget* w = this; w != nullptr; w = w->parentWidget()) {
    if (w->layout() != nullptr) {
      w->layout()->activate();
    } else {
      QEvent request(QEvent::LayoutRequest);
      QCoreApplication::sendEvent(w, &request);
    }
    if (w->isWindow()) break;
  }
}

void CQFrame_Sys_Settings_Base::ReloadOnFile(int id, uint32_t size, const char* data,
                                             const char* file_name) {
  if (!IsCreated() || !IsFileMsg(id, size, data, file_name)) return;
  // Edits not yet saved are dropped only when the installer says so; kept,
  // they stay unsaved over the file that came, also those of entries not
  // on screen, which stand in CConfig (ReadArrivingSettingsFile left it).
  const bool edited = HasUnsavedEdits();
  const bool merges = m_file.name() == file_name;
  if (!TakeArrivingFile(edited, file_name, merges)) return;
  // Taken: the server's file whole.
  if (edited) ReadStored();
  if (merges) m_file.take();
  LoadOwnFile();
  m_entry_edits = false;
  m_stored_state = FormState();
}

CQFrame_Sys_Settings_Form::CQFrame_Sys_Settings_Form(QWidget* parent, const SettingsFormPage& page)
    : CQFrame_Sys_Settings_Base(parent, page.file), m_page(page) {}

void CQFrame_Sys_Settings_Form::BuildInputs(QGridLayout* grid) {
  m_form.Build(this, grid, m_page.context, m_page.rows);
}

void CQFrame_Sys_Settings_Form::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  if (m_page.grid.margin >= 0)
    grid->setContentsMargins(m_page.grid.margin, m_page.grid.margin, m_page.grid.margin,
                             m_page.grid.margin);
  BuildInputs(grid);
  AfterBuild(grid);
  grid->setRowStretch(m_page.grid.stretch_row, 10);
  m_save = new QPushButton(QCoreApplication::translate(m_page.context, "Speichern"), this);
  grid->addWidget(m_save, m_page.grid.save_row, m_page.grid.save_column, m_page.grid.save_rows,
                  m_page.grid.save_columns);
  connect(m_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Base::SaveEdits);
}

void CQFrame_Sys_Settings_Form::slot_load() {
  if (!IsCreated()) return;
  m_form.Load(m_page.io.record());
  AfterLoad();
}

void CQFrame_Sys_Settings_Form::KeepInputsInStore() {
  m_form.Save(m_page.io.record());
  BeforeWrite();
}

bool CQFrame_Sys_Settings_Form::slot_save() {
  if (!IsCreated()) return false;
  if (!InputsAccepted()) return false;
  KeepInputsInStore();
  const bool saved = SettingsTransferWritten(m_page.io.write(), m_page.file) != 0;
  if (saved) AfterWrite();
  m_form.UpdateEnabled();
  return saved;
}
