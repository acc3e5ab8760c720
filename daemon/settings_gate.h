// The gate between the threads that read the daemon's settings (CConfig)
// and a reload that rewrites them. Every such thread runs each turn inside
// a CSettingsTurn; a reload (InitAll, a file reload of CheckConfigChanged)
// holds a CSettingsReload, which waits until no turn is inside and keeps
// new turns out until it ends. So no thread ever reads a setting while it
// is being rewritten.
//
// A turn runs daemon code only (the script's calls run outside any turn),
// yet the main loop never waits for one without a limit: a reload whose
// readers do not all leave within kSettingsReloadWaitMs is put off and
// tried again later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// How long a reload waits for the turns inside.
constexpr int64_t kSettingsReloadWaitMs = 2000;

class CSettingsGate {
 public:
  // Enters one turn: false (not entered) while a reload holds the gate or
  // the re-initialisation flag is set; the thread then skips its turn.
  bool Enter();
  void Leave();
  // Keeps new turns out and waits until every turn inside has left, at
  // most limit_ms: false (and the gate open again) when a turn is still
  // inside then. Holds nest (a reload inside InitAll).
  bool Hold(int64_t limit_ms);
  void Release();
  // True while a reload holds the gate or waits for the turns inside (or
  // the re-initialisation flag is set): a turn that may take long, such as
  // one waiting for a silent line, ends early then.
  bool Waiting();
  // True when the calling thread is inside a turn and a reload waits for
  // the turns inside: every wait of a part for its peer (PeerPoll, the
  // pauses between requests) ends then, and the turn leaves early.
  bool TurnGivesWay();
  // Whether the calling thread is inside a turn.
  bool InTurn() const;

 private:
  std::mutex m_lock;               // both counts
  std::condition_variable m_left;  // the last turn inside has left
  int m_inside = 0;
  int m_holds = 0;
};

CSettingsGate& SettingsGate();

// One turn of a thread that reads the settings.
class CSettingsTurn {
 public:
  CSettingsTurn() : m_entered(SettingsGate().Enter()) {}
  ~CSettingsTurn() {
    if (m_entered) SettingsGate().Leave();
  }
  CSettingsTurn(const CSettingsTurn&) = delete;
  CSettingsTurn& operator=(const CSettingsTurn&) = delete;
  // False: a reload runs, the turn is skipped.
  explicit operator bool() const { return m_entered; }

 private:
  bool m_entered;
};

// A reload of the settings; waits for the readers in its constructor.
// Never created on a thread that is inside a CSettingsTurn.
class CSettingsReload {
 public:
  explicit CSettingsReload(int64_t limit_ms = kSettingsReloadWaitMs)
      : m_held(SettingsGate().Hold(limit_ms)) {}
  ~CSettingsReload() {
    if (m_held) SettingsGate().Release();
  }
  CSettingsReload(const CSettingsReload&) = delete;
  CSettingsReload& operator=(const CSettingsReload&) = delete;
  // False: a reader did not leave in time; the settings must not be
  // rewritten now.
  explicit operator bool() const { return m_held; }

 private:
  bool m_held;
};
