// The two ways the daemon's services reach the rest of the process: the
// telegram router and the message link to the panels. Each service takes
// them as plain functions, so the daemon wires its router and server and
// tests record what a service sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "eib_telegram.h"

// Routes one telegram with the sender's router channel.
using TelegramSend = std::function<void(const _eib_telegram& tel, int channel)>;
// Sends one message to a panel connection (conn > 0) or to all logged-on
// panels (conn 0). payload may be nullptr when size is 0.
using PanelSend = std::function<void(int id, uint32_t size, const void* payload, int conn)>;

// A TelegramSend that calls the process router SendNetvar.
TelegramSend RouterSend();

// The telegram queue of a service: routing threads append copies, the
// service's thread takes them out one at a time. Above 1000 entries the 100
// oldest are dropped before a new one is appended.
class CTelegramQueue {
 public:
  static constexpr size_t kBound = 1000;
  static constexpr size_t kDropBlock = 100;

  void Push(const _eib_telegram& tel);
  // Takes the oldest telegram out; false when the queue is empty.
  bool Take(_eib_telegram& tel);
  void Clear();
  size_t Size() const;

 private:
  mutable std::mutex m_lock;
  std::deque<_eib_telegram> m_queue;
};
