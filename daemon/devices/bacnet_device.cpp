#include "devices/bacnet_device.h"

#include <functional>

namespace bacnet {

namespace {

constexpr uint32_t kProtocolVersion = 1;
constexpr uint32_t kSystemStatusOperational = 0;

// Services of the protocol revision (readProperty .. writeGroup) and the
// ones this device executes: ReadProperty (answered from this object),
// I-Am (taken into the address cache) and Who-Is (answered with I-Am).
constexpr size_t kServiceCount = 41;
constexpr unsigned kExecutedServices[] = {12, 26, 34};
// Object types of the protocol revision (0 .. lighting-output).
constexpr size_t kObjectTypeCount = 55;

// The properties of the object besides object-identifier, object-name,
// object-type and property-list itself.
constexpr uint32_t kPropertyList[] = {
    PROP_SYSTEM_STATUS,
    PROP_VENDOR_NAME,
    PROP_VENDOR_ID,
    PROP_MODEL_NAME,
    PROP_FIRMWARE_REVISION,
    PROP_APPLICATION_SOFTWARE_VERSION,
    PROP_PROTOCOL_VERSION,
    PROP_PROTOCOL_REVISION,
    PROP_PROTOCOL_SERVICES_SUPPORTED,
    PROP_PROTOCOL_OBJECT_TYPES_SUPPORTED,
    PROP_OBJECT_LIST,
    PROP_MAX_APDU,
    PROP_SEGMENTATION,
    PROP_APDU_TIMEOUT,
    PROP_NUMBER_OF_APDU_RETRIES,
    PROP_DEVICE_ADDRESS_BINDING,
    PROP_DATABASE_REVISION,
};
constexpr uint32_t kPropertyCount = sizeof(kPropertyList) / sizeof(kPropertyList[0]);

bool fail(PropertyError& err, uint8_t error_class, uint8_t error_code) {
  err.error_class = error_class;
  err.error_code = error_code;
  return false;
}

}  // namespace

bool ReadDeviceProperty(const LocalDevice& device, const std::vector<Binding>& bindings,
                        const PropertyRef& ref, std::vector<uint8_t>& value, PropertyError& err) {
  // Instance 4194303 also stands for "the device that receives this".
  if (ref.object_type != OBJECT_DEVICE ||
      (ref.instance != device.instance && ref.instance != kMaxInstance)) {
    return fail(err, ERROR_CLASS_OBJECT, ERROR_UNKNOWN_OBJECT);
  }
  Writer w;
  // An array property: element i (1-based) written by element(); index 0
  // is the number of elements, no index all of them.
  auto array = [&](uint32_t count, const std::function<void(uint32_t)>& element) {
    if (ref.array_index == 0) {
      w.app_unsigned(count);
    } else if (ref.array_index == kArrayAll) {
      for (uint32_t i = 1; i <= count; i++) element(i);
    } else if (ref.array_index <= count) {
      element(ref.array_index);
    } else {
      return fail(err, ERROR_CLASS_PROPERTY, ERROR_INVALID_ARRAY_INDEX);
    }
    value = w.bytes;
    return true;
  };
  if (ref.property == PROP_OBJECT_LIST) {
    return array(1, [&](uint32_t) { w.app_object_id(OBJECT_DEVICE, device.instance); });
  }
  if (ref.property == PROP_PROPERTY_LIST) {
    return array(kPropertyCount, [&](uint32_t i) { w.app_enumerated(kPropertyList[i - 1]); });
  }
  switch (ref.property) {
    case PROP_OBJECT_IDENTIFIER:
      w.app_object_id(OBJECT_DEVICE, device.instance);
      break;
    case PROP_OBJECT_NAME:
      w.app_character_string(device.object_name);
      break;
    case PROP_OBJECT_TYPE:
      w.app_enumerated(OBJECT_DEVICE);
      break;
    case PROP_SYSTEM_STATUS:
      w.app_enumerated(kSystemStatusOperational);
      break;
    case PROP_VENDOR_NAME:
      w.app_character_string(device.vendor_name);
      break;
    case PROP_VENDOR_ID:
      w.app_unsigned(device.vendor_id);
      break;
    case PROP_MODEL_NAME:
      w.app_character_string(device.model_name);
      break;
    case PROP_FIRMWARE_REVISION:
      w.app_character_string(device.firmware_revision);
      break;
    case PROP_APPLICATION_SOFTWARE_VERSION:
      w.app_character_string(device.application_software_version);
      break;
    case PROP_PROTOCOL_VERSION:
      w.app_unsigned(kProtocolVersion);
      break;
    case PROP_PROTOCOL_REVISION:
      w.app_unsigned(device.protocol_revision);
      break;
    case PROP_PROTOCOL_SERVICES_SUPPORTED: {
      std::vector<bool> bits(kServiceCount, false);
      for (unsigned s : kExecutedServices) bits[s] = true;
      w.app_bit_string(bits);
      break;
    }
    case PROP_PROTOCOL_OBJECT_TYPES_SUPPORTED: {
      std::vector<bool> bits(kObjectTypeCount, false);
      bits[OBJECT_DEVICE] = true;
      w.app_bit_string(bits);
      break;
    }
    case PROP_MAX_APDU:
      w.app_unsigned(kMaxApdu);
      break;
    case PROP_SEGMENTATION:
      w.app_enumerated(SEGMENTATION_NONE);
      break;
    case PROP_APDU_TIMEOUT:
      w.app_unsigned(static_cast<uint32_t>(device.apdu_timeout_ms));
      break;
    case PROP_NUMBER_OF_APDU_RETRIES:
      w.app_unsigned(static_cast<uint32_t>(device.apdu_retries));
      break;
    case PROP_DEVICE_ADDRESS_BINDING:
      // A list of (device, address); a local address is its B/IP address,
      // a remote one its network number and address on that network.
      for (const Binding& b : bindings) {
        w.app_object_id(OBJECT_DEVICE, b.instance);
        w.app_unsigned(b.addr.net);
        if (b.addr.net == 0)
          w.app_octet_string(b.addr.mac, b.addr.mac_len);
        else
          w.app_octet_string(b.addr.adr, b.addr.len);
      }
      break;
    case PROP_DATABASE_REVISION:
      w.app_unsigned(device.database_revision);
      break;
    default:
      return fail(err, ERROR_CLASS_PROPERTY, ERROR_UNKNOWN_PROPERTY);
  }
  if (ref.array_index != kArrayAll) {
    return fail(err, ERROR_CLASS_PROPERTY, ERROR_PROPERTY_IS_NOT_AN_ARRAY);
  }
  value = w.bytes;
  return true;
}

}  // namespace bacnet
