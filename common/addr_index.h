// An index of table positions by KNX group address: for each address the
// positions (in ascending order, so table order) of the entries that carry
// it. Routing and the logic use it so that a telegram touches only the
// entries it concerns instead of every entry of the table.
#pragma once

#include <array>
#include <atomic>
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
  // The indexed addresses as keys, in no particular order, and whether an
  // always-position hears every other address as well.
  std::vector<uint32_t> Keys() const;
  bool HasAlways() const { return !m_always.empty(); }

 private:
  std::unordered_map<uint32_t, std::vector<uint32_t>> m_map;
  std::vector<uint32_t> m_always;
};

// The group addresses a receiver acts on, for the routing threads to ask
// without a lock whether a telegram is worth waking the receiver's thread
// for. One bit per hashed address: an address that was set always tests
// true, another one may test true as well (a needless wake-up, never a
// missed one).
class CAddrFilter {
 public:
  static constexpr uint32_t kBits = 1u << 14;

  CAddrFilter() {
    for (auto& word : m_words) word.store(0);
  }
  CAddrFilter(const CAddrFilter&) = delete;
  CAddrFilter& operator=(const CAddrFilter&) = delete;

  // Replaces the addresses by those of index (and every address when it
  // has always-positions). An address of both the old and the new set
  // tests true throughout the change.
  void Replace(const CAddrIndex& index);
  bool MayHear(const uint8_t* addr) const {
    if (m_every.load(std::memory_order_relaxed)) return true;
    const uint32_t bit = Bit(CAddrIndex::Key(addr));
    return (m_words[bit / 64].load(std::memory_order_relaxed) >> (bit % 64) & 1) != 0;
  }

 private:
  static uint32_t Bit(uint32_t key) { return (key * 2654435761u) >> (32 - 14); }

  std::atomic<bool> m_every{false};
  std::array<std::atomic<uint64_t>, kBits / 64> m_words;
};
