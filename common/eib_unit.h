// The data-point record `_eib_unit` and the process-wide data-point table.
//
// A data point is a named value of the building that travels on the buses
// as telegrams to one group address. Other records (time programs, scenes,
// page controls, logic blocks, device settings) embed an `_eib_unit` and
// fill it by name with CConfig::FindEibUnit.
//
// The table is shared by many threads (router, part threads, logic, script,
// panel link) and replaced as a whole on reload. Every access goes through
// CEibUnitTable, which holds one reader-writer lock: look-ups copy records
// out under the shared lock, value updates and the replacement run under
// the exclusive lock. No caller ever holds a pointer into the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "addr_index.h"

#include "eis_codec.h"

// Width of the name field including its terminator (names are at most 63
// characters).
constexpr int EIB_UNIT_NAME_SIZE = 64;
// Number of listen addresses of a data point.
constexpr int EIB_UNIT_LISTEN_COUNT = 4;
// Value of ReadCountdown when a read request is sent.
constexpr uint8_t EIB_UNIT_READ_COUNTDOWN = 4;

// One data point. 98 bytes, all bytes zero after construction. A name
// starting with "#" is a constant (its value is the number after the "#");
// an empty name means "not connected".
struct _eib_unit {
  char Name[EIB_UNIT_NAME_SIZE] = {};
  uint8_t Addr_Write[3] = {};                          // main, middle, sub; 0/0/0 = none
  uint8_t Addr_Listen[EIB_UNIT_LISTEN_COUNT][3] = {};  // 0/0/0 = empty slot
  uint8_t Read = 0;            // 1: bus parts request the value with a read telegram
  uint8_t Eis_Typ = 0;         // EIS type 0..15
  uint8_t SceneSelection = 0;  // panel's scene selection flag (1 when read from a file without it)
  uint8_t Value[EIS_DATA_SIZE] = {};  // value in the EIS data-byte form of Eis_Typ
  uint8_t Valid = 0;                  // 1: Value holds a known value
  uint8_t ReadCountdown = 0;          // non-zero while a read request waits for its answer

  // Sets Name to at most 63 characters of name (nullptr gives ""), always
  // terminated. Safe when name points into this record's own Name.
  void set_name(const char* name);
  // True for a name starting with "#".
  bool is_constant() const { return Name[0] == '#'; }
  // Clears every field except Name.
  void clear_keep_name();

  // A constant's number, otherwise the decoded value of Value under Eis_Typ.
  double get_value() const;
  // Encodes value under Eis_Typ into Value (all 14 bytes rewritten).
  void set_value(double value);

  bool has_write_addr() const { return is_addr_set(Addr_Write); }
  // The data point has a write address and it equals addr.
  bool is_write_addr(const uint8_t* addr) const;
  // One of the listen addresses is set and equals addr.
  bool is_listen_addr(const uint8_t* addr) const;
  // addr is the write address or one of the set listen addresses.
  bool has_addr(const uint8_t* addr) const { return is_write_addr(addr) || is_listen_addr(addr); }
  // Any of the three bytes is not 0.
  static bool is_addr_set(const uint8_t* addr) { return addr[0] || addr[1] || addr[2]; }
};

static_assert(sizeof(_eib_unit) == 98, "_eib_unit is a 98-byte record");

// Copies at most size-1 bytes of src (nullptr = "") into dest and
// terminates it. src may overlap dest.
void CopyText(char* dest, size_t size, const char* src);

// The data-point table: entries in the order of the data-point file.
//
// Thread safety: every member takes the table's lock. The callbacks of
// ForEach/Update/UpdateByName run while the lock is held; they must not
// call back into the table (nor into CConfig::FindEibUnit) and should be
// short (no I/O, no sending).
class CEibUnitTable {
 public:
  CEibUnitTable() = default;
  CEibUnitTable(const CEibUnitTable&) = delete;
  CEibUnitTable& operator=(const CEibUnitTable&) = delete;

  size_t Count() const;

  // Copies the first entry whose name equals name exactly (case-sensitive)
  // into out. False (out untouched) when none matches or name is nullptr.
  bool Find(const char* name, _eib_unit& out) const;
  // Copies entry i into out; false (out untouched) when i is out of range.
  bool GetAt(size_t i, _eib_unit& out) const;
  // Replaces entry i; false when i is out of range.
  bool SetAt(size_t i, const _eib_unit& unit);
  // A copy of the whole table.
  std::vector<_eib_unit> Snapshot() const;
  // Replaces the whole table in one step (the old entries go).
  void Replace(std::vector<_eib_unit> units);
  void Clear() { Replace({}); }

  // Calls fn(const _eib_unit&) for every entry under the shared lock.
  template <class Fn>
  void ForEach(Fn fn) const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    for (const _eib_unit& unit : m_units) fn(unit);
  }

  // Calls fn(_eib_unit&) for every entry under the exclusive lock; fn
  // returns true for an entry it changed. Returns the number of those.
  template <class Fn>
  size_t Update(Fn fn) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    size_t changed = 0;
    for (_eib_unit& unit : m_units) {
      if (Visit(unit, fn)) ++changed;
    }
    return changed;
  }

  // Update for the entries whose write address or one of whose listen
  // addresses is addr, in table order (an index finds them; 0/0/0 finds
  // none). Returns the number of entries fn changed.
  template <class Fn>
  size_t UpdateAt(const uint8_t* addr, Fn fn) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    if (!m_index_ok) IndexLocked();
    size_t changed = 0;
    for (uint32_t i : m_index.Find(addr)) {
      if (Visit(m_units[i], fn)) ++changed;
    }
    return changed;
  }

  // The EIS types of the entries whose write address or one of whose listen
  // addresses is addr, one bit per type (bit n: type n; 0: no entry). Kept
  // with the address index, so asking costs one look-up of the address.
  uint32_t TypesAt(const uint8_t* addr);

  // Calls fn(_eib_unit&) for the first entry named name under the exclusive
  // lock; false when there is none.
  template <class Fn>
  bool UpdateByName(const char* name, Fn fn) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    _eib_unit* unit = FindLocked(name);
    if (unit == nullptr) return false;
    Visit(*unit, [&fn](_eib_unit& u) {
      fn(u);
      return true;
    });
    return true;
  }

 private:
  // The group addresses and the EIS type of an entry, to see whether fn
  // changed what the index holds.
  struct Addrs {
    uint8_t write[3];
    uint8_t listen[EIB_UNIT_LISTEN_COUNT][3];
    uint8_t eis;
  };
  static Addrs AddrsOf(const _eib_unit& unit);
  static bool SameAddrs(const Addrs& a, const Addrs& b);
  // Calls fn(unit); when fn changed the entry's addresses or type the index
  // is built again before its next use. Returns what fn returned.
  template <class Fn>
  bool Visit(_eib_unit& unit, Fn&& fn) {
    const Addrs before = AddrsOf(unit);
    const bool changed = fn(unit);
    if (!SameAddrs(before, AddrsOf(unit))) m_index_ok = false;
    return changed;
  }
  // Builds the address index (exclusive lock held; m_index is not touched
  // under the shared lock).
  void IndexLocked();

  _eib_unit* FindLocked(const char* name);
  const _eib_unit* FindLocked(const char* name) const;

  mutable std::shared_mutex m_lock;
  std::vector<_eib_unit> m_units;
  CAddrIndex m_index;
  // The EIS types at each indexed address (TypesAt), built with m_index.
  std::unordered_map<uint32_t, uint32_t> m_types;
  bool m_index_ok = false;
};
