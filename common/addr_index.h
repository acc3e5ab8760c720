// An index of table positions by KNX group address: for each address the
// positions (in ascending order, so table order) of the entries that carry
// it. Routing and the logic use it so that a telegram touches only the
// entries it concerns instead of every entry of the table.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class CAddrIndex {
 public:
  // The address as one number: main, middle, sub.
  static uint32_t Key(const uint8_t* addr) {
    return static_cast<uint32_t>(addr[0]) << 16 | static_cast<uint32_t>(addr[1]) << 8 | addr[2];
  }

  void Clear() {
    m_map.clear();
    m_always.clear();
  }
  // Adds position pos under addr; 0/0/0 (no address) is not indexed. Add
  // positions in ascending order; a position added twice under one address
  // is kept once.
  void Add(const uint8_t* addr, uint32_t pos);
  // A position that every address finds (an entry that hears every
  // address); ascending order as well. Call Finish after the last Add.
  void AddAlways(uint32_t pos) { m_always.push_back(pos); }
  // Merges the always-positions into every address's list.
  void Finish();
  // The positions for addr in ascending order.
  const std::vector<uint32_t>& Find(const uint8_t* addr) const;

 private:
  std::unordered_map<uint32_t, std::vector<uint32_t>> m_map;
  std::vector<uint32_t> m_always;
};
