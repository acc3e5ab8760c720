// The panel's questions for a file it does not have (AskDaemonForFile),
// as a recording link port keeps them apart from its other messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link_path.h"
#include "msg_ids.h"

// Whether the message id with payload is a question for a file; its name
// is then added to asked.
inline bool RecordFileAsk(int id, uint32_t size, const void* payload,
                          std::vector<std::string>& asked) {
  std::string dir;
  std::string name;
  if (id != MSG_FILE || !ParseFileHeader(static_cast<const char*>(payload), size, dir, name))
    return false;
  asked.push_back(name);
  return true;
}
