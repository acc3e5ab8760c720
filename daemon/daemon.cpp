#include "daemon.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "clock.h"
#include "config_argument.h"
#include "daemon_flags.h"
#include "ini_file.h"
#include "log.h"
#include "devices/irtrans.h"
#include "devices/mbusd.h"
#include "part_factory.h"
#include "settings_gate.h"
#include "system_command.h"

std::atomic<bool> g_reinit{false};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_server_trace{false};
std::atomic<bool> g_debug{false};
std::atomic<bool> g_demo_server{false};

namespace {

std::atomic<CDaemon*> g_daemon{nullptr};
// Signals noted by the handler, one bit per signal number.
std::atomic<uint64_t> g_pending_signals{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "signal flags must be lock-free");
// The main loop's wake-up of the current daemon, for the signal handler.
std::atomic<int> g_wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the wake-up must be lock-free");

void DaemonLogHook(const char* text) {
  CDaemon* d = g_daemon.load();
  if (d != nullptr) d->write_log_hook(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Command line

namespace {

// The folder "--system-root" names, as the system-command layer puts it
// before an absolute host path: absolute, without a trailing "/" ("/"
// itself is empty).
std::string SystemRootArgument(const std::string& dir) {
  std::string root = dir[0] == '/' ? dir : GetCurrentDir() + dir;
  while (!root.empty() && root.back() == '/') root.pop_back();
  struct stat st {};
  if (!root.empty() && (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    write_log("--system-root %s: no such folder\n", dir.c_str());
  }
  return root;
}

}  // namespace

DaemonOptions ParseCommandLine(int argc, const char* const* argv) {
  DaemonOptions o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (strcmp(a, "-d") == 0) o.debug = true;
    if (strcmp(a, "-demosvr") == 0) o.demo_server = true;
    if (strcmp(a, "-startdelay") == 0 && i + 1 < argc) {
      o.start_delay_ms = atoi(argv[++i]);
      continue;
    }
    if (strcmp(a, "--config") == 0 && i + 1 < argc) {
      std::string why;
      const std::string dir = ConfigDirArgument(argv[++i], why);
      if (dir.empty()) {
        if (!why.empty()) write_log("--config %s: %s, ignored\n", argv[i], why.c_str());
        continue;
      }
      o.path_config = dir;
    }
    if (strcmp(a, "--system-root") == 0 && i + 1 < argc) {
      const std::string dir = argv[++i];
      if (dir.empty()) {
        write_log("--system-root: no folder named, ignored\n");
        continue;
      }
      o.system_root = SystemRootArgument(dir);
    }
  }
  return o;
}

void PrintUsage() {
  write_log("usage:\n");
  write_log("-bg\trun in background mode, win32 only\n");
  write_log("-d\tdebug, ctrl-C works only with this option\n");
  write_log("-portread\t Portnuber Read\n");
  write_log("-portwrite\t Portnuber Write\n");
  write_log("\n\n");
}

// ---------------------------------------------------------------------------
// Signals

void SignalHandler(int sig) {
  if (sig > 0 && sig < 64) g_pending_signals.fetch_or(uint64_t{1} << sig);
  CWakeFd::Signal(g_wake_fd.load());
}

// Called on the main thread, which takes these signals: every other thread
// blocks them from its start (StartThread), so the handler runs here and the
// main loop, woken by it, handles them at once.
void InstallSignalHandlers() {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = SignalHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigset_t handled;
  sigemptyset(&handled);
  for (int sig : {SIGINT, SIGTTIN, SIGCHLD, SIGTERM, 29}) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&handled, sig);
  }
  // A parent may have started the daemon with them blocked.
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void CDaemon::HandleSignal(int sig) {
  if (sig == 29) return;
  write_log("Signal: %d\n", sig);
  if (sig == SIGCHLD) {
    CSystemCommand::ReapChildren();
    return;
  }
  // SIGTERM (a service stop, a reboot) ends the daemon in order as well,
  // so that counters and logs written at the stop are not lost.
  if (((sig == SIGINT || sig == SIGTTIN) && g_debug.load()) || sig == SIGTERM) {
    Shutdown();
    End(0);
  }
}

// ---------------------------------------------------------------------------
// Construction

CDaemon::CDaemon(const DaemonOptions& options) : m_options(options) {
  m_outlets.send_to_panels = [this](int32_t id, uint32_t size, const void* data) {
    m_server.send_msg(id, size, data, 0);
  };
  m_outlets.broadcast = [this](const _eib_telegram& t) { m_udp.send_telegram(t); };
  m_outlets.echo_to_panels = [this](const _eib_telegram& t) { EchoToPanels(t); };
  for (int i = 0; i < PART_COUNT; ++i) {
    m_parts[i] = CreatePart(static_cast<PartId>(i), m_config, m_outlets);
    m_parts[i]->set_room_hook([this] { BusRoomFreed(); });
  }
  FindBusLinks();
  SetIrTrans();
  // The M-Bus part answers a command (215) to the panel that sent it.
  if (auto* mbus = dynamic_cast<CQuarzel_MBUSD*>(m_parts[PART_MBUSD].get())) {
    mbus->set_reply([this](int32_t id, int conn) { m_server.send_cmd(id, conn); });
  }
  SetMbusFrameServer(&m_server);

  m_logic.tick().SetTickCounter(&m_logic_ticks);
  m_logic.gui().SetDebugSink([this](const _logic_debug_state& state) {
    m_server.send_msg(MSG_LOGIC_DEBUG_BLOCK, sizeof(state), &state, 0);
  });
  g_reinit.store(false);
  g_stop.store(false);
  g_server_trace.store(false);
  g_debug.store(options.debug);
  g_demo_server.store(options.demo_server);

  NetworkSvrHandlers handlers;
  handlers.network_svr_received = [this](int id, uint32_t size, char* data, int conn) {
    network_svr_received(id, size, data, conn);
  };
  handlers.network_svr_logon = [this](uint32_t size, const char* data, int conn) {
    Logon(size, data, conn);
  };
  handlers.network_svr_room = [this](int conn, uint32_t size) { return IncomingRoom(conn, size); };
  m_server.set_handlers(handlers);
  EibNetworkHandlers udp;
  udp.ReceiveNetvar = [this](const _eib_telegram& tel, const sockaddr_in&) {
    _eib_telegram copy = tel;
    ReceiveNetvar(copy);
  };
  m_udp.set_handlers(udp);
  m_exit_hook = [](int code) {
    fflush(stdout);
    exit(code);
  };
  g_daemon.store(this);
  g_wake_fd.store(m_wake.fd());
  SetWriteLogHook(DaemonLogHook);
}

CDaemon::~CDaemon() {
  SetMbusFrameServer(nullptr);
  m_server.stop();
  m_udp.socket_close();
  m_restart_lines.flush_all();
  m_misfit_lines.flush_all();
  SetWriteLogHook(nullptr);
  g_daemon.store(nullptr);
  for (auto& p : m_parts) p.reset();
  {
    std::lock_guard<std::mutex> guard(m_incoming_lock);
    ClearIncomingLocked();
  }
  int fd = m_wake.fd();
  g_wake_fd.compare_exchange_strong(fd, -1);
}

PanelSend CDaemon::PanelSender() {
  return [this](int id, uint32_t size, const void* payload, int conn) {
    m_server.send_msg(id, size, payload, conn);
  };
}

CLua_Script::Links CDaemon::ScriptLinks() {
  CLua_Script::Links links;
  links.panels = PanelSender();
  links.logic_debug = [this] { return m_logic.gui().debug_enabled(); };
  links.timer_channel_on = [this](int timer, int channel) {
    return m_logic.channel_on(timer, channel);
  };
  links.tick_counter = &m_script_ticks;
  return links;
}

void CDaemon::StartLogic() {
  m_logic.SetAddresses(m_config.m_eibd_config);
  m_logic.start(m_config.m_eibd_config);
  if (m_logic.thread_started()) m_logic_started.store(true);
}

void CDaemon::StartScript() {
  m_lua.start();
  if (m_lua.thread_started()) m_script_started.store(true);
}

void CDaemon::RestartService(WatchService service) {
  switch (service) {
    case WatchService::None:
      break;
    case WatchService::Logger:
      m_logd.start();
      break;
    case WatchService::AwSim:
      m_aw_sim.start();
      break;
    case WatchService::Logic:
      // The blocks keep their values across the reload through the saved values.
      SaveDebitValues(m_config);
      m_sync_countdown = 10;
      StartLogic();
      SendStatus(true, false, 0);
      break;
    case WatchService::Script:
      StartScript();
      break;
    case WatchService::Timers:
      m_logic.init_timers();
      ReadControls();  // remote time-program controls show the new times
      break;
    case WatchService::Addresses:
      m_logic.SetAddresses(m_config.m_eibd_config);
      break;
  }
}

void CDaemon::ReplacePart(PartId id, PartPtr<CDaemonPart> part) {
  if (part) part->set_room_hook([this] { BusRoomFreed(); });
  m_parts[id] = std::move(part);
  if (id == PART_IRTRANS) SetIrTrans();
  FindBusLinks();
}

void CDaemon::FindBusLinks() {
  m_bus_links.clear();
  for (auto& part : m_parts)
    if (part && part->shows_carried_telegrams()) m_bus_links.push_back(part.get());
  for (auto& part : m_added_parts)
    if (part && part->shows_carried_telegrams()) m_bus_links.push_back(part.get());
}

void CDaemon::SetIrTrans() {
  m_irtrans = dynamic_cast<CQuarzel_IRTrans*>(m_parts[PART_IRTRANS].get());
  if (m_irtrans != nullptr) m_irtrans->set_countdown_hook([this] { Wake(); });
}

PartId CDaemon::AddPart(const PartRow& row) {
  m_added_rows.push_back(row);
  m_added_parts.push_back(CreatePart(m_added_rows.back(), m_config, m_outlets));
  if (m_added_parts.back()) m_added_parts.back()->set_room_hook([this] { BusRoomFreed(); });
  FindBusLinks();
  return static_cast<PartId>(RECEIVER_COUNT + m_added_parts.size() - 1);
}

CDaemonPart& CDaemon::part(PartId id) {
  if (id >= RECEIVER_COUNT) return *m_added_parts[id - RECEIVER_COUNT];
  return *m_parts[id];
}

const PartRow& CDaemon::Row(PartId id) const {
  if (id >= RECEIVER_COUNT) return m_added_rows[id - RECEIVER_COUNT];
  return GetPartRow(id);
}

CNetvarReceiver& CDaemon::Receiver(PartId id) {
  switch (id) {
    case SERVICE_LOGGER:
      return m_logd;
    case SERVICE_AW_SIM:
      return m_aw_sim;
    case SERVICE_LOGIC:
      return m_logic;
    case SERVICE_SCENE:
      return m_scene;
    case SERVICE_SCRIPT:
      return m_lua;
    default:
      return part(id);
  }
}

bool CDaemon::ReceiverRunning(PartId id) {
  switch (id) {
    case SERVICE_LOGGER:
      return m_logd.started();
    case SERVICE_AW_SIM:
      return m_aw_sim.running();
    case SERVICE_LOGIC:
      return m_logic_started.load();
    case SERVICE_SCRIPT:
      return m_script_started.load() && m_lua.running();
    case SERVICE_SCENE:
      return false;
    default:
      return part(id).reports_running();
  }
}

void CDaemon::ReplaceControls(std::vector<_eib_control> controls) {
  std::unique_lock<std::shared_mutex> lock(m_controls_lock);
  m_controls = std::move(controls);
}

void CDaemon::SetLogObserver(std::function<void(const char*)> observer) {
  std::lock_guard<std::mutex> guard(m_observer_lock);
  m_log_observer = std::move(observer);
}

void CDaemon::End(int code) {
  if (m_exit_hook) m_exit_hook(code);
  m_quit.store(true);
}

// ---------------------------------------------------------------------------
// Start-up, InitAll, Shutdown

int CDaemon::Start(const std::string& bind_address, bool install_signals) {
  if (m_options.start_delay_ms != 0) {
    write_log("Startdelay %dms, sleeping...\n", m_options.start_delay_ms);
    GetClock().sleep_ms(m_options.start_delay_ms);
  }
  PrintUsage();
  if (install_signals) {
    // The main thread's first wait comes before the handlers exist: a
    // ThreadSanitizer build sets up a thread's signal delivery during its
    // first wait and loses a signal that arrives meanwhile.
    GetClock().wait_readable_ms(m_wake.fd(), 0);
    InstallSignalHandlers();
  }
  // The server port is this daemon's own: while another daemon holds it,
  // this one starts no part, no logic, no script and no broadcast and saves
  // no values, so it neither sends telegrams nor overwrites the other's
  // files. The listener tries the port again every 2 s; everything starts
  // once it is bound.
  m_config.ReadMainIni();
  if (!m_options.path_config.empty()) m_config.SetPathConfig(m_options.path_config.c_str());
  m_config.ReadNetwork();
  PublishLogonPasswords();
  const int port = m_config.m_network_config.ServerPort;
  m_server.hold_accepting(true);
  if (!m_server.start(port, bind_address)) {
    write_log("CNetwork_Svr::start - cannot start on port %d\n", port);
    return 0;
  }
  // The listener reports its port once it is bound (until then it logs why
  // it cannot bind and tries again); the start goes on after a short wait.
  for (int i = 0; i < 500 && !m_server.owns_port(); ++i) usleep(2000);
  m_waiting_for_port = true;
  if (!StartOnceBound()) {
    write_log("CDaemon::Start - port %d is not free: nothing starts until this daemon has it\n",
              port);
  }
  return 1;
}

bool CDaemon::StartOnceBound() {
  if (!m_waiting_for_port) return true;
  if (!m_server.owns_port()) return false;
  m_waiting_for_port = false;
  InitAll();
  // Panels connect once everything has started.
  m_server.hold_accepting(false);
  if (m_config.m_network_config.PasswordServer[0] == '\0') {
    write_log(
        "PasswordServer is empty: panels may log on from this machine (127.0.0.1) only; "
        "set PasswordServer in [Network] of quarzel_network.ini to let other hosts log "
        "on\n");
  }
  return true;
}

bool CDaemon::HoldDuringReinit(const _eib_telegram& tel, int channel) {
  std::lock_guard<std::mutex> lock(m_held_lock);
  if (!g_reinit.load()) return false;
  if (m_held.size() >= kHeldDuringReinit) m_held.pop_front();
  m_held.push_back(HeldTelegram{tel, channel});
  return true;
}

std::vector<CDaemon::HeldTelegram> CDaemon::EndReinit() {
  std::lock_guard<std::mutex> lock(m_held_lock);
  g_reinit.store(false);
  std::vector<HeldTelegram> held(m_held.begin(), m_held.end());
  m_held.clear();
  return held;
}

void CDaemon::RouteHeld(const std::vector<HeldTelegram>& held) {
  for (const HeldTelegram& h : held) SendNetvar(h.tel, h.channel);
}

void CDaemon::InitAll() {
  g_reinit.store(true);
  std::vector<HeldTelegram> held;
  {
    // Waits until no thread reads the settings before they are rewritten;
    // one that does not leave in time puts the whole restart off.
    CSettingsReload reload;
    if (!reload) {
      // The parts run on as they were: what they sent meanwhile goes its way.
      RouteHeld(EndReinit());
      // Logged once; tried again every second until it runs.
      if (!m_init_pending) {
        write_log("InitAll: a thread still reads the settings, tried again in a second\n");
      }
      m_init_pending = true;
      return;
    }
    m_init_pending = false;
    ++m_init_count;
    m_config.ReadMainIni();
    if (!m_options.path_config.empty()) m_config.SetPathConfig(m_options.path_config.c_str());
    // What writes cut off by a kill left behind, before anything is read;
    // files with secrets that others may read.
    if (m_init_count == 1) m_files.TidyAtStart();
    m_config.ReadAll();
    ApplyRouteSettings();
    m_server.set_log_network_in(m_config.m_daemon_config.LogNetworkIn != 0);
    m_server.set_max_connections(m_config.m_daemon_config.MaxConnections);
    PublishLogonPasswords();

    m_logd.start();
    ForEachIn(kPartStartOrder, kPartStartCount, [this](PartId id) { part(id).start(); });
    m_aw_sim.start();
    StartLogic();
    StartScript();
    // Remote controls work again after a restart: the IR receivers are
    // heard from the start once their table exists, not only after it
    // changed while the daemon runs.
    if (m_irtrans != nullptr &&
        FileExists(m_config.GetConfigDir() + SettingsFileName(SETTINGS_FILE_LOGIC_REMOTE))) {
      m_irtrans->open();
    }

    m_udp.socket_close();
    const _network_config& net = m_config.m_network_config;
    m_udp.socket_open(net.BroadcastIpAdress, net.PortBroadcast, net.PortBroadcast, 1);
    ReadControls();

    m_hour_counter = 0;
    held = EndReinit();
  }
  SendStatus(true, true, 0);
  SendStart();
  // What the parts reported while they started is newer than the status.
  RouteHeld(held);
}

void CDaemon::RestartAll() {
  if (m_init_count > 0) {
    SaveDebitValues(m_config);
    m_sync_countdown = 10;
  }
  InitAll();
}

void CDaemon::LeaveConfig() {
  {
    // What came before the switch is handled in the configuration it came
    // under: what the logic and the logger hold queued goes to them now,
    // while their threads are kept out and the router still runs (their
    // start in the new folder empties their queues).
    CSettingsReload quiet;
    if (quiet) {
      m_logic.handle_queued();
      m_logd.DrainQueue();
    }
  }
  // The part threads pause (they test the flag) until InitAll has started
  // every part in the new folder; InitAll clears it.
  g_reinit.store(true);
  CSettingsReload quiet;  // no thread inside a turn while the state is saved
  m_logic.unload();       // counters, scenes, CSV logs and the like
  SaveDebitValues(m_config);
  m_logd.stop();
  m_aw_sim.save();
  m_sync_countdown = 10;
}

void CDaemon::ConfigSelected() {
  {
    // The parts of the folder left sent it for its data points.
    std::lock_guard<std::mutex> lock(m_held_lock);
    m_held.clear();
  }
  if (!m_options.path_config.empty()) m_options.path_config = m_config.PathConfig;
  InitAll();
}

void CDaemon::ReadControls() {
  m_pages.ReadControls(m_config,
                       [this](std::vector<_eib_control> c) { ReplaceControls(std::move(c)); });
}

void CDaemon::SendStatus(bool internal, bool panels, int conn) {
  StatusReceivers receivers;
  receivers.logic = [this](const _eib_telegram& t) { m_logic.OnNetvar(t); };
  receivers.script = [this](const _eib_telegram& t) { m_lua.OnNetvar(t); };
  UpdateStatus(m_config.EibUnits(), m_config.m_eibd_config.Addr_Sender, m_server, receivers,
               internal, panels, conn);
}

void CDaemon::SendStart() {
  StartTelegramTargets targets;
  targets.csys = [this](const _eib_telegram& t) { m_parts[PART_CSYSD]->OnNetvar(t); };
  targets.udp_allowed = [this](const _eib_telegram& t) { return UdpSendAllowed(t); };
  targets.udp_send = [this](const _eib_telegram& t) { m_udp.send_telegram(t); };
  SendStartTelegram(m_config.m_eibd_config.Addr_Sender, targets);
}

void CDaemon::ApplyRouteSettings() {
  const _network_config& net = m_config.m_network_config;
  m_broadcast_send.store(net.BroadcastSend != 0);
  m_broadcast_receive.store(net.BroadcastReceive != 0);
  m_block_255.store(net.Broadcast_Block_255_255_255 != 0);
  m_test_linked.store(m_config.m_eibd_config.TestLinkedAddress != 0);
}

void CDaemon::Shutdown() {
  g_stop.store(true);
  g_reinit.store(true);
  CSettingsReload quiet;  // no thread inside a turn while the parts stop (if they leave in time)
  // The values the data points hold now come back at the next start, not
  // those of the last hourly save.
  if (m_init_count > 0) SaveDebitValues(m_config);
  m_logd.stop();
  m_parts[PART_EIBD]->stop();
  m_server.stop();
  m_restart_lines.flush_all();
  m_misfit_lines.flush_all();
  g_reinit.store(false);
}

// ---------------------------------------------------------------------------
// Hooks

void CDaemon::ClearIncomingLocked() {
  for (auto& entry : m_incoming)
    for (Incoming& e : entry.second.messages) free(e.data);
  m_incoming.clear();
}

bool CDaemon::IncomingFull(const IncomingQueue& queue, uint32_t size) {
  return queue.messages.size() >= kMaxIncoming || queue.bytes + size > kMaxIncomingBytes;
}

bool CDaemon::IncomingRoom(int conn, uint32_t size) const {
  const size_t most = m_server.is_logged_on(conn) ? kMaxIncoming : kMaxIncomingBeforeLogon;
  std::lock_guard<std::mutex> guard(m_incoming_lock);
  const auto it = m_incoming.find(conn);
  if (it == m_incoming.end()) return true;
  // A connection whose telegram waits for a bus link's room is not read on.
  const IncomingQueue& queue = it->second;
  if (!queue.messages.empty() && !Dispatchable(queue)) return false;
  return !IncomingFull(queue, size) && queue.messages.size() < most;
}

bool CDaemon::HandledOnArrival(int id) { return id == MSG_NETVAR || id == MSG_KEEP_ALIVE; }

int64_t CDaemon::HeldForMs(int id, uint32_t size, const char* data) const {
  // What the dispatcher does not route waits for no one.
  if (id != MSG_NETVAR || size != sizeof(_eib_telegram) || data == nullptr) return 0;
  _eib_telegram tel;
  memcpy(&tel, data, sizeof(tel));
  // Held until the last link that holds it lets it go.
  int64_t held = 0;
  ForEachPart([&](const CDaemonPart& part) {
    if (part.holds(tel)) held = std::max(held, part.hold_left_ms());
  });
  return held;
}

bool CDaemon::HeldByBus(int id, uint32_t size, const char* data) const {
  return HeldForMs(id, size, data) > 0;
}

int64_t CDaemon::HeldLeftMs(int64_t most) const {
  std::lock_guard<std::mutex> guard(m_incoming_lock);
  for (const auto& entry : m_incoming) {
    const IncomingQueue& queue = entry.second;
    if (queue.messages.empty()) continue;
    const Incoming& first = queue.messages.front();
    const int64_t held = HeldForMs(first.id, first.size, first.data);
    if (held > 0) most = std::min(most, held);
  }
  return most;
}

bool CDaemon::Dispatchable(const IncomingQueue& queue) const {
  if (queue.messages.empty()) return false;
  const Incoming& first = queue.messages.front();
  return !HeldByBus(first.id, first.size, first.data);
}

void CDaemon::BusRoomFreed() {
  // Telegrams held at their connections go on, and their readers read on.
  Wake();
  m_server.room_freed();
}

bool CDaemon::BeginOnArrival() {
  std::lock_guard<std::mutex> arrival(m_arrival_lock);
  if (!m_main_waits || m_reader_handles) return false;
  {
    std::lock_guard<std::mutex> guard(m_incoming_lock);
    for (const auto& entry : m_incoming)
      if (!entry.second.messages.empty()) return false;
  }
  m_reader_handles = true;
  return true;
}

void CDaemon::EndOnArrival() {
  {
    std::lock_guard<std::mutex> arrival(m_arrival_lock);
    m_reader_handles = false;
  }
  m_arrival_done.notify_all();
}

bool CDaemon::WaitForWork(int64_t ms) {
  {
    std::lock_guard<std::mutex> arrival(m_arrival_lock);
    m_main_waits = true;
  }
  const bool woken = GetClock().wait_readable_ms(m_wake.fd(), ms);
  std::unique_lock<std::mutex> arrival(m_arrival_lock);
  m_main_waits = false;
  m_arrival_done.wait(arrival, [this] { return !m_reader_handles; });
  return woken;
}

void CDaemon::network_svr_received(int id, uint32_t size, char* data, int conn) {
  // While the main loop sleeps and nothing waits, a telegram goes to the
  // router from here, without waking the main loop first.
  if (HandledOnArrival(id) && !HeldByBus(id, size, data) && BeginOnArrival()) {
    try {
      Msg(id, size, data, conn);
    } catch (const std::bad_alloc&) {
      // Out of memory: the server closes this connection.
      EndOnArrival();
      free(data);
      throw;
    }
    EndOnArrival();
    free(data);
    return;
  }
  int overflows = 0;
  bool first = true;
  // Out of memory (nothing of this message is queued then): the payload is
  // freed and the server closes this connection.
  try {
    std::lock_guard<std::mutex> guard(m_incoming_lock);
    IncomingQueue& queue = m_incoming[conn];
    if (IncomingFull(queue, size)) {
      // The main loop cannot keep up with this connection: drop what waits
      // of it and this message; the other connections keep theirs. A socket
      // reader never gets here: it waits for room (IncomingRoom) instead.
      for (Incoming& e : queue.messages) free(e.data);
      queue.messages.clear();
      queue.bytes = 0;
      overflows = ++queue.overflows;
    } else {
      // Telegrams held for a bus link's room are no work for the main loop.
      for (const auto& entry : m_incoming)
        if (Dispatchable(entry.second)) first = false;
      queue.messages.push_back({id, size, data, conn});
      queue.bytes += size;
    }
  } catch (const std::bad_alloc&) {
    free(data);
    throw;
  }
  // The main loop sleeps only while nothing waits.
  if (overflows == 0) {
    if (first) Wake();
    return;
  }
  free(data);
  // Logged on the 1st, 10th, 100th... overflow of one connection.
  int step = 1;
  while (step < overflows && step <= 100000) step *= 10;
  if (step == overflows) write_log("on_data_read_server_intern - buffer overflow\n");
}

void CDaemon::write_log_hook(const char* text) {
  if (g_server_trace.load() && text != nullptr && text[0] != '\0') {
    bool first = false;
    {
      std::lock_guard<std::mutex> guard(m_trace_lock);
      if (m_trace.size() >= kMaxTraceLines) m_trace.pop_front();
      first = m_trace.empty();
      m_trace.emplace_back(text);
    }
    if (first) Wake();
  }
  std::lock_guard<std::mutex> guard(m_observer_lock);
  if (m_log_observer) m_log_observer(text);
}

size_t CDaemon::incoming_count() const {
  std::lock_guard<std::mutex> guard(m_incoming_lock);
  size_t count = 0;
  for (const auto& entry : m_incoming) count += entry.second.messages.size();
  return count;
}

size_t CDaemon::trace_count() const {
  std::lock_guard<std::mutex> guard(m_trace_lock);
  return m_trace.size();
}

// ---------------------------------------------------------------------------
// Main loop

int CDaemon::Run() {
  while (!m_quit.load()) RunTurns(IdleTurns());
  return 0;
}

void CDaemon::Quit() {
  m_quit.store(true);
  Wake();
}

void CDaemon::Wake() { m_wake.Signal(); }

bool CDaemon::WorkWaiting() const {
  {
    std::lock_guard<std::mutex> guard(m_incoming_lock);
    for (const auto& entry : m_incoming)
      if (Dispatchable(entry.second)) return true;
  }
  std::lock_guard<std::mutex> guard(m_trace_lock);
  return !m_trace.empty();
}

int CDaemon::IdleTurns() const {
  // The IR receiver's toggle lock counts down once per turn.
  if (m_irtrans != nullptr && m_irtrans->toggle_lock() > 0) return 1;
  // The turns up to the next hundred-millisecond step only count.
  return m_turn_counter < kTurnsPer100ms ? kTurnsPer100ms - m_turn_counter + 1 : 1;
}

void CDaemon::HandleSignals() {
  const uint64_t pending = g_pending_signals.exchange(0);
  for (int sig = 1; sig < 64 && pending != 0; ++sig) {
    if (pending & (uint64_t{1} << sig)) HandleSignal(sig);
  }
}

int CDaemon::SleepTurns(int turns) {
  CClock& clock = GetClock();
  const int64_t start = clock.monotonic_ms();
  int64_t deadline = start + turns * kTurnMs;
  for (;;) {
    const int64_t left = deadline - clock.monotonic_ms();
    if (left <= 0) break;
    // Not woken: the whole rest of the sleep has passed, or the wait for a
    // held telegram's links to let it go.
    const int64_t wait = HeldLeftMs(left);
    if (!WaitForWork(wait) && !WorkWaiting()) {
      if (wait >= left) break;
      continue;
    }
    m_wake.Drain();
    HandleSignals();
    if (m_quit.load()) break;
    // What arrived is handled now, in batches of a turn's size, until the
    // sleep is over.
    while (WorkWaiting() && clock.monotonic_ms() < deadline) {
      DispatchIncoming();
      SendTraceLines();
    }
    // What is left (a reader held back by a full queue adds no wake-up of
    // its own) is taken at once in the next sleep, not after it.
    if (WorkWaiting()) Wake();
    if (m_irtrans != nullptr && m_irtrans->toggle_lock() > 0) {
      // The IR countdown began: from the turn under way on, one at a time.
      const int64_t begun = (clock.monotonic_ms() - start) / kTurnMs + 1;
      if (begun < turns) {
        turns = static_cast<int>(begun);
        deadline = start + turns * kTurnMs;
      }
    }
  }
  return turns;
}

void CDaemon::DispatchIncoming() {
  ++m_dispatch_pass;
  for (int n = 0; n < kMsgsPerTurn; ++n) {
    Incoming e;
    bool half_empty = false;
    {
      std::lock_guard<std::mutex> guard(m_incoming_lock);
      // The next connection after the one served last whose first message
      // can be handled now (a telegram waits while a bus link holds it).
      auto ready = [&](const IncomingQueue& q) { return Dispatchable(q); };
      auto it = m_incoming.upper_bound(m_last_served_conn);
      while (it != m_incoming.end() && !ready(it->second)) {
        it = it->second.messages.empty() ? m_incoming.erase(it) : std::next(it);
      }
      if (it == m_incoming.end()) {
        it = m_incoming.begin();
        while (it != m_incoming.end() && !ready(it->second)) {
          it = it->second.messages.empty() ? m_incoming.erase(it) : std::next(it);
        }
        if (it == m_incoming.end()) return;
      }
      IncomingQueue& queue = it->second;
      e = queue.messages.front();
      queue.messages.pop_front();
      queue.bytes -= e.size;
      m_last_served_conn = it->first;
      half_empty =
          queue.messages.size() <= kMaxIncoming / 2 && queue.bytes <= kMaxIncomingBytes / 2;
    }
    // A reader held back by a full queue goes on once half of it is free,
    // so that it reads many messages per wake-up, not one.
    if (half_empty) m_server.room_freed();
    Msg(e.id, e.size, e.data, e.conn);
    free(e.data);
  }
}

void CDaemon::SendTraceLines() {
  for (int n = 0; n < kTraceLinesPerTurn; ++n) {
    std::string line;
    {
      std::lock_guard<std::mutex> guard(m_trace_lock);
      if (m_trace.empty()) return;
      line = std::move(m_trace.front());
      m_trace.pop_front();
    }
    m_server.send_msg(MSG_SERVER_LOG, static_cast<uint32_t>(line.size() + 1), line.c_str(), 0);
  }
}

void CDaemon::RunTurn() { RunTurns(1); }

void CDaemon::HandleWaiting() {
  DispatchIncoming();
  SendTraceLines();
}

void CDaemon::RunTurns(int turns) {
  HandleSignals();
  if (m_quit.load()) return;
  if (!StartOnceBound()) {
    // Nothing runs before the server port is bound.
    SleepTurns(turns);
    return;
  }

  DispatchIncoming();
  SendTraceLines();
  const int slept = SleepTurns(turns);
  for (int i = 0; i < slept && !m_quit.load(); ++i) AfterSleep();
}

void CDaemon::AfterSleep() {
  if (m_irtrans != nullptr) m_irtrans->tick_10ms();

  if (m_turn_counter++ > kTurnsPer100ms - 1) {
    m_turn_counter = 0;
    HundredMsStep();
  }
  if (m_pending_seconds > 0) {
    m_pending_seconds = 0;
    OneSecondStep();
    if (++m_second_steps >= 10) {
      m_second_steps = 0;
      WatchdogStep();
    }
  }
}

void CDaemon::HundredMsStep() {
  const struct tm now = GetClock().local_now();
  if (now.tm_sec != m_last_second) {
    ++m_pending_seconds;
    m_last_second = now.tm_sec;
  }
  m_last_tm = now;
  m_scene.tick_100ms();
  if (m_reload_merge.take_due(GetClock().monotonic_ms())) m_server.send_cmd(MSG_RELOAD, 0);
  // Telegrams a part dropped at its bound are reported once their period
  // has ended, also when its thread hangs in its device and no later drop
  // comes.
  ForEachPart([](CDaemonPart& part) { part.report_due_drops(); });
}

bool CDaemon::CountDown(int& countdown) {
  if (countdown <= 0) return false;
  return --countdown == 0;
}

void CDaemon::PutOffWatch(int seconds) {
  if (m_watch_put_off_s < 0) m_watch_put_off_s = 0;
  m_watch_countdown = std::max(1, std::min(seconds, kWatchPutOffMaxS - m_watch_put_off_s));
}

void CDaemon::OneSecondStep() {
  m_restart_lines.flush(GetClock().monotonic_ms());
  m_misfit_lines.flush(GetClock().monotonic_ms());
  // The counts of places that logged too often, also when they went quiet.
  FlushLogRepeats();
  if (m_init_pending) InitAll();
  m_lua.Supervise();
  m_scene.tick_1s();
  ResponseTimeouts();
  if (CountDown(m_read_controls_countdown)) ReadControls();
  if (m_watch_put_off_s >= 0) ++m_watch_put_off_s;
  if (CountDown(m_watch_countdown)) {
    m_watch_put_off_s = -1;
    CheckConfigChanged();
    m_watch_countdown = 4;
  }
  if (CountDown(m_sync_countdown)) {
    write_log("Syncing filesystem...\n");
    GetSystemCommand().Sync();
  }
  if (m_hour_counter++ > 3600) {
    m_hour_counter = 0;
    SaveDebitValues(m_config);
    m_sync_countdown = 10;
  }
}

void CDaemon::ResponseTimeouts() {
  std::vector<std::string> timed_out;
  m_config.EibUnits().Update([&timed_out](_eib_unit& u) {
    if (u.Addr_Write[0] > 15 || u.Addr_Write[1] > 15 || u.ReadCountdown == 0) return false;
    if (--u.ReadCountdown == 0) {
      u.Valid = 0;
      timed_out.emplace_back(u.Name);
    }
    return true;
  });
  for (const std::string& name : timed_out) write_log("response timeout: %s\n", name.c_str());
  // Outside the table's lock: the blocks read the valid flags again.
  if (!timed_out.empty()) m_logic.update_units();
}

void CDaemon::WatchdogStep() {
  if (m_logic_started.load()) {
    const int32_t ticks = m_logic_ticks.load();
    if (ticks != 0) {
      m_logic_failures = 0;
      write_log("logic-gui: %02d:%02d:%02d watchdog OK: %d Ticks\n", m_last_tm.tm_hour,
                m_last_tm.tm_min, m_last_tm.tm_sec, ticks);
    } else {
      write_log("logic-gui: watchdog ERROR: %d Ticks\n", ticks);
      if (++m_logic_failures > 2) {
        write_log("Error Watchdog Logic GUI exiting...\n");
        End(-1);
        return;
      }
    }
  }
  if (m_script_started.load()) {
    const int32_t ticks = m_script_ticks.load();
    if (ticks != 0) {
      m_script_failures = 0;
      write_log("logic-script: %02d:%02d:%02d watchdog OK: %d Ticks\n", m_last_tm.tm_hour,
                m_last_tm.tm_min, m_last_tm.tm_sec, ticks);
    } else {
      write_log("logic-script: watchdog ERROR: %d Ticks\n", ticks);
      // A stalled script is only reported; the daemon goes on without it.
      if (++m_script_failures > 2) write_log("Error Watchdog Logic SCRIPT exiting...\n");
    }
  }
  m_logic_ticks.store(0);
  m_script_ticks.store(0);
}

void SendNetvar(_eib_telegram tel, int channel) {
  CDaemon* d = g_daemon.load();
  if (d != nullptr) d->SendNetvar(tel, channel);
}

void ReceiveNetvar(_eib_telegram& tel) {
  CDaemon* d = g_daemon.load();
  if (d != nullptr) d->ReceiveNetvar(tel);
}

// ---------------------------------------------------------------------------
// Program entry

int DaemonMain(int argc, char** argv) {
  const DaemonOptions options = ParseCommandLine(argc, argv);
  GetSystemCommand().SetSystemRoot(options.system_root);
  static CDaemon daemon(options);
  if (!daemon.Start("0.0.0.0", true)) return 1;
  return daemon.Run();
}
