// The daemon's own BACnet device object: what a ReadProperty of it answers.
// It is the only object of the daemon (instance 4194303) and carries the
// properties BACnet requires of a device object; the address bindings are
// the client's address cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/bacnet_codec.h"

namespace bacnet {

// One entry of the address cache: a device that answered Who-Is.
struct Binding {
  uint32_t instance = 0;
  uint32_t max_apdu = 0;
  Address addr;
};

struct LocalDevice {
  uint32_t instance = kMaxInstance;
  std::string object_name = "Quarzel";
  std::string vendor_name = "BACnet Quarzel";
  uint16_t vendor_id = 0;
  std::string model_name = "Quarzel";
  std::string firmware_revision = "4.251";  // the daemon's version (message 107)
  std::string application_software_version = "4.251";
  uint32_t protocol_revision = 14;
  uint32_t database_revision = 0;
  int apdu_timeout_ms = 3000;
  int apdu_retries = 3;
};

// The BACnet error of a refused ReadProperty.
struct PropertyError {
  uint8_t error_class = ERROR_CLASS_PROPERTY;
  uint8_t error_code = ERROR_UNKNOWN_PROPERTY;
};

// Encodes the value(s) of ref into value (application-tagged, as they go
// between the opening and closing tag 3 of the acknowledgement). False with
// err filled when the object or property is unknown, or the array index
// does not fit the property.
bool ReadDeviceProperty(const LocalDevice& device, const std::vector<Binding>& bindings,
                        const PropertyRef& ref, std::vector<uint8_t>& value, PropertyError& err);

}  // namespace bacnet
