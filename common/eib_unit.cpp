// The data-point record, the locked data-point table and the CConfig
// operations on quarzel_eib_units.ini and quarzel_debit_values.ini.
#include "eib_unit.h"

#include <cstring>
#include <string>

#include "config.h"
#include "ini_file.h"
#include "log.h"
#include "number_text.h"
#include "settings_files.h"

namespace {

// Holds one key per data-point name. The start-up read, the two queries and the write below all go
// through this one section, so a value saved by WriteDebitValue is found again by the others.
const char* const kDebitSection = "Value";

// The bytes 1, 2, 3 give "1:2:3"; an unset address is written out too, as "0:0:0".
std::string AddrText(const uint8_t* addr) {
  return format_int(addr[0]) + ":" + format_int(addr[1]) + ":" + format_int(addr[2]);
}

std::string ListenKey(int i) { return "Addr_Listen_" + format_int(i); }

bool SameAddr(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Number after the "#" of a constant's name.
double ConstantValue(const char* name) { return text_to_double(name + 1); }

// A constant has its name but no addresses and no type.
void MakeConstant(const char* name, _eib_unit& unit) {
  // Only name, addresses and type are set here; Value, Valid, Read and SceneSelection keep what
  // the caller's record held. get_value is not affected, since it takes a constant's number from
  // the name: "#21.5" gives 21.5.
  unit.set_name(name);
  memset(unit.Addr_Write, 0, sizeof(unit.Addr_Write));
  memset(unit.Addr_Listen, 0, sizeof(unit.Addr_Listen));
  unit.Eis_Typ = EIS_NONE;
}

}  // namespace

void CopyText(char* dest, size_t size, const char* src) {
  // Without room for even the terminator nothing may be written; size - 1 below would also wrap
  // round to a huge length.
  if (size == 0) return;
  if (src == nullptr) src = "";
  // The search stops after size - 1 bytes, so a longer src is cut: 70 characters into a 64-byte
  // field leave 63 and the terminator.
  size_t len = strnlen(src, size - 1);
  // memmove, because src may lie inside dest, as when a record's own name is set again.
  memmove(dest, src, len);
  dest[len] = '\0';
}

// --- _eib_unit ---

void _eib_unit::set_name(const char* name) { CopyText(Name, sizeof(Name), name); }

void _eib_unit::clear_keep_name() {
  char name[sizeof(Name)];
  // The assignment that follows zeroes the whole record, so the name has to wait outside it.
  memcpy(name, Name, sizeof(Name));
  *this = _eib_unit();
  memcpy(Name, name, sizeof(Name));
}

double _eib_unit::get_value() const {
  if (is_constant()) return ConstantValue(Name);
  uint8_t data[EIS_DATA_SIZE];
  memcpy(data, Value, sizeof(data));
  return DecodeEisValue(Eis_Typ, data);
}

// Eis_Typ must be set first, as it selects the encoding. On a constant this changes Value but not
// what get_value returns.
void _eib_unit::set_value(double value) { EncodeEisValue(value, Eis_Typ, Value); }

bool _eib_unit::is_write_addr(const uint8_t* addr) const {
  // Without the first test, 0/0/0 would match every data point that has no write address.
  return has_write_addr() && SameAddr(Addr_Write, addr);
}

bool _eib_unit::is_listen_addr(const uint8_t* addr) const {
  for (const uint8_t* listen : Addr_Listen) {
    if (is_addr_set(listen) && SameAddr(listen, addr)) return true;
  }
  return false;
}

// --- CEibUnitTable ---

size_t CEibUnitTable::Count() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_units.size();
}

// The caller must hold m_lock and may use the pointer only while holding it, since Replace
// exchanges the storage behind it. The search is linear, and of two entries with the same name the
// earlier one wins.
_eib_unit* CEibUnitTable::FindLocked(const char* name) {
  if (name == nullptr) return nullptr;
  for (_eib_unit& unit : m_units) {
    if (strcmp(unit.Name, name) == 0) return &unit;
  }
  return nullptr;
}

const _eib_unit* CEibUnitTable::FindLocked(const char* name) const {
  // Casting const away is sound here: the other overload only reads, and its result becomes const
  // again on return.
  return const_cast<CEibUnitTable*>(this)->FindLocked(name);
}

bool CEibUnitTable::Find(const char* name, _eib_unit& out) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  const _eib_unit* unit = FindLocked(name);
  if (unit == nullptr) return false;
  out = *unit;
  return true;
}

bool CEibUnitTable::GetAt(size_t i, _eib_unit& out) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  if (i >= m_units.size()) return false;
  out = m_units[i];
  return true;
}

bool CEibUnitTable::SetAt(size_t i, const _eib_unit& unit) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  if (i >= m_units.size()) return false;
  m_units[i] = unit;
  // The new record may have other addresses or another type; UpdateAt or TypesAt rebuilds the
  // index when next called.
  m_index_ok = false;
  return true;
}

std::vector<_eib_unit> CEibUnitTable::Snapshot() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_units;
}

void CEibUnitTable::Replace(std::vector<_eib_unit> units) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  // The local lock is destroyed before the parameter, so the old records are freed without holding
  // up other threads.
  m_units.swap(units);
  // The index stores positions in the old vector, which could lie past the end of the new one.
  m_index_ok = false;
  // The old entries are freed when units goes out of scope, after the swap.
}

CEibUnitTable::Addrs CEibUnitTable::AddrsOf(const _eib_unit& unit) {
  Addrs a;
  memcpy(a.write, unit.Addr_Write, sizeof(a.write));
  memcpy(a.listen, unit.Addr_Listen, sizeof(a.listen));
  a.eis = unit.Eis_Typ;
  return a;
}

// Listen slots are compared in place: the same addresses in another order count as a change, which
// costs a rebuild but no wrong result.
bool CEibUnitTable::SameAddrs(const Addrs& a, const Addrs& b) {
  return memcmp(a.write, b.write, sizeof(a.write)) == 0 &&
         memcmp(a.listen, b.listen, sizeof(a.listen)) == 0 && a.eis == b.eis;
}

void CEibUnitTable::IndexLocked() {
  m_index.Clear();
  m_types.clear();
  for (size_t i = 0; i < m_units.size(); ++i) {
    const _eib_unit& unit = m_units[i];
    const uint32_t pos = static_cast<uint32_t>(i);
    // Type 5 gives 1 << 5 = 32. A type byte of 32 or more gets no bit, because shifting a 32-bit
    // value that far is undefined.
    const uint32_t type_bit = unit.Eis_Typ < 32 ? 1u << unit.Eis_Typ : 0;
    // has_addr: the write address and every listen slot that is set.
    m_index.Add(unit.Addr_Write, pos);
    if (_eib_unit::is_addr_set(unit.Addr_Write))
      m_types[CAddrIndex::Key(unit.Addr_Write)] |= type_bit;
    for (const uint8_t* listen : unit.Addr_Listen) {
      m_index.Add(listen, pos);
      // Bits accumulate over the entries sharing an address: types 1 and 5 give 2 + 32 = 34.
      if (_eib_unit::is_addr_set(listen)) m_types[CAddrIndex::Key(listen)] |= type_bit;
    }
  }
  // Set last, so that an exception during the build, such as failed allocation, leaves the index
  // marked as unusable.
  m_index_ok = true;
}

uint32_t CEibUnitTable::TypesAt(const uint8_t* addr) {
  const auto find = [&] {
    // find rather than operator[], which would insert missing keys and so modify the map under the
    // shared lock.
    const auto it = m_types.find(CAddrIndex::Key(addr));
    return it != m_types.end() ? it->second : 0u;
  };
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    if (m_index_ok) return find();
  }
  // A shared lock cannot be upgraded, so it is released above before the exclusive one is taken.
  std::unique_lock<std::shared_mutex> lock(m_lock);
  // Tested again because another thread may have built the index between the two locks.
  if (!m_index_ok) IndexLocked();
  return find();
}

// --- CConfig: data-point file ---

bool CConfig::ReadEibUnit(CIniSection& section, const char* name, _eib_unit& unit) {
  if (name == nullptr || name[0] == '\0') {
    unit = _eib_unit();
    return false;
  }
  if (name[0] == '#') {
    MakeConstant(name, unit);
    return true;
  }
  // Value, Valid and ReadCountdown are not part of the section and stay as they were; ReadEibUnits
  // fills in the first two afterwards.
  unit.set_name(name);
  unit.Eis_Typ = static_cast<uint8_t>(text_to_int32(section.GetValue("Eis_Typ", "0")));
  unit.SceneSelection =
      static_cast<uint8_t>(text_to_int32(section.GetValue("SceneSelection", "1")));
  unit.Read = static_cast<uint8_t>(text_to_int32(section.GetValue("Read", "0")));
  CIniFile::GetGroupAddr(section, "Addr_Write", unit.Addr_Write);
  for (int i = 0; i < EIB_UNIT_LISTEN_COUNT; ++i) {
    CIniFile::GetGroupAddr(section, ListenKey(i), unit.Addr_Listen[i]);
  }
  return true;
}

void CConfig::WriteEibUnit(const _eib_unit& unit, CIniFile& ini) {
  // The name serves as the section name, so an unconnected record has nowhere to go.
  if (unit.Name[0] == '\0') return;
  const std::string section(unit.Name);
  ini.PutInt(section, "Eis_Typ", unit.Eis_Typ);
  ini.PutInt(section, "SceneSelection", unit.SceneSelection);
  ini.PutInt(section, "Read", unit.Read);
  ini.PutString(section, "Addr_Write", AddrText(unit.Addr_Write));
  for (int i = 0; i < EIB_UNIT_LISTEN_COUNT; ++i) {
    ini.PutString(section, ListenKey(i), AddrText(unit.Addr_Listen[i]));
  }
}

void CConfig::ReadEibUnits() {
  write_log("read eib units\n");
  const std::string dir = GetConfigDir();
  CIniFile debit(dir + SettingsFileName(SETTINGS_FILE_DEBIT_VALUES));
  CIniFile units_ini(dir + SettingsFileName(SETTINGS_FILE_EIB_UNITS));

  std::vector<_eib_unit> units;
  const int n = units_ini.GetSectionCount();
  // With no sections the vector stays empty and the replacement below empties the table.
  if (n > 0) {
    write_log("size %d\n", n);
    units.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      CIniSection* section = units_ini.GetSection(i);
      _eib_unit& unit = units[static_cast<size_t>(i)];
      const std::string& name = section->GetName();
      // The result is not tested: a section without a name still takes its place as a blank
      // record, so entry i remains section i of the file.
      ReadEibUnit(*section, name.c_str(), unit);
      // Every record refers to a data point by its first 63 characters:
      // a longer name is cut, and two names alike up to there are one.
      if (name.size() >= sizeof(unit.Name)) {
        write_log("data point name longer than %d characters, used as: %s\n",
                  static_cast<int>(sizeof(unit.Name)) - 1, unit.Name);
      }
      // A text starts empty: the saved values hold numbers only, and a
      // number read as a text would be another text.
      if (unit.Eis_Typ != EIS_TEXT) unit.set_value(debit.GetDouble(kDebitSection, unit.Name, 0.0));
      // Set even when no value was saved; a number then starts as 0.0.
      unit.Valid = 1;
    }
  }
  // The new table replaces the old one in one step under the table's lock,
  // so no reader ever sees a half-built table.
  m_eib_units.Replace(std::move(units));
  write_log("read eib units ok in\n");
}

bool CConfig::FindEibUnit(const char* name, _eib_unit& unit) const {
  if (name == nullptr) {
    unit = _eib_unit();
    return false;
  }
  // name may point into unit itself: take a copy first.
  char wanted[EIB_UNIT_NAME_SIZE];
  // Cutting to 63 characters matches the cut made on loading, so an overlong name still finds its
  // entry.
  CopyText(wanted, sizeof(wanted), name);
  if (wanted[0] == '#') {
    MakeConstant(wanted, unit);
    unit.ReadCountdown = 0;
    return true;
  }
  if (!m_eib_units.Find(wanted, unit)) {
    // Not in the table: nothing of a previous data point may survive.
    unit = _eib_unit();
    // The requested name survives a failed look-up, so the caller's record still says which data
    // point it refers to.
    unit.set_name(wanted);
    return false;
  }
  // A pending read request belongs to the table's entry, not to this copy.
  unit.ReadCountdown = 0;
  // An entry without a type is copied out in full but still reported as false, while a constant,
  // which has no type either, returns true above.
  return unit.Eis_Typ != EIS_NONE;
}

double CConfig::ReadDebitValue(const char* name) const {
  if (name == nullptr || name[0] == '\0') return 0.0;
  if (name[0] == '#') return ConstantValue(name);
  CIniFile debit(GetConfigDir() + SettingsFileName(SETTINGS_FILE_DEBIT_VALUES));
  return debit.GetDouble(kDebitSection, name, 0.0);
}

bool CConfig::HasDebitValue(const char* name) const {
  if (name == nullptr || name[0] == '\0') return false;
  if (name[0] == '#') return true;
  CIniFile debit(GetConfigDir() + SettingsFileName(SETTINGS_FILE_DEBIT_VALUES));
  const CIniSection* section = debit.FindSection(kDebitSection);
  // Tests for the key itself, which tells a saved 0 from no saved value; ReadDebitValue returns
  // 0.0 for both.
  return section != nullptr && section->Find(name) != nullptr;
}

void CConfig::WriteDebitValue(const char* name, double value) const {
  // A constant carries its number in its name, so there is nothing to save.
  if (name == nullptr || name[0] == '\0' || name[0] == '#') return;
  CIniFile debit(GetConfigDir() + SettingsFileName(SETTINGS_FILE_DEBIT_VALUES));
  // Only the file changes; the value in the data-point table stays as it is.
  debit.PutDouble(kDebitSection, name, value);
  // Written by the destructor right here.
}
