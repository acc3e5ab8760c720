// The panel's end of the message link: the link client's reader takes each
// input as the byte stream of one connection (from memory, as it would
// read it from the socket). Every message it hands on is read whole, so a
// payload shorter than its size is caught.
#include <cstdint>

#include "fuzz_support.h"
#include "network_client.h"

namespace {

volatile uint8_t g_sink = 0;

void Received(int, uint32_t size, const char* payload) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + payload[i]);
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CNetwork_Client* client = [] {
    auto* c = new CNetwork_Client;
    NetworkClientHandlers handlers;
    handlers.network_client_received = Received;
    c->set_handlers(handlers);
    return c;
  }();
  client->read_memory(data, size);
  return 0;
}
