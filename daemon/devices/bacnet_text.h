// What the BACnet part makes of a decoded application value: the number it
// stores into the data point and the text it logs while Debug is on.
#pragma once

#include <cstdint>
#include <string>

#include "devices/bacnet_codec.h"

namespace bacnet {

// The number a value carries: NULL, strings, bit strings, dates, times and
// object ids carry none and give NaN (the reading gate publishes nothing
// for them); enumerations of the polarity and present-value properties
// give their low byte.
double ValueNumber(const Value& v, uint32_t property);
// "BACnet::..." text of one value (property decides enumeration names).
std::string ValueText(const Value& v, uint32_t property);
// Names of reject and abort reasons.
const char* RejectReasonText(uint8_t reason);
const char* AbortReasonText(uint8_t reason);
// Name of a BVLC-Result code ("Register-Foreign-Device NAK", ...).
const char* BvlcResultText(uint16_t code);

}  // namespace bacnet
