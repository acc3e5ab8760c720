/*
 * Maps address keys to sorted lists of positions, in the order Add, Finish, Find, and condenses
 * the keys into a bit set that is replaced word by word.
 */
#include "addr_index.h"

#include <algorithm>
#include <iterator>

void CAddrIndex::Add(const uint8_t* addr, uint32_t pos) {
  const uint32_t key = Key(addr);
  if (key == 0) return;
  std::vector<uint32_t>& list = m_map[key];
  // Positions must arrive in ascending order: comparing with the last one then drops repeats (5, 5
  // keeps one 5), and set_union in Finish needs sorted lists.
  if (list.empty() || list.back() != pos) list.push_back(pos);
}

void CAddrIndex::Finish() {
  if (m_always.empty()) return;
  for (auto& entry : m_map) {
    std::vector<uint32_t> merged;
    merged.reserve(entry.second.size() + m_always.size());
    std::set_union(entry.second.begin(), entry.second.end(), m_always.begin(), m_always.end(),
                   std::back_inserter(merged));
    entry.second.swap(merged);
  }
}

const std::vector<uint32_t>& CAddrIndex::Find(const uint8_t* addr) const {
  const auto it = m_map.find(Key(addr));
  // An unlisted address still gets the m_always positions.
  return it != m_map.end() ? it->second : m_always;
}

std::vector<uint32_t> CAddrIndex::Keys() const {
  std::vector<uint32_t> keys;
  keys.reserve(m_map.size());
  for (const auto& entry : m_map) keys.push_back(entry.first);
  return keys;
}

void CAddrFilter::Replace(const CAddrIndex& index) {
  std::array<uint64_t, kBits / 64> words{};
  for (uint32_t key : index.Keys()) {
    const uint32_t bit = Bit(key);
    // Bit 70, for example, is bit 6 of word 1.
    words[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  const bool every = index.HasAlways();
  // Word by word: a bit both sets hold is never cleared meanwhile.
  if (every) m_every.store(true);
  for (size_t i = 0; i < words.size(); ++i) m_words[i].store(words[i]);
  // Cleared last, so the flag stays up until all new words are in.
  m_every.store(every);
}
