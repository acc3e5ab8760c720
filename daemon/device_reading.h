// The gate every value a device link reads passes before its part hands it
// to the router: a finite number, parsed whole from the device's text or
// taken from its frame, that its data point's EIS type carries as it is. A
// value that is none, one outside what the type carries (the encoder would
// clamp or cut it), or one the device's answer did not hold is not
// published (the data point keeps its value); one log line tells of it per
// data point and outage, and the point's next value that passes ends the
// outage. A value that passes goes on unchanged.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "eib_unit.h"

// The number a device's text holds: the whole text, blanks around it
// aside, is one number ("65.5", "-3", "+1e3"). False for an empty text, a
// text with anything else in it ("65.5abc", "abc") and a number that is not
// finite ("nan", "inf").
bool ParseReading(std::string_view text, double* value);

class CReadingGate {
 public:
  // Data points in an outage that are remembered; refusals of further
  // points are not logged until remembered points get numbers again.
  static constexpr size_t kMaxPoints = 1024;

  // who: the part's name that heads the log lines.
  explicit CReadingGate(std::string who);

  // A number the device sent for data point `point` (a number of the
  // part's own: slot, entry, meter and record), whose data point is unit:
  // true when it is finite and unit's EIS type carries it (EisCarries).
  // Shown, when given, is the device's text it came from, for the log line.
  bool pass(int point, const _eib_unit& unit, double value, std::string_view shown = {});
  // A device's text for the data point: true when it is one finite number
  // (ParseReading) that passes, which value receives.
  bool pass_text(int point, const _eib_unit& unit, std::string_view text, double* value);
  // The device's answer did not hold the data point's value (why tells
  // where it was looked for): nothing is published. It begins an outage of
  // the point like a value that is no number.
  void missing(int point, const char* name, std::string_view why);

 private:
  // Notes point in an outage; true when this begins it (it is then logged).
  bool begin_outage(int point);

  const std::string m_who;
  std::mutex m_lock;
  std::set<int> m_refusing;  // points in an outage
};
