// Page controls: one control of a visualisation page is one section
// [Control_%d] of the page file quarzel_dlg_%d.ini (configuration directory).
// _eib_control is its record; the [Global] section belongs to the panel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "eib_control_types.h"
#include "eib_unit.h"

class CIniFile;

constexpr int CONTROL_UNITS = 5;             // data points per control
constexpr int CONTROL_TEXT_SIZE = 255;       // Name, Caption, Caption_On
constexpr int CONTROL_SHORT_SIZE = 64;       // Caption_Mask, Image1, Image2, data-point names
constexpr int CONTROL_FONT_SIZE = 65;        // Font_Name, Password
constexpr int CONTROL_PARAMS = 16;           // Param_Float_%d, Param_Str_%d
constexpr int CONTROL_PARAM_STR_SIZE = 128;  // up to 127 characters and the terminator
constexpr int CONTROL_MAX_PER_PAGE = 512;

// The Param_Str_%d texts of a record: CONTROL_PARAMS fields of
// CONTROL_PARAM_STR_SIZE bytes. Most controls use none or one of them, so a
// field takes memory only once it may have been written: indexing a
// record that can be written gives its field (kept from then on), indexing
// a const record reads (a field never kept reads as all zero). A field is
// the char array the record always had; copies are deep.
class CControlParamTexts {
 public:
  using Field = char[CONTROL_PARAM_STR_SIZE];

  CControlParamTexts() = default;
  CControlParamTexts(const CControlParamTexts& other) { *this = other; }
  CControlParamTexts(CControlParamTexts&& other) noexcept { *this = std::move(other); }
  CControlParamTexts& operator=(const CControlParamTexts& other);
  CControlParamTexts& operator=(CControlParamTexts&& other) noexcept;
  ~CControlParamTexts();

  Field& operator[](size_t i);
  const Field& operator[](size_t i) const;

  // The fields kept (null: all zero), one slot per field. Public for the
  // key table of the page file only (eib_control.cpp).
  Field* m_fields[CONTROL_PARAMS] = {};
};

// Resolves a data-point name into a record (CConfig::FindEibUnit); see
// timer_program.h.
using EibUnitResolver = std::function<bool(const char* name, _eib_unit& unit)>;

// Control type numbers (key Typ), one per row of eib_control_types.h.
#define CONTROL_TYP_OF_ROW(name, number, ...) CONTROL_TYP_##name = number,
enum ControlTyp : uint8_t { CONTROL_TYPES(CONTROL_TYP_OF_ROW) };
#undef CONTROL_TYP_OF_ROW

struct _eib_control {
  int32_t UseIt = 0;  // 0 = no control
  char Eib_Unit_Name[CONTROL_UNITS][CONTROL_SHORT_SIZE] = {};
  uint8_t Typ = 0;  // control type
  char Name[CONTROL_TEXT_SIZE] = {};
  char Caption_On[CONTROL_TEXT_SIZE] = {};
  char Caption[CONTROL_TEXT_SIZE] = {};
  char Caption_Mask[CONTROL_SHORT_SIZE] = {};
  char Image1[CONTROL_SHORT_SIZE] = {};
  char Image2[CONTROL_SHORT_SIZE] = {};
  int32_t TextAlign = 0;
  int32_t TextAlignV = 0;
  double Factor = 0;
  double Offset = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t Toggle = 0;  // the control's action number
  int32_t Frame = 0;
  int32_t Vertical = 0;
  int32_t FrameWidth = 0;
  int32_t Scale = 0;
  int32_t Transparent = 0;
  int32_t Hidden = 0;
  int32_t AndroidPage = 0;
  int32_t IgnoreRMO = 0;
  double StandValue = 0;
  double StandValueOff = 0;
  int32_t Decimals = 0;
  double Step = 0;
  char Font_Name[CONTROL_FONT_SIZE] = {};
  char Password[CONTROL_FONT_SIZE] = {};
  uint8_t Addr_Sperre[3] = {};  // group address
  uint8_t Addr_Hide[3] = {};    // group address
  uint32_t Id_Group = 0;
  int32_t Font_Size = 0;
  int32_t Font_Weight = 0;
  uint32_t Font_Color_On = 0;  // colours 0x00RRGGBB
  uint32_t Font_Color_Off = 0;
  uint32_t Bg_Color_On = 0;
  uint32_t Bg_Color_Off = 0;
  double MinValue = 0;
  double MaxValue = 0;
  double Param_Float[CONTROL_PARAMS] = {};
  CControlParamTexts Param_Str;      // Param_Str[i]: char[CONTROL_PARAM_STR_SIZE]
  _eib_unit EibUnit[CONTROL_UNITS];  // resolved from Eib_Unit_Name
  int32_t Page = 0;                  // page of the control, set by the caller, not stored
};

// "quarzel_dlg_<page>.ini".
std::string PageFileName(int page);

// The ranges the numeric fields of a record read from a page file are kept
// in (page files also come from the daemon and other panels, so nothing in
// them may hang or overflow a panel that draws them):
constexpr int32_t CONTROL_MAX_POS = 9999;         // x, y: 0 .. 9999
constexpr int32_t CONTROL_MAX_SIZE = 9999;        // w, h: 0 .. 9999
constexpr int32_t CONTROL_MAX_ALIGN = 2;          // TextAlign, TextAlignV: 0 .. 2
constexpr int32_t CONTROL_MAX_FRAME_WIDTH = 100;  // FrameWidth: 0 .. 100 pixels
constexpr int32_t CONTROL_MAX_ANDROID_PAGE = 16;  // AndroidPage: 0 .. 16
constexpr int32_t CONTROL_MAX_DECIMALS = 8;       // Decimals: 0 .. 8
constexpr int32_t CONTROL_MIN_FONT_SIZE = -1;     // Font_Size: -1 (no point size) ..
constexpr int32_t CONTROL_MAX_FONT_SIZE = 512;    //   512 points
constexpr int32_t CONTROL_MAX_FONT_WEIGHT = 99;   // Font_Weight: 0 .. 99
constexpr uint32_t CONTROL_MAX_COLOR = 0xFFFFFF;  // colours: 0xRRGGBB
// Factor, Offset, StandValue, StandValueOff, MinValue, MaxValue, Step: the
// range of the editor's value fields (1e12 in single precision).
constexpr double CONTROL_MAX_VALUE = 999999995904.0;
constexpr double CONTROL_MAX_PARAM = 1000000.0;  // Param_Float_%d: -1e6 .. 1e6

// Brings every numeric field of control into its range: a number beyond a
// bound becomes the bound, a number that is not a number (nan) the field's
// default. UseIt, Typ, Toggle, Id_Group and the flags keep any value (an
// unknown type or action does nothing; a flag is on when not 0).
void LimitControl(_eib_control& control);

// Clears control, then fills it from section [Control_n] of page. A missing
// section or UseIt 0 leaves the record all zero. Missing keys get their
// defaults and are added to the section in memory; every numeric field is
// brought into its range (LimitControl). Data-point names are resolved with
// resolve (may be empty: names only).
void ReadControl(_eib_control& control, CIniFile& page, int n, const EibUnitResolver& resolve);

// Puts control into section [Control_n] of page (whatever UseIt is); the
// caller saves the file. A Factor of 0 is first set to 1 in the record.
void WriteControl(_eib_control& control, CIniFile& page, int n);

// Reads the controls of one page in slot order: n = 0, 1, 2 .. up to the
// first slot whose UseIt is 0, at most CONTROL_MAX_PER_PAGE. Appends them to
// controls with Page = page_number and returns how many were appended.
int ReadPageControls(CIniFile& page, int page_number, std::vector<_eib_control>& controls,
                     const EibUnitResolver& resolve);
