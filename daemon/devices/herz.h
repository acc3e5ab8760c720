// The boiler part: reads the text status output of a heating boiler on a
// serial line (quarzel_herz.ini) and publishes its values on router
// channel 15. It only listens; routed telegrams are thrown away.
//
// m_protokoll chooses the boiler:
// - 0, Herz: lines ended by CR or LF of space-separated values headed by
//   date and time; value n goes to slot n (at most 64). A line with a word
//   containing "Datum" or "Uhrzeit" is a heading. Every value of every line
//   is sent.
// - 1, Froeling: lines ended by LF of "name;value"; the name picks the slot
//   (CQuarzel_FROELING). A value is sent when it changed or the send-all
//   flag (set at start and every 60 counted seconds) is set.
// - other values read nothing.
#pragma once

#include "devices/serial_device.h"

class CQuarzel_HERZ;

// The Froeling line reader and converter; works on the boiler part's port,
// buffer and slots.
class CQuarzel_FROELING {
 public:
  explicit CQuarzel_FROELING(CQuarzel_HERZ& part) : m_part(part) {}
  // Reads one line: 1 when it ended (LF) or the buffer is full, 0 when the
  // line stayed silent or the port closed, or when its start was not read
  // (the part's began_whole). A CR ends the text in place.
  int got();
  // Converts the "name;value" line in the buffer.
  void parse_line();
  // The slot of a parameter name; -1 for names without a slot.
  static int slot_of(const char* name);

 private:
  CQuarzel_HERZ& m_part;
};

class CQuarzel_HERZ : public CSerialDevicePart {
 public:
  static constexpr int kProtocolHerz = 0;
  static constexpr int kProtocolFroeling = 1;
  static constexpr int kMaxWords = HERZ_UNIT_COUNT;

  explicit CQuarzel_HERZ(CConfig& config, PartOutlets outlets = {});

  // Reads one Herz line (ended by CR or LF) into the buffer: 1 when it
  // ended or the buffer is full, 0 when the line stayed silent or the port
  // closed, or when its start was not read (began_whole).
  int got();
  // Converts the Herz line in the buffer.
  void parse_line();

  CQuarzel_FROELING& froeling() { return m_froeling; }

 protected:
  void load_settings() override;
  bool receive() override;

 private:
  CQuarzel_FROELING m_froeling;
};
