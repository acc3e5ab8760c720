/*
 * Each start refills one mutex-guarded table from the settings; telegrams then update its entries
 * in place, and readers get copies.
 */
#include "devices/dmx.h"

#include "parts.h"

CQuarzel_DMX::CQuarzel_DMX(CConfig& config)
    : CDaemonPart(GetPartDescriptor(PART_DMX), config), m_config(config) {}

_dmx_unit CQuarzel_DMX::entry(int n) const {
  std::lock_guard<std::mutex> lock(m_entries_lock);
  // Checked under the lock; before the first start the table is empty, so even 0 is unknown.
  if (n < 0 || n >= static_cast<int>(m_entries.size())) return _dmx_unit();
  return m_entries[static_cast<size_t>(n)];
}

// The line settings are only stored: no DMX output is driven.
bool CQuarzel_DMX::open_device() {
  const _dmx_config& c = m_config.m_dmx_config;
  std::lock_guard<std::mutex> lock(m_entries_lock);
  m_entries.assign(c.Unit, c.Unit + FIELDBUS_UNIT_COUNT);
  return true;
}

void CQuarzel_DMX::work(const _eib_telegram& tel) {
  std::lock_guard<std::mutex> lock(m_entries_lock);
  // By reference and without stopping at a match, since several entries may share one group
  // address.
  for (_dmx_unit& e : m_entries) TakeRoutedValue(tel, e.eib_name);
}
