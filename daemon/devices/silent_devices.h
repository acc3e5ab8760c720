// The devices of a part that did not answer. A device is silent after one
// request that found no answer, and it is asked again only once per period
// meanwhile, so that a dead device costs its part one time-out per period,
// not one per entry or turn, and holds no other device. Times are in the
// unit the part counts in (clock seconds or milliseconds); a clock that went
// back before a device fell silent makes it due at once.
#pragma once

#include <cstdint>
#include <map>

template <typename Key>
class CSilentDevices {
 public:
  explicit CSilentDevices(int64_t period) : m_period(period) {}

  void set_period(int64_t period) { m_period = period; }
  int64_t period() const { return m_period; }

  // True when the device is silent.
  bool silent(const Key& key) const { return m_next.count(key) != 0; }
  // True when the device is silent and not yet to be asked again at now:
  // its requests are not sent and not waited for.
  bool waiting(const Key& key, int64_t now) const {
    const auto it = m_next.find(key);
    return it != m_next.end() && now < it->second && now >= it->second - m_period;
  }
  // The device was asked at now and did not answer: it is silent and asked
  // again a period later. True when this begins its silence (to log it).
  bool not_answered(const Key& key, int64_t now) {
    return m_next.insert_or_assign(key, now + m_period).second;
  }
  // The device answered: it is asked on its cycle again.
  void answered(const Key& key) { m_next.erase(key); }

 private:
  int64_t m_period;
  std::map<Key, int64_t> m_next;  // when each silent device is asked again
};
