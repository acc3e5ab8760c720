// Settings files described by tables of keys.
//
// A settings file is a list of keys, each bound to one member of a plain
// record. Instead of writing one get line and one put line per key, a file
// is described once as tables of IniField entries (key, kind, member,
// default, clamp); the same table drives the reader and the writer, so a
// key, its member and its default are named in one place only.
//
//   const IniField kAbi[] = {
//       IniInt("m_fuse_it", INI_AT(_abi_config, m_fuse_it), 0),
//       IniInt("m_baudrate", INI_AT(_abi_config, m_baudrate), 2400),
//       ...
//   };
//   static_assert(IniTableValid(kAbi), "key bound to a member of another size");
//   io.Fields("Global", &record, kAbi);       // reads or writes, by io
//
// Repeated records are walked by the caller (a short loop) with an IniAt
// position: the key index (the "%d" of the key and the index of an array
// member), the section index (for members that are arrays per section), and
// the number printed into the key when it differs from the index (tunnels
// counted from 1). A field can also stand for a run of keys in one section
// (Repeat: Unit_0 .. Unit_65).
//
// Reading takes every key with the CIniFile getter of its kind and its
// default, in table order, and applies the clamp. Writing puts every key
// with the setter of its kind, in table order or in the table's write order
// (IniTable with a list of key names); keys the table does not name stay in
// the file. Numbers never depend on the locale (CIniFile converts them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <cstring>

#include "eib_unit.h"
#include "ini_file.h"

// Copies the data point of that name out of the data-point table into unit
// (CConfig::FindEibUnit). The unit's name is already set when it is called.
using EibUnitLookup = std::function<bool(const char* name, _eib_unit& unit)>;

enum class IniKind : uint8_t {
  Int,        // int32_t, GetInt / PutInt ("%d")
  Byte,       // uint8_t, read with GetInt keeping the low 8 bits, written with PutInt
  Long,       // int32_t, GetLong / PutLong ("%ld")
  ULong,      // uint32_t, GetULong / PutULong ("%lu")
  Double,     // double, GetDouble / PutDouble ("%f")
  Hex,        // uint32_t, GetHex / PutHex ("0X%.8lx")
  Text,       // char[size]: read cut to size-1 characters, rest of the field zero
  GroupAddr,  // uint8_t[3]: "%d:%d:%d"
  DataPoint,  // _eib_unit: only the name is stored; reading clears the unit,
              // sets the name and, when not empty, looks it up in the table
  Custom,     // the field's own read and write functions
};

// How a settings form of the panel shows a field (None: not on a form). The
// label is the caption of a check box or the text next to the input.
enum class IniWidget : uint8_t {
  None,
  Check,         // check box: non-zero is checked, saved as 1 or 0
  Use,           // a Check whose state enables or disables the form's other inputs
  Line,          // line edit of a Text field (Latin-1)
  Spin,          // spin box over the field's clamp range
  Choice,        // combo box of fixed entries; the member is the entry's index
  NumberChoice,  // combo box of numbers; the member is the number (one not
                 // offered replaces the current entry's text)
};

enum class IniClamp : uint8_t {
  None,
  Range,          // below lo becomes lo, above hi becomes hi
  UnsignedMax,    // taken as unsigned 32-bit: above hi (negatives too) becomes hi
  ZeroIsDefault,  // 0 becomes the default
};

// Where a member lies in its record: byte offset of element [0], size of one
// element, and the distance between elements per key index and per section
// index. Built with the INI_* macros below.
struct IniMember {
  size_t offset;
  size_t size;
  size_t step;        // bytes per key index (0: not indexed by the key)
  size_t outer_step;  // bytes per section index (0: not indexed by the section)
};

// record.m
#define INI_AT(T, m) (IniMember{offsetof(T, m), sizeof(T::m), 0, 0})
// record.m[key index]
#define INI_EACH(T, m) (IniMember{offsetof(T, m), sizeof(T::m[0]), sizeof(T::m[0]), 0})
// record.m[section index]
#define INI_ROW(T, m) (IniMember{offsetof(T, m), sizeof(T::m[0]), 0, sizeof(T::m[0])})
// record.m[section index][key index]
#define INI_ROW_EACH(T, m) \
  (IniMember{offsetof(T, m), sizeof(T::m[0][0]), sizeof(T::m[0][0]), sizeof(T::m[0])})

// Reader and writer of a Custom field; member points to the field's element.
using IniCustomRead = void (*)(CIniFile& ini, const std::string& section, const std::string& key,
                               void* member);
using IniCustomWrite = void (*)(CIniFile& ini, const std::string& section, const std::string& key,
                                const void* member);

struct IniField {
  const char* key = "";
  IniKind kind = IniKind::Int;
  IniMember at{0, 0, 0, 0};
  double def = 0;             // numeric default
  const char* def_text = "";  // text default
  // Defaults by index (the key index, or the repeat index of a repeated
  // field); indexes beyond the list take def / def_text.
  const double* defs = nullptr;
  const char* const* def_texts = nullptr;
  int n_defs = 0;
  IniClamp clamp = IniClamp::None;
  double lo = 0, hi = 0;
  // > 0: the field stands for `repeat` keys in a row, numbered 0..repeat-1,
  // the element of key r lying r * at.size after the first.
  int repeat = 0;
  IniCustomRead custom_read = nullptr;
  IniCustomWrite custom_write = nullptr;
  // On a settings form: the input and its label.
  IniWidget widget = IniWidget::None;
  const char* label = nullptr;

  constexpr IniField Clamp(double min, double max) const {
    IniField f = *this;
    f.clamp = IniClamp::Range;
    f.lo = min;
    f.hi = max;
    return f;
  }
  constexpr IniField ClampUnsigned(double max) const {
    IniField f = *this;
    f.clamp = IniClamp::UnsignedMax;
    f.hi = max;
    return f;
  }
  constexpr IniField ZeroIsDefault() const {
    IniField f = *this;
    f.clamp = IniClamp::ZeroIsDefault;
    return f;
  }
  constexpr IniField Repeat(int count) const {
    IniField f = *this;
    f.repeat = count;
    return f;
  }
  constexpr IniField Form(IniWidget kind, const char* caption = nullptr) const {
    IniField f = *this;
    f.widget = kind;
    f.label = caption;
    return f;
  }
  template <size_t N>
  constexpr IniField Defaults(const double (&list)[N]) const {
    IniField f = *this;
    f.defs = list;
    f.n_defs = static_cast<int>(N);
    return f;
  }
  template <size_t N>
  constexpr IniField TextDefaults(const char* const (&list)[N]) const {
    IniField f = *this;
    f.def_texts = list;
    f.n_defs = static_cast<int>(N);
    return f;
  }
};

// Field builders, one per kind.
constexpr IniField IniMake(const char* key, IniKind kind, IniMember at, double def,
                           const char* def_text = "") {
  IniField f;
  f.key = key;
  f.kind = kind;
  f.at = at;
  f.def = def;
  f.def_text = def_text;
  return f;
}
constexpr IniField IniInt(const char* key, IniMember at, double def = 0) {
  return IniMake(key, IniKind::Int, at, def);
}
constexpr IniField IniByte(const char* key, IniMember at, double def = 0) {
  return IniMake(key, IniKind::Byte, at, def);
}
constexpr IniField IniLong(const char* key, IniMember at, double def = 0) {
  return IniMake(key, IniKind::Long, at, def);
}
constexpr IniField IniULong(const char* key, IniMember at, double def = 0) {
  return IniMake(key, IniKind::ULong, at, def);
}
constexpr IniField IniDouble(const char* key, IniMember at, double def = 0) {
  return IniMake(key, IniKind::Double, at, def);
}
constexpr IniField IniHex(const char* key, IniMember at, double def = 0) {
  return IniMake(key, IniKind::Hex, at, def);
}
constexpr IniField IniText(const char* key, IniMember at, const char* def = "") {
  return IniMake(key, IniKind::Text, at, 0, def);
}
constexpr IniField IniGroupAddr(const char* key, IniMember at) {
  return IniMake(key, IniKind::GroupAddr, at, 0);
}
constexpr IniField IniDataPoint(const char* key, IniMember at) {
  return IniMake(key, IniKind::DataPoint, at, 0);
}
constexpr IniField IniCustom(const char* key, IniMember at, IniCustomRead read,
                             IniCustomWrite write) {
  IniField f = IniMake(key, IniKind::Custom, at, 0);
  f.custom_read = read;
  f.custom_write = write;
  return f;
}

// True when every field's member has the size its kind works on (a Text
// field at least 1 byte). Use in a static_assert next to each table.
constexpr bool IniFieldValid(const IniField& f) {
  switch (f.kind) {
    case IniKind::Int:
    case IniKind::Long:
    case IniKind::ULong:
    case IniKind::Hex:
      return f.at.size == 4;
    case IniKind::Byte:
      return f.at.size == 1;
    case IniKind::Double:
      return f.at.size == sizeof(double);
    case IniKind::Text:
      return f.at.size >= 1;
    case IniKind::GroupAddr:
      return f.at.size == 3;
    case IniKind::DataPoint:
      return f.at.size == sizeof(_eib_unit);
    case IniKind::Custom:
      return f.custom_read != nullptr && f.custom_write != nullptr;
  }
  return false;
}
template <size_t N>
constexpr bool IniTableValid(const IniField (&fields)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (!IniFieldValid(fields[i])) return false;
  return true;
}

// A table and, optionally, the orders in which the reader takes and the
// writer puts its keys (key patterns as in the table; the fields an order
// leaves out follow it in table order).
struct IniTable {
  const IniField* fields = nullptr;
  size_t count = 0;
  const char* const* read_order = nullptr;
  size_t read_count = 0;
  const char* const* write_order = nullptr;
  size_t write_count = 0;

  template <size_t N>
  constexpr IniTable(const IniField (&f)[N]) : fields(f), count(N) {}
  template <size_t N>
  constexpr IniTable(const std::array<IniField, N>& f) : fields(f.data()), count(N) {}
  // Only the writer's order differs from the table.
  template <size_t N, size_t W>
  constexpr IniTable(const IniField (&f)[N], const char* const (&write)[W])
      : fields(f), count(N), write_order(write), write_count(W) {}
  template <size_t N, size_t R, size_t W>
  constexpr IniTable(const IniField (&f)[N], const char* const (&read)[R],
                     const char* const (&write)[W])
      : fields(f), count(N), read_order(read), read_count(R), write_order(write), write_count(W) {}
};

// Position of a repeated record: key index, section index and the number
// printed into the key (the key index unless set).
struct IniAt {
  int index = 0;
  int outer = 0;
  int number = -1;

  static IniAt Key(int i) { return IniAt{i, 0, -1}; }
  IniAt Outer(int section_index) const { return IniAt{index, section_index, number}; }
  IniAt Number(int n) const { return IniAt{index, outer, n}; }
  int KeyNumber() const { return number >= 0 ? number : index; }
};

// "Unit_%d" with one or two numbers.
std::string IniName(const char* pattern, int a);
std::string IniName(const char* pattern, int a, int b);

// Reads or writes the fields of tables against one CIniFile.
class IniIo {
 public:
  // The lookup may be empty: data points then keep only their names.
  static IniIo Reader(CIniFile& ini, EibUnitLookup lookup) {
    return IniIo(ini, true, std::move(lookup));
  }
  static IniIo Writer(CIniFile& ini) { return IniIo(ini, false, nullptr); }

  bool reading() const { return m_reading; }
  CIniFile& ini() { return m_ini; }

  // Reads the table's keys from section into record, or puts them from
  // record into section. A writer never changes the record.
  void Fields(const std::string& section, void* record, const IniTable& table, IniAt at = {});
  // For writers walking a const record; a reader ignores the call.
  void Fields(const std::string& section, const void* record, const IniTable& table, IniAt at = {});

  // Sets unit to the data point named name, as the DataPoint kind reads it:
  // cleared, name set (cut to 63 characters), looked up when not empty.
  void ResolveDataPoint(const char* name, _eib_unit& unit) const;

 private:
  IniIo(CIniFile& ini, bool reading, EibUnitLookup lookup)
      : m_ini(ini), m_reading(reading), m_lookup(std::move(lookup)) {}

  // section: the file's section of that name, nullptr when it has none.
  void ReadField(const std::string& name, CIniSection* section, char* record, const IniField& f,
                 IniAt at);
  void WriteField(const std::string& section, const char* record, const IniField& f, IniAt at);

  CIniFile& m_ini;
  bool m_reading;
  EibUnitLookup m_lookup;
};

// Sets every byte of a record to zero and then runs its default member
// initialisers (records whose constructor sets a value, such as a poll
// interval, get it back). Padding stays zero, so equal contents compare
// equal byte for byte.
template <class T>
void IniClearRecord(T& record) {
  static_assert(std::is_trivially_destructible<T>::value, "plain records only");
  std::memset(static_cast<void*>(&record), 0, sizeof(T));
  new (&record) T;
}

// Whole-file helpers: base directory + configuration directory + file name.
// walk(IniIo&) visits the file's tables. The reader never writes the file.
// The writer opens the existing file first, so keys it does not know stay,
// writes it at once (and CIniFile once more when destroyed) and returns
// whether the file could be written. create_mode is the mode of the file
// written (-1: as CIniFile::Write gives it).
void IniReadFile(const std::string& base, const std::string& cfgdir, const char* file,
                 const EibUnitLookup& lookup, const std::function<void(IniIo&)>& walk);
bool IniWriteFile(const std::string& base, const std::string& cfgdir, const char* file,
                  const std::function<void(IniIo&)>& walk, int create_mode = -1);
