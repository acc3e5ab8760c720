// The DMX part: up to 128 DMX channel entries (quarzel_dmx.ini), each tied
// to a data point, whose values it keeps current from the telegrams that
// reach those data points. It opens no line and transmits nothing; the
// entries (DMX channel and value) are what a DMX output would send from.
//
// A created-once part of the part frame: the thread is created by the
// first enabled start and kept; stop only empties the queue. Each start
// takes the entries of the settings afresh.
#pragma once

#include <mutex>
#include <vector>

#include "config.h"
#include "part_frame.h"

class CQuarzel_DMX : public CDaemonPart {
 public:
  explicit CQuarzel_DMX(CConfig& config);

  // A copy of entry n (all zero for an unknown entry).
  _dmx_unit entry(int n) const;

 protected:
  bool open_device() override;
  // Every entry whose data point has an EIS type and the telegram's group
  // address as write or listen address takes the telegram's 14 data bytes.
  void work(const _eib_telegram& tel) override;
  // Only telegrams: the thread sleeps until one is queued.
  bool has_turn_work() const override { return false; }

 private:
  CConfig& m_config;
  mutable std::mutex m_entries_lock;  // m_entries only
  std::vector<_dmx_unit> m_entries;
};
