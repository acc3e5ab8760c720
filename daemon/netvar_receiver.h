// What the router offers a telegram to: every bus and device part and every
// service of the daemon core that the router feeds (logger, presence
// simulation, logic, scenes, script).
#pragma once

#include "eib_telegram.h"

class CNetvarReceiver {
 public:
  virtual ~CNetvarReceiver() = default;
  // Offers one routed telegram; may be called from any thread.
  virtual void OfferNetvar(const _eib_telegram& tel) = 0;
};
