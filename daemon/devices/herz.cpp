#include "devices/herz.h"

#include <cstring>
#include <string>
#include <vector>

#include "log.h"
#include "number_text.h"
#include "parts.h"

namespace {

// Froeling parameter names and their slots; a slot of -1 is a name the
// boiler sends that carries no value for us.
struct FroelingName {
  const char* name;
  int slot;
};
const FroelingName kFroelingNames[] = {
    {"KEST", 0},  {"AGT", 1},   {"REO2", 2},  {"EINS", 3},  {"PIST", 5},  {"PUOB", 6},
    {"PUUN", 7},  {"RLTP", 8},  {"PRIL", 9},  {"SEKL", 10}, {"TERT", 11}, {"TFR", 12},
    {"VL1S", 14}, {"VL2I", 15}, {"VL2S", 16}, {"AT", 17},   {"AZTN", 18}, {"AZTT", 19},
    {"KZTN", 20}, {"KZTT", 21}, {"OEKZ", 22}, {"BSTD", 23}, {"PUI", 24},  {"PUS", 25},
    {"ERRO", 26}, {"IAUA", -1}, {"ACUA", -1}, {"ACAC", -1}, {"$", -1},
};

// A reader step shared by both line formats: log the byte, cut an overlong
// line, else store it. Returns true when the line is full.
bool line_full(const char* who, int position, uint8_t byte, bool log_read) {
  if (log_read) write_log("%s::got %02d: %c-0x%02X\n", who, position, byte, byte);
  return position > CSerialDevicePart::kLastPosition;
}

}  // namespace

// ------------------------------------------------------------ boiler part

CQuarzel_HERZ::CQuarzel_HERZ(CConfig& config, PartOutlets outlets)
    : CSerialDevicePart(GetPartDescriptor(PART_HERZ), config, std::move(outlets)),
      m_froeling(*this) {}

void CQuarzel_HERZ::load_settings() {
  take_settings(config().m_herz_config);
  set_send_all(true);
}

bool CQuarzel_HERZ::receive() {
  if (protokoll() == kProtocolHerz) {
    if (got() != 1) return false;
    parse_line();
    return true;
  }
  if (protokoll() == kProtocolFroeling) {
    if (m_froeling.got() != 1) return false;
    m_froeling.parse_line();
    return true;
  }
  return false;
}

int CQuarzel_HERZ::got() {
  char* buf = buffer();
  int position = 0;
  const int read = read_bytes([&](uint8_t byte) {
    if (line_full("CQuarzel_HERZ", position, byte, log_serial_read())) return ByteStep::Done;
    if (byte == '\r' || byte == '\n') {
      buf[position] = 0;
      return ByteStep::Done;
    }
    buf[position++] = static_cast<char>(byte);
    return ByteStep::Next;
  });
  // The end of a line whose start was not read would put its values into
  // the first columns.
  return read == 1 && began_whole() ? 1 : 0;
}

void CQuarzel_HERZ::parse_line() {
  std::vector<std::string> words;
  const char* p = buffer();
  while (*p != 0 && static_cast<int>(words.size()) < kMaxWords) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p != 0 && *p != ' ') ++p;
    if (p > start) words.emplace_back(start, p);
  }
  for (size_t n = 0; n < words.size(); ++n) {
    // A heading names the columns: conversion stops at its first word.
    if (words[n].find("Datum") != std::string::npos ||
        words[n].find("Uhrzeit") != std::string::npos) {
      return;
    }
    // Every column goes out as the device wrote it: a number on a number
    // point, the date on a date point, any column on a text point. Noise
    // on the line carries none and changes nothing.
    take_reading(static_cast<int>(n), DeviceValue::Text(words[n]), true);
  }
}

// ------------------------------------------------------------ Froeling

int CQuarzel_FROELING::slot_of(const char* name) {
  for (const FroelingName& entry : kFroelingNames) {
    if (strcmp(entry.name, name) == 0) return entry.slot;
  }
  return -1;
}

int CQuarzel_FROELING::got() {
  char* buf = m_part.buffer();
  int position = 0;
  const int read = m_part.read_bytes([&](uint8_t byte) {
    using Step = CSerialDevicePart::ByteStep;
    if (line_full("CQuarzel_FROELING", position, byte, m_part.log_serial_read())) {
      return Step::Done;
    }
    if (byte == '\n') {
      buf[position] = 0;
      return Step::Done;
    }
    // A CR ends the text where it stands; reading goes on to the LF.
    buf[position++] = byte == '\r' ? 0 : static_cast<char>(byte);
    return Step::Next;
  });
  // The end of a line whose start was not read could name another value.
  return read == 1 && m_part.began_whole() ? 1 : 0;
}

void CQuarzel_FROELING::parse_line() {
  const char* line = m_part.buffer();
  const char* sep = strchr(line, ';');
  if (sep == nullptr || sep == line || sep[1] == 0) return;
  const std::string name(line, sep);
  const char* text = sep + 1;
  const int slot_no = slot_of(name.c_str());
  if (slot_no < 0) return;
  // A state text is a text (on a text point; a number point takes only a
  // number); a changed text is a changed value.
  m_part.take_reading(slot_no, DeviceValue::Text(text));
}
