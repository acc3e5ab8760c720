#include "devices/bacnet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "clock.h"
#include "daemon.h"
#include "devices/bacnet_text.h"
#include "log.h"
#include "parts.h"

CQuarzel_BACNET::CQuarzel_BACNET(CConfig& config, PartOutlets outlets, BacnetLinkSettings link)
    : CDaemonPart(GetPartDescriptor(PART_BACNET), config),
      m_config(config),
      m_publish(std::move(outlets.send_netvar), GetPartDescriptor(PART_BACNET).channel),
      m_link_settings(std::move(link)),
      m_cfg(std::make_unique<_bacnet_config>()) {
  // A transaction gives up at once when the part is to stop.
  m_client.set_abort([this] { return m_interrupted.load(); });
  m_client.set_read_handler(
      [this](const bacnet::PropertyRef& ref, const std::vector<bacnet::Value>& values) {
        on_read_answer(ref, values);
      });
}

_eib_unit CQuarzel_BACNET::unit(int i) const {
  std::lock_guard<std::mutex> lock(m_state);
  if (i < 0 || i >= BACNET_ENTRY_COUNT) return _eib_unit();
  return m_cfg->Unit[i];
}

bool CQuarzel_BACNET::open_device() {
  std::lock_guard<std::mutex> lock(m_state);
  *m_cfg = m_config.m_bacnet_config;
  memcpy(m_own_addr, m_config.m_eibd_config.Addr_Sender, sizeof(m_own_addr));
  m_devices_changed = true;
  // What was read under the former settings is not sent again.
  readings().forget_passed();
  return true;
}

void CQuarzel_BACNET::thread_leaving() { m_client.flush_log(); }

void CQuarzel_BACNET::interrupt_device() { m_interrupted.store(true); }

void CQuarzel_BACNET::publish(const CGatedTelegram& gated) { m_publish.send(gated); }

// ------------------------------------------------------------ part thread

BacnetLinkSettings CQuarzel_BACNET::link_settings() const {
  BacnetLinkSettings link = m_link_settings;
  if (!link.port_from_file) return link;
  std::lock_guard<std::mutex> lock(m_state);
  const int32_t port = m_cfg->Port;
  if (port >= 0 && port <= UINT16_MAX) link.port = static_cast<uint16_t>(port);
  return link;
}

void CQuarzel_BACNET::turn() {
  const BacnetLinkSettings link = link_settings();
  // A start with another port in the file binds that one.
  if (m_client.is_open() && link.port != 0 && link.port != m_client.local_port()) {
    write_log("BACnet: port %u\n", static_cast<unsigned>(link.port));
    m_client.close();
  }
  if (!m_client.is_open()) {
    // Start-up of a thread: the link and its handlers.
    if (!m_client.open(link)) return;
    m_port.store(m_client.local_port());
  }
  {
    std::lock_guard<std::mutex> lock(m_state);
    m_client.set_debug(m_cfg->Debug != 0);
    if (m_devices_changed) {
      // The devices of the entries always have a place in the address cache.
      std::set<uint32_t> devices;
      for (int i = 0; i < BACNET_ENTRY_COUNT; i++) {
        if (m_cfg->Device_Address[i] > 0)
          devices.insert(static_cast<uint32_t>(m_cfg->Device_Address[i]));
      }
      m_client.set_configured_devices(std::move(devices));
      m_devices_changed = false;
    }
  }
  // Between requests: the BBMD registration, Who-Is and reads of the own
  // device object.
  m_client.poll();
  const time_t now = GetClock().now();
  if (now == m_last_second) return;
  m_last_second = now;
  read_due_entries();
  if (++m_seconds >= kRepublishSeconds) {
    m_seconds = 0;
    republish_all();
  }
}

void CQuarzel_BACNET::read_due_entries() {
  // A device that does not answer ends its entries' requests at once (the
  // client asks for it at a slow pace), so the others keep their cycle.
  for (int i = 0; i < BACNET_ENTRY_COUNT && !m_interrupted.load(); i++) {
    EntryRequest req{};
    {
      std::lock_guard<std::mutex> lock(m_state);
      _bacnet_config& c = *m_cfg;
      if (c.Device_Address[i] == 0) forget_device(i);  // an entry no longer used
      if (c.Device_Address[i] == 0 || (c.Read_Write[i] != 0 && c.Read_Write[i] != 2)) continue;
      if (c.countdown[i] < 0) continue;  // never read
      if (c.countdown[i] > 0) c.countdown[i]--;
      if (c.countdown[i] != 0) continue;
      c.countdown[i] = c.Zyklisch[i];
      req = {static_cast<uint32_t>(c.Device_Address[i]), static_cast<uint32_t>(c.Object_Type[i]),
             static_cast<uint32_t>(c.Object_Index[i]), static_cast<uint32_t>(c.Object_Property[i])};
    }
    m_pending_entry = i;
    m_client.ReadValue(req.device, req.type, req.instance, req.property, bacnet::kArrayAll);
    device_heard(i, m_client.last_heard());
  }
}

void CQuarzel_BACNET::republish_all() {
  // Each data point once, with the value last read for it or written to
  // the device and acknowledged, whichever came later: entries that were
  // neither (a device that never answered, a reading the gate refused)
  // send nothing.
  struct Due {
    CGatedTelegram gated;
    uint64_t order;
  };
  std::vector<Due> due;
  std::vector<int> entries;
  {
    std::lock_guard<std::mutex> lock(m_state);
    for (int i = 0; i < BACNET_ENTRY_COUNT; i++) {
      const _eib_unit& u = m_cfg->Unit[i];
      if (m_cfg->Device_Address[i] != 0 && u.Eis_Typ != EIS_NONE && u.has_write_addr())
        entries.push_back(i);
    }
  }
  for (int i : entries) {
    Due d;
    if (!readings().repeat(i, &d.gated, &d.order)) continue;
    const _eib_telegram& t = d.gated.telegram();
    auto same = std::find_if(due.begin(), due.end(), [&](const Due& o) {
      return memcmp(o.gated.telegram().dest, t.dest, sizeof(t.dest)) == 0;
    });
    if (same == due.end()) {
      due.push_back(d);
    } else if (d.order > same->order) {
      *same = d;
    }
  }
  for (const Due& d : due) publish(d.gated);
}

void CQuarzel_BACNET::work(const _eib_telegram& tel) {
  if (tel.cmd != CMD_WRITE) return;
  for (int i = 0; i < BACNET_ENTRY_COUNT; i++) {
    EntryRequest req{};
    double value = 0;
    _eib_unit written;
    {
      std::lock_guard<std::mutex> lock(m_state);
      _bacnet_config& c = *m_cfg;
      _eib_unit& u = c.Unit[i];
      if (c.Device_Address[i] == 0 || u.Eis_Typ == EIS_NONE) continue;
      if (c.Read_Write[i] != 1 && c.Read_Write[i] != 2) continue;
      if (!u.is_write_addr(tel.dest)) continue;
      tel.get_data(u.Value);
      value = u.get_value();
      written = u;
      req = {static_cast<uint32_t>(c.Device_Address[i]), static_cast<uint32_t>(c.Object_Type[i]),
             static_cast<uint32_t>(c.Object_Index[i]), static_cast<uint32_t>(c.Object_Property[i])};
    }
    m_pending_entry = i;
    m_client.WriteValue(req.device, req.type, req.instance, req.property, bacnet::kArrayAll, value);
    device_heard(i, m_client.last_heard());
    if (m_client.acknowledged()) keep_written(i, written, value);
  }
}

void CQuarzel_BACNET::keep_written(int i, const _eib_unit& unit, double value) {
  // What the device took is the entry's value now: the minute's republish
  // sends it rather than a reading from before the write. Its data point
  // holds it already (the write came from there), so nothing is published.
  std::lock_guard<std::mutex> lock(m_state);
  CGatedTelegram kept;
  readings().telegram(i, unit, DeviceValue::Number(value), CMD_WRITE, m_own_addr, &kept);
}

void CQuarzel_BACNET::on_read_answer(const bacnet::PropertyRef& ref,
                                     const std::vector<bacnet::Value>& values) {
  if (m_pending_entry < 0 || values.empty()) return;
  double number = 0;
  std::string text;
  for (size_t k = 0; k < values.size(); k++) {
    number = bacnet::ValueNumber(values[k], ref.property);
    if (k > 0) text += ",";
    text += bacnet::ValueText(values[k], ref.property);
  }
  CGatedTelegram gated;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_state);
    if (m_cfg->Debug != 0) {
      if (values.size() > 1) text = "{" + text + "}";
      write_log("%s\r\n", text.c_str());
    }
    _eib_unit& u = m_cfg->Unit[m_pending_entry];
    if (u.Eis_Typ == EIS_NONE || !u.has_write_addr()) return;
    // A value that is no number, or one the data point's type does not
    // carry, is no reading: the data point keeps its value.
    if (!readings().telegram(m_pending_entry, u, DeviceValue::Number(number), CMD_WRITE, m_own_addr,
                             &gated, text)) {
      return;
    }
    // Changed is what the data point carries: the value in its type's bytes.
    changed = memcmp(u.Value, gated.telegram().data, EIS_DATA_SIZE) != 0;
    memcpy(u.Value, gated.telegram().data, EIS_DATA_SIZE);
  }
  if (changed) publish(gated);
}
