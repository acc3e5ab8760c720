// Daemon messages as the panel's main window receives them: each goes
// through OnLinkMsg, which dispatches it to the subscriptions of the user
// pages' controls and of every page of the system menu (all built once at
// start, on the shipped configuration with one small user page: a reload
// message builds every page again, and the shipped pages would make it
// cost as much as many other inputs). Input: a sequence of
// [u16 id][u16 size][size bytes], the messages of one wake-up of the link.
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config.h"
#include "fuzz_support.h"
#include "msg_ids.h"
#include "settings/sys_main.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "shell/link_hooks.h"
#include "shell/main_window.h"

namespace {

// Live to the end of the process (never destroyed, so nothing Qt keeps for
// them counts as a leak at exit).
QApplication* g_app = nullptr;
CPrompt_Scripted* g_prompt = nullptr;
CNetwork_Client* g_link = nullptr;
CDlg_Quarzel_Main* g_window = nullptr;

// The shipped configuration copied into the harness's working folder,
// without its user pages.
void CopyShippedConfig(const std::string& to) {
  const char* names[] = {"quarzel_eib_units.ini", "quarzel_eibd.ini",  "quarzel_logic_gui.ini",
                         "quarzel_network.ini",   "quarzel_scene.ini", "quarzel_timers.ini"};
  for (const char* name : names) {
    QFile::copy(QString::fromLatin1(QUARZEL_SOURCE_DIR "/config_default/") + name,
                QString::fromStdString(to) + name);
  }
}

// One user page holding the first control of each type the shipped first
// page has (with its units), numbered from 0: the messages reach every
// kind of control the shipped pages show, and a reload builds only these.
std::string SmallFirstPage() {
  QFile file(QString::fromLatin1(QUARZEL_SOURCE_DIR "/config_default/quarzel_dlg_0.ini"));
  if (!file.open(QIODevice::ReadOnly)) return std::string();
  const QList<QByteArray> lines = file.readAll().split('\n');
  std::vector<QByteArray> sections;
  for (const QByteArray& line : lines) {
    if (line.startsWith('[') || sections.empty()) sections.emplace_back();
    sections.back() += line + '\n';
  }
  std::string page;
  std::vector<QByteArray> types;
  int number = 0;
  for (const QByteArray& section : sections) {
    if (!section.startsWith("[Control_")) {
      page += section.toStdString();
      continue;
    }
    const int at = section.indexOf("\nTyp=");
    if (at < 0) continue;
    const QByteArray type = section.mid(at + 5, section.indexOf('\n', at + 1) - at - 5);
    if (std::find(types.begin(), types.end(), type) != types.end()) continue;
    types.push_back(type);
    page += "[Control_" + std::to_string(number++) + "]";
    page += section.mid(section.indexOf('\n')).toStdString();
  }
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  g_app = new QApplication(*argc, *argv);
  g_prompt = new CPrompt_Scripted;
  SetPrompt(g_prompt);
  // The link is never connected: what the panel answers goes nowhere.
  g_link = new CNetwork_Client;
  InstallLinkHandlers(*g_link);
  SetPanelLink(g_link);

  const std::string work = FuzzConfigDir::instance().dir();
  mkdir((work + "cfg").c_str(), 0700);
  FuzzConfigDir::instance().put("quarzel.ini",
                                "[Global]\nPathConfig=cfg/\nMaxDlg=4\nShowStartDlg=0\n"
                                "ScreensaverSeconds=0\n\n[Network]\nIpAdressServer=127.0.0.1\n");
  CopyShippedConfig(work + "cfg/");
  FuzzConfigDir::instance().put("cfg/quarzel_dlg_0.ini", SmallFirstPage());
  // The panel reads quarzel.ini from the working folder (and may write there).
  FuzzWorkIn(argc, argv, work);
  g_cmdline_override = true;
  g_config.ReadMainIni();
  g_config.ReadAll();
  g_config.User = 0;
  g_window = new CDlg_Quarzel_Main(nullptr);
  g_window->ShowMainWindow();
  CQFrame_Sys_Main* menu = g_window->sys_main();
  for (int number : {CQFrame_Sys_Main::DLG_SYS_SETTINGS, CQFrame_Sys_Main::DLG_LOGIC_GUI,
                     CQFrame_Sys_Main::DLG_LOGIC_SCRIPT, CQFrame_Sys_Main::DLG_EIB_LOG,
                     CQFrame_Sys_Main::DLG_TIMER, CQFrame_Sys_Main::DLG_SCENE,
                     CQFrame_Sys_Main::DLG_LOG, CQFrame_Sys_Main::DLG_EIB_UNIT_LIST}) {
    menu->InitDlg(number);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_window) return 0;
  FuzzInput in(data, size);
  while (in.left() >= 4) {
    const int id = in.u16();
    // The password keyboard is a modal dialog of its own: not for a harness.
    if (id == MSG_PASSWORD_REQUIRED) continue;
    const size_t want = in.u16();
    const size_t n = want < in.left() ? want : in.left();
    // A copy of exactly n bytes, so reading past the payload is caught.
    std::vector<char> payload(in.rest(), in.rest() + n);
    for (size_t i = 0; i < n; ++i) in.byte();
    g_window->OnLinkMsg(id, static_cast<uint32_t>(n), n ? payload.data() : nullptr);
  }
  // Then what they left to the event loop (timers, queued signals, one
  // repaint of what they changed), as the main window takes the messages
  // waiting at one wake-up before it returns to its loop.
  QCoreApplication::processEvents();
  return 0;
}
