// The common shape of the device parts that listen to a device on a serial
// line and turn what it sends into data-point values: the boiler part
// (quarzel_herz.ini), the VBus part (quarzel_vbus.ini) and the weather
// station part (quarzel_serial.ini). Stop-flag parts of the part frame:
//
// - start opens the port with the line codes of the part's settings and
//   takes a copy of the settings (the value slots with their data points,
//   the daemon's own source address, the serial read log switch);
// - stop closes the port, which ends the part's device work; the frame then
//   empties the queue and waits for the thread;
// - each turn counts wall-clock seconds (clock seam) and sets the send-all
//   flag every 60 of them, receives one line or frame from the port and
//   converts it (clearing the send-all flag), and ends the device work for
//   good when the port is no longer open (also when it never opened): the
//   part no longer reports itself running until the next start; a device
//   that sent nothing readable for a minute does not answer (the part
//   frame's device 0) until it sends again;
// - routed telegrams are taken from the queue and thrown away.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "devices/serial_serial.h"
#include "part_frame.h"

class CSerialDevicePart : public CDaemonPart {
 public:
  static constexpr int kBufferSize = 4096;
  // Received bytes beyond this position end a line or frame as it is.
  static constexpr int kLastPosition = 4093;
  // Silent one-byte reads in a row after which a reader gives up.
  static constexpr int kMaxMisses = 22;
  static constexpr int kMissSleepMs = 10;
  static constexpr int kSendAllSeconds = 60;
  // Seconds without anything read after which the device does not answer.
  static constexpr int kSilentSeconds = 60;

  // The router channel is the descriptor's. Outlets left empty default to
  // the process router.
  CSerialDevicePart(const PartDescriptor& descriptor, CConfig& config, PartOutlets outlets);
  ~CSerialDevicePart() override;

  const CSerial_Serial& port() const { return m_port; }
  // A copy of value slot n (all zero for an unknown slot).
  _eib_unit slot(int n) const;
  int slot_count() const;
  bool send_all() const { return m_send_all.load(); }

  // --- used by the protocol readers of the parts (part thread only) ---

  // What a reader does with one received byte.
  enum class ByteStep { Next, Done };
  // Zeroes the receive buffer and reads single bytes, handing each to
  // on_byte, until it answers Done (1), the 22nd silent read in a row, a
  // closed port or a reload of the settings waiting for the turn (0).
  int read_bytes(const std::function<ByteStep(uint8_t byte)>& on_byte);
  // Whether the line or frame the last read_bytes ended began where the
  // device began it: not the first one after the port opened, nor the first
  // after a read that gave up in the middle of one (a silence, a reload of
  // the settings), which are the end of one whose start was not read. A
  // reader of lines without a start mark drops such a line.
  bool began_whole() const { return m_began_whole; }
  char* buffer() { return m_buffer; }
  CSerial_Serial& line() { return m_port; }
  bool log_serial_read() const { return m_log_read; }

  // Hands what the device gave for slot n to the reading gate (the gate
  // knows the slot as point n): a value its data point's type carries
  // becomes the slot's value and goes to the router as the gate made it,
  // when it changed the slot's bytes, when the send-all flag is set or
  // with always; anything else publishes nothing (the gate tells of it).
  // True when it passed. Shown: the device's text for the gate's line.
  bool take_reading(int n, const DeviceValue& value, bool always = false,
                    std::string_view shown = {});

 protected:
  // Copies the part's settings record; called by open_device.
  virtual void load_settings() = 0;
  template <int N>
  void take_settings(const _serial_device_config<N>& c) {
    m_protokoll = c.m_protokoll;
    m_path = c.m_comm_port;
    m_baud_code = c.m_baudrate;
    m_databit_code = c.m_databit;
    m_parity_code = c.m_parity;
    m_stopbit_code = c.stopbit;
    std::lock_guard<std::mutex> lock(m_slots_lock);
    m_slots.assign(c.Unit, c.Unit + N);
  }
  // Receives and converts one line or frame; true when one was converted.
  virtual bool receive() = 0;
  // Called in the thread's first turn after a start and when the device
  // work ends.
  virtual void on_enter() {}
  virtual void on_leave() {}

  bool open_device() override;
  void close_device() override;
  void interrupt_device() override;
  void turn() override;

  CConfig& config() { return m_config; }
  int32_t protokoll() const { return m_protokoll; }
  void set_send_all(bool on) { m_send_all.store(on); }

 private:
  void count_seconds();

  CConfig& m_config;
  CReadingOutlet m_publish;  // the part's only way to the router
  CSerial_Serial m_port;

  // Settings copied at start (part thread reads them while it runs).
  int32_t m_protokoll = 0;
  std::string m_path;
  int32_t m_baud_code = 0;
  int32_t m_databit_code = 0;
  int32_t m_parity_code = 0;
  int32_t m_stopbit_code = 0;
  uint8_t m_own_addr[3] = {0, 0, 0};
  bool m_log_read = false;

  mutable std::mutex m_slots_lock;  // m_slots only; never held while sending
  std::vector<_eib_unit> m_slots;

  std::atomic<bool> m_device_up{false};
  std::atomic<bool> m_send_all{false};
  bool m_entered = false;  // part thread
  time_t m_last_second = 0;
  int m_seconds = 0;
  time_t m_heard_at = 0;  // when the device last sent what was read (part thread)
  // The next byte begins a line or frame (part thread).
  bool m_at_start = false;
  bool m_began_whole = false;  // part thread
  char m_buffer[kBufferSize] = {};
};
