// The logic file: read into block records, built into running blocks and
// driven for a while. Input: 2 bytes length n, n bytes of
// quarzel_logic_gui.ini, then telegrams of 24 bytes for the blocks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "config.h"
#include "fuzz_support.h"
#include "ini_file.h"
#include "logic/logic_files.h"
#include "logic/logic_gui.h"
#include "logic_record.h"
#include "msg_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string text = in.text(in.u16());
  static CConfig config;
  const FuzzConfigDir& dir = FuzzConfigDir::instance();
  SetLogicFileDir(dir.dir());
  FuzzFile file(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  CIniFile ini(file.path());
  std::vector<_logic_gui_control> records;
  // Records are numbered from 0 without gaps: the first one with UseIt 0 ends the list, so with 0,
  // 1 and 3 in use only two are loaded. The bound of 256 ends the loop when no such record turns
  // up.
  for (int n = 0; n < 256; ++n) {
    _logic_gui_control rec;
    read_control(n, ini, rec, config);
    if (rec.UseIt == 0) break;
    records.push_back(rec);
  }
  _logic_gui_sheet sheet;
  read_logic_sheet(ini, sheet);
  read_logic_page_name(ini, 1);

  CLogic_GUI logic;
  logic.SetTelegramSink([](const _eib_telegram&) {});
  logic.SetDebugSink([](const _logic_debug_state&) {});
  logic.SetSenderAddress(1, 1, 250);
  logic.load_records(records);
  logic.Msg(MSG_LOGIC_DEBUG_ENABLE, 0, nullptr);
  logic.start();
  logic.propagate_outputs();
  logic.after_start();
  // Only whole telegrams are taken, so a shorter tail is ignored. rest() does not move the read
  // position; the text() call after the copy does that, and without it the loop would not end.
  while (in.left() >= sizeof(_eib_telegram)) {
    _eib_telegram tel;
    std::memcpy(&tel, in.rest(), sizeof(tel));
    in.text(sizeof(tel));
    logic.on_telegram(tel);
    logic.propagate_outputs();
    // Ten 10 ms ticks make up the 100 ms tick that follows them. The 1 s tick comes after every
    // telegram too, so slow timers advance without a thousand fast ticks.
    for (int i = 0; i < 10; ++i) logic.tick_10ms();
    logic.tick_100ms();
    logic.tick_1s();
  }
  for (int i = 0; i < 10; ++i) logic.tick_100ms();
  logic.tick_1s();
  dir.clear();
  return 0;
}
