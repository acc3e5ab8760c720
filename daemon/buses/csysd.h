// The CSYS part: exchanges telegrams with up to sixteen programmable
// controllers over UDP. Each controller slot serves one main group: routed
// telegrams of that main group (and every telegram to 255/255/255) go to
// the slot's address; telegrams from the controllers are routed on channel
// 14 only for main groups that a slot serves. A controller confirms each
// telegram with a CMD_CSYS_ACK telegram, which the part waits for when
// UseAck is set.
//
// A created-once part of the part frame: start opens the UDP sockets, stop
// closes them and empties the queue; the thread takes one telegram per
// 1 ms turn. A controller slot that misses its acknowledgement (the
// part's device numbered by the slot) keeps the part's lamp off and is
// logged once until it acknowledges again; meanwhile it is not waited for.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "buses/csys_network.h"
#include "config.h"
#include "devices/silent_devices.h"
#include "ipv4_text.h"
#include "part_frame.h"
#include "wake_fd.h"

class CQuarzel_CSYSD : public CDaemonPart {
 public:
  // A bus link: a panel that writes faster than the bus takes waits.
  bool holds_senders() const override { return true; }

  // How long the part waits for a controller's acknowledgement.
  static constexpr int64_t kAckWaitMs = 250;
  // A controller that missed an acknowledgement is not waited for, unless
  // it acknowledges again, until this long after.
  static constexpr int64_t kSilentRetryMs = 60000;

  // config: the daemon's configuration (quarzel_csysd.ini record). An
  // empty send_netvar outlet means the process router.
  explicit CQuarzel_CSYSD(const CConfig& config, PartOutlets outlets = {});
  ~CQuarzel_CSYSD() override;

  // From the reader: one telegram a controller sent. A sender that no
  // slot's address reaches is refused with a bounded log line.
  void on_csys_telegram(const _eib_telegram& tel, const sockaddr_in& from);
  // Sends tel to every slot in use that serves its main group (every slot
  // in use for 255/255/255), then waits for their acknowledgements together
  // (UseAck); a controller that missed one gets the telegram once more and
  // is silent: later telegrams go to it without a wait until one of its
  // acknowledgements arrives (or kSilentRetryMs has passed).
  void send_to_controllers(const _eib_telegram& tel);

  const CCsysNetwork& link() const { return m_net; }
  int ack_count() const { return m_acks.load(); }

 protected:
  bool open_device() override;
  void close_device() override;
  void work(const _eib_telegram& tel) override;
  // Ends an acknowledgement wait at once; no further slot is served.
  void interrupt_device() override;
  // No turn work: the thread sleeps until a telegram is queued.
  bool has_turn_work() const override { return false; }
  // Takes the main groups of the slots in use for acts_on, and forgets the
  // outages of slots no longer in use (of all slots without UseAck).
  bool prepare_start() override;
  // Telegrams to a main group a slot in use serves, and to 255/255/255.
  bool acts_on(const _eib_telegram& tel) const override;

 private:
  const _csysd_config& settings() const { return m_config.m_csysd_config; }
  bool slot_in_use(int slot) const;
  bool main_group_served(uint8_t main_group) const;
  // Acknowledgements from the controllers that a datagram to target
  // (network order) reaches that the part has not counted yet; theirs are
  // counted from now on.
  int64_t new_acks(uint32_t target);
  // Takes anew which senders target reaches (the net of a broadcast
  // address); their acknowledgements are counted from now on.
  void watch_target(uint32_t target);
  // True when host (network order) is one a slot's address reaches.
  bool from_controller(uint32_t host);
  // Counts them: the next wait needs new ones.
  void consume_acks(uint32_t target);
  // Waits (on the clock seam) until each controller in due has sent as many
  // new acknowledgements as due says, at most kAckWaitMs. False when not all
  // came or the wait was interrupted.
  bool wait_for_acks(const std::map<uint32_t, int>& due);

  const CConfig& m_config;
  PartOutlets m_out;
  CCsysNetwork m_net;
  // Incremented by the reader, compared by the part thread; the reader
  // signals m_ack_arrived after each increment.
  std::atomic<int> m_acks{0};
  // The same by the slots' addresses (network order; entered by the part,
  // at its start and when it sends): which senders each reaches, the
  // acknowledgements from them and what the part thread has counted of
  // them; under m_ack_lock.
  struct AckCount {
    Ipv4Reach reach;
    int64_t arrived = 0;
    int64_t consumed = 0;
  };
  std::mutex m_ack_lock;
  std::map<uint32_t, AckCount> m_acks_for;
  // Controllers (by address) that missed an acknowledgement: sent to
  // without a wait until one of their acknowledgements arrives, waited for
  // once again after kSilentRetryMs; part thread only.
  CSilentDevices<uint32_t> m_silent{kSilentRetryMs};
  CWakeFd m_ack_arrived;
  std::atomic<bool> m_interrupted{false};
  // One bit per main group a slot in use served at the last start (read
  // by the routing threads).
  std::array<std::atomic<uint64_t>, 4> m_served{};
};
