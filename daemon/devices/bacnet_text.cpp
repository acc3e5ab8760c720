/*
 * Turns decoded BACnet values and protocol result codes into readable text, and values into plain
 * numbers. Both value conversions branch on the tag of the Value; the property it was read from
 * matters only for enumerated values, where it selects the name table. Names come from constant
 * tables indexed by the number in the message, looked up through one bounds-checked helper that
 * gives null past the end, so each caller picks its own fallback text. Value texts start with
 * "BACnet::", while the reject, abort and BVLC texts are bare constant strings. Nothing is kept
 * between calls.
 */
#include "devices/bacnet_text.h"

#include <limits>

#include "log.h"

namespace bacnet {

namespace {

// N is deduced from the array argument, so the bound follows the table when entries are added. It
// works on real arrays only; a table passed on as a plain pointer would not compile.
template <size_t N>
const char* name_of(const char* const (&names)[N], uint32_t v) {
  // v is unsigned, so this one comparison covers the whole range. The null result has to be tested
  // before it is added to a std::string.
  return v < N ? names[v] : nullptr;
}

// The position is the object type number, so entries may only be appended, never sorted or
// removed. For example "device" stands at index 8, the value of OBJECT_DEVICE. The last entry is
// 50.
const char* const kObjectTypes[] = {"analog-input",
                                    "analog-output",
                                    "analog-value",
                                    "binary-input",
                                    "binary-output",
                                    "binary-value",
                                    "calendar",
                                    "command",
                                    "device",
                                    "event-enrollment",
                                    "file",
                                    "group",
                                    "loop",
                                    "multi-state-input",
                                    "multi-state-output",
                                    "notification-class",
                                    "program",
                                    "schedule",
                                    "averaging",
                                    "multi-state-value",
                                    "trend-log",
                                    "life-safety-point",
                                    "life-safety-zone",
                                    "accumulator",
                                    "pulse-converter",
                                    "event-log",
                                    "global-group",
                                    "trend-log-multiple",
                                    "load-control",
                                    "structured-view",
                                    "access-door",
                                    "timer",
                                    "access-credential",
                                    "access-point",
                                    "access-rights",
                                    "access-user",
                                    "access-zone",
                                    "credential-data-input",
                                    "network-security",
                                    "bitstring-value",
                                    "characterstring-value",
                                    "date-pattern-value",
                                    "date-value",
                                    "datetime-pattern-value",
                                    "datetime-value",
                                    "integer-value",
                                    "large-analog-value",
                                    "octetstring-value",
                                    "positive-integer-value",
                                    "time-pattern-value",
                                    "time-value"};
// Indexed by the event-state number: 0 is "normal", 5 is "life-safety-alarm".
const char* const kEventStates[] = {"normal",     "fault",     "offnormal",
                                    "high-limit", "low-limit", "life-safety-alarm"};
const char* const kPolarity[] = {"normal", "reverse"};
// Used for every enumerated present-value, which is taken to be that of a binary object; the
// object type is not known here.
const char* const kBinaryPv[] = {"inactive", "active"};
// The "reserved" entry at 11 holds a place in the numbering. Without it "communication-failure"
// would move from 12 to 11.
const char* const kReliability[] = {"no-fault-detected",
                                    "no-sensor",
                                    "over-range",
                                    "under-range",
                                    "open-loop",
                                    "shorted-loop",
                                    "no-output",
                                    "unreliable-other",
                                    "process-error",
                                    "multi-state-fault",
                                    "configuration-error",
                                    "reserved",
                                    "communication-failure",
                                    "member-fault"};
// The last entry, index 3, matches SEGMENTATION_NONE, the value the local device object reports
// for itself.
const char* const kSegmentation[] = {"segmented-both", "segmented-transmit", "segmented-receive",
                                     "no-segmentation"};
const char* const kSystemStatus[] = {"operational",       "operational-read-only",
                                     "download-required", "download-in-progress",
                                     "non-operational",   "backup-in-progress"};
const char* const kNodeTypes[] = {"unknown",        "system",   "network",    "device",
                                  "organizational", "area",     "equipment",  "point",
                                  "collection",     "property", "functional", "other"};
// Engineering units, the common part of the list (others print as numbers).
const char* const kUnits[] = {"square-meters",
                              "square-feet",
                              "milliamperes",
                              "amperes",
                              "ohms",
                              "volts",
                              "kilovolts",
                              "megavolts",
                              "volt-amperes",
                              "kilovolt-amperes",
                              "megavolt-amperes",
                              "volt-amperes-reactive",
                              "kilovolt-amperes-reactive",
                              "megavolt-amperes-reactive",
                              "degrees-phase",
                              "power-factor",
                              "joules",
                              "kilojoules",
                              "watt-hours",
                              "kilowatt-hours",
                              "btus",
                              "therms",
                              "ton-hours",
                              "joules-per-kilogram-dry-air",
                              "btus-per-pound-dry-air",
                              "cycles-per-hour",
                              "cycles-per-minute",
                              "hertz",
                              "grams-of-water-per-kilogram-dry-air",
                              "percent-relative-humidity",
                              "millimeters",
                              "meters",
                              "inches",
                              "feet",
                              "watts-per-square-foot",
                              "watts-per-square-meter",
                              "lumens",
                              "luxes",
                              "foot-candles",
                              "kilograms",
                              "pounds-mass",
                              "tons",
                              "kilograms-per-second",
                              "kilograms-per-minute",
                              "kilograms-per-hour",
                              "pounds-mass-per-minute",
                              "pounds-mass-per-hour",
                              "watts",
                              "kilowatts",
                              "megawatts",
                              "btus-per-hour",
                              "horsepower",
                              "tons-refrigeration",
                              "pascals",
                              "kilopascals",
                              "bars",
                              "pounds-force-per-square-inch",
                              "centimeters-of-water",
                              "inches-of-water",
                              "millimeters-of-mercury",
                              "centimeters-of-mercury",
                              "inches-of-mercury",
                              "degrees-celsius",
                              "degrees-kelvin",
                              "degrees-fahrenheit",
                              "degree-days-celsius",
                              "degree-days-fahrenheit",
                              "years",
                              "months",
                              "weeks",
                              "days",
                              "hours",
                              "minutes",
                              "seconds",
                              "meters-per-second",
                              "kilometers-per-hour",
                              "feet-per-second",
                              "feet-per-minute",
                              "miles-per-hour",
                              "cubic-feet",
                              "cubic-meters",
                              "imperial-gallons",
                              "liters",
                              "us-gallons",
                              "cubic-feet-per-minute",
                              "cubic-meters-per-second",
                              "imperial-gallons-per-minute",
                              "liters-per-second",
                              "liters-per-minute",
                              "us-gallons-per-minute",
                              "degrees-angular",
                              "degrees-celsius-per-hour",
                              "degrees-celsius-per-minute",
                              "degrees-fahrenheit-per-hour",
                              "degrees-fahrenheit-per-minute",
                              "no-units",
                              "parts-per-million",
                              "parts-per-billion",
                              "percent",
                              "percent-per-second",
                              "per-minute",
                              "per-second",
                              "psi-per-degree-fahrenheit",
                              "radians",
                              "revolutions-per-minute"};
// Weekdays count from 1 (Monday) to 7 (Sunday), so index 0 only fills the gap. The value 255 is
// handled by date_text before the lookup.
const char* const kWeekdays[] = {"",         "Monday", "Tuesday",  "Wednesday",
                                 "Thursday", "Friday", "Saturday", "Sunday"};
// Months count from 1, so index 0 is a filler. 13 and 14 are the special BACnet months for date
// patterns, not calendar months.
const char* const kMonths[] = {"",        "January",  "February", "March",      "April",
                               "May",     "June",     "July",     "August",     "September",
                               "October", "November", "December", "odd months", "even months"};
// Indexed by the reject reason: 5 and 9 line up with REJECT_MISSING_REQUIRED_PARAMETER and
// REJECT_UNRECOGNIZED_SERVICE.
const char* const kRejectReasons[] = {"other",
                                      "buffer-overflow",
                                      "inconsistent-parameters",
                                      "invalid-parameter-data-type",
                                      "invalid-tag",
                                      "missing-required-parameter",
                                      "parameter-out-of-range",
                                      "too-many-arguments",
                                      "undefined-enumeration",
                                      "unrecognized-service"};
// Indexed by the abort reason, a numbering separate from the reject reasons although some texts
// are the same. Index 4 lines up with ABORT_SEGMENTATION_NOT_SUPPORTED.
const char* const kAbortReasons[] = {"other",
                                     "buffer-overflow",
                                     "invalid-apdu-in-this-state",
                                     "preempted-by-higher-priority-task",
                                     "segmentation-not-supported",
                                     "security-error",
                                     "insufficient-security",
                                     "window-size-out-of-range",
                                     "application-exceeded-reply-time",
                                     "out-of-resources",
                                     "tsm-timeout",
                                     "apdu-too-long"};

// Formats a single number. The format must hold exactly one conversion that reads an unsigned
// long, such as %lu or %02lX. The parameter type widens uint8_t and uint32_t arguments to that
// size, so callers need no cast.
std::string fmt(const char* f, unsigned long a) {
  char buf[96];
  snprintf_c(buf, sizeof(buf), f, a);
  return buf;
}

// Type 8 gives "BACnet::device", 60 gives "BACnet::reserved 60" and 200 gives "BACnet::proprietary
// 200". The table is asked first, so 127 only divides the numbers that have no name.
std::string object_type_text(uint32_t type) {
  if (const char* n = name_of(kObjectTypes, type)) return std::string("BACnet::") + n;
  return fmt(type <= 127 ? "BACnet::reserved %lu" : "BACnet::proprietary %lu", type);
}

// The same number means different things for different properties: 1 is "fault" for event-state
// but "reverse" for polarity. A property without a table, or a number past the end of its table,
// falls through to the plain number.
std::string enumerated_text(uint32_t v, uint32_t property) {
  const char* name = nullptr;
  switch (property) {
    case PROP_OBJECT_TYPE:
      return object_type_text(v);
    case PROP_UNITS:
      // Units above 255 are proprietary and return at once. Those up to 255 that the table lacks
      // reach the numeric fallback: 62 gives "BACnet::degrees-celsius", 200 gives "BACnet::200"
      // and 300 gives "BACnet::proprietary 300".
      if (v > 255) return fmt("BACnet::proprietary %lu", v);
      name = name_of(kUnits, v);
      break;
    case PROP_EVENT_STATE:
      name = name_of(kEventStates, v);
      break;
    case PROP_POLARITY:
      // Only the low octet selects the name, here and for present-value, so 257 (0x0101) reads as
      // 1. ValueNumber applies the same mask; change both together or text and number will
      // disagree.
      name = name_of(kPolarity, v & 0xFF);
      break;
    case PROP_PRESENT_VALUE:
      name = name_of(kBinaryPv, v & 0xFF);
      break;
    case PROP_RELIABILITY:
      name = name_of(kReliability, v);
      break;
    case PROP_SEGMENTATION:
      name = name_of(kSegmentation, v);
      break;
    case PROP_SYSTEM_STATUS:
      name = name_of(kSystemStatus, v);
      break;
    case PROP_NODE_TYPE:
      name = name_of(kNodeTypes, v);
      break;
    default:
      break;
  }
  if (name != nullptr) return std::string("BACnet::") + name;
  // Prints v without the mask: a polarity of 258 is looked up as 2, finds no name and appears as
  // "BACnet::258".
  return fmt("BACnet::%lu", v);
}

// d holds year-1900, month, day and weekday, in the order of Value::date_time. For example {124,
// 2, 29, 4} gives "BACnet::Thursday, February 29, 2024".
std::string date_text(const uint8_t d[4]) {
  // 255 means "any" in a BACnet date and has to be tested before the lookup, which would return
  // null for it. Other numbers outside the table print as "?".
  const char* weekday = d[3] == 255 ? "(unspecified)" : name_of(kWeekdays, d[3]);
  const char* month = d[1] == 255 ? "(unspecified)" : name_of(kMonths, d[1]);
  std::string s = "BACnet::";
  s += weekday ? weekday : "?";
  s += ", ";
  s += month ? month : "?";
  s += " ";
  s += d[2] == 255 ? std::string("(unspecified), ") : fmt("%lu, ", d[2]);
  // The year octet 255 becomes 1900 + 255 = 2155, which is why the next line compares with 2155 to
  // find an unspecified year.
  const unsigned year = 1900u + d[0];
  s += year == 2155 ? std::string("(unspecified), ") : fmt("%lu", year);
  return s;
}

// t holds hour, minute, second and hundredths. Each field can be left open on its own with 255, so
// {13, 5, 255, 255} gives "BACnet::13:05:**.**". Fields are not range-checked and print as they
// came.
std::string time_text(const uint8_t t[4]) {
  std::string s = "BACnet::";
  s += t[0] == 255 ? std::string("**:") : fmt("%02lu:", t[0]);
  s += t[1] == 255 ? std::string("**:") : fmt("%02lu:", t[1]);
  s += t[2] == 255 ? std::string("**.") : fmt("%02lu.", t[2]);
  s += t[3] == 255 ? std::string("**") : fmt("%02lu", t[3]);
  return s;
}

}  // namespace

// The numeric form of a value. 32-bit integers and floats all fit a double exactly, so nothing is
// rounded.
double ValueNumber(const Value& v, uint32_t property) {
  switch (v.tag) {
    case TAG_BOOLEAN:
      return v.boolean ? 1 : 0;
    case TAG_UNSIGNED:
      return v.unsigned_value;
    case TAG_SIGNED:
      return v.signed_value;
    case TAG_REAL:
      return v.real;
    case TAG_DOUBLE:
      return v.dbl;
    case TAG_ENUMERATED:
      // The same low-octet rule as in enumerated_text; other enumerated properties keep all 32
      // bits.
      if (property == PROP_POLARITY || property == PROP_PRESENT_VALUE) {
        return v.unsigned_value & 0xFF;
      }
      return v.unsigned_value;
    default:
      // Null, strings, bit strings, dates, times and object ids have no number. NaN is unequal
      // even to itself, so a caller has to test for it with std::isnan, not with ==.
      return std::numeric_limits<double>::quiet_NaN();
  }
}

// Only the field of Value that belongs to the tag is read. A property without a name table is fine
// for any tag: enumerated values then print as numbers.
std::string ValueText(const Value& v, uint32_t property) {
  char buf[96];
  switch (v.tag) {
    case TAG_NULL:
      return "BACnet::Null";
    case TAG_BOOLEAN:
      return v.boolean ? "BACnet::TRUE" : "BACnet::FALSE";
    case TAG_UNSIGNED:
      return fmt("BACnet::%lu", v.unsigned_value);
    case TAG_SIGNED:
      // Does not go through fmt, whose unsigned parameter would lose the sign of a negative value.
      // The cast gives %ld the long it reads.
      snprintf_c(buf, sizeof(buf), "BACnet::%ld", static_cast<long>(v.signed_value));
      return buf;
    case TAG_REAL:
    case TAG_DOUBLE:
      // Both arms of the choice become double, as %f expects. It prints six decimals, so 21.5
      // gives "BACnet::21.500000".
      snprintf_c(buf, sizeof(buf), "BACnet::%f", v.tag == TAG_REAL ? v.real : v.dbl);
      return buf;
    case TAG_OCTET_STRING: {
      std::string s = "BACnet::";
      // Two upper-case hex digits per octet without separators: 0x0A, 0xFF gives "BACnet::0AFF".
      for (uint8_t b : v.bytes) s += fmt("%02lX", b);
      return s;
    }
    case TAG_CHARACTER_STRING: {
      std::string s = "BACnet::";
      // Octets outside printable ASCII become a dot, one per octet, so a two-octet UTF-8 letter
      // shows as two dots. The comparison is made on the unsigned octet, so values from 0x80 up do
      // not turn negative.
      for (uint8_t c : v.bytes) s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
      return s + "\"";
    }
    case TAG_BIT_STRING: {
      std::string s = "BACnet::{";
      // Unused bits are the low bits at the end of the last octet. The subtraction is unsigned, so
      // unused_bits must not exceed the number of bits in the data.
      const size_t bits = v.bytes.size() * 8 - v.unused_bits;
      for (size_t i = 0; i < bits; i++) {
        if (i) s += ",";
        // Bit 0 is the high bit of the first octet, the order Writer::app_bit_string documents.
        // For example the octet 0xA0 with 5 unused bits leaves 3 bits and gives
        // "BACnet::{true,false,true}".
        s += (v.bytes[i / 8] & (0x80 >> (i % 8))) ? "true" : "false";
      }
      return s + "}";
    }
    case TAG_ENUMERATED:
      return enumerated_text(v.unsigned_value, property);
    // Dates and times share the date_time octets; only the tag tells how to read them.
    case TAG_DATE:
      return date_text(v.date_time);
    case TAG_TIME:
      return time_text(v.date_time);
    case TAG_OBJECT_ID: {
      // Uses the table directly rather than object_type_text, because that one adds its own prefix
      // while here the name stands inside parentheses with the instance. Type 8, instance 1234
      // gives "BACnet::(device, 1234)"; type 200 gives "BACnet::(proprietary 200, 1234)".
      const char* name = name_of(kObjectTypes, v.object_type);
      if (name != nullptr) {
        snprintf_c(buf, sizeof(buf), "BACnet::(%s, %lu)", name,
                   static_cast<unsigned long>(v.instance));
      } else {
        snprintf_c(
            buf, sizeof(buf),
            v.object_type <= 127 ? "BACnet::(reserved %u, %lu)" : "BACnet::(proprietary %u, %lu)",
            static_cast<unsigned>(v.object_type), static_cast<unsigned long>(v.instance));
      }
      return buf;
    }
    // A tag number that AppTag does not define, 13 or above, ends here.
    default:
      return "BACnet::?";
  }
}

// The result is never null and points to a string constant, so the caller must not free it and may
// keep it.
const char* RejectReasonText(uint8_t reason) {
  const char* n = name_of(kRejectReasons, reason);
  // Reasons 10 to 63 have no entry and count as reserved; from 64 on they are proprietary.
  return n ? n : (reason >= 64 ? "proprietary" : "reserved");
}

const char* AbortReasonText(uint8_t reason) {
  const char* n = name_of(kAbortReasons, reason);
  // The same split as for reject reasons, but this table is longer, so reserved begins at 12.
  return n ? n : (reason >= 64 ? "proprietary" : "reserved");
}

// Explains the code that ParseBvlcResult extracts. Any code gets a text, never null, so it can go
// straight into a message.
const char* BvlcResultText(uint16_t code) {
  // Indexed by the code's second hex digit (0x0000, 0x0010 .. 0x0060).
  static const char* const kResults[] = {"Successful completion",
                                         "Write-Broadcast-Distribution-Table NAK",
                                         "Read-Broadcast-Distribution-Table NAK",
                                         "Register-Foreign-Device NAK",
                                         "Read-Foreign-Device-Table NAK",
                                         "Delete-Foreign-Device-Table-Entry NAK",
                                         "Distribute-Broadcast-To-Network NAK"};
  // The mask admits only codes whose other three hex digits are zero: 0x0030 >> 4 is 3,
  // "Register-Foreign-Device NAK", while 0x0031 is refused instead of being rounded down to the
  // same text. 0x0070 passes the mask but lies past the table, so it is unknown too.
  const char* n = (code & 0xFF0F) == 0 ? name_of(kResults, code >> 4) : nullptr;
  return n ? n : "unknown result";
}

}  // namespace bacnet
