// The BACnet/IP client of the BACnet part: one UDP socket, the address
// cache of the devices that answered Who-Is, one confirmed transaction at a
// time with its time-out and retries, and the small local device object
// (instance 4194303) that answers Who-Is and ReadProperty. With a BBMD set,
// the client is a foreign device of it: it registers and renews the
// registration, and its broadcasts go to the BBMD for distribution;
// unicasts go straight to their devices. A device whose request found no
// answer is silent, bound or not, whatever its I-Am says: its later
// requests end at once, unsent, and it is asked again at a slow pace, by a
// Who-Is while it is unbound, else by one of its requests that is sent but
// not waited for; any answer to that ends its silence. All of it runs on
// the thread that calls ReadValue, WriteValue and poll; the installed read
// handler is called from inside them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/silent_devices.h"
#include "devices/bacnet_codec.h"
#include "devices/bacnet_device.h"
#include "log_limit.h"
#include "part_frame.h"

// Settings of the BACnet/IP link. From the environment: BACNET_IP_PORT,
// BACNET_APDU_TIMEOUT (ms), BACNET_INVOKE_ID (first invoke id),
// BACNET_IFACE (interface whose broadcast address Who-Is goes to), and
// BACNET_BBMD_ADDRESS, BACNET_BBMD_PORT, BACNET_BBMD_TIMETOLIVE (seconds)
// of the BBMD the client registers with as a foreign device.
struct BacnetLinkSettings {
  std::string bind_addr = "0.0.0.0";
  uint16_t port = 47808;  // local UDP port; 0: any
  // The local port is the part file's Port (the settings page's "Port")
  // rather than port: so unless BACNET_IP_PORT names one.
  bool port_from_file = false;
  std::string broadcast = "255.255.255.255";
  uint16_t broadcast_port = 0;  // 0: the local port
  int apdu_timeout_ms = 3000;
  int apdu_retries = 3;
  uint8_t first_invoke_id = 1;
  std::string bbmd_address;  // IPv4 address; empty: no BBMD
  uint16_t bbmd_port = 47808;
  uint16_t bbmd_ttl_s = 60000;  // time to live of the registration
};
BacnetLinkSettings BacnetLinkSettingsFromEnv();

class CBacnetClient {
 public:
  static constexpr size_t kMaxCacheEntries = 255;

  // Called with the acknowledged property and its values (ReadValue's answer).
  using ReadHandler =
      std::function<void(const bacnet::PropertyRef& ref, const std::vector<bacnet::Value>& values)>;

  CBacnetClient() = default;
  ~CBacnetClient() { close(); }
  CBacnetClient(const CBacnetClient&) = delete;
  CBacnetClient& operator=(const CBacnetClient&) = delete;

  // Opens the socket and, with a BBMD, registers with it; false (logged)
  // when the socket cannot be bound.
  bool open(const BacnetLinkSettings& settings);
  void close();
  bool is_open() const { return m_sock >= 0; }
  uint16_t local_port() const;

  void set_read_handler(ReadHandler handler) { m_read_handler = std::move(handler); }
  void set_debug(bool on) { m_debug = on; }
  // The device instances the part reads and writes: they always get a place
  // in the address cache; when it is full another device makes room.
  void set_configured_devices(std::set<uint32_t> devices) { m_configured = std::move(devices); }
  // Period of the bounded log lines (new devices, malformed datagrams).
  void set_log_period_ms(int64_t ms) { m_log_limit.set_period_ms(ms); }
  // Writes the counts of the bounded log lines still open (the link stops).
  void flush_log() { m_log_limit.flush_all(); }
  // How often a device that does not answer is asked again (tests shorten
  // it). Its requests meanwhile are not sent and not waited for: they end
  // at once with the device silent, so that a dead device holds no other,
  // also one that keeps announcing itself by I-Am.
  static constexpr int64_t kSilentProbeMs = 30000;
  void set_silent_probe_ms(int64_t ms) { m_silent.set_period(ms); }
  // Whether the device is silent now.
  bool is_silent(uint32_t device) const { return m_silent.silent(device); }
  // Asked while a transaction waits: true makes it give up at once (the
  // part stops).
  void set_abort(std::function<bool()> abort) { m_abort = std::move(abort); }
  // The number of devices in the address cache.
  size_t cache_size() const { return m_cache.size(); }

  // One ReadProperty transaction; 1 on error, 0 when it ended without one.
  int ReadValue(uint32_t device, uint32_t object_type, uint32_t instance, uint32_t property,
                uint32_t array_index);
  // One WriteProperty transaction: analog objects get the value as a
  // number, the other objects the value truncated to an integer.
  int WriteValue(uint32_t device, uint32_t object_type, uint32_t instance, uint32_t property,
                 uint32_t array_index, double value);

  // Whether the last ReadValue or WriteValue got the acknowledgement of
  // what it asked (a ReadProperty-ACK, a SimpleACK): the device took the
  // request. False after an error, a reject, an abort or no answer.
  bool acknowledged() const { return m_acknowledged; }
  // What the last ReadValue or WriteValue learned of its device: nothing
  // (the request was refused before it went out), that it answered (also
  // with a reject or an abort) or that it did not (no answer, no I-Am).
  DeviceHeard last_heard() const { return m_heard; }

  // The binding of a device instance; false when the cache has none.
  bool find_binding(uint32_t device, bacnet::Address& out) const;
  // Drops the binding of a device instance (after it stopped answering).
  void forget_binding(uint32_t device);
  // Renews the foreign-device registration when due, then receives and
  // handles one datagram waiting up to timeout_ms; true when one came.
  bool receive_once(int timeout_ms);
  // Between requests: the registration and every datagram already waiting.
  void poll();
  // Whether the BBMD acknowledged the last registration.
  bool registered() const { return m_reg.registered; }
  // One received datagram from the 6-octet B/IP address from_mac, as the
  // receive calls hand it on (also the entry point of the fuzzing harness).
  void handle(const uint8_t* data, size_t len, const uint8_t from_mac[6]);

 private:
  // The foreign-device registration with the BBMD (monotonic clock).
  struct Registration {
    bool active = false;  // a BBMD is set
    bacnet::Address bbmd;
    int64_t renew_at_ms = 0;   // next registration
    int64_t resend_at_ms = 0;  // repeat of an unanswered one
    int resends_left = 0;
    bool answered = false;    // the BBMD answered the last registration
    bool registered = false;  // ... with success
  };
  struct Transaction {
    bool active = false;
    bool failed = false;
    uint8_t invoke_id = 0;
    // What was asked: an answer is taken only for this service and, for a
    // read, this object's property.
    uint8_t service = 0;
    bacnet::PropertyRef ref;
    bacnet::Address dest;
    std::vector<uint8_t> frame;
    int timer_ms = 0;
    int retries_left = 0;
  };

  // The one request sent unwaited to a silent bound device when it was due
  // to be asked again.
  struct Probe {
    uint8_t invoke_id = 0;
    bacnet::Address dest;
  };

  using ApduBuilder = std::function<std::vector<uint8_t>(uint8_t invoke_id)>;
  // One confirmed request of service for the property ref of device.
  int transact(uint32_t device, uint8_t service, const bacnet::PropertyRef& ref,
               const ApduBuilder& build, const char* tsm_timeout_line);
  // A request to a silent device: when it is due to be asked again, a
  // Who-Is (unbound) or the request itself, sent and not waited for.
  void ask_silent(uint32_t device, bool bound, const ApduBuilder& build);
  // Whether h from the source src answers a silent device's probe; the
  // device's silence then ends.
  bool answers_probe(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  // Whether the answer h (from the pending request's device, with its
  // invoke id) answers what the pending request asked: its service and,
  // for a ReadProperty-ACK, the object and property (ref, decoded).
  bool answers_request(const bacnet::ApduHeader& h, const bacnet::PropertyRef* ref);
  void tsm_tick(int elapsed_ms);
  void free_invoke_id();
  uint8_t next_invoke_id();
  void keep_registration();
  void send_registration(int64_t now_ms);
  void on_bvlc_result(uint16_t code, const uint8_t from_mac[6]);

  bool send(const std::vector<uint8_t>& frame, const bacnet::Address& dest, bool broadcast);
  void send_apdu(const bacnet::Address& dest, bool expecting_reply,
                 const std::vector<uint8_t>& apdu);
  void broadcast_apdu(const std::vector<uint8_t>& apdu);
  void handle_confirmed(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  void handle_answer(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  void on_i_am(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  void serve_read_property(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  // Makes room for a configured device in a full cache: the device that
  // spoke first of the others goes. False when all are configured.
  bool make_room();
  // Logs the binding of a device that is new or moved, bounded per kind.
  void log_binding(const bacnet::Binding& b, bool configured);

  int m_sock = -1;
  BacnetLinkSettings m_settings;
  bool m_debug = false;
  ReadHandler m_read_handler;

  bacnet::LocalDevice m_device;
  Registration m_reg;
  std::vector<bacnet::Binding> m_cache;
  Transaction m_tsm;
  uint8_t m_last_invoke_id = 0;
  uint8_t m_pending_invoke_id = 0;  // 0: none
  bacnet::Address m_target;
  bool m_error = false;
  DeviceHeard m_heard = DeviceHeard::Nothing;
  // Devices whose last transaction timed out and was logged, with when
  // they are next asked again (monotonic ms): a device that stays away is
  // logged once, not at every read, and not waited for.
  CSilentDevices<uint32_t> m_silent{kSilentProbeMs};
  // The probes of silent devices still unanswered, by device.
  std::map<uint32_t, Probe> m_probes;
  // Silent devices asked for by Who-Is in vain: once their I-Am bound
  // them, their next request is the probe, without waiting another period.
  std::set<uint32_t> m_sought;
  bool m_acknowledged = false;
  std::function<bool()> m_abort;
  std::set<uint32_t> m_configured;
  CLogLimit m_log_limit;
  uint8_t m_rx[bacnet::kMaxMpdu];
};
