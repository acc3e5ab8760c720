/*
 * Links the telegram router to the modules on one CAN bus. Received frames, routed telegrams and
 * the periodic refresh take the same path: under the records lock the two module handlers update
 * their records and fill a list of actions, and the list is carried out once that lock is
 * released. A second lock guards the adapter, held shared to send and exclusively to swap it. A
 * start first replaces the adapter, then loads the records, opens the device, registers
 * identifiers, queries the modules and publishes their values, in that order.
 */
#include "buses/cand.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "buses/can_adapter_arm.h"
#include "buses/can_adapter_udp.h"
#include "clock.h"
#include "daemon.h"
#include "daemon_flags.h"
#include "log.h"
#include "parts.h"

namespace {

// The size is deduced from both arrays, so arrays of different length do not compile.
template <class T, size_t N>
void copy_array(T (&dst)[N], const T (&src)[N]) {
  std::copy(src, src + N, dst);
}

// The configuration fields of one module record: header and data points.
void take_config(_can_master& dst, const _can_master& src) {
  // The cast assigns just the common header; a plain assignment of the whole record would also
  // overwrite its run-time fields.
  static_cast<_can_node&>(dst) = src;
  copy_array(dst.DigOut, src.DigOut);
  // An output is what its data point holds (after a daemon start the saved
  // value), not off: a start or a reload of the settings switches nothing.
  for (int j = 0; j < 9; j++) dst.DigOutState[j] = src.DigOut[j].Value[0];
  copy_array(dst.DigIn, src.DigIn);
  copy_array(dst.AnalogIn, src.AnalogIn);
  copy_array(dst.SDO, src.SDO);
}

// A module's digital point drives its output: the output starts as the
// point holds (after a daemon start the saved value), as an Ostavo
// node's does.
void take_config(_hhio56& dst, const _hhio56& src) {
  static_cast<_can_node&>(dst) = src;
  copy_array(dst.AnalogIn, src.AnalogIn);
  copy_array(dst.DigIo, src.DigIo);
  // Packs 56 points into 7 bytes, lowest bit first: point 10 is b = 1, k = 2, so when set it adds
  // 0x04 to OutputBytes[1]. Bit 0 of the value decides, so a value of 2 counts as off.
  for (int b = 0; b < 7; b++) {
    uint8_t bits = 0;
    for (int k = 0; k < 8; k++) {
      if ((src.DigIo[8 * b + k].Value[0] & 1) != 0) bits = static_cast<uint8_t>(bits | (1u << k));
    }
    dst.OutputBytes[b] = bits;
  }
}

// This module keeps one element per output instead of packed bits; masking with 1 turns a value of
// 3 into 1.
void take_config(_hhio8& dst, const _hhio8& src) {
  static_cast<_can_node&>(dst) = src;
  copy_array(dst.DigIo, src.DigIo);
  for (int j = 0; j < 8; j++) dst.OutputState[j] = src.DigIo[j].Value[0] & 1;
}

}  // namespace

// Both handlers hold references into *m_units, so m_units has to stay declared before them, and
// its object is refilled in place, not exchanged, for as long as the part lives.
CQuarzel_CAND::CQuarzel_CAND(CConfig& config, PartOutlets outlets)
    : CDaemonPart(GetPartDescriptor(PART_CAND), config),
      m_config(config),
      m_publish(std::move(outlets.send_netvar), CHANNEL_CAN),
      m_units(new _can_units_config()),
      m_master(*m_units, readings()),
      m_hhio(*m_units, readings()),
      m_udp_read_port(3303),
      m_udp_write_port(3303) {}

CQuarzel_CAND::~CQuarzel_CAND() {
  std::unique_ptr<CCan_Comm> adapter;
  {
    // The adapter is moved out under the lock but closed after it is released: its reader may be
    // waiting in put_frame for this same lock, and a close that waits for the reader would then
    // never end.
    std::unique_lock<std::shared_mutex> guard(m_adapter_lock);
    adapter = std::move(m_adapter);
  }
  // Stops the adapter's reader before the records and handlers go.
  if (adapter) adapter->socket_close();
}

void CQuarzel_CAND::set_udp_endpoint(const std::string& bind_address, int read_port,
                                     int write_port) {
  m_udp_bind_address = bind_address;
  m_udp_read_port = read_port;
  m_udp_write_port = write_port;
}

bool CQuarzel_CAND::has_adapter() const {
  std::shared_lock<std::shared_mutex> guard(m_adapter_lock);
  return m_adapter != nullptr;
}

// The pointer is valid only while fn runs. fn must not start the part or send through it, since
// both take m_adapter_lock again on the same thread.
void CQuarzel_CAND::with_adapter(const std::function<void(CCan_Comm*)>& fn) const {
  std::shared_lock<std::shared_mutex> guard(m_adapter_lock);
  fn(m_adapter.get());
}

// The caller owns a snapshot taken under the lock; changing it does not affect the part.
std::unique_ptr<_can_units_config> CQuarzel_CAND::units() const {
  std::lock_guard<std::mutex> guard(m_records_lock);
  return std::unique_ptr<_can_units_config>(new _can_units_config(*m_units));
}

void CQuarzel_CAND::refresh_units() {
  const _can_units_config& src = m_config.m_can_units_config;
  std::lock_guard<std::mutex> guard(m_records_lock);
  // Copies the bus-wide settings alone; the module records follow one by one, so that their
  // run-time fields survive a reload.
  static_cast<_can_bus_settings&>(*m_units) = src;
  for (int i = 0; i < CAN_MASTER_COUNT; i++) take_config(m_units->Ostavo[i], src.Ostavo[i]);
  for (int i = 0; i < CAN_HHIO56_COUNT; i++) take_config(m_units->HHIO56[i], src.HHIO56[i]);
  for (int i = 0; i < CAN_HHIO8_COUNT; i++) take_config(m_units->HHIO8[i], src.HHIO8[i]);
  // A read request repeats nothing read under the former settings.
  readings().forget_passed();
}

// ------------------------------------------------------------------ start

std::unique_ptr<CCan_Comm> CQuarzel_CAND::make_adapter(int typ) {
  CanAdapterOptions options;
  // The callback captures this and is called from the adapter's reader, so the adapter must be
  // closed before this object goes.
  options.on_frame = [this](const _can_frame& f) { OnCanFrame(f); };
  // The log switches are looked up at each call, so a changed setting works without a new adapter.
  options.log_serial_read = [this] { return m_config.m_daemon_config.LogSerialRead != 0; };
  options.log_serial_write = [this] { return m_config.m_daemon_config.LogSerialWrite != 0; };
  options.udp_destination = m_config.m_network_config.BroadcastIpAdress;
  options.udp_read_port = m_udp_read_port;
  options.udp_write_port = m_udp_write_port;
  options.udp_bind_address = m_udp_bind_address;
  switch (typ) {
    case 1:
      write_log("using SERIAL can device\n");
      return std::unique_ptr<CCan_Comm>(new CCan_Comm_Arm(std::move(options)));
    case 2:
      write_log("using UDP can device\n");
      return std::unique_ptr<CCan_Comm>(new CCan_Comm_Udp(std::move(options)));
    case 0:
      write_log("using ESD can device\n");
      return std::unique_ptr<CCan_Comm>(new CCan_Comm_Esd());
    default:
      write_log("unknown can typ\n");
      return nullptr;
  }
}

// Replaces the adapter by the one Can_Typ names; an unknown type leaves
// none and refuses the start.
bool CQuarzel_CAND::prepare_start() {
  std::unique_ptr<CCan_Comm> old;
  {
    // From here until the new adapter is stored, put_frame finds none and drops its frames.
    std::unique_lock<std::shared_mutex> guard(m_adapter_lock);
    old = std::move(m_adapter);
  }
  if (old) old->socket_close();
  // The old adapter is destroyed before the new one is made, so the two do not compete for the
  // same device or port.
  old.reset();

  std::unique_ptr<CCan_Comm> created = make_adapter(m_config.m_can_units_config.Can_Typ);
  if (!created) return false;
  std::unique_lock<std::shared_mutex> guard(m_adapter_lock);
  m_adapter = std::move(created);
  return true;
}

bool CQuarzel_CAND::open_device() {
  // The records must hold the saved output states before the reader or a refresh works with them.
  refresh_units();
  const _can_units_config& cfg = m_config.m_can_units_config;
  // Only this thread replaces the adapter, so it may keep using it
  // without the lock.
  CCan_Comm* adapter = nullptr;
  {
    std::shared_lock<std::shared_mutex> guard(m_adapter_lock);
    adapter = m_adapter.get();
  }
  if (adapter == nullptr) return false;
  if (adapter->socket_open(cfg.Can_Baudrate, cfg.Can_Serial) == 0) return false;
  // This also starts the reader, which start_modules depends on to receive the modules' answers.
  register_ids(*adapter);
  start_modules(*adapter);
  send_all_values(true);
  // The first refresh comes a full interval after opening.
  m_refresh_due.store(GetClock().monotonic_ms() + kRefreshMs);
  return true;
}

void CQuarzel_CAND::register_ids(CCan_Comm& adapter) {
  const _can_units_config& cfg = m_config.m_can_units_config;
  write_log("add can id's\n");
  // The dots of the progress go out as one text: one line of the log.
  std::string dots;
  int counter = 0;
  for (uint32_t id = 0; id < kRegisteredIds; id++) {
    adapter.add_can_id(id);
    // The counter is tested before it is incremented, so the first dot falls on identifier 51 and
    // then on each 52nd, 39 dots in all.
    if (counter++ > kIdsPerDot) {
      dots += '.';
      counter = 0;
    }
  }
  write_log("%s\n", dots.c_str());
  GetClock().sleep_ms(kSettleMs);

  // An Ostavo node needs just a node number, while the HHIO modules below also need a serial
  // number.
  for (const _can_master& rec : cfg.Ostavo) {
    if (rec.Node_Id != 0) adapter.add_node(rec.Node_Id);
  }
  for (const _hhio8& rec : cfg.HHIO8) {
    if (CCan_HHIO::configured(rec)) adapter.add_node(rec.Node_Id);
  }
  for (const _hhio56& rec : cfg.HHIO56) {
    if (CCan_HHIO::configured(rec)) adapter.add_node(rec.Node_Id);
  }
  adapter.add_can_id(0);
  adapter.add_can_id(CAN_ID_EXTENDED);
  // From here on OnCanFrame can run on the reader's side at the same time as this thread, so the
  // records need their lock.
  adapter.start_reader();
  GetClock().sleep_ms(kSettleMs);
}

// Asks every configured module for its device type; when one has never
// answered, all modules are reset so that they boot and announce
// themselves.
void CQuarzel_CAND::start_modules(CCan_Comm& adapter) {
  const _can_units_config& cfg = m_config.m_can_units_config;
  bool any = false;
  for (const _hhio8& rec : cfg.HHIO8) {
    if (!CCan_HHIO::configured(rec)) continue;
    // This only sends the question; the answer comes back as a frame through OnCanFrame.
    adapter.sdo_read(rec.Node_Id, CAN_OBJECT_DEVICE_TYPE, 0);
    any = true;
  }
  for (const _hhio56& rec : cfg.HHIO56) {
    if (!CCan_HHIO::configured(rec)) continue;
    adapter.sdo_read(rec.Node_Id, CAN_OBJECT_DEVICE_TYPE, 0);
    any = true;
  }
  // Without a configured HHIO module there is neither a wait nor a reset.
  if (!any) return;
  // The wait is done without the records lock, because OnCanFrame needs it to take in the answers.
  GetClock().sleep_ms(kDeviceTypeWaitMs);
  bool silent = false;
  {
    // The check reads the working records, not cfg, since the handlers work on those; an SdoIndex
    // of 0 counts as no answer.
    std::lock_guard<std::mutex> guard(m_records_lock);
    for (const _hhio8& rec : m_units->HHIO8) {
      if (CCan_HHIO::configured(rec) && rec.SdoIndex == 0) silent = true;
    }
    for (const _hhio56& rec : m_units->HHIO56) {
      if (CCan_HHIO::configured(rec) && rec.SdoIndex == 0) silent = true;
    }
  }
  if (silent) {
    write_log("Reset HH Module...\n");
    // Node 0 addresses all nodes in CANopen NMT, so one silent module also restarts those that
    // answered.
    adapter.nmt_reset(0);
  }
}

// ---------------------------------------------------------- handlers

void CQuarzel_CAND::OnCanFrame(_can_frame frame) {
  trace_can_read(&frame);
  CanActions out;
  {
    std::lock_guard<std::mutex> guard(m_records_lock);
    // Set before each handler call, so that a changed sender address applies without a restart.
    m_hhio.set_sender(m_config.m_eibd_config.Addr_Sender);
    m_master.OnCanFrame(frame, out);
    m_hhio.OnCanFrame(frame, out);
  }
  // Runs after the lock is released: an assignment pause of 200 ms would otherwise block the part
  // thread's access to the records.
  run(out);
}

void CQuarzel_CAND::dispatch_telegram(const _eib_telegram& t) {
  if (g_reinit.load() || !enabled()) return;
  // Responses stop here, the kind of telegram Ostavo values are published as, so a reported value
  // does not switch an output.
  if (t.cmd != CMD_WRITE && t.cmd != CMD_READ) return;
  CanActions out;
  {
    std::lock_guard<std::mutex> guard(m_records_lock);
    m_hhio.set_sender(m_config.m_eibd_config.Addr_Sender);
    m_master.OnTelegram(t, out);
    m_hhio.OnTelegram(t, out);
  }
  run(out);
}

void CQuarzel_CAND::send_all_values(bool force) {
  if (!enabled()) return;
  CanActions out;
  {
    std::lock_guard<std::mutex> guard(m_records_lock);
    m_hhio.set_sender(m_config.m_eibd_config.Addr_Sender);
    m_master.send_values(force, out);
    m_hhio.send_values(force, out);
  }
  run(out);
}

// Must be called without m_records_lock. Order holds within one list, but lists run by the reader
// and by the part thread can interleave, and a pause delays just the thread that runs it.
void CQuarzel_CAND::run(const CanActions& actions) {
  for (const CanAction& a : actions.items) {
    switch (a.kind) {
      case CanAction::SendFrame:
        put_frame(a.frame, a.trace);
        break;
      case CanAction::RouteTelegram:
        m_publish.send(a.telegram);
        break;
      case CanAction::Pause:
        GetClock().sleep_ms(a.pause_ms);
        break;
      case CanAction::Log:
        // The text goes through "%s" so that a percent sign in it is not taken as a format.
        write_log("%s", a.text.c_str());
        break;
    }
  }
}

void CQuarzel_CAND::put_frame(const _can_frame& frame, bool trace) {
  // Locked per frame, not per list, so a start need not wait for a list's pauses; later frames of
  // that list go to the new adapter.
  std::shared_lock<std::shared_mutex> guard(m_adapter_lock);
  if (!m_adapter) return;
  m_adapter->PutData(&frame);
  // The trace shows that the frame was handed to the adapter, not that it reached the bus.
  if (trace) trace_can_write(&frame);
}

// ------------------------------------------------------------ part thread

void CQuarzel_CAND::turn() {
  const int64_t now = GetClock().monotonic_ms();
  if (now < m_refresh_due.load()) return;
  // Counted from now, not from the missed time, so a delay causes no burst: due at 10000 but run
  // at 13000, the next is due at 23000.
  m_refresh_due.store(now + kRefreshMs);
  CanActions out;
  {
    std::lock_guard<std::mutex> guard(m_records_lock);
    for (int i = 0; i < CAN_MASTER_COUNT; i++) m_master.send_outputs(i, out);
  }
  run(out);
}

int CQuarzel_CAND::turns_until_turn_work() {
  // The turns in between only count: the thread sleeps over them.
  const int64_t turn_ms = descriptor().turn_ms;
  const int64_t left = m_refresh_due.load() - GetClock().monotonic_ms();
  if (left <= turn_ms) return 1;
  // Rounds up so the thread does not wake early: with turns of 100 ms and 250 ms left, (250 + 99)
  // / 100 gives 3. With 5000 ms left the 50 turns are capped at 11.
  return static_cast<int>(std::min<int64_t>((left + turn_ms - 1) / turn_ms, kSecondsLookTurns));
}

void CQuarzel_CAND::work(const _eib_telegram& tel) {
  dispatch_telegram(tel);
  // Paces the queue after each telegram, including those dispatch_telegram ignored; zero or less
  // means no pause.
  const int pause = m_config.m_eibd_config.TpUartSleeptime;
  if (pause > 0) GetClock().sleep_ms(pause);
}

// ------------------------------------------------------------------ trace

void CQuarzel_CAND::trace_frame(const char* prefix, const _can_frame* frame) {
  // The write prefix, identifier and a one-digit length take up to 38 characters and each data
  // byte four, so eight bytes make 70. Check this sum before lengthening the text: snprintf
  // returns the length it wanted, and n is used as the next offset.
  char line[128];
  int n = snprintf(line, sizeof(line), "%sID:%X, Len %d, DATA: ", prefix,
                   static_cast<unsigned>(frame->id), frame->len);
  // A remote frame has a length but carries no data, so no bytes are printed for it.
  const int count = CanIsRemote(*frame) ? 0 : CanDataCount(*frame);
  for (int i = 0; i < count; i++) {
    n += snprintf(line + n, sizeof(line) - static_cast<size_t>(n), "[%02x]", frame->data[i]);
  }
  write_log("%s\n", line);
}

void CQuarzel_CAND::trace_can_write(const _can_frame* frame) {
  if (m_config.m_daemon_config.LogCanWrite != 0) trace_frame("->CAN_WRITE ", frame);
}

void CQuarzel_CAND::trace_can_read(const _can_frame* frame) {
  if (m_config.m_daemon_config.LogCanRead != 0) trace_frame("<-CAN_READ ", frame);
}
