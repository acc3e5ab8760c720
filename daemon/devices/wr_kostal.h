// The Kostal inverter part: polls up to four inverters over TCP. Each poll
// opens a connection, sends four 8-byte requests one after the other, reads
// a fixed-length answer to each, closes the connection and publishes the
// decoded values (energy counters, state, string and phase values) as WRITE
// telegrams to the data points of the value slots, routed with channel 37.
// The connection state of the inverters goes to the panels as message 58.
#pragma once

#include <atomic>
#include <cstdint>

#include "devices/wr_part.h"
#include "log_limit.h"
#include "msg_ids.h"

constexpr int KOSTAL_REQUEST_SIZE = 8;
constexpr int KOSTAL_REQUEST_COUNT = 4;
constexpr int KOSTAL_MAX_ANSWER = 73;
// Start byte of request and answer frames.
constexpr uint8_t KOSTAL_START = 0x62;
// Answer frame: start byte, inverter address, two bytes not looked at, the
// command answered, the data from offset 5 on, a checksum that makes all
// bytes but the last add up to 0, and a closing byte.
constexpr int KOSTAL_ANSWER_ADDRESS = 1;
constexpr int KOSTAL_ANSWER_COMMAND = 4;

// Value slots of one inverter.
enum KostalSlot {
  KOSTAL_SLOT_TOTAL_ENERGY = 0,
  KOSTAL_SLOT_DAY_ENERGY = 1,
  KOSTAL_SLOT_STATE = 2,
  KOSTAL_SLOT_STATE_TEXT = 3,
  KOSTAL_SLOT_FAULT = 4,
  KOSTAL_SLOT_FAULT_CODE = 5,
  KOSTAL_SLOT_STRINGS = 6,  // voltage, current, power of string s at 6 + 3 s
  KOSTAL_SLOT_PHASES = 15,  // voltage, current, power of phase p at 15 + 3 p
  KOSTAL_SLOT_STRING_POWER_SUM = 24,
  KOSTAL_SLOT_PHASE_POWER_SUM = 25,
};

// One request of a poll: its command byte and the length of its answer.
struct KostalRequest {
  uint8_t command;
  int answer_length;
};
// In the order they are sent: total energy, day energy, state, values.
extern const KostalRequest kKostalRequests[KOSTAL_REQUEST_COUNT];

class CQuarzel_WR_Kostal : public CWrPart<WR_KOSTAL_UNIT_COUNT> {
 public:
  static constexpr int kConnectTimeoutMs = 7000;
  static constexpr int kAnswerTimeoutMs = 3000;

  // Outlets left empty: the process router, and no panels.
  explicit CQuarzel_WR_Kostal(CConfig& config, PartOutlets outlets = {});

  // The request frame for inverter address id and a command: 0x62, id,
  // 0x03, id, 0x00, command, checksum (bytes 0 to 6 add up to 0), 0x00.
  static void BuildRequest(uint8_t id, uint8_t command, uint8_t out[KOSTAL_REQUEST_SIZE]);
  // True when answer (length bytes) is the answer of inverter id to
  // command: start byte, address, command and checksum.
  static bool AnswerValid(uint8_t id, uint8_t command, const uint8_t* answer, int length);
  // The text of a state byte ("------" for an unknown state).
  static const char* StateText(uint8_t state);

  // One poll of inverter i: connect, the four requests, publish, close.
  void poll(int i) override;
  // Sends one request on sock and reads its answer of exactly length bytes,
  // the whole answer within the answer wait. 1 when the whole answer
  // arrived, else 0.
  int PutData(int i, int sock, const uint8_t request[KOSTAL_REQUEST_SIZE], uint8_t* answer,
              int length);
  // Publishes one value of inverter i's slot to the slot's data point.
  void send_value(int i, int slot, double value);

  // The waits for a connect and for each whole answer (tests shorten them).
  void set_timeouts(int connect_ms, int answer_ms);

 protected:
  void close_device() override;

 private:
  int connect_inverter(int i, const char* host, int port);
  void publish(int i, int request, const uint8_t* answer);
  void publish_state(int i, const uint8_t* answer);
  void publish_values(int i, const uint8_t* answer);
  // Voltage, current and power (three 2-byte fields) into three slots from
  // slot on; returns the power.
  double publish_triple(int i, int slot, const uint8_t* fields);
  void send_state_text(int i, uint8_t state);
  // What inverter i gave for its slot, as the reading gate makes it.
  void send_reading(int i, int slot, const _eib_unit& unit, const DeviceValue& value);

  std::atomic<int> m_connect_ms{kConnectTimeoutMs};
  std::atomic<int> m_answer_ms{kAnswerTimeoutMs};
  // Inverter i's last connect failed and was logged: an inverter that is
  // off for the night is not logged again at every poll until it answers.
  bool m_failing[WR_DEVICE_COUNT] = {};
  // Answers that failed their checks; peer-caused, so limited.
  CLogLimit m_log;
};
