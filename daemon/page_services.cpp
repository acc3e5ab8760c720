// Page services: control list, mobile-page list and message 600.
#include "page_services.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "config.h"
#include "eib_control_table.h"
#include "ini_file.h"
#include "log.h"
#include "logic_record.h"
#include "network_svr.h"
#include "timer_program.h"

namespace {

// The first 64 bytes of a text field; the rest of the destination is zero.
void CopyFirst64(char (&dest)[MOBILE_TEXT_SIZE], const char* src, size_t src_size) {
  memset(dest, 0, sizeof(dest));
  // The length is bounded by both sizes, so src needs no terminator. A text that fills dest
  // completely leaves it without one as well.
  memcpy(dest, src, strnlen(src, src_size < sizeof(dest) ? src_size : sizeof(dest)));
}

void SetUnit(_mobile_page_record& rec, int slot, const _eib_unit& unit, bool eis6_as_14) {
  // With eis6_as_14 set, a percent unit is reported as EIS_COUNTER8; other types pass unchanged.
  rec.Eis_Typ[slot] = eis6_as_14 && unit.Eis_Typ == EIS_PERCENT ? EIS_COUNTER8 : unit.Eis_Typ;
  memcpy(rec.Addr_Write[slot], unit.Addr_Write, 3);
}

// A mobile client shows Label_Splitt as Label and Button_RMO as Button.
int32_t MobileTyp(uint8_t typ) {
  if (typ == CONTROL_TYP_LABEL_SPLITT) return CONTROL_TYP_LABEL;
  if (typ == CONTROL_TYP_BUTTON_RMO) return CONTROL_TYP_BUTTON;
  return typ;
}

// A float parameter cut to an integer in [0, limit), else 0.
int IndexFrom(double value, int limit) {
  // Written as a negated range test so that NaN gives 0 too. It must precede the cast, which is
  // undefined for values outside int. With a limit of 8, 3.7 gives 3, while -1 and 8 give 0.
  if (!(value >= 0.0 && value < static_cast<double>(limit))) return 0;
  return static_cast<int>(value);
}

// Parameters 0 and 1 of the control choose the timer program and its channel. They are read from
// control, not rec, because the record's parameter slots are then overwritten with times, weekdays
// and flags, and its first text with the channel's caption.
void ApplyTimerChannel(_mobile_page_record& rec, const _eib_control& control, CConfig& config) {
  const int program = IndexFrom(control.Param_Float[0], TIMER_COUNT);
  const int channel = IndexFrom(control.Param_Float[1], TIMER_CHANNELS);
  std::unique_ptr<_timer> timer(new _timer());
  config.ReadTimer(program, *timer);
  double* f = rec.Param_Float;
  f[MOBILE_TIMER_ON_HOUR] = timer->Time_On[channel].hour;
  f[MOBILE_TIMER_ON_MINUTE] = timer->Time_On[channel].minute;
  f[MOBILE_TIMER_OFF_HOUR] = timer->Time_Off[channel].hour;
  f[MOBILE_TIMER_OFF_MINUTE] = timer->Time_Off[channel].minute;
  f[MOBILE_TIMER_WEEKDAYS] = timer->WeekDays[channel];
  f[MOBILE_TIMER_USE_OFF_VALUE] = timer->Use_Off_Value[channel];
  f[MOBILE_TIMER_ENABLE] = timer->On_Off_Enable[channel];
  f[MOBILE_TIMER_USE_YEAR] = timer->UseYearTimer;
  memset(rec.Param_Str[0], 0, MOBILE_TEXT_SIZE);
  CopyText(rec.Param_Str[0], MOBILE_TEXT_SIZE, timer->Caption_On_Off[channel]);
}

// "%03d%03d%03d%03d": main, middle, sub group and EIS type of a slot.
void PutSlotText(char (&dest)[MOBILE_TEXT_SIZE], const _eib_unit& unit) {
  memset(dest, 0, sizeof(dest));
  // Address 1/2/3 with EIS type 5 becomes "001002003005".
  snprintf(dest, sizeof(dest), "%03d%03d%03d%03d", unit.Addr_Write[0], unit.Addr_Write[1],
           unit.Addr_Write[2], unit.Eis_Typ);
}

// The RGB blocks of the logic file, read on first use during one run.
class RgbBlocks {
 public:
  // Only keeps the reference, so config must outlive this object; the file is not touched before
  // the first Find.
  explicit RgbBlocks(const CConfig& config) : m_config(config) {}

  // The first RGB block named name; nullptr when there is none.
  const _logic_gui_control* Find(const char* name) {
    Load();
    for (const auto& block : m_blocks) {
      // The comparison stops at the size of Name, so a name that fills the field needs no
      // terminator. The returned pointer belongs to m_blocks and is valid as long as this object,
      // as the list no longer changes once loaded.
      if (strncmp(block->Name, name, sizeof(block->Name)) == 0) return block.get();
    }
    return nullptr;
  }

 private:
  void Load() {
    if (m_loaded) return;
    // Set before the file is opened, so a failed open is not repeated for each control; later
    // searches simply find nothing.
    m_loaded = true;
    CIniFile ini;
    if (ini.Open(m_config.BaseDir, m_config.PathConfig, LOGIC_FILE_NAME) == 0) return;
    for (int n = 0;; ++n) {
      std::unique_ptr<_logic_gui_control> block(new _logic_gui_control());
      read_control(n, ini, *block, m_config);
      // The first unused block ends the list, so an RGB block behind a gap in the numbering is not
      // found.
      if (block->UseIt == 0) break;
      if (block->Typ == LOGIC_TYP_RGB) m_blocks.push_back(std::move(block));
    }
  }

  const CConfig& m_config;
  bool m_loaded = false;
  std::vector<std::unique_ptr<_logic_gui_control>> m_blocks;
};

void ApplyRgbBlock(_mobile_page_record& rec, const _eib_control& control, RgbBlocks& blocks) {
  const char* name = control.Param_Str[0];
  // Without a name or a matching block, the record keeps the units and texts copied from the
  // control.
  if (name[0] == '\0') return;
  const _logic_gui_control* block = blocks.Find(name);
  if (block == nullptr) return;
  // Units 0 to 2 carry the block's outputs, units 3 and 4 its inputs 0 and 2. The other inputs
  // travel as address texts: 3 to 10 in texts 0 to 7, input 1 in text 8 and input 11 in text 9. A
  // client relies on these positions, so they must not be shuffled.
  for (int i = 0; i < 3; ++i) SetUnit(rec, i, block->EibUnitOut[i], true);
  SetUnit(rec, 3, block->EibUnitIn[0], false);
  SetUnit(rec, 4, block->EibUnitIn[2], false);
  for (int i = 0; i < 8; ++i) PutSlotText(rec.Param_Str[i], block->EibUnitIn[3 + i]);
  PutSlotText(rec.Param_Str[8], block->EibUnitIn[1]);
  PutSlotText(rec.Param_Str[9], block->EibUnitIn[11]);
}

}  // namespace

bool IsMobileControl(const _eib_control& control) {
  return control.AndroidPage > 0 && control_typ_has(control.Typ, control_flag::MOBILE);
}

_mobile_page_record MakeMobileRecord(const _eib_control& c) {
  _mobile_page_record rec;
  // Clears padding as well, since Android_Req_Config sends the record as raw bytes.
  memset(&rec, 0, sizeof(rec));
  // AndroidPage counts from 1 and the record from 0. A control with page 0 would give -1, so test
  // it with IsMobileControl first.
  rec.Page = c.AndroidPage - 1;
  rec.Typ = MobileTyp(c.Typ);
  rec.Toggle = c.Toggle;
  rec.IgnoreRMO = c.IgnoreRMO;
  rec.Decimals = c.Decimals;
  rec.Bg_Color_On = static_cast<int32_t>(c.Bg_Color_On);
  rec.Bg_Color_Off = static_cast<int32_t>(c.Bg_Color_Off);
  rec.Factor = c.Factor;
  rec.Offset = c.Offset;
  rec.StandValue = c.StandValue;
  rec.StandValueOff = c.StandValueOff;
  rec.Step = c.Step;
  rec.MinValue = c.MinValue;
  rec.MaxValue = c.MaxValue;
  for (int i = 0; i < CONTROL_UNITS; ++i) SetUnit(rec, i, c.EibUnit[i], false);
  CopyFirst64(rec.Caption_On, c.Caption_On, sizeof(c.Caption_On));
  CopyFirst64(rec.Caption, c.Caption, sizeof(c.Caption));
  CopyFirst64(rec.Password, c.Password, sizeof(c.Password));
  CopyFirst64(rec.Caption_Mask, c.Caption_Mask, sizeof(c.Caption_Mask));
  rec.Font_Color_On = static_cast<int32_t>(c.Font_Color_On);
  rec.Font_Color_Off = static_cast<int32_t>(c.Font_Color_Off);
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    rec.Param_Float[i] = c.Param_Float[i];
    CopyFirst64(rec.Param_Str[i], c.Param_Str[i], sizeof(c.Param_Str[i]));
  }
  return rec;
}

void ReadPageFiles(CConfig& config, std::vector<_eib_control>& controls,
                   std::vector<_mobile_page_record>& mobile) {
  controls.clear();
  mobile.clear();
  // Shared by the pages of this run, so the logic file is parsed at most once, and a later run
  // reads it afresh.
  RgbBlocks rgb(config);
  const EibUnitResolver resolve = config.Resolver();
  for (int page = 0; page < config.MaxDlg; ++page) {
    CIniFile ini;
    ini.SetInsertsDefaults(false);  // only read
    // A page that cannot be opened is skipped and the remaining pages are still read.
    if (ini.Open(config.BaseDir, config.PathConfig, PageFileName(page)) == 0) continue;
    // controls collects all pages, so this marks where the current page's entries begin; without
    // it earlier controls would get a second mobile record.
    const size_t first = controls.size();
    ReadPageControls(ini, page, controls, resolve);
    for (size_t i = first; i < controls.size(); ++i) {
      const _eib_control& c = controls[i];
      if (!IsMobileControl(c)) continue;
      _mobile_page_record rec = MakeMobileRecord(c);
      // Both Apply steps overwrite parts of the finished record and therefore have to follow
      // MakeMobileRecord.
      if (c.Typ == CONTROL_TYP_TIMER_FERNV) ApplyTimerChannel(rec, c, config);
      if (c.Typ == CONTROL_TYP_RGB_FERNV) ApplyRgbBlock(rec, c, rgb);
      mobile.push_back(rec);
    }
  }
}

void CPageServices::ReadControls(CConfig& config, const ControlsSink& set_controls) {
  write_log("Read Controls...\n");
  std::vector<_eib_control> controls;
  std::vector<_mobile_page_record> mobile;
  // The files are read into local lists without the lock, so clients can still fetch the previous
  // records meanwhile. The swap then replaces the list in one step, and nobody sees a half-filled
  // one.
  ReadPageFiles(config, controls, mobile);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_mobile.swap(mobile);
  }
  // Called after the lock is released, so the sink may itself ask for MobileRecords without a
  // deadlock.
  if (set_controls) set_controls(std::move(controls));
  write_log("Read Controls ok\n");
}

void CPageServices::Android_Req_Config(CNetwork_Svr& server, int conn) const {
  write_log("Android_Req_Config...\n");
  // Held until the end message is sent, so a reload cannot swap the list halfway through;
  // ReadControls waits at its swap meanwhile. With no records, the client still gets the start and
  // end messages.
  std::lock_guard<std::mutex> guard(m_lock);
  server.send_cmd(MSG_ANDROID_CONFIG_START, conn);
  for (const _mobile_page_record& rec : m_mobile) {
    server.send_msg(MSG_ANDROID_CONFIG, sizeof(rec), &rec, conn);
  }
  server.send_cmd(MSG_ANDROID_CONFIG_END, conn);
}

std::vector<_mobile_page_record> CPageServices::MobileRecords() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // The copy is made while the guard is held, so the caller can use it freely during a reload.
  return m_mobile;
}
