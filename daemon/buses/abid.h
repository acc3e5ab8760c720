// The ABI part: connects the daemon to an ABI intrusion-alarm panel
// (MC-1500, MC-1200 or MC-1100, chosen by m_typ) on a serial line. The part
// thread polls the panel's states in turn, hands every routed telegram to
// the command mapping and sends all states again every 60 s; the link
// (CAbi_Comm) talks to the panel and publishes the decoded states on
// channel 17.
//
// A created-once part of the part frame: start reopens the link, binds the
// variables and queues the null message; stop only empties the telegram
// queue. OnNetvar tests the thread flag only.
#pragma once

#include <atomic>
#include <ctime>

#include "buses/abi_comm.h"
#include "config.h"
#include "part_frame.h"

class CQuarzel_ABID : public CDaemonPart {
 public:
  static constexpr int kRefreshSeconds = 60;
  static constexpr int kMc1500PollSteps = 8;  // functions 0x90 .. 0x97

  // config: the daemon's configuration (quarzel_abi.ini record, logging
  // switches, sender address, data points). The send_netvar outlet (empty:
  // the process router) is given only the reading gate's telegrams.
  explicit CQuarzel_ABID(const CConfig& config, PartOutlets outlets = {});
  ~CQuarzel_ABID() override;

  // One poll step of each panel family (part thread).
  void poll_mc1500();
  void poll_mc1200();
  // The end of a poll round of a polled panel: whether it answered.
  void end_poll_round();
  void poll_mc1100() {}

  CAbi_Comm& link() { return m_comm; }
  int poll_state() const { return m_poll_state.load(); }

 protected:
  bool open_device() override;
  void turn() override;
  // 1 when a poll step can queue its message; else the thread sleeps until
  // the link's queue holds nothing but held commands (the link wakes it) or the next whole second,
  // at which the 60 s refresh is counted.
  int turns_until_turn_work() override;
  void work(const _eib_telegram& tel) override;

 private:
  // Whether the next poll step does something (queues a message, checks a
  // finished cycle or starts the next).
  bool poll_step_ready() const;

  const CConfig& m_config;
  CAbi_Comm m_comm;
  std::atomic<int> m_poll_state{0};
  // Part thread only.
  bool m_entered = false;
  time_t m_last_refresh = 0;
};
