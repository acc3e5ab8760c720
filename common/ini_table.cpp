/*
 * Moves settings between the members of a plain record and the keys of an ini file, as a table of
 * field descriptions directs. A walk function handed to the whole-file helpers calls IniIo::Fields
 * for each record. Fields picks the key order for its direction and passes each entry to ReadField
 * or WriteField. Both take the key from KeyName and the address from MemberOffset, so what is
 * written under a key is read back into the same member. Defaults and clamps act on reading only;
 * writing stores the member as it stands.
 */
#include "ini_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "log.h"
#include "number_text.h"

namespace {

// Only the exact pair %d counts. A pattern with a width, such as %02d, counts as having none, and
// KeyName then returns it unchanged.
int CountNumberMarks(const char* key) {
  int n = 0;
  for (const char* p = key; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      ++n;
      ++p;
    }
  }
  return n;
}

// The key text of field f at position at, for repeat index r (-1: none).
// One "%d": the repeat index of a repeated field, else the key number.
// Two: the key number, then the repeat index.
std::string KeyName(const IniField& f, IniAt at, int r) {
  // With "a_%d_%d", key number 3 and repeat index 2 give a_3_2; without a repeat the second number
  // is 0. With "a_%d", a repeat index of 2 gives a_2 and the key number is not used.
  switch (CountNumberMarks(f.key)) {
    case 0:
      return f.key;
    case 1:
      return IniName(f.key, r >= 0 ? r : at.KeyNumber());
    default:
      return IniName(f.key, at.KeyNumber(), r >= 0 ? r : 0);
  }
}

size_t MemberOffset(const IniField& f, IniAt at, int r) {
  // For an int32_t m[4][8] bound with INI_ROW_EACH, outer 2 and index 3 give 2 * 32 + 3 * 4 = 76
  // bytes past the member. A repeated field steps by its element size instead and leaves at.index
  // out.
  size_t off = f.at.offset + static_cast<size_t>(at.outer) * f.at.outer_step;
  if (r >= 0)
    off += static_cast<size_t>(r) * f.at.size;
  else
    off += static_cast<size_t>(at.index) * f.at.step;
  return off;
}

double NumberDefault(const IniField& f, int index) {
  if (f.defs != nullptr && index >= 0 && index < f.n_defs) return f.defs[index];
  return f.def;
}

const char* TextDefault(const IniField& f, int index) {
  // A null entry in the list also falls back to def_text, so a list can name texts for some
  // indexes only.
  if (f.def_texts != nullptr && index >= 0 && index < f.n_defs && f.def_texts[index] != nullptr)
    return f.def_texts[index];
  return f.def_text;
}

// The value arrives as a double, so a stored -1 is still negative here. UnsignedMax with hi 100
// turns it into 100, where Range with lo 0 would give 0.
double ApplyClamp(const IniField& f, double value, double def) {
  switch (f.clamp) {
    case IniClamp::None:
      return value;
    case IniClamp::Range:
      if (value < f.lo) return f.lo;
      if (value > f.hi) return f.hi;
      return value;
    case IniClamp::UnsignedMax:
      if (value < 0 || value > f.hi) return f.hi;
      return value;
    case IniClamp::ZeroIsDefault:
      return value == 0 ? def : value;
  }
  return value;
}

// Text of a fixed-size field, never reading past its end.
std::string FieldText(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

}  // namespace

// The pattern is used as a printf format, so it may consume no more than the one int. A name
// longer than 255 characters is cut.
std::string IniName(const char* pattern, int a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, a);
  return buf;
}

std::string IniName(const char* pattern, int a, int b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

// The unit is reset first, so nothing of its former data point survives when the name is empty or
// the lookup finds nothing. The lookup gets a copy of the name because it may overwrite the unit,
// and Name with it, while still using its argument.
void IniIo::ResolveDataPoint(const char* name, _eib_unit& unit) const {
  unit = _eib_unit();
  unit.set_name(name);
  if (unit.Name[0] != '\0' && m_lookup) {
    const std::string copy = unit.Name;
    m_lookup(copy.c_str(), unit);
  }
}

void IniIo::Fields(const std::string& section, void* record, const IniTable& table, IniAt at) {
  char* base = static_cast<char*>(record);
  const char* const* order = m_reading ? table.read_order : table.write_order;
  const size_t order_count = m_reading ? table.read_count : table.write_count;
  // Looked up once for the whole table; a null result makes ReadField use the defaults.
  CIniSection* const found = m_reading ? m_ini.FindSection(section) : nullptr;
  auto field = [&](size_t i) {
    if (m_reading)
      ReadField(section, found, base, table.fields[i], at);
    else
      WriteField(section, base, table.fields[i], at);
  };
  if (order_count == 0) {
    for (size_t i = 0; i < table.count; ++i) field(i);
    return;
  }
  // The keys of the order first, then every field it leaves out.
  std::vector<bool> done(table.count, false);
  auto visit = [&](size_t i) {
    done[i] = true;
    field(i);
  };
  // Orders are compared with the key patterns, not with finished names. Where a pattern stands in
  // the table twice, each mention in the order takes the first such field not yet visited.
  for (size_t o = 0; o < order_count; ++o) {
    size_t i = 0;
    while (i < table.count && (done[i] || std::strcmp(table.fields[i].key, order[o]) != 0)) ++i;
    if (i < table.count)
      visit(i);
    else
      write_log("IniIo::Fields - order names unknown key %s\n", order[o]);
  }
  for (size_t i = 0; i < table.count; ++i)
    if (!done[i]) visit(i);
}

void IniIo::Fields(const std::string& section, const void* record, const IniTable& table,
                   IniAt at) {
  if (m_reading) {
    write_log("IniIo::Fields - read into a const record ignored (%s)\n", section.c_str());
    return;
  }
  // Casting const away is sound here because only the writing branch can follow, and WriteField
  // takes the record as const.
  Fields(section, const_cast<void*>(record), table, at);
}

void IniIo::ReadField(const std::string& name, CIniSection* section, char* record,
                      const IniField& f, IniAt at) {
  const int count = f.repeat > 0 ? f.repeat : 1;
  // A section the file does not hold gives every field the default the
  // getters would give, without a look-up or a key name per field (the
  // double's default reads as its stored text would, as the getter's does).
  const bool named = f.kind == IniKind::Custom || section != nullptr;
  for (int n = 0; n < count; ++n) {
    // -1 marks a field without repeat, for which the key, offset and default come from the
    // position instead.
    const int r = f.repeat > 0 ? n : -1;
    const int def_index = r >= 0 ? r : at.index;
    const std::string key = named ? KeyName(f, at, r) : std::string();
    char* p = record + MemberOffset(f, at, r);
    const double def = NumberDefault(f, def_index);
    switch (f.kind) {
      case IniKind::Int:
      case IniKind::Long: {
        const int32_t v = section ? CIniFile::GetInt(*section, key, static_cast<int32_t>(def))
                                  : static_cast<int32_t>(def);
        // The default is clamped as well: a default of 0 with a range of 1 to 10 reads as 1 when
        // the key is missing.
        const int32_t c = static_cast<int32_t>(ApplyClamp(f, v, def));
        std::memcpy(p, &c, sizeof c);
        break;
      }
      case IniKind::Byte: {
        const int32_t d = static_cast<int32_t>(def);
        // The cast keeps the low 8 bits, so a stored 300 becomes 44. No clamp is applied to this
        // kind, nor to Hex.
        const uint8_t v = static_cast<uint8_t>(section ? CIniFile::GetInt(*section, key, d) : d);
        *reinterpret_cast<uint8_t*>(p) = v;
        break;
      }
      case IniKind::ULong: {
        const uint32_t v = section ? CIniFile::GetULong(*section, key, static_cast<uint32_t>(def))
                                   : static_cast<uint32_t>(def);
        const uint32_t c = static_cast<uint32_t>(ApplyClamp(f, v, def));
        std::memcpy(p, &c, sizeof c);
        break;
      }
      case IniKind::Hex: {
        const uint32_t v = section ? CIniFile::GetHex(*section, key, static_cast<uint32_t>(def))
                                   : static_cast<uint32_t>(def);
        std::memcpy(p, &v, sizeof v);
        break;
      }
      case IniKind::Double: {
        const double got =
            section ? CIniFile::GetDouble(*section, key, def) : CIniFile::DoubleAsStored(def);
        const double v = ApplyClamp(f, got, def);
        std::memcpy(p, &v, sizeof v);
        break;
      }
      case IniKind::Text:
        // Clearing the whole field first leaves no old bytes behind a shorter text and supplies
        // the terminator for the copy of the default below.
        std::memset(p, 0, f.at.size);
        if (section) {
          CIniFile::GetStringCopy(p, f.at.size, *section, key, TextDefault(f, def_index));
        } else if (f.at.size > 0) {
          // A field of 8 bytes takes at most 7 characters. The size check above keeps size - 1
          // from wrapping round at 0.
          const char* text = TextDefault(f, def_index);
          std::memcpy(p, text, strnlen(text, f.at.size - 1));
        }
        break;
      case IniKind::GroupAddr: {
        // A missing section leaves the address at 0:0:0.
        uint8_t addr[3] = {0, 0, 0};
        if (section) CIniFile::GetGroupAddr(*section, key, addr);
        std::memcpy(p, addr, 3);
        break;
      }
      case IniKind::DataPoint: {
        // A missing section or key gives an empty name, which clears the unit without a lookup.
        const std::string data_point =
            section ? section->StoredOrDefault(key, [] { return std::string(); }) : std::string();
        ResolveDataPoint(data_point.c_str(), *reinterpret_cast<_eib_unit*>(p));
        break;
      }
      case IniKind::Custom:
        // Called even when the section is missing, and given no default, so the function must
        // supply its own.
        f.custom_read(m_ini, name, key, p);
        break;
    }
  }
}

// The numeric kinds are copied out with memcpy, so the record is never accessed through a pointer
// of another type.
void IniIo::WriteField(const std::string& section, const char* record, const IniField& f,
                       IniAt at) {
  const int count = f.repeat > 0 ? f.repeat : 1;
  for (int n = 0; n < count; ++n) {
    const int r = f.repeat > 0 ? n : -1;
    const std::string key = KeyName(f, at, r);
    const char* p = record + MemberOffset(f, at, r);
    switch (f.kind) {
      case IniKind::Int: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        m_ini.PutInt(section, key, v);
        break;
      }
      case IniKind::Byte:
        m_ini.PutInt(section, key, *reinterpret_cast<const uint8_t*>(p));
        break;
      case IniKind::Long: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        m_ini.PutLong(section, key, v);
        break;
      }
      case IniKind::ULong: {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        m_ini.PutULong(section, key, v);
        break;
      }
      case IniKind::Hex: {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        m_ini.PutHex(section, key, v);
        break;
      }
      case IniKind::Double: {
        double v;
        std::memcpy(&v, p, sizeof v);
        m_ini.PutDouble(section, key, v);
        break;
      }
      case IniKind::Text:
        // A field filled to its last byte without a terminator is still written whole and not read
        // beyond.
        m_ini.PutString(section, key, FieldText(p, f.at.size));
        break;
      case IniKind::GroupAddr: {
        const uint8_t* a = reinterpret_cast<const uint8_t*>(p);
        // The bytes 1, 2, 30 are written as 1:2:30.
        m_ini.PutString(section, key,
                        format_uint(a[0]) + ":" + format_uint(a[1]) + ":" + format_uint(a[2]));
        break;
      }
      case IniKind::DataPoint: {
        const _eib_unit* unit = reinterpret_cast<const _eib_unit*>(p);
        m_ini.PutString(section, key, FieldText(unit->Name, sizeof unit->Name));
        break;
      }
      case IniKind::Custom:
        f.custom_write(m_ini, section, key, p);
        break;
    }
  }
}

// The file object and the IniIo live only for this call, so walk must not keep a reference to
// either.
void IniReadFile(const std::string& base, const std::string& cfgdir, const char* file,
                 const EibUnitLookup& lookup, const std::function<void(IniIo&)>& walk) {
  CIniFile ini(base, cfgdir, file);
  // Only read, then dropped: the getters need not keep their defaults.
  ini.SetInsertsDefaults(false);
  IniIo io = IniIo::Reader(ini, lookup);
  walk(io);
}

bool IniWriteFile(const std::string& base, const std::string& cfgdir, const char* file,
                  const std::function<void(IniIo&)>& walk, int create_mode) {
  CIniFile ini(base, cfgdir, file);
  // A mode of 0 counts as given; only a negative one leaves the choice to CIniFile. It has to be
  // set before Write below.
  if (create_mode >= 0) ini.SetFileMode(create_mode);
  IniIo io = IniIo::Writer(ini);
  walk(io);
  return ini.Write() == 1;
}
