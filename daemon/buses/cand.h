// The CAN part: connects the telegram router to one CAN bus with up to 24
// Ostavo nodes and 14 HHIO I/O modules, through the adapter Can_Typ
// chooses (0 ESD card, 1 ASCII serial adapter, 2 CAN over UDP). At start it
// registers the identifiers and nodes, asks the modules for their device
// type (resetting them all when one does not answer) and publishes every
// value once; then it turns routed READ and WRITE telegrams into CAN
// frames, received frames into telegrams on channel 12, and refreshes the
// Ostavo outputs every 10 seconds.
//
// A created-once part of the part frame: stop only empties the queue, a
// start replaces the adapter. start must be called from one thread only
// (the daemon's main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "buses/can_adapter.h"
#include "buses/can_modules.h"
#include "config.h"
#include "part_frame.h"

class CQuarzel_CAND : public CDaemonPart {
 public:
  // A bus link: a panel that writes faster than the bus takes waits.
  bool holds_senders() const override { return true; }

  static constexpr uint32_t kRegisteredIds = 2047;  // identifiers 0 to 2046
  static constexpr int kIdsPerDot = 50;
  static constexpr int kSettleMs = 100;
  static constexpr int kDeviceTypeWaitMs = 500;
  static constexpr int64_t kRefreshMs = 10000;
  // The thread counts the refresh's seconds every eleventh turn.
  static constexpr int kSecondsLookTurns = 11;

  // config: the daemon's configuration (quarzel_can_units.ini record,
  // logging, network and EIB settings). Outlets left empty default to the
  // process router.
  explicit CQuarzel_CAND(CConfig& config, PartOutlets outlets = {});
  ~CQuarzel_CAND() override;

  // From the active adapter's reader: one received frame.
  void OnCanFrame(_can_frame frame);
  // READ and WRITE telegrams to the module handlers (nothing while
  // re-initialising or disabled).
  void dispatch_telegram(const _eib_telegram& t);
  // Every changed (forced: every) value of all devices to the router.
  void send_all_values(bool force);
  // "->CAN_WRITE ..." / "<-CAN_READ ..." lines when LogCanWrite /
  // LogCanRead is on.
  void trace_can_write(const _can_frame* frame);
  void trace_can_read(const _can_frame* frame);

  // Where CAN over UDP binds its reader and sends to (default: any
  // address, port 3303 both ways). Takes effect at the next start.
  void set_udp_endpoint(const std::string& bind_address, int read_port, int write_port);

  bool has_adapter() const;
  // Runs fn with the active adapter (nullptr when none); no start replaces
  // it meanwhile.
  void with_adapter(const std::function<void(CCan_Comm*)>& fn) const;
  // A copy of the module records as the part works on them.
  std::unique_ptr<_can_units_config> units() const;

 protected:
  bool prepare_start() override;
  bool open_device() override;
  // Without an adapter the thread idles and leaves the queue alone.
  bool device_ready() const override { return has_adapter(); }
  void turn() override;
  // Until the refresh is due, at most until the seconds are next counted.
  int turns_until_turn_work() override;
  void work(const _eib_telegram& tel) override;

 private:
  // Takes the configuration fields of the module records from the
  // configuration; the run-time fields stay.
  void refresh_units();
  std::unique_ptr<CCan_Comm> make_adapter(int typ);
  void register_ids(CCan_Comm& adapter);
  void start_modules(CCan_Comm& adapter);
  void run(const CanActions& actions);
  void put_frame(const _can_frame& frame, bool trace);
  void trace_frame(const char* prefix, const _can_frame* frame);

  CConfig& m_config;
  CReadingOutlet m_publish;  // the part's only way to the router

  // The adapter: replaced only by start (exclusive); used by the part
  // thread and the reader (shared).
  mutable std::shared_mutex m_adapter_lock;
  std::unique_ptr<CCan_Comm> m_adapter;

  // The module records and both handlers.
  mutable std::mutex m_records_lock;
  std::unique_ptr<_can_units_config> m_units;
  CCan_Master m_master;
  CCan_HHIO m_hhio;

  std::string m_udp_bind_address;
  int m_udp_read_port;
  int m_udp_write_port;

  // Monotonic time of the next output refresh of the Ostavo nodes.
  std::atomic<int64_t> m_refresh_due{0};
};
