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
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "eib_telegram.h"
#include "eib_unit.h"

// The number a device's text holds: the whole text, blanks around it
// aside, is one decimal number ("65.5", "-3", "+1e3"). False for an empty
// text, a text with anything else in it ("65.5abc", "abc"), a hexadecimal
// one ("0x20") and a number that is not finite ("nan", "inf", "1e999").
bool ParseReading(std::string_view text, double* value);

// What a device gave for a data point: a number, a text (a state name, a
// date or time column as the device wrote it) or a date.
struct DeviceValue {
  enum class Kind : uint8_t { Number, Text, Date };
  Kind kind = Kind::Number;
  double number = 0;
  std::string text;
  uint8_t date[3] = {};  // day 1..31, month 1..12, year 0..99 (EisIsDate)

  static DeviceValue Number(double value);
  static DeviceValue Text(std::string_view text);
  static DeviceValue Date(int day, int month, int year_of_century);
};

// The date a device's text spells: "day.month.year" with a year of two or
// four digits (17.12.26, 17.12.2026). False for anything else or a day
// that is none of the calendar (EisIsDate: 31.02.26, a four-digit year
// before 2000 or after 2099).
bool ParseDate(std::string_view text, uint8_t out[3]);

// A value telegram to a data point that the reading gate made of a device's
// reading: the only form in which a device part hands a reading to the
// router. Default-made it carries nothing (no group address, which the
// router refuses).
// The origin of a reading as the reading gate made it: the router takes
// such a telegram as a device's reading and gives it its own origin.
constexpr uint8_t FROM_DEVICE_READING = 13;
static_assert(FROM_DEVICE_READING != FROM_LOGIC_READ_BACK, "a reading is no logic read-back");

class CGatedTelegram {
 public:
  CGatedTelegram() = default;
  const _eib_telegram& telegram() const { return m_tel; }

 private:
  friend class CReadingGate;
  _eib_telegram m_tel;
};

// A device part's way to the router: it carries only telegrams the reading
// gate made, so no reading reaches a data point past the gate. A part takes
// its router outlet into it at construction and keeps no other.
class CReadingOutlet {
 public:
  using Send = std::function<void(const _eib_telegram&, int channel)>;
  CReadingOutlet() = default;
  // send: the router (empty: the process router SendNetvar); channel: the
  // part's router channel.
  CReadingOutlet(Send send, int channel);
  void send(const CGatedTelegram& gated) const;

 private:
  Send m_send;
  int m_channel = 0;
};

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

  // The value telegram (command cmd, from source) of what the device gave
  // for data point `point`, when the point's type carries it as it is: a
  // number on a number or text point (EisCarries); a text on a text point
  // (its first 14 characters), on a number point when it is one number
  // (ParseReading), on a date point when it is a date (ParseDate); a date
  // on a date or text point when it is a day of the calendar (EisIsDate: a
  // date the device marks invalid is none). A time is one of the clock
  // (EisCarries). Anything else is refused with the gate's one line per
  // point and outage, and out is left as it was. The telegram passed is
  // kept for repeat. Shown: the device's text for the log line.
  bool telegram(int point, const _eib_unit& unit, const DeviceValue& value, uint8_t cmd,
                const uint8_t source[3], CGatedTelegram* out, std::string_view shown = {});
  // A value a device asks to write to the data point (a remote control's
  // key): made and refused as a reading's telegram (WRITE, number), but
  // the router takes it as the daemon's own write, which waits for a bus
  // that carries the address. Not kept for repeat.
  bool command(int point, const _eib_unit& unit, double value, const uint8_t source[3],
               CGatedTelegram* out);
  // The last telegram that passed for the point, for a part that sends its
  // values again (a minute's send-all, a read request): false when none
  // passed since the part's start or the point is in an outage, so that
  // only values read go out again.
  bool repeat(int point, CGatedTelegram* out) const;
  // The same, with the order in which the telegrams passed (larger: later).
  bool repeat(int point, CGatedTelegram* out, uint64_t* order) const;
  // Forgets the telegrams kept for repeat (the part's settings changed).
  void forget_passed();

 private:
  // Refuses value for the point with the gate's line (lock held).
  void refuse_locked(int point, const _eib_unit& unit, const DeviceValue& value,
                     std::string_view shown);

  // Notes point in an outage; true when this begins it (it is then logged).
  bool begin_outage(int point);

  const std::string m_who;
  mutable std::mutex m_lock;
  std::set<int> m_refusing;  // points in an outage
  struct Passed {
    _eib_telegram tel;
    uint64_t order;
  };
  std::map<int, Passed> m_passed;  // the last telegram passed per point
  uint64_t m_passed_count = 0;
};
