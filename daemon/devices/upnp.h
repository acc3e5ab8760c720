// The UPnP part: turns data-point changes into network messages or
// commands. Each of the 32 entries of quarzel_upnp.ini watches one data
// point; when a WRITE telegram for it arrives and the entry's edge
// condition holds, the entry sends its text to a device over TCP or UDP,
// or runs it as a command. Nothing is read back and no telegram is sent.
//
// A created-once part of the part frame without an enable key of its own;
// the router offers it every telegram.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <string>

#include "devices/silent_devices.h"

#include "addr_index.h"
#include "config.h"
#include "part_frame.h"

// Edge values of an entry.
constexpr int UPNP_EDGE_RISING = 0;
constexpr int UPNP_EDGE_FALLING = 1;
constexpr int UPNP_EDGE_CHANGE = 2;
constexpr int UPNP_EDGE_ALWAYS = 3;

// Whether an entry with this edge fires when its value goes from old_value
// to new_value.
bool UpnpEdgeFires(int edge, double old_value, double new_value);

// The text an entry sends: content with every backslash-n pair turned into
// a line feed and, when the result holds "%d", that "%d" replaced by the
// value truncated toward zero ("%%" then stands for "%"). At most 2047
// characters. False (text empty) when the content holds a conversion other
// than one "%d" and "%%", or the value is NaN or outside the int range.
bool UpnpBuildText(const char* content, double value, std::string& text);

class CQuarzel_UPNP : public CDaemonPart {
 public:
  // A device on the network takes a connection within milliseconds; one
  // that does not within this is taken as silent.
  static constexpr int kDefaultConnectTimeoutMs = 2000;
  // A device that took no connection is silent: the texts for it are
  // dropped without a connect until it is tried again this long after.
  static constexpr int64_t kSilentRetryMs = 30000;

  // config: the daemon's configuration (the 32 entries). The part sends no
  // telegrams, so it takes no outlets.
  explicit CQuarzel_UPNP(CConfig& config);

  // Evaluates one entry with the value its data point holds now: updates
  // the last value and, when the edge fires, runs the command or sends
  // the text. Part thread.
  void send_entry(_upnp_config& entry);

  // Upper bound of a TCP connect (ms).
  void set_connect_timeout_ms(int ms) { m_connect_timeout_ms.store(ms); }

 protected:
  // Takes the addresses of the used entries for acts_on.
  bool prepare_start() override;
  void work(const _eib_telegram& tel) override;
  // Only telegrams: the thread sleeps until one is queued.
  bool has_turn_work() const override { return false; }
  // Writes to the address of a used entry.
  bool acts_on(const _eib_telegram& tel) const override {
    return tel.cmd == CMD_WRITE && m_entry_addrs.MayHear(tel.dest);
  }

 private:
  void run_command(const _upnp_config& entry);
  void send_text(const _upnp_config& entry, const std::string& text);
  // Connects fd to the TCP device at addr (dotted, port) within the
  // connect time-out, unless it is silent and not yet to be tried again.
  // False when not connected (the text is dropped); the first failure
  // makes the device silent with one line, a later connect ends that with
  // one line.
  bool connect_device(int fd, const sockaddr_in& addr, const char* dotted, int port);

  CConfig& m_config;
  CAddrFilter m_entry_addrs;
  std::atomic<int> m_connect_timeout_ms{kDefaultConnectTimeoutMs};
  // The TCP devices (address and port) that took no connection; part
  // thread only.
  CSilentDevices<std::string> m_silent{kSilentRetryMs};
};
