// What the inverter parts (Kostal, SMA, Fronius) share: four inverters per
// part, each with a poll countdown, a connected flag and a connection
// counter; one step per new wall-clock second that counts the countdowns of
// the enabled inverters down and polls an inverter whose countdown ran out;
// and the 16-byte state message to the panels (byte 2i connected flag,
// byte 2i+1 connection counter of inverter i, bytes 8 to 15 zero): an
// inverter is connected while its last poll got a valid answer, and the
// counter counts such polls.
//
// A stop-flag part of the part frame: stop makes the thread leave, empties
// the queue and clears the per-inverter state bytes. Routed telegrams are
// taken from the queue and dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "config.h"
#include "part_frame.h"
#include "parts.h"

constexpr uint32_t WR_STATE_SIZE = 16;

template <int N>
class CWrPart : public CDaemonPart {
 public:
  using Devices = _net_device_config<N>[WR_DEVICE_COUNT];

  // devices: the part's four settings records inside config. state_msg_id:
  // the id of the part's 16-byte state message.
  CWrPart(PartId id, CConfig& config, Devices& devices, PartOutlets outlets, int32_t state_msg_id);
  ~CWrPart() override;

  // Sends the 16-byte state message to all panels.
  void send_status() override;

  // The 16 bytes of the state message.
  void state_bytes(uint8_t out[WR_STATE_SIZE]) const;

  // Run-time state, for the status message and tests.
  bool inverter_enabled(int i) const { return m_devices[i].UseIt != 0; }
  int countdown(int i) const { return m_countdown[i].load(); }
  uint8_t connected(int i) const { return m_connected[i].load(); }
  uint8_t connect_count(int i) const { return m_connect_count[i].load(); }
  // Number of per-second steps the thread made since the part was built.
  int second_steps() const { return m_second_steps.load(); }

 protected:
  // One poll of inverter i (part thread). The SMA and Fronius parts have no
  // device protocol and poll nothing.
  virtual void poll(int i) { (void)i; }

  // True while device work may go on: not stopping, no re-initialisation,
  // no shutdown, inverter i still enabled.
  bool may_continue(int i) const;
  // The end of a poll of inverter i: answered when it gave a valid answer.
  // Only then does it count as connected and its connection counter rise;
  // a refused connection, or one it accepts and then stays silent on (off
  // behind a converter, or sharing the port by its address), clears the
  // flag.
  void note_answer(int i, bool answered);

  bool open_device() override;
  void close_device() override;
  void interrupt_device() override;
  void turn() override;

  CConfig& m_config;
  Devices& m_devices;
  CReadingOutlet m_publish;  // the part's only way to the router

 private:
  std::function<void(int32_t id, uint32_t size, const void* data)> m_send_to_panels;
  const int32_t m_state_msg_id;
  std::atomic<bool> m_closing{false};
  std::atomic<time_t> m_last_second{0};
  std::atomic<int> m_second_steps{0};
  std::atomic<int> m_countdown[WR_DEVICE_COUNT] = {};
  std::atomic<uint8_t> m_connected[WR_DEVICE_COUNT] = {};
  std::atomic<uint8_t> m_connect_count[WR_DEVICE_COUNT] = {};
};

// An inverter part with settings and the countdown thread but no device
// protocol (SMA, Fronius): it polls and publishes nothing, so its state
// message always carries 16 zero bytes.
template <int N, PartId Id, _net_device_config<N> (CConfig::*Devices)[WR_DEVICE_COUNT],
          int32_t StateMsgId>
class CWrIdlePart : public CWrPart<N> {
 public:
  // Outlets left empty: the process router, and no panels.
  explicit CWrIdlePart(CConfig& config, PartOutlets outlets = {})
      : CWrPart<N>(Id, config, config.*Devices, std::move(outlets), StateMsgId) {}
};

// The connection counter after one more successful connect: 0 goes to 2,
// 255 wraps to 0, anything else counts up by one.
uint8_t NextConnectCount(uint8_t count);

extern template class CWrPart<WR_KOSTAL_UNIT_COUNT>;
extern template class CWrPart<WR_FRONIUS_UNIT_COUNT>;
