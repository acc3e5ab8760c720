// Page services of the daemon: every page file is read into the control
// list (which the router uses to link the data points of one control) and
// into the mobile-page list, one compact record per control that mobile
// clients show; message 600 sends that list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "eib_control.h"
#include "msg_ids.h"

class CConfig;
class CNetwork_Svr;

constexpr int MOBILE_TEXT_SIZE = 64;

// One control for mobile clients: the payload of message 600. 1520 bytes,
// packed, little-endian, IEEE 754 doubles; texts are the first 64 bytes of
// the control's text (not terminated when it has 64 characters or more).
#pragma pack(push, 1)
struct _mobile_page_record {
  int32_t Page;  // the control's AndroidPage minus 1
  int32_t Typ;   // control type (29 sent as 0, 31 as 1)
  int32_t Toggle;
  int32_t IgnoreRMO;
  int32_t Decimals;
  int32_t Bg_Color_On;
  int32_t Bg_Color_Off;
  double Factor;
  double Offset;
  double StandValue;
  double StandValueOff;
  double Step;
  double MinValue;
  double MaxValue;
  uint8_t Eis_Typ[CONTROL_UNITS];        // of data points 0 to 4
  uint8_t Addr_Write[CONTROL_UNITS][3];  // main, middle, sub
  char Caption_On[MOBILE_TEXT_SIZE];
  char Caption[MOBILE_TEXT_SIZE];
  char Password[MOBILE_TEXT_SIZE];
  char Caption_Mask[MOBILE_TEXT_SIZE];
  int32_t Font_Color_On;
  int32_t Font_Color_Off;
  double Param_Float[CONTROL_PARAMS];
  char Param_Str[CONTROL_PARAMS][MOBILE_TEXT_SIZE];
};
#pragma pack(pop)

static_assert(sizeof(_mobile_page_record) == 1520,
              "_mobile_page_record is a 1520-byte wire record");
static_assert(offsetof(_mobile_page_record, Factor) == 28, "mobile record layout");
static_assert(offsetof(_mobile_page_record, Eis_Typ) == 84, "mobile record layout");
static_assert(offsetof(_mobile_page_record, Addr_Write) == 89, "mobile record layout");
static_assert(offsetof(_mobile_page_record, Caption_On) == 104, "mobile record layout");
static_assert(offsetof(_mobile_page_record, Password) == 232, "mobile record layout");
static_assert(offsetof(_mobile_page_record, Font_Color_On) == 360, "mobile record layout");
static_assert(offsetof(_mobile_page_record, Param_Float) == 368, "mobile record layout");
static_assert(offsetof(_mobile_page_record, Param_Str) == 496, "mobile record layout");
#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "_mobile_page_record is sent in host order, which must be little-endian");
#endif
static_assert(sizeof(double) == 8, "IEEE 754 binary64 doubles");

// Timer_Fernv records carry one time-program channel in these float
// parameters (offsets 384 to 440); its caption replaces text parameter 0.
enum MobileTimerSlot {
  MOBILE_TIMER_ON_HOUR = 2,
  MOBILE_TIMER_ON_MINUTE = 3,
  MOBILE_TIMER_OFF_HOUR = 4,
  MOBILE_TIMER_OFF_MINUTE = 5,
  MOBILE_TIMER_WEEKDAYS = 6,
  MOBILE_TIMER_USE_OFF_VALUE = 7,
  MOBILE_TIMER_ENABLE = 8,
  MOBILE_TIMER_USE_YEAR = 9,
};

// True for a control with AndroidPage above 0 whose type a mobile client
// shows (property MOBILE of its row, eib_control_types.h).
bool IsMobileControl(const _eib_control& control);

// The record of one control from its own fields only (no time program, no
// logic block).
_mobile_page_record MakeMobileRecord(const _eib_control& control);

// Reads every page file quarzel_dlg_0.ini .. quarzel_dlg_<MaxDlg-1>.ini of
// the configuration directory: controls receives every control in page and
// slot order, mobile one record per selected control in the same order.
// Timer_Fernv records get their time-program channel, RGB_Fernv records the
// data points of their RGB logic block (the logic file is read at most once).
void ReadPageFiles(CConfig& config, std::vector<_eib_control>& controls,
                   std::vector<_mobile_page_record>& mobile);

// Owner of the mobile-page list.
class CPageServices {
 public:
  // Receives the new control list (the daemon's router list).
  using ControlsSink = std::function<void(std::vector<_eib_control>)>;

  CPageServices() = default;
  CPageServices(const CPageServices&) = delete;
  CPageServices& operator=(const CPageServices&) = delete;

  // Rebuilds both lists from the page files: the control list goes to
  // set_controls, the mobile-page list replaces this object's. The files
  // are read before either list is swapped in, so readers of the old lists
  // are held up only for the swap.
  void ReadControls(CConfig& config, const ControlsSink& set_controls);

  // Message 600: 601, one message 600 per mobile-page record in list order,
  // then 602, all to conn.
  void Android_Req_Config(CNetwork_Svr& server, int conn) const;

  // A copy of the mobile-page list.
  std::vector<_mobile_page_record> MobileRecords() const;

 private:
  mutable std::mutex m_lock;  // m_mobile
  std::vector<_mobile_page_record> m_mobile;
};
