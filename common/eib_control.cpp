// Page controls: reading and writing the [Control_%d] sections of a page file.
#include "eib_control.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "ini_file.h"
#include "ini_table.h"
#include "number_text.h"

namespace {

using C = _eib_control;

std::string SectionName(int n) { return "Control_" + format_int(n); }

// "text, 64" keys: at most 63 characters, whatever the field's width.
constexpr IniMember Text64(size_t offset) { return IniMember{offset, CONTROL_SHORT_SIZE, 0, 0}; }

// Param_Str_%d: 128-byte fields, read and written up to 127 characters. The
// member is the field's slot in CControlParamTexts; an empty text keeps no
// field.
using ParamField = CControlParamTexts::Field;
void ReadParamStr(CIniFile& ini, const std::string& section, const std::string& key, void* member) {
  // The whole text the option dialogs take (a fixed URL, a block name):
  // what the writer put into the file reads back unchanged.
  char text[CONTROL_PARAM_STR_SIZE] = {};
  ini.GetStringCopy(text, sizeof(text), section, key, "");
  ParamField*& field = *static_cast<ParamField**>(member);
  // An empty text needs no memory when the slot is null. A field that exists is still overwritten
  // below, so its old text does not survive.
  if (text[0] == 0 && field == nullptr) return;
  // ParamField is itself an array type; the [1] form yields a pointer to the whole field and pairs
  // with the delete[] in CControlParamTexts.
  if (field == nullptr) field = new ParamField[1]();
  std::memset(*field, 0, sizeof(*field));
  std::memcpy(*field, text, sizeof(text));
}
void WriteParamStr(CIniFile& ini, const std::string& section, const std::string& key,
                   const void* member) {
  const ParamField* field = *static_cast<ParamField* const*>(member);
  // A null slot still puts its key, with an empty value.
  const char* text = field ? *field : "";
  // The length is bounded because a field filled to its last byte has no terminator.
  ini.PutString(section, key, std::string(text, strnlen(text, CONTROL_PARAM_STR_SIZE)));
}

// The keys of a [Control_%d] section in the order the reader takes them.
constexpr IniField kControlKeys[] = {
    IniInt("UseIt", INI_AT(C, UseIt)),
    IniText("Name", INI_AT(C, Name)),
    IniText("Caption", INI_AT(C, Caption)),
    IniText("Caption_On", INI_AT(C, Caption_On)),
    IniText("Caption_Mask", INI_AT(C, Caption_Mask)),
    IniByte("Typ", INI_AT(C, Typ)),
    IniText("Image1", INI_AT(C, Image1)),
    IniText("Image2", INI_AT(C, Image2)),
    IniInt("x", INI_AT(C, x)),
    IniInt("y", INI_AT(C, y)),
    IniInt("w", INI_AT(C, w)),
    IniInt("h", INI_AT(C, h)),
    IniInt("Toggle", INI_AT(C, Toggle)),
    IniInt("Frame", INI_AT(C, Frame)),
    IniInt("Vertical", INI_AT(C, Vertical)),
    IniInt("FrameWidth", INI_AT(C, FrameWidth), 1),
    IniInt("Scale", INI_AT(C, Scale)),
    IniInt("Transparent", INI_AT(C, Transparent)),
    IniInt("Hidden", INI_AT(C, Hidden)),
    IniInt("AndroidPage", INI_AT(C, AndroidPage)),
    IniInt("TextAlign", INI_AT(C, TextAlign)),
    IniInt("TextAlignV", INI_AT(C, TextAlignV), 1),
    IniDouble("Factor", INI_AT(C, Factor), 1).ZeroIsDefault(),
    IniDouble("Offset", INI_AT(C, Offset)),
    IniDouble("MinValue", INI_AT(C, MinValue)),
    IniDouble("MaxValue", INI_AT(C, MaxValue), 255),
    IniInt("IgnoreRMO", INI_AT(C, IgnoreRMO)),
    IniDouble("StandValue", INI_AT(C, StandValue)),
    IniDouble("StandValueOff", INI_AT(C, StandValueOff)),
    IniText("Font_Name", Text64(offsetof(C, Font_Name)), "Sans Seriv"),
    IniInt("Font_Size", INI_AT(C, Font_Size), 12),
    IniInt("Font_Weight", INI_AT(C, Font_Weight), 50),
    IniULong("Font_Color_On", INI_AT(C, Font_Color_On)),
    IniULong("Font_Color_Off", INI_AT(C, Font_Color_Off)),
    IniULong("Bg_Color_On", INI_AT(C, Bg_Color_On), 16777215),
    IniULong("Bg_Color_Off", INI_AT(C, Bg_Color_Off), 16777215),
    IniULong("Id_Group", INI_AT(C, Id_Group)),
    IniText("Password", Text64(offsetof(C, Password))),
    IniGroupAddr("Addr_Sperre", INI_AT(C, Addr_Sperre)),
    IniGroupAddr("Addr_Hide", INI_AT(C, Addr_Hide)),
    IniText("Eib_Unit_Name", Text64(offsetof(C, Eib_Unit_Name[0]))),
    IniText("Eib_Unit_Name_1", Text64(offsetof(C, Eib_Unit_Name[1]))),
    IniText("Eib_Unit_Name_2", Text64(offsetof(C, Eib_Unit_Name[2]))),
    IniText("Eib_Unit_Name_3", Text64(offsetof(C, Eib_Unit_Name[3]))),
    IniText("Eib_Unit_Name_4", Text64(offsetof(C, Eib_Unit_Name[4]))),
    IniDouble("Param_Float_%d", INI_AT(C, Param_Float[0])).Repeat(CONTROL_PARAMS),
    IniCustom("Param_Str_%d", INI_AT(C, Param_Str.m_fields[0]), ReadParamStr, WriteParamStr)
        .Repeat(CONTROL_PARAMS),
    IniLong("Decimals", INI_AT(C, Decimals)),
    IniDouble("Step", INI_AT(C, Step), 1),
};
static_assert(IniTableValid(kControlKeys), "key bound to a member of another size");

// The writer puts the keys in this order.
const char* const kWriteOrder[] = {
    "UseIt",
    "Typ",
    "Name",
    "Caption",
    "Caption_On",
    "Caption_Mask",
    "Image1",
    "Image2",
    "x",
    "y",
    "w",
    "h",
    "Toggle",
    "Frame",
    "Vertical",
    "FrameWidth",
    "Scale",
    "Transparent",
    "Hidden",
    "AndroidPage",
    "TextAlign",
    "TextAlignV",
    "Factor",
    "Offset",
    "MinValue",
    "MaxValue",
    "IgnoreRMO",
    "StandValue",
    "StandValueOff",
    "Decimals",
    "Step",
    "Font_Name",
    "Font_Size",
    "Font_Weight",
    "Font_Color_On",
    "Font_Color_Off",
    "Bg_Color_On",
    "Bg_Color_Off",
    "Id_Group",
    "Password",
    "Addr_Sperre",
    "Addr_Hide",
    "Eib_Unit_Name",
    "Eib_Unit_Name_1",
    "Eib_Unit_Name_2",
    "Eib_Unit_Name_3",
    "Eib_Unit_Name_4",
    "Param_Float_%d",
    "Param_Str_%d",
};

// One table serves ReadControl and WriteControl, so each key's member and conversion are stated
// once while the orders differ: Typ is read after Caption_Mask but written second.
const IniTable kControlTable(kControlKeys, kWriteOrder);

// Member pointers let one loop in LimitControl treat all these fields; both bounds are inclusive.
struct IntRange {
  int32_t C::*field;
  int32_t lo, hi;
};
const IntRange kIntRanges[] = {
    {&C::x, 0, CONTROL_MAX_POS},
    {&C::y, 0, CONTROL_MAX_POS},
    {&C::w, 0, CONTROL_MAX_SIZE},
    {&C::h, 0, CONTROL_MAX_SIZE},
    {&C::TextAlign, 0, CONTROL_MAX_ALIGN},
    {&C::TextAlignV, 0, CONTROL_MAX_ALIGN},
    {&C::FrameWidth, 0, CONTROL_MAX_FRAME_WIDTH},
    {&C::AndroidPage, 0, CONTROL_MAX_ANDROID_PAGE},
    {&C::Decimals, 0, CONTROL_MAX_DECIMALS},
    {&C::Font_Size, CONTROL_MIN_FONT_SIZE, CONTROL_MAX_FONT_SIZE},
    {&C::Font_Weight, 0, CONTROL_MAX_FONT_WEIGHT},
};

// All rows share the bounds -CONTROL_MAX_VALUE to CONTROL_MAX_VALUE, so a row carries only its
// replacement for nan.
struct ValueRange {
  double C::*field;
  double def;  // for nan: the key's default
};
// Keep def equal to the default of the same key in kControlKeys, for instance 255 for MaxValue;
// otherwise a nan and a missing key would give different values.
const ValueRange kValueRanges[] = {
    {&C::Factor, 1},   {&C::Offset, 0},     {&C::StandValue, 0}, {&C::StandValueOff, 0},
    {&C::MinValue, 0}, {&C::MaxValue, 255}, {&C::Step, 1},
};

// Colours are unsigned, so LimitControl needs only an upper bound for them.
uint32_t C::*const kColors[] = {&C::Font_Color_On, &C::Font_Color_Off, &C::Bg_Color_On,
                                &C::Bg_Color_Off};

double LimitDouble(double value, double limit, double def) {
  // This test must come before the clamp: comparisons with nan are false, so clamp would hand the
  // nan back. Infinities need no test and end at the limit of their sign.
  if (std::isnan(value)) return def;
  return std::clamp(value, -limit, limit);
}

}  // namespace

void LimitControl(_eib_control& control) {
  for (const IntRange& r : kIntRanges) {
    // An x of -5 becomes 0 and an x of 20000 becomes 9999.
    control.*r.field = std::clamp(control.*r.field, r.lo, r.hi);
  }
  for (const ValueRange& r : kValueRanges) {
    control.*r.field = LimitDouble(control.*r.field, CONTROL_MAX_VALUE, r.def);
  }
  // Zero lies inside the range, so the loop above keeps it and Factor needs its own step.
  if (control.Factor == 0) control.Factor = 1;
  for (uint32_t C::*color : kColors) {
    // This is a bound, not a mask: 0xFF123456 becomes 0xFFFFFF, not 0x123456.
    control.*color = std::min(control.*color, CONTROL_MAX_COLOR);
  }
  for (double& param : control.Param_Float) param = LimitDouble(param, CONTROL_MAX_PARAM, 0);
}

// The copy constructor runs this too, which works because m_fields starts out all null there.
CControlParamTexts& CControlParamTexts::operator=(const CControlParamTexts& other) {
  if (&other == this) return *this;
  for (size_t i = 0; i < CONTROL_PARAMS; ++i) {
    if (other.m_fields[i] == nullptr) {
      // A slot that is null in the source must become null here as well, or the old text would
      // stay visible in the copy.
      delete[] m_fields[i];
      m_fields[i] = nullptr;
    } else {
      // Indexing this record allocates the field if it is missing and reuses it otherwise, so the
      // two records never share memory.
      std::memcpy((*this)[i], *other.m_fields[i], sizeof(Field));
    }
  }
  return *this;
}

CControlParamTexts& CControlParamTexts::operator=(CControlParamTexts&& other) noexcept {
  // Without this check a self-move would free every field and leave the record empty.
  if (&other == this) return *this;
  for (size_t i = 0; i < CONTROL_PARAMS; ++i) {
    delete[] m_fields[i];
    m_fields[i] = other.m_fields[i];
    // Clearing the source slot hands over ownership; otherwise both destructors would free the
    // same field. The source stays usable and reads as empty.
    other.m_fields[i] = nullptr;
  }
  return *this;
}

CControlParamTexts::~CControlParamTexts() {
  for (Field* field : m_fields) delete[] field;
}

CControlParamTexts::Field& CControlParamTexts::operator[](size_t i) {
  // The parentheses zero the new field, so allocating does not change what is read. Merely reading
  // through a non-const record allocates too; a const reference avoids that. The index is not
  // checked and must be below CONTROL_PARAMS.
  if (m_fields[i] == nullptr) m_fields[i] = new Field[1]();
  return *m_fields[i];
}

const CControlParamTexts::Field& CControlParamTexts::operator[](size_t i) const {
  // One zero field stands in for all null slots. A reference to it stays valid, but does not
  // follow a field that is allocated for the slot later.
  static const Field kNone = {};
  return m_fields[i] ? *m_fields[i] : kNone;
}

std::string PageFileName(int page) { return "quarzel_dlg_" + format_int(page) + ".ini"; }

void ReadControl(_eib_control& control, CIniFile& page, int n, const EibUnitResolver& resolve) {
  // Clearing comes first, so both early returns leave UseIt 0, which ReadPageControls takes as the
  // end, and a reused record carries nothing over.
  control = _eib_control();
  const std::string sec = SectionName(n);
  if (!page.HasSection(sec)) return;
  // UseIt is looked at before the table is read, so an unused slot stays all zero even when its
  // section holds other keys.
  if (page.GetInt(sec, "UseIt", 0) == 0) return;

  IniIo io = IniIo::Reader(page, resolve);
  io.Fields(sec, &control, kControlTable);
  LimitControl(control);
  for (int i = 0; i < CONTROL_UNITS; ++i) {
    // This has to follow Fields, which fills in the names. EibUnit[i] always belongs to
    // Eib_Unit_Name[i].
    io.ResolveDataPoint(control.Eib_Unit_Name[i], control.EibUnit[i]);
  }
}

void WriteControl(_eib_control& control, CIniFile& page, int n) {
  // Only Factor is corrected here. Other numbers are written as they stand and are brought into
  // range by LimitControl when the section is read.
  if (control.Factor == 0) control.Factor = 1;
  IniIo io = IniIo::Writer(page);
  const std::string sec = SectionName(n);
  io.Fields(sec, &control, kControlTable);
  // A line break in a caption (a default caption holds one) is stored as
  // the two characters backslash and n, which the captions are drawn from:
  // the file's values hold no line break.
  const std::pair<const char*, const char*> captions[] = {{"Caption", control.Caption},
                                                          {"Caption_On", control.Caption_On}};
  // Fields has already put both captions unchanged. One with a line break is put again under the
  // same key, replacing the first value; the record itself keeps its breaks.
  for (const auto& [key, text] : captions) {
    const std::string value(text, strnlen(text, CONTROL_TEXT_SIZE));
    if (value.find_first_of("\r\n") == std::string::npos) continue;
    std::string stored;
    for (size_t i = 0; i < value.size(); ++i) {
      // The \r of a \r\n pair is dropped so that the pair gives one stored break: A, \r, \n, B
      // becomes A, backslash, n, B. A lone \r counts as a break of its own.
      if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
      stored +=
          value[i] == '\n' || value[i] == '\r' ? std::string("\\n") : std::string(1, value[i]);
    }
    page.PutString(sec, key, stored);
  }
}

int ReadPageControls(CIniFile& page, int page_number, std::vector<_eib_control>& controls,
                     const EibUnitResolver& resolve) {
  int count = 0;
  _eib_control control;
  for (int n = 0; n < CONTROL_MAX_PER_PAGE; ++n) {
    ReadControl(control, page, n, resolve);
    // A gap ends the page: with slots 0, 1 and 3 in use, slot 3 is not read and the result is 2.
    if (control.UseIt == 0) break;
    // Page is set after ReadControl, which resets the whole record.
    control.Page = page_number;
    // The vector gets a deep copy, Param_Str fields included, so clearing control for the next
    // slot does not touch it.
    controls.push_back(control);
    ++count;
  }
  return count;
}
