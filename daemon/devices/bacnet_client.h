// The BACnet/IP client of the BACnet part: one UDP socket, the address
// cache of the devices that answered Who-Is, one confirmed transaction at a
// time with its time-out and retries, and the small local device object
// (instance 4194303) that answers Who-Is and ReadProperty. All of it runs on
// the thread that calls ReadValue and WriteValue; the installed read
// handler is called from inside them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/bacnet_codec.h"

// Settings of the BACnet/IP link. From the environment: BACNET_IP_PORT,
// BACNET_APDU_TIMEOUT (ms), BACNET_INVOKE_ID (first invoke id) and
// BACNET_IFACE (interface whose broadcast address Who-Is goes to).
struct BacnetLinkSettings {
  std::string bind_addr = "0.0.0.0";
  uint16_t port = 47808;                  // local UDP port; 0: any
  std::string broadcast = "255.255.255.255";
  uint16_t broadcast_port = 0;            // 0: the local port
  int apdu_timeout_ms = 3000;
  int apdu_retries = 3;
  uint8_t first_invoke_id = 1;
};
BacnetLinkSettings BacnetLinkSettingsFromEnv();

class CBacnetClient {
 public:
  static constexpr size_t kMaxCacheEntries = 255;
  static constexpr const char* kVendorName = "BACnet Quarzel";

  // Called with the acknowledged property and its values (ReadValue's answer).
  using ReadHandler =
      std::function<void(const bacnet::PropertyRef& ref, const std::vector<bacnet::Value>& values)>;

  CBacnetClient() = default;
  ~CBacnetClient() { close(); }
  CBacnetClient(const CBacnetClient&) = delete;
  CBacnetClient& operator=(const CBacnetClient&) = delete;

  // Opens the socket; false (logged) when it cannot be bound.
  bool open(const BacnetLinkSettings& settings);
  void close();
  bool is_open() const { return m_sock >= 0; }
  uint16_t local_port() const;

  void set_read_handler(ReadHandler handler) { m_read_handler = std::move(handler); }
  void set_debug(bool on) { m_debug = on; }

  // One ReadProperty transaction; 1 on error, 0 when it ended without one.
  int ReadValue(uint32_t device, uint32_t object_type, uint32_t instance, uint32_t property,
                uint32_t array_index);
  // One WriteProperty transaction with the value truncated to an integer.
  int WriteValue(uint32_t device, uint32_t object_type, uint32_t instance, uint32_t property,
                 uint32_t array_index, double value);

  // The binding of a device instance; false when the cache has none.
  bool find_binding(uint32_t device, bacnet::Address& out) const;
  // Receives and handles datagrams for up to timeout_ms (one at most).
  void receive_once(int timeout_ms);

 private:
  struct CacheEntry {
    uint32_t instance;
    uint32_t max_apdu;
    bacnet::Address addr;
  };
  struct Transaction {
    bool active = false;
    bool failed = false;
    uint8_t invoke_id = 0;
    bacnet::Address dest;
    std::vector<uint8_t> frame;
    int timer_ms = 0;
    int retries_left = 0;
  };

  using ApduBuilder = std::function<std::vector<uint8_t>(uint8_t invoke_id)>;
  int transact(uint32_t device, const ApduBuilder& build, const char* tsm_timeout_line);
  void tsm_tick(int elapsed_ms);
  void free_invoke_id();
  uint8_t next_invoke_id();

  bool send(const std::vector<uint8_t>& frame, const bacnet::Address& dest, bool broadcast);
  void send_apdu(const bacnet::Address& dest, bool expecting_reply, const std::vector<uint8_t>& apdu);
  void broadcast_apdu(const std::vector<uint8_t>& apdu);
  void handle(const uint8_t* data, size_t len, const uint8_t from_mac[6]);
  void handle_confirmed(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  void handle_answer(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  void on_i_am(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  void serve_read_property(const bacnet::Packet& p, const bacnet::ApduHeader& h);
  void log_cache() const;

  int m_sock = -1;
  BacnetLinkSettings m_settings;
  bool m_debug = false;
  ReadHandler m_read_handler;

  std::vector<CacheEntry> m_cache;
  Transaction m_tsm;
  uint8_t m_last_invoke_id = 0;
  uint8_t m_pending_invoke_id = 0;  // 0: none
  bacnet::Address m_target;
  bool m_error = false;
  uint8_t m_rx[bacnet::kMaxMpdu];
};
