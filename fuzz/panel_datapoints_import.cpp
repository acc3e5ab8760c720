// A CSV or ESF file imported into the data-point table: read into the table
// (CSV) or into the import table and then every row imported after the bus
// addresses were deleted (ESF), as the import menu does once the file is
// chosen. One table, made once, is emptied before each input.
// Input: 1 byte choosing the format, the file's bytes.
#include <QApplication>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "controls/control_services.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "fuzz_support.h"
#include "shell/base/link_port.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"

namespace {

// A main window that sends nothing anywhere.
class QuietMain : public CLinkPort, public CControl_Main_Services {
 public:
  int send(int, uint32_t, const void*) override { return 1; }
  int send_file(const char*) override { return 1; }
  void open_timer_screen(int, QObject*) override {}
};

// Live to the end of the process (never destroyed, so nothing Qt keeps for
// them counts as a leak at exit).
QApplication* g_app = nullptr;
CPrompt_Scripted* g_prompt = nullptr;
QuietMain* g_main = nullptr;
CDlg_Select_Eib_Unit_Table* g_table = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  g_app = new QApplication(*argc, *argv);
  g_prompt = new CPrompt_Scripted;
  g_main = new QuietMain;
  SetPrompt(g_prompt);
  SetLinkPort(g_main);
  SetControlMainServices(g_main);
  std::strncpy(g_config.BaseDir, FuzzConfigDir::instance().dir().c_str(),
               sizeof(g_config.BaseDir) - 1);
  g_config.SetPathConfig("");
  g_config.EibUnits().Clear();
  g_table = new CDlg_Select_Eib_Unit_Table(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !g_table) return 0;
  const bool esf = data[0] & 1;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  // What an input changes: the table's rows and the group names.
  g_prompt->clear();
  g_table->m_table->setRowCount(0);
  g_table->m_ini_names.Clear();
  if (esf) {
    g_table->read_esf_bytes(bytes);
    g_table->delete_bus_rows();
    QList<int> rows;
    for (int row = 0; row < g_table->m_table_import->rowCount(); ++row) rows << row;
    g_table->import_esf_row_list(rows);
    g_table->build_group_tree();
    g_table->set_select_mode(g_table->m_select_mode);
  } else {
    g_table->import_csv_bytes(bytes);
  }
  return 0;
}
