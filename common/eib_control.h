// Page controls: one control of a visualisation page is one section
// [Control_%d] of the page file quarzel_dlg_%d.ini (configuration directory).
// _eib_control is its record; the [Global] section belongs to the panel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "eib_unit.h"

class CIniFile;

constexpr int CONTROL_UNITS = 5;             // data points per control
constexpr int CONTROL_TEXT_SIZE = 255;       // Name, Caption, Caption_On
constexpr int CONTROL_SHORT_SIZE = 64;       // Caption_Mask, Image1, Image2, data-point names
constexpr int CONTROL_FONT_SIZE = 65;        // Font_Name, Password
constexpr int CONTROL_PARAMS = 16;           // Param_Float_%d, Param_Str_%d
constexpr int CONTROL_PARAM_STR_SIZE = 128;  // of which the first 64 bytes are used
constexpr int CONTROL_MAX_PER_PAGE = 512;

// Resolves a data-point name into a record (CConfig::FindEibUnit); see
// timer_program.h.
using EibUnitResolver = std::function<bool(const char* name, _eib_unit& unit)>;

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
  char Param_Str[CONTROL_PARAMS][CONTROL_PARAM_STR_SIZE] = {};
  _eib_unit EibUnit[CONTROL_UNITS];  // resolved from Eib_Unit_Name
  int32_t Page = 0;                  // page of the control, set by the caller, not stored
};

// "quarzel_dlg_<page>.ini".
std::string PageFileName(int page);

// Clears control, then fills it from section [Control_n] of page. A missing
// section or UseIt 0 leaves the record all zero. Missing keys get their
// defaults and are added to the section in memory. Data-point names are
// resolved with resolve (may be empty: names only).
void ReadControl(_eib_control& control, CIniFile& page, int n, const EibUnitResolver& resolve);

// Puts control into section [Control_n] of page (whatever UseIt is); the
// caller saves the file. A Factor of 0 is first set to 1 in the record.
void WriteControl(_eib_control& control, CIniFile& page, int n);

// Reads the controls of one page in slot order: n = 0, 1, 2 .. up to the
// first slot whose UseIt is 0, at most CONTROL_MAX_PER_PAGE. Appends them to
// controls with Page = page_number and returns how many were appended.
int ReadPageControls(CIniFile& page, int page_number, std::vector<_eib_control>& controls,
                     const EibUnitResolver& resolve);
