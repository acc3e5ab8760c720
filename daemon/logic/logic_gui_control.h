// CLogic_GUI_Control: the base of every block class of the graphical logic.
// It holds the block's record and does what all blocks share: taking the
// configuration, "#" constants, decoding telegrams for the lock, input and
// output slots, the lock behaviour, the cyclic re-send and writing outputs
// as WRITE telegrams. A block class supplies calc and, where it has timing,
// the ticks. All operations run on the thread that drives the manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "eib_telegram.h"
#include "addr_index.h"
#include "logic_record.h"

class CLogic_GUI;

// The 14 data bytes of a 14-byte text telegram (EIS 15) that show a count
// of seconds as a duration: "1h 02m 05s", shortened to "10000h 00m" (and
// further to "<h>h") when longer than 13 characters; the count is taken as
// a 32-bit integer (NaN as 0, beyond the range at its end). Used for the
// counter block's text outputs.
void logic_duration_text(double seconds, uint8_t data[EIS_DATA_SIZE]);

// The time of the blocks that measure how long something ran (on times,
// energy, motor travel, pulse intervals): the monotonic reading of the clock
// seam, so a clock set by the user or a time sync changes no measured
// duration. Never 0, which marks "not running" in the blocks; only
// differences mean anything.
int64_t logic_elapsed_ms();
// The same in whole seconds, never 0.
int32_t logic_elapsed_seconds();

class CLogic_GUI_Control {
 public:
  CLogic_GUI_Control();
  virtual ~CLogic_GUI_Control();
  CLogic_GUI_Control(const CLogic_GUI_Control&) = delete;
  CLogic_GUI_Control& operator=(const CLogic_GUI_Control&) = delete;

  // --- virtual operations, called by the manager ---

  // Inputs to outputs; also called over internal connections.
  virtual void calc();
  // Base: cyclic re-send of all outputs every Zykl seconds.
  virtual void tick_1s();
  virtual void tick_10ms();
  virtual void tick_100ms();
  // Decodes a WRITE or RESPONSE telegram into the lock, read-back outputs
  // and inputs; true when it concerned the lock or an input.
  virtual bool on_telegram(_eib_telegram tel);
  // Whether on_telegram looks at telegrams beyond the addresses of the
  // block's lock, output and input slots (a block class with its own
  // on_telegram): such a block is offered every telegram.
  virtual bool hears_every_address() const { return false; }
  // Adds the addresses of the lock, output and input slots under pos.
  void index_slots(CAddrIndex& index, uint32_t pos) const;
  // True when a slot of the block that the telegram is for would read its
  // data as a 4-byte float that is not a number or infinite: the block
  // does not take such a telegram (a sum, an average or a controller would
  // keep the value for good, and an output would send it on).
  bool reads_non_finite(const _eib_telegram& tel) const;
  // Takes the record read from the logic file (ID set).
  virtual void configure(const _logic_gui_control& rec);
  virtual void start();
  virtual void after_start();
  virtual void parse_constants();
  // Whether output i is ever written as a telegram (also by the cyclic
  // re-send and the lock). Base: every output.
  virtual bool sends_output(int i) const;

  // How the block's outputs stand to their data points.
  enum class OutputKind : uint8_t {
    // The block's own results: written as telegrams; the lock sends them
    // once as 0, its release sends them again.
    COMPUTED,
    // The values of their data points, taken by read-back, which the block
    // writes only when it sets them itself (a recalled scene): the lock
    // and its release neither change nor write them.
    MIRRORED,
    // Only the names of the data points the block watches or reads: their
    // values are the block's state for wires and the debug view and never
    // go out as telegrams; the lock leaves them as MIRRORED ones.
    WATCHED,
  };
  virtual OutputKind output_kind() const { return OutputKind::COMPUTED; }

  // Which periodic ticks the block's class has its own work in (the base
  // tick_10ms and tick_100ms do nothing, the base tick_1s only the cyclic
  // re-send): the manager leaves a block out of the walks of the ticks it
  // has no work in. make_logic_block sets it from the class; a block made
  // any other way is given every tick.
  enum TickUse : uint8_t { OWN_TICK_10MS = 1, OWN_TICK_100MS = 2, OWN_TICK_1S = 4, ALL_TICKS = 7 };
  uint8_t tick_use() const { return m_tick_use; }
  void set_tick_use(uint8_t use) { m_tick_use = use; }
  // True when tick_10ms would change nothing now, and goes on doing so
  // until a telegram, a wire or another tick reaches the block: the logic
  // thread may then sleep through the 10 ms steps up to the next 100 ms
  // tick. Base: true for a class without a tick_10ms of its own. A class
  // with one says false unless it overrides this with its own rule.
  virtual bool quiet_10ms() const { return (m_tick_use & OWN_TICK_10MS) == 0; }

  // --- helpers for the block classes and the manager ---

  // Turns a changed output value into a WRITE telegram for its data point
  // (nothing for an output the block keeps to itself, see sends_output).
  void write_output(int i, bool force);
  // write_output of every output in order, when the block is Active.
  void write_all_outputs(bool force);
  // True when write_output(i, false) of an unlocked block would do nothing:
  // the block is inactive, keeps output i to itself, or sent its value.
  bool output_written(int i) const {
    return !ctrl.Active || !sends_output(i) || ctrl.OutputValue[i] == ctrl.OutputSent[i];
  }
  // Sends the debug state of the block when logic debugging is on.
  void send_debug();
  // Carries this block's outputs over its internal connections.
  void pass_outputs();
  // True when every internal connection's input already holds its output's
  // value: a pass would compute nothing.
  bool wires_settled() const;

  bool is_locked() const { return ctrl.LockValue != 0.0; }
  const _logic_gui_control& record() const { return ctrl; }

  // Sends a telegram the block built itself (a read request, a switching
  // telegram that is not one of its outputs) through its manager, with the
  // daemon's sender address as source and the logic as origin. An inactive
  // block, or one no manager loaded, sends nothing.
  void send_own_telegram(_eib_telegram tel) const;
  // The blocks of the manager this block belongs to, in load order (empty
  // when it belongs to none); valid until the manager loads again.
  std::vector<CLogic_GUI_Control*> owner_blocks() const;

 protected:
  // Value of an input as a gate reads it: inverted inputs read 1 for 0 and
  // 0 for anything else.
  double input_logic_value(int i) const;
  bool input_connected(int i) const { return ctrl.EibUnitIn[i].Name[0] != '\0'; }
  // True when the telegram's group address belongs to the slot's data point.
  static bool slot_matches(const _eib_unit& unit, const _eib_telegram& tel) {
    return unit.has_addr(tel.dest);
  }

  // The key of the block's entries in the counter file: its name, and for a
  // second block of a name already keyed by an earlier block of this logic
  // the name with "_" and its control number (logged once). Blocks that keep
  // counts call it in configure, after the default name, before they load.
  void take_counter_key();

  // Names `memory` as the block's remembered previous value of input
  // `input` (what its edge detection compares against); `logic_value` when
  // the block remembers the input as a gate reads it (input_logic_value).
  // A value the daemon replays from its known values at start or reload
  // (a RESPONSE of its own origin) sets the memory as well as the input:
  // the block takes it as its level, never as an edge. Blocks call it in
  // their constructor.
  void remember_edge(int input, double& memory, bool logic_value = false);
  // A value the daemon replays from its known values at start or reload: a
  // RESPONSE of its own origin, a level its data point already had.
  static bool is_replay(const _eib_telegram& tel) {
    return tel.cmd == CMD_RESPONSE && tel.from == FROM_UPDATE_INTERN;
  }
  // The logic's own write to a bus address, which the router hands back
  // marked: the outputs that read back take it (read_back_outputs), as no
  // input or lock of a block hears it.
  static bool is_own_bus_write(const _eib_telegram& tel) {
    return tel.cmd == CMD_RESPONSE && tel.from == FROM_LOGIC_READ_BACK;
  }
  // The outputs of a block that reads back take the telegram's value when
  // they are at its address; true when one did.
  bool read_back_outputs(const _eib_telegram& tel);
  const char* counter_key() const { return m_counter_key.c_str(); }

  _logic_gui_control ctrl;
  uint32_t zykl_countdown;
  double last_lock_value;
  bool read_back;

 private:
  friend class CLogic_GUI;

  struct EdgeMemory {
    int input;
    double* memory;
    bool logic_value;
  };
  std::vector<EdgeMemory> m_edge_memories;
  // Sets the edge memories of input i to the value it now holds.
  void take_as_level(int i);
  // calc, with replaying set for its length: outputs it writes carry a
  // replayed level on over their wires.
  void calc_replayed(bool replay);
  bool m_replaying = false;
  // Outputs whose last write came from a replayed level (bit i: output i).
  uint16_t m_replayed_outputs = 0;
  // While calc runs for a release of the lock: the outputs it sent.
  bool m_releasing = false;
  uint16_t m_release_sent = 0;

  // One internal connection from output `out` of this block to input `in`
  // of `target`, resolved once when the logic is loaded.
  struct Wire {
    CLogic_GUI_Control* target;
    uint8_t out;
    uint8_t in;
  };

  void send_output_telegram(int i);

  CLogic_GUI* m_owner = nullptr;
  std::string m_counter_key;
  uint32_t m_pos = 0;  // place in the owner's list
  uint8_t m_tick_use = ALL_TICKS;
  // Taken from the record when the block is configured, so that a pass
  // over the outputs reads no slot record: the outputs whose value goes
  // out as a telegram (a type and a write address; none of a block that
  // watches them), and whether a lock data point is set.
  uint16_t m_bus_outputs = 0;
  bool m_has_lock = false;
  // Outputs whose result was not finite, logged once each per load.
  uint16_t m_non_finite_logged = 0;
  std::vector<Wire> m_wires;
};

// The ticks block class T has its own work in (CLogic_GUI_Control::TickUse):
// those it overrides, itself or through a base of its own.
template <class T>
constexpr uint8_t logic_tick_use() {
  using Base = CLogic_GUI_Control;
  using Tick = void (Base::*)();
  return (std::is_same<decltype(&T::tick_10ms), Tick>::value ? 0 : Base::OWN_TICK_10MS) |
         (std::is_same<decltype(&T::tick_100ms), Tick>::value ? 0 : Base::OWN_TICK_100MS) |
         (std::is_same<decltype(&T::tick_1s), Tick>::value ? 0 : Base::OWN_TICK_1S);
}

// A new block of class T that knows which ticks it has work in.
template <class T, class... Args>
std::unique_ptr<CLogic_GUI_Control> make_logic_block(Args&&... args) {
  std::unique_ptr<CLogic_GUI_Control> block = std::make_unique<T>(std::forward<Args>(args)...);
  block->set_tick_use(logic_tick_use<T>());
  return block;
}

// A block that also computes once a second: the base cyclic re-send, then
// calc.
class CLogic_GUI_Control_Calc1s : public CLogic_GUI_Control {
 public:
  void tick_1s() override {
    CLogic_GUI_Control::tick_1s();
    calc();
  }
};
