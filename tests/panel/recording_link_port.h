// The link port of the panel tests: records every message and file the
// panel sends, and the values of the telegrams among them, as they would
// reach the daemon. A test registers it with SetLinkPort (and sets
// g_main_ready where telegrams are to leave) and hands the panel daemon
// messages with dispatch, as the main window does.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "eib_telegram.h"
#include "eis_codec.h"
#include "msg_header.h"
#include "shell/base/link_port.h"

// One value written to the bus: group address, EIS type and the value as
// its telegram carries it.
struct SentValue {
  uint8_t group[3];
  int eis;
  double value;
  bool operator==(const SentValue& o) const {
    return group[0] == o.group[0] && group[1] == o.group[1] && group[2] == o.group[2] &&
           eis == o.eis && value == o.value;
  }
};

inline std::ostream& operator<<(std::ostream& os, const SentValue& s) {
  return os << int(s.group[0]) << "/" << int(s.group[1]) << "/" << int(s.group[2]) << " eis "
            << s.eis << " = " << s.value;
}

// value written to a/b/c under eis, as the telegram carries it.
inline SentValue WireValue(uint8_t a, uint8_t b, uint8_t c, int eis, double value) {
  uint8_t data[EIS_DATA_SIZE] = {};
  EncodeEisValue(value, static_cast<uint8_t>(eis), data);
  return SentValue{{a, b, c}, eis, DecodeEisValue(static_cast<uint8_t>(eis), data)};
}

class RecordingLinkPort : public CLinkPort {
 public:
  int send(int id, uint32_t size, const void* payload) override {
    if (offline) return 0;  // a link that is down sends nothing
    const char* bytes = static_cast<const char*>(payload);
    messages.emplace_back(id, std::string(bytes, bytes ? size : 0));
    if (id == MSG_NETVAR && size == sizeof(_eib_telegram)) {
      _eib_telegram t;
      std::memcpy(&t, payload, sizeof(t));
      writes.push_back({{t.dest[0], t.dest[1], t.dest[2]}, t.eis, DecodeEisValue(t.eis, t.data)});
    }
    return 1;
  }
  int send_file(const char* name) override {
    files.emplace_back(name);
    return 1;
  }
  // While set, every message fails as on a link that is down.
  bool offline = false;

  // The ids of the messages sent, in order.
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const auto& m : messages) out.push_back(m.first);
    return out;
  }
  // Id and payload of every message sent, in order.
  std::vector<std::pair<int, std::string>> messages;
  // The values of the telegrams among them.
  std::vector<SentValue> writes;
  // The files sent.
  std::vector<std::string> files;
};
