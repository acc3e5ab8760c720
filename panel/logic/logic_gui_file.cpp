// Logic editor page: the block factory, loading and saving the sheet, the
// daemon's messages (live block values, received files) and the page
// export.
#include <QCoreApplication>
#include <QRegion>
#include <QScrollArea>
#include <QTabWidget>
#include <cstring>
#include <vector>

#include "block_classes.h"
#include "block_pins.h"
#include "block_title.h"
#include "block_widget.h"
#include "config.h"
#include "controls/control_common.h"
#include "ini_file.h"
#include "link_path.h"
#include "log.h"
#include "logic_find.h"
#include "logic_gui_page.h"
#include "shell/base/link_port.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

namespace {

constexpr const char* kGuxSuffix = ".gux";

QString tr_gui(const char* text) { return QCoreApplication::translate("CQFrame_Logic_GUI", text); }

// The ini file's sections and keys as one text per section.
std::vector<std::string> ini_text(CIniFile& ini) {
  std::vector<std::string> text;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    CIniSection* section = ini.GetSection(s);
    std::string part = section->GetName();
    for (int k = 0; k < section->GetKeyCount(); ++k) {
      part += "\n" + section->GetKey(k) + "=" + section->GetValueAt(k);
    }
    text.push_back(part);
  }
  return text;
}

void show_write_failure(const CIniFile& ini) {
  ShowInfoBox(tr_gui("Fehler beim Speichern der Datei") + ":\n" +
                  QString::fromLocal8Bit(ini.GetPath().c_str()),
              60);
}

int cap(int value, int limit, const char* what) {
  if (value <= limit) return value;
  write_log("CQFrame_Logic_GUI::read_config - %s %d too large, using %d\n", what, value, limit);
  return limit;
}

}  // namespace

// --- factory ----------------------------------------------------------------------

CQFrame_Logic_GUI_Control* CQFrame_Logic_GUI::create_control(const _logic_gui_control& control,
                                                             QWidget* canvas) {
  CQFrame_Logic_GUI_Control* block = canvas ? new_block_widget(control.Typ, canvas) : nullptr;
  if (!block) {
    write_log("Unknown Logic Control: %d\n", control.Typ);
    return nullptr;
  }
  block->m_pin_mode = m_pin_mode;
  block->set_logic_control(control);
  connect(block, &CQFrame_Logic_GUI_Control::signal_selected, this,
          &CQFrame_Logic_GUI::slot_control_selected);
  connect(block, &CQFrame_Logic_GUI_Control::signal_io_clicked, this,
          &CQFrame_Logic_GUI::slot_io_clicked);
  connect(block, &CQFrame_Logic_GUI_Control::signal_io_mouseover, this,
          &CQFrame_Logic_GUI::slot_io_mouseover);
  connect(block, &CQFrame_Logic_GUI_Control::signal_copy, this, &CQFrame_Logic_GUI::slot_copy);
  connect(block, &CQFrame_Logic_GUI_Control::signal_cut, this, &CQFrame_Logic_GUI::slot_cut);
  connect(block, &CQFrame_Logic_GUI_Control::signal_paste, this, &CQFrame_Logic_GUI::slot_paste);
  connect(block, &CQFrame_Logic_GUI_Control::signal_delete, this, &CQFrame_Logic_GUI::slot_delete);
  connect(block, &CQFrame_Logic_GUI_Control::signal_pins_changed, this, [this] {
    if (!m_loading) update_tree();
  });
  return block;
}

void CQFrame_Logic_GUI::rename_connection(const char* old_name, const char* new_name,
                                          _logic_gui_control& control) {
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    if (std::strcmp(control.EibUnitIn[i].Name, old_name) == 0) {
      control.EibUnitIn[i].set_name(new_name);
    }
    if (std::strcmp(control.EibUnitOut[i].Name, old_name) == 0) {
      control.EibUnitOut[i].set_name(new_name);
    }
  }
}

// --- sheet ------------------------------------------------------------------------

void CQFrame_Logic_GUI::clear_sheet() {
  while (m_tab_widget->count() > 0) m_tab_widget->removeTab(0);
  drop_pending_connection();
  m_controls.clear();
  m_containers.clear();
  m_scroll_areas.clear();
  m_find->clear_results();
}

std::vector<std::string> CQFrame_Logic_GUI::sheet_snapshot() const {
  CIniFile ini;
  _logic_gui_sheet sheet{m_page_count, m_scroll_w, m_scroll_h};
  write_logic_sheet(ini, sheet);
  for (int p = 0; p < page_built_count(); ++p) {
    write_logic_page_name(ini, p, page_name(p).toLatin1().toStdString());
  }
  int n = 0;
  for (const auto& block : m_controls) {
    _logic_gui_control rec = block->m_control;
    write_control(n++, ini, rec);
  }
  return ini_text(ini);
}

void CQFrame_Logic_GUI::resolve_data_points() {
  if (!m_loaded) return;
  for (const auto& block : m_controls) {
    resolve_control_slots(block->m_control, g_config);
    block->inputs()->update();
    block->outputs()->update();
    block->update_values();
  }
}

bool CQFrame_Logic_GUI::take_renames(const std::string& arrived) {
  DataPointRenames renames;
  if (!m_loaded || !m_file.has_base() || !LogicFileRenamesOnly(m_file.base(), arrived, renames))
    return false;
  const bool edited = has_unsaved_changes();
  for (const auto& block : m_controls) {
    _logic_gui_control& rec = block->m_control;
    for (const auto& [old_name, new_name] : renames) {
      rename_connection(old_name.c_str(), new_name.c_str(), rec);
      if (old_name == rec.EibUnitSperre.Name) rec.EibUnitSperre.set_name(new_name.c_str());
    }
  }
  resolve_data_points();
  update_tree();
  m_file.take();
  if (!edited) m_saved_snapshot = sheet_snapshot();
  write_log("logic sheet took %d renamed data points\n", static_cast<int>(renames.size()));
  return true;
}

bool CQFrame_Logic_GUI::has_unsaved_changes() const {
  return m_loaded && sheet_snapshot() != m_saved_snapshot;
}

void CQFrame_Logic_GUI::read_config() {
  m_loaded = false;
  m_loading = true;
  ProgressShow(0, 100, "Logic GUI Read Config...", QString());
  CIniFile ini(g_config.BaseDir, g_config.PathConfig, LOGIC_FILE_NAME);
  m_file.take();
  m_daemons_sheet = true;
  _logic_gui_sheet sheet;
  read_logic_sheet(ini, sheet);
  m_page_count = cap(sheet.Logic_Pages, LOGIC_MAX_PAGES, "Logic_Pages");
  m_scroll_w = cap(sheet.Logic_ScrollView_W, LOGIC_MAX_CANVAS, "Logic_ScrollView_W");
  m_scroll_h = cap(sheet.Logic_ScrollView_H, LOGIC_MAX_CANVAS, "Logic_ScrollView_H");
  clear_sheet();

  const auto build_page = [&] {
    const int n = page_built_count();
    add_page(QString::fromLatin1(read_logic_page_name(ini, n).c_str()));
  };
  int highest_id = -1;
  for (int i = 0;; ++i) {
    _logic_gui_control rec = logic_control_zero();
    read_control(i, ini, rec, g_config);
    if (rec.UseIt == 0) break;
    rec.ID = i;
    if (rec.Page < 0) rec.Page = 0;
    if (rec.Page >= LOGIC_MAX_PAGES) {
      write_log("CQFrame_Logic_GUI::read_config - block %d on page %d, placed on page %d\n", i,
                rec.Page, LOGIC_MAX_PAGES - 1);
      rec.Page = LOGIC_MAX_PAGES - 1;
    }
    while (rec.Page >= page_built_count()) build_page();
    if (m_page_count < page_built_count()) m_page_count = page_built_count();
    CQFrame_Logic_GUI_Control* block = create_control(rec, container(rec.Page));
    if (!block) continue;
    append_control(block);
    highest_id = i;
    ProgressStep();
    ProgressSetText2(QString::fromLatin1(rec.Name));
  }
  // Above every loaded ID, also when a record was dropped.
  m_next_id = highest_id + 1;
  while (page_built_count() < m_page_count) build_page();
  m_act_page = m_tab_widget->currentIndex();
  write_log("logic cound: %d\n", static_cast<int>(m_controls.size()));
  m_loading = false;
  update_tree();
  m_loaded = true;
  m_saved_snapshot = sheet_snapshot();
  ProgressHide();
}

bool CQFrame_Logic_GUI::write_sheet(bool& changed) {
  CIniFile ini(g_config.BaseDir, g_config.PathConfig, LOGIC_FILE_NAME);
  ini.Clear();
  const _logic_gui_sheet sheet{m_page_count, m_scroll_w, m_scroll_h};
  write_logic_sheet(ini, sheet);
  for (int p = 0; p < m_page_count; ++p) {
    write_logic_page_name(ini, p, page_name(p).toLatin1().toStdString());
  }
  for (size_t k = 0; k < m_controls.size(); ++k) {
    CQFrame_Logic_GUI_Control* block = m_controls[k].get();
    block->m_control.ID = static_cast<int>(k);
    block->hide();
    block->show();
    write_control(static_cast<int>(k), ini, block->m_control);
    ProgressStep();
  }
  // A file that already holds the sheet is left as it is. One another
  // panel saved since the sheet was read is written over only when the
  // installer says so.
  changed = !ini.SameAsFile();
  if (changed && m_file.kept_from_save()) {
    ini.Open(g_config.BaseDir, g_config.PathConfig, LOGIC_FILE_NAME);
    changed = false;
    return false;
  }
  if (!changed || ini.Write() == 1) {
    // Re-open: the object is clean again, so its destructor writes nothing.
    ini.Open(g_config.BaseDir, g_config.PathConfig, LOGIC_FILE_NAME);
    m_file.take();
    return true;
  }
  show_write_failure(ini);
  return false;
}

bool CQFrame_Logic_GUI::save_config(SaveSend send) {
  m_loading = true;
  ProgressShow(0, static_cast<int>(m_controls.size()), "Logic GUI Save Config...", QString());
  bool changed = false;
  const bool written = write_sheet(changed);
  // An unchanged file may still be missing on the daemon (saved while the
  // link was down, or drawn in edit mode): the installer's save sends it.
  const bool hand_on = written && (changed || send == SaveSend::Always);
  if (hand_on) {
    LinkSendFile(LOGIC_FILE_NAME);
    m_daemons_sheet = true;
  }
  m_loading = false;
  m_insert_offset = 0;
  m_next_id = static_cast<int>(m_controls.size());
  update_tree();
  update();
  if (written) m_saved_snapshot = sheet_snapshot();
  if (hand_on) LinkSend(MSG_LOGIC_SAVED);
  LinkSend(MSG_LOGIC_DEBUG_ENABLE);
  ProgressHide();
  return written;
}

// --- daemon messages ------------------------------------------------------------------

void CQFrame_Logic_GUI::OnLinkMsg(int id, uint32_t size, const char* data) {
  switch (id) {
    case MSG_LOGIC_DEBUG_DISABLE:
      if (isVisible() && m_loaded) LinkSend(MSG_LOGIC_DEBUG_ENABLE);
      return;
    case MSG_FILE: {
      if (size < FILE_HEADER_SIZE || !data) return;
      const std::string name(data + FILE_FIELD_SIZE,
                             strnlen(data + FILE_FIELD_SIZE, FILE_FIELD_SIZE));
      const bool logic = name == LOGIC_FILE_NAME;
      const bool units = name == SettingsFileName(SETTINGS_FILE_EIB_UNITS);
      if (!logic && !units) return;
      if (units) {
        // The new book is read under the sheet on screen: its edits stay
        // unsaved, and only the installer's save stores and sends them.
        resolve_data_points();
        return;
      }
      // A data point renamed in the book (this panel's own save of the
      // file, or another panel's) changes nothing else: the sheet on
      // screen takes the new names, its edits stay, nothing is asked.
      if (take_renames(std::string(data + FILE_HEADER_SIZE, size - FILE_HEADER_SIZE))) return;
      // The installer keeps his edits of the sheet. The question leaves
      // the blocks on screen, the new ones it asks about among them, in view.
      std::vector<QRect> blocks;
      for (const auto& block : m_controls) {
        if (!block->isVisible() || block->visibleRegion().isEmpty()) continue;
        const QRect shown = block->visibleRegion().boundingRect();
        blocks.emplace_back(block->mapToGlobal(shown.topLeft()), shown.size());
      }
      if (!TakeArrivingFile(m_edits, name.c_str(), this, blocks)) {
        // The daemon runs the sheet that came: its live values name its
        // blocks, not these.
        m_daemons_sheet = false;
        return;
      }
      read_config();
      return;
    }
    case MSG_LOGIC_DEBUG_BLOCK: {
      if (!m_loaded || !m_daemons_sheet || size != sizeof(_logic_debug_state) || !data) return;
      _logic_debug_state state;
      std::memcpy(&state, data, sizeof(state));
      CQFrame_Logic_GUI_Control* block = find_control(state.ID);
      if (!block) return;
      _logic_gui_control& rec = block->m_control;
      bool changed = rec.LockValue != state.LockValue;
      rec.LockValue = state.LockValue;
      for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
        changed = changed || rec.InputValue[i] != state.InputValue[i];
        rec.InputValue[i] = state.InputValue[i];
        const bool valid = state.InputValid[i] != 0.0;
        changed = changed || static_cast<double>(rec.InputValid[i]) != state.InputValid[i];
        rec.InputValid[i] = valid;
        changed = changed || rec.OutputValue[i] != state.OutputValue[i];
        rec.OutputValue[i] = state.OutputValue[i];
      }
      if (!changed) return;
      block->inputs()->update();
      block->outputs()->update();
      block->top()->update();
      if (block->canvas() && block->canvas()->isVisible()) block->canvas()->update();
      block->update_values();
      return;
    }
    default:
      return;
  }
}

// --- page export ---------------------------------------------------------------------------

void CQFrame_Logic_GUI::slot_page_export() {
  QString chosen;
  if (!PromptSaveFile(this, tr_gui("Dateiname für Ausgabe"), QString(),
                      QStringLiteral("Logic GUI Export (*.gux)"), chosen, true)) {
    return;
  }
  // Export files are named in lower case; the folder keeps its letter case,
  // so the file lands in the folder that was chosen.
  const QString path = LowerCaseFileName(chosen, QLatin1String(kGuxSuffix));
  if (m_loading) return;
  m_loading = true;
  CIniFile ini(std::string(path.toLocal8Bit().constData()));
  // A shorter export must not leave sections of an earlier one behind.
  ini.Clear();
  ProgressShow(0, 100, "Logic GUI Write Config...", QString());
  int n = 0;
  for (const auto& block : m_controls) {
    if (block->m_control.Page != m_act_page) continue;
    _logic_gui_control rec = block->m_control;
    rec.ID = n;
    write_control(n, ini, rec);
    ProgressStep();
    ++n;
  }
  m_loading = false;
  ProgressHide();
  // A page without blocks writes no file; one that cannot be written says so.
  if (n > 0 && ini.Write() != 1) show_write_failure(ini);
}
