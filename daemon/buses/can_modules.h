// The devices on the CAN bus and their data points: up to 24 Ostavo nodes
// (CCan_Master: 9 digital outputs, 2 digital inputs, 8 analog inputs, 8
// object values; telegrams with CMD_RESPONSE) and the HHIO56 and HHIO8 I/O
// modules (CCan_HHIO: announced by serial number, given their node number,
// started with NMT; telegrams with CMD_WRITE).
//
// The handlers work on the module records of a _can_units_config and say
// what is to be sent as a list of actions (frames, telegrams, pauses, log
// lines) that the CAN part carries out once it has released the records.
// They take no lock themselves: the caller serialises all calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buses/can_adapter.h"
#include "device_reading.h"
#include "eib_telegram.h"
#include "settings_buses.h"

// Object and subindex range of the Ostavo object values.
constexpr uint16_t CAN_OBJECT_VALUES = 0x2510;
// Device-type object every module answers once it runs.
constexpr uint16_t CAN_OBJECT_DEVICE_TYPE = 0x1000;
// Pause between the node assignment of a module and its start.
constexpr int CAN_ASSIGN_PAUSE_MS = 200;

struct CanAction {
  enum Kind : uint8_t { SendFrame, RouteTelegram, Pause, Log };
  Kind kind = SendFrame;
  bool trace = false;  // SendFrame: write trace after sending
  _can_frame frame;
  CGatedTelegram telegram;  // RouteTelegram: made by the reading gate
  int pause_ms = 0;
  std::string text;
};

// The actions of one handler call, in order.
struct CanActions {
  std::vector<CanAction> items;

  void frame(const _can_frame& f, bool trace);
  // A value telegram the CAN part's reading gate made.
  void telegram(const CGatedTelegram& t);
  void pause(int ms);
  void log(std::string text);
};

// The Ostavo nodes (records Ostavo[0..23]).
class CCan_Master {
 public:
  // gate: the CAN part's reading gate, which every value of a node passes.
  CCan_Master(_can_units_config& units, CReadingGate& gate) : m_units(units), m_gate(gate) {}

  // Changed values the nodes reported as CMD_RESPONSE telegrams, as the
  // gate makes them; forced: every value that passed it again.
  void send_values(bool force, CanActions& out);
  // 1 when the frame belonged to a configured node.
  int OnCanFrame(const _can_frame& frame, CanActions& out);
  // READ: every value again; WRITE: the digital outputs of that address.
  void OnTelegram(const _eib_telegram& t, CanActions& out);
  // The output frames 0x200 + node (outputs 0 to 7) and 0x300 + node
  // (output 8) of one node.
  void send_outputs(int index, CanActions& out);

 private:
  struct LastSent {
    uint8_t outputs[9];
    uint8_t inputs[2];
    double analog[8];
    double objects[8];
  };

  // Which values a node reported (or, for an output, was given), and which
  // of them were sent.
  struct Reported {
    bool outputs[9];
    bool inputs[2];
    bool analog[8];
    bool objects[8];
  };
  void publish(int point, const _eib_unit& unit, double value, bool force, CanActions& out);

  _can_units_config& m_units;
  CReadingGate& m_gate;
  LastSent m_last[CAN_MASTER_COUNT] = {};
  Reported m_reported[CAN_MASTER_COUNT] = {};
  Reported m_sent[CAN_MASTER_COUNT] = {};  // sent since the part started
};

// The HHIO56 (records HHIO56[0..5]) and HHIO8 (HHIO8[0..7]) modules.
class CCan_HHIO {
 public:
  // gate: the CAN part's reading gate, which every analog reading passes
  // (the gate knows HHIO56 module i's input j as 4 i + j).
  CCan_HHIO(_can_units_config& units, CReadingGate& gate) : m_units(units), m_gate(gate) {}

  // The daemon's own source address for the analog telegrams.
  void set_sender(const uint8_t addr[3]);

  void send_values(bool force, CanActions& out);
  int OnCanFrame(const _can_frame& frame, CanActions& out);
  // WRITE only: the digital points of that address.
  void OnTelegram(const _eib_telegram& t, CanActions& out);
  void send_outputs_hhio8(int index, CanActions& out);
  void send_outputs_hhio56(int index, CanActions& out);
  // Gives the configured module of that serial number its node number
  // and starts it.
  void assign_node(uint32_t serial, CanActions& out);

  // A digital point's state, as the gate makes it.
  void publish_digital(int point, const _eib_unit& unit, bool on, CanActions& out);

  // Whether module records are configured (node number and serial set).
  static bool configured(const _can_node& node) { return node.Node_Id != 0 && node.Serial != 0; }

 private:
  // What was sent last, and whether the module reported its analog
  // inputs or its digital states yet and they were sent: the first report
  // is sent whole, whatever the values started at.
  struct LastSent56 {
    uint16_t analog[4];
    uint8_t inputs[7];
    uint8_t outputs[7];
    bool analog_reported;
    bool analog_sent;
    bool digital_reported;
    bool digital_sent;
  };
  struct LastSent8 {
    uint8_t inputs[8];
    uint8_t outputs[8];
    bool reported;
    bool sent;
  };

  _can_units_config& m_units;
  CReadingGate& m_gate;
  uint8_t m_sender[3] = {};
  LastSent56 m_last56[CAN_HHIO56_COUNT] = {};
  LastSent8 m_last8[CAN_HHIO8_COUNT] = {};
};
