// Bytes from the listening serial devices (VBus solar controller, weather
// station, boiler in both protocols), read and decoded as each part's
// thread does. Input: 1 byte choosing the device, the received bytes.
#include <cstdint>

#include "devices/elsnerd.h"
#include "devices/herz.h"
#include "devices/vbusd.h"
#include "fuzz_config.h"

namespace {

// A part whose receive step the harness calls itself.
template <class Part>
struct Listener : Part {
  explicit Listener(CConfig& config) : Part(config, FuzzOutlets()) { this->load_settings(); }
  void feed(const uint8_t* bytes, size_t count) {
    this->line().port().open_memory(bytes, count);
    for (size_t n = 0; n <= count && this->receive(); ++n) {
    }
  }
};

// Every value slot of the device has a data point to send to.
template <int N>
void GiveSlotsDataPoints(_serial_device_config<N>& cfg, int protocol) {
  cfg.m_protokoll = protocol;
  for (int i = 0; i < N; ++i) {
    cfg.Unit[i].Eis_Typ = static_cast<uint8_t>(1 + i % 15);
    cfg.Unit[i].Addr_Write[0] = 1;
    cfg.Unit[i].Addr_Write[2] = static_cast<uint8_t>(i + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static CConfig config;
  const uint8_t* bytes = data + 1;
  const size_t count = size - 1;
  switch (data[0] % 4) {
    case 0: {
      GiveSlotsDataPoints(config.m_vbus_config, 0);
      Listener<CQuarzel_VBUSD>(config).feed(bytes, count);
      break;
    }
    case 1: {
      GiveSlotsDataPoints(config.m_serial_config, 0);
      Listener<CQuarzel_ELSNERD>(config).feed(bytes, count);
      break;
    }
    default: {
      GiveSlotsDataPoints(config.m_herz_config, data[0] % 4 == 2
                                                    ? CQuarzel_HERZ::kProtocolHerz
                                                    : CQuarzel_HERZ::kProtocolFroeling);
      Listener<CQuarzel_HERZ>(config).feed(bytes, count);
      break;
    }
  }
  return 0;
}
