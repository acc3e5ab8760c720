// The BACnet client part: couples up to 128 BACnet object properties with
// data points. Read entries are read cyclically with ReadProperty and a
// changed value is published on router channel 38; write entries get a
// WriteProperty whenever a write telegram reaches their data point. Every
// 60 seconds the part republishes the values of all its data points: the
// last one read or acknowledged by the device as written.
//
// A device that does not answer is silent after one failed request and is
// asked for again at a slow pace; its entries are not waited for, so it
// holds neither the other devices' reads nor the writes. A created-once
// part of the part frame whose thread ends when the part is found
// disabled. The BACnet/IP socket is opened by the part thread and
// kept until the part object goes.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>

#include "config.h"
#include "devices/bacnet_client.h"
#include "part_frame.h"

class CQuarzel_BACNET : public CDaemonPart {
 public:
  static constexpr int kRepublishSeconds = 60;

  // link: the BACnet/IP settings (default: from the environment). Outlets
  // left empty default to the process router.
  explicit CQuarzel_BACNET(CConfig& config, PartOutlets outlets = {},
                           BacnetLinkSettings link = BacnetLinkSettingsFromEnv());

  // The local UDP port once the thread opened the link (0 before).
  uint16_t local_port() const { return m_port.load(); }
  // A copy of entry i's data point as the part holds it at run time.
  _eib_unit unit(int i) const;

 protected:
  bool open_device() override;
  void turn() override;
  void work(const _eib_telegram& tel) override;
  void thread_leaving() override;
  void interrupt_device() override;

 private:
  struct EntryRequest {
    uint32_t device, type, instance, property;
  };
  // The link settings of this start: the file's Port where it names the port.
  BacnetLinkSettings link_settings() const;
  void on_read_answer(const bacnet::PropertyRef& ref, const std::vector<bacnet::Value>& values);
  // Hands a telegram the reading gate made to the router.
  void publish(const CGatedTelegram& gated);
  void read_due_entries();
  // Entry i's write of value, with unit its data point, was acknowledged.
  void keep_written(int i, const _eib_unit& unit, double value);
  void republish_all();

  CConfig& m_config;
  CReadingOutlet m_publish;  // the part's only way to the router
  const BacnetLinkSettings m_link_settings;

  // Run-time copy of the settings (countdowns and values live here) and the
  // own address; refreshed by each start. Never held during a transaction.
  mutable std::mutex m_state;
  std::unique_ptr<_bacnet_config> m_cfg;
  uint8_t m_own_addr[3] = {};
  // The settings changed: the client learns the devices of the entries anew.
  bool m_devices_changed = true;

  // Part thread only.
  CBacnetClient m_client;
  int m_pending_entry = -1;
  time_t m_last_second = 0;
  int m_seconds = 0;
  std::atomic<uint16_t> m_port{0};
  // The part is being destroyed: a transaction in progress gives up.
  std::atomic<bool> m_interrupted{false};
};
