// The TA controller part: keeps the settings of one TA controller
// (quarzel_ta.ini) and runs a thread that only drains the routed-telegram
// queue; there is no device protocol. Started while UseIt is set, the
// thread runs until stop and reports the part running (message 804).
#pragma once

#include "config.h"
#include "msg_ids.h"
#include "part_frame.h"
#include "parts.h"

class CQuarzel_TA : public CDaemonPart {
 public:
  explicit CQuarzel_TA(const CConfig& config) : CDaemonPart(GetPartDescriptor(PART_TA), config) {}
};
