// A CSV or ESF file imported into the data-point table: read into the table
// (CSV) or into the import table and then every row imported (ESF).
// Input: 1 byte choosing the format, the file's bytes.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool esf = data[0] & 1;
  FuzzConfigDir::instance().put("import", data + 1, size - 1);
  const QString path = QString::fromStdString(FuzzConfigDir::instance().dir() + "import");
  g_config.EibUnits().Clear();
  g_prompt->clear();
  CDlg_Select_Eib_Unit_Table table(nullptr);
  g_prompt->push_fn([&path](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(path);
    return 1;
  });
  if (esf) {
    table.read_esf_file();
    g_prompt->push(QMessageBox::Yes);  // bus addresses deleted first
    table.slot_import_all();
  } else {
    table.import_csv();
  }
  return 0;
}
