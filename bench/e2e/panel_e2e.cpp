// End-to-end figures of the real panel program: quarzel4 on the offscreen
// platform with 32 pages of 100 controls, each bound to data points of its
// own, linked to a scripted daemon on loopback (this driver: it accepts the
// panel, answers its password, then sends steady streams of telegrams to
// the bound addresses). Printed per stream: the panel's CPU time per
// telegram (utime + stime of all its threads from /proc over the stream,
// with and without its idle share) and its resident memory.
// Three panels: controls of the mix the shipped pages have, with the
// telegram trace on (the default of the daemon settings the panel reads)
// and off, and controls of every type of common/eib_control_types.h in
// turn (trace on). Each gets four streams: to the shown page (page 0) only
// and to every page in turn (31 of 32 telegrams to hidden pages), each at
// 100/s and at 1,000/s (--rate adds one more rate). --type N runs one panel
// whose controls are all of type N instead (trace on), to see what one type
// costs; --runs picks of the three panels (shipped, shipped-off, every).
// Usage: panel_e2e [--panel PATH] [--seconds S] [--rate PER_S] [--pages P]
//                  [--type N] [--runs shipped,shipped-off,every]
// Not a test: the figures are printed, nothing is judged.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "eib_control.h"
#include "eib_control_types.h"
#include "eib_telegram.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "network_client.h"

namespace {

constexpr int kControlsPerPage = 100;
constexpr int kWaitMs = 30000;
// The types of each run of ten controls: labels, switch buttons, a slider,
// a value display and the like, as the shipped pages mix them.
constexpr int kMixedTypes[] = {0, 0, 0, 1, 1, 29, 3, 4, 7, 2};
// Every type with a class of its own, in the order of their numbers.
#define QUARZEL_TYPE_NUMBER(name, number, ...) number,
constexpr int kEveryType[] = {CONTROL_TYPES(QUARZEL_TYPE_NUMBER)};
#undef QUARZEL_TYPE_NUMBER

struct Mix {
  const char* name;
  const int* types;
  int count;
};
constexpr Mix kMixed = {"the shipped pages' mix", kMixedTypes, 10};
constexpr Mix kEvery = {"every control type in turn", kEveryType,
                        static_cast<int>(sizeof(kEveryType) / sizeof(kEveryType[0]))};
// Every fifth control shows a second data point as well.
constexpr int kSecondPointEvery = 5;

std::string Arg(int argc, char** argv, const char* name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

// The group address of data point n of control c on page p: main group
// p + 1, middle group from the control, sub group from the point.
void PointAddress(int p, int c, int n, uint8_t out[3]) {
  out[0] = static_cast<uint8_t>(p + 1);
  out[1] = static_cast<uint8_t>(c / 2);
  out[2] = static_cast<uint8_t>((c % 2) * 2 + n + 1);
}

std::string PointName(int p, int c, int n) {
  return "dp_" + std::to_string(p) + "_" + std::to_string(c) + "_" + std::to_string(n);
}

std::string AddressText(const uint8_t a[3]) {
  return std::to_string(a[0]) + ":" + std::to_string(a[1]) + ":" + std::to_string(a[2]);
}

// The data-point table: one or two floating-point points per control.
std::string UnitsFile(int pages) {
  std::string text;
  for (int p = 0; p < pages; ++p) {
    for (int c = 0; c < kControlsPerPage; ++c) {
      const int points = c % kSecondPointEvery == 0 ? 2 : 1;
      for (int n = 0; n < points; ++n) {
        uint8_t a[3];
        PointAddress(p, c, n, a);
        text += "[" + PointName(p, c, n) + "]\nEis_Typ=" + std::to_string(EIS_FLOAT2) +
                "\nSceneSelection=1\nRead=0\nAddr_Write=" + AddressText(a) + "\n";
        for (int l = 0; l < 4; ++l) text += "Addr_Listen_" + std::to_string(l) + "=0:0:0\n";
      }
    }
  }
  return text;
}

std::string PageFile(int p, const Mix& mix) {
  std::string text = "[Global]\nCaption=Bench " + std::to_string(p) + "\n\n";
  for (int c = 0; c < kControlsPerPage; ++c) {
    const std::string id = std::to_string(c);
    text += "[Control_" + id + "]\nUseIt=1\nTyp=" + std::to_string(mix.types[c % mix.count]) +
            "\nName=c" + id + "\nCaption=Wert " + id + "\nCaption_On=Wert " + id +
            "\nCaption_Mask=%.1f\nx=" + std::to_string((c % 10) * 100) +
            "\ny=" + std::to_string((c / 10) * 60) + "\nw=90\nh=50\nFrame=1\nFrameWidth=1\n" +
            "Font_Name=Sans Serif\nFont_Size=10\nEib_Unit_Name=" + PointName(p, c, 0) + "\n";
    if (c % kSecondPointEvery == 0) text += "Eib_Unit_Name_1=" + PointName(p, c, 1) + "\n";
    // An alarm brings the panel to its page when it rises: it would make a
    // hidden page the shown one, and the streams to "the shown page" would
    // go to a hidden one. The alarms keep the page shown (their page change
    // locked); everything else they do stays.
    if (mix.types[c % mix.count] == CONTROL_TYP_ALARM) text += "Param_Float_1=1\n";
    text += "\n";
  }
  return text;
}

// The scripted daemon's one connection.
class Link {
 public:
  ~Link() {
    if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) close(m_fd);
    if (m_listen >= 0) close(m_listen);
  }
  int Listen() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_listen, 1) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return 0;
    return ntohs(addr.sin_port);
  }
  // Accepts the panel and reads what it sends: its password is answered,
  // its version request marks it logged on.
  bool Accept(int timeout_ms) {
    timeval tv{timeout_ms / 1000, 0};
    setsockopt(m_listen, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    m_fd = accept(m_listen, nullptr, nullptr);
    if (m_fd < 0) return false;
    link_io::set_no_delay(m_fd);
    m_reader = std::thread([this] { Read(); });
    return true;
  }
  bool LoggedOn() const { return m_logged_on.load(); }
  void Send(int id, uint32_t size, const void* payload) {
    std::vector<uint8_t> buf(16 + size);
    _msg_header(id, size).to_bytes(buf.data());
    if (size > 0) memcpy(buf.data() + 16, payload, size);
    size_t done = 0;
    while (done < buf.size()) {
      const ssize_t w = write(m_fd, buf.data() + done, buf.size() - done);
      if (w <= 0) return;
      done += static_cast<size_t>(w);
    }
  }

 private:
  bool ReadFull(uint8_t* p, size_t n) { return bench::ReadFull(m_fd, p, n); }
  void Read() {
    for (;;) {
      uint8_t head[16];
      if (!ReadFull(head, sizeof(head))) return;
      const _msg_header h = _msg_header::from_bytes(head);
      if (h.cob_id != MSG_COB_ID || h.size > MSG_MAX_TOTAL_SIZE) return;
      std::vector<uint8_t> body(h.size);
      if (h.size > 0 && !ReadFull(body.data(), h.size)) return;
      if (h.id == MSG_PASSWORD) Send(MSG_PASSWORD_OK, 0, nullptr);
      if (h.id == MSG_VERSION_GET) m_logged_on.store(true);
    }
  }
  int m_listen = -1;
  int m_fd = -1;
  std::thread m_reader;
  std::atomic<bool> m_logged_on{false};
};

bool WaitUntil(bool (*done)(void*), void* arg, int timeout_ms) {
  const double end = bench::Now() + timeout_ms / 1000.0;
  while (bench::Now() < end) {
    if (done(arg)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done(arg);
}

// Waits until the panel's CPU time stops growing faster than idle_rate
// (seconds of CPU per second) over a quarter second; returns the sample.
bench::ProcSample Settled(pid_t pid, double idle_rate) {
  bench::ProcSample last = bench::SampleProcess(pid);
  const double end = bench::Now() + 60.0;
  while (bench::Now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const bench::ProcSample now = bench::SampleProcess(pid);
    const double grown = now.cpu_seconds - last.cpu_seconds;
    last = now;
    if (grown <= idle_rate * 0.25 + 0.02) break;
  }
  return last;
}

// Waits until the panel has used at most one clock tick of CPU time in each
// of `seconds` whole seconds in a row (at most a minute).
void QuietFor(pid_t pid, int seconds) {
  bench::ProcSample last = bench::SampleProcess(pid);
  const double end = bench::Now() + 60.0;
  int quiet = 0;
  while (quiet < seconds && bench::Now() < end) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const bench::ProcSample now = bench::SampleProcess(pid);
    quiet = now.cpu_seconds - last.cpu_seconds <= 0.011 ? quiet + 1 : 0;
    last = now;
  }
}

// The bound addresses of pages first..last-1, every control in turn.
std::vector<std::array<uint8_t, 3>> Addresses(int first, int last) {
  std::vector<std::array<uint8_t, 3>> addresses;
  for (int p = first; p < last; ++p) {
    for (int c = 0; c < kControlsPerPage; ++c) {
      const int points = c % kSecondPointEvery == 0 ? 2 : 1;
      for (int n = 0; n < points; ++n) {
        std::array<uint8_t, 3> a;
        PointAddress(p, c, n, a.data());
        addresses.push_back(a);
      }
    }
  }
  return addresses;
}

// One stream of telegrams at rate for seconds to the addresses in turn,
// values changing each round; prints the panel's CPU per telegram and its
// memory after it. round_base makes each stream's values new.
void RunStream(Link& link, pid_t panel, double idle_rate, double idle_percent,
               const std::vector<std::array<uint8_t, 3>>& addresses, const char* target,
               double rate, double seconds, int round_base) {
  const int telegrams = std::max(1, static_cast<int>(rate * seconds));
  const int rounds = static_cast<int>(addresses.size());
  const bench::ProcSample before = bench::SampleProcess(panel);
  const double t0 = bench::Now();
  for (int i = 0; i < telegrams; ++i) {
    const double wait = t0 + i / rate - bench::Now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    const auto& a = addresses[static_cast<size_t>(i % rounds)];
    const uint8_t source[3] = {1, 1, 1};
    _eib_telegram t;
    t.init(CMD_WRITE, a.data(), source, EIS_FLOAT2,
           20.0 + (round_base + i / rounds) * 0.5 + (i % 7) * 0.1);
    t.from = FROM_BUS;
    link.Send(MSG_NETVAR, sizeof(t), &t);
  }
  const double sent = bench::Now();
  const bench::ProcSample after = Settled(panel, idle_rate);
  const double elapsed = bench::Now() - t0;
  const double cpu = after.cpu_seconds - before.cpu_seconds;
  const double net = std::max(0.0, cpu - idle_rate * elapsed);
  printf(
      "  %-26s %5.0f/s, %5d telegrams (sent in %5.2f s): CPU per telegram %.3f ms (%.3f ms "
      "without the idle share of %.2f %% of a core), RSS %ld kB\n",
      target, rate, telegrams, sent - t0, 1000.0 * cpu / telegrams, 1000.0 * net / telegrams,
      idle_percent, after.rss_kb);
  fflush(stdout);
}

// One panel with controls of mix and the telegram trace on (LogNetworkOut
// of the daemon settings, its default) or off, and its streams. False when
// the panel did not start.
bool RunPanel(const std::string& panel_path, int pages, const std::vector<double>& rates,
              double seconds, const Mix& mix, bool trace) {
  Link link;
  const int port = link.Listen();
  if (port == 0) {
    fprintf(stderr, "panel_e2e: cannot listen on 127.0.0.1\n");
    return false;
  }
  const std::string work = bench::MakeTempDir("quarzel_bench_panel_");
  const std::string config = work + "/config_bench";
  bench::WriteText(
      work + "/quarzel.ini",
      "[Global]\nMaxDlg=" + std::to_string(std::max(pages, 8)) +
          "\nShowStartDlg=0\nQuickStart=0\nScreensaverSeconds=0\n\n[Network]\nServerPort=" +
          std::to_string(port) + "\n");
  bench::CopyFolder(QUARZEL_CONFIG_DEFAULT, config);
  for (int p = 0; p < std::max(pages, 8); ++p)
    std::remove((config + "/quarzel_dlg_" + std::to_string(p) + ".ini").c_str());
  bench::WriteText(config + "/quarzel_network.ini",
                   "[Network]\nServerPort=" + std::to_string(port) + "\n");
  bench::WriteText(config + "/quarzel_daemon.ini",
                   std::string("[Logging]\nLogNetworkOut=") + (trace ? "1" : "0") + "\n");
  bench::WriteText(config + "/quarzel_eib_units.ini", UnitsFile(pages));
  for (int p = 0; p < pages; ++p)
    bench::WriteText(config + "/quarzel_dlg_" + std::to_string(p) + ".ini", PageFile(p, mix));
  const std::string home = work + "/home";
  mkdir(home.c_str(), 0755);  // an empty HOME of its own

  // The child inherits our environment: the offscreen platform and HOME.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("HOME", home.c_str(), 1);
  bench::ChildProcess panel;
  if (!panel.Start(
          {panel_path, "--nostartdlg", "--config", "config_bench", "--serverip", "127.0.0.1"}, work,
          work + "/panel.out") ||
      !panel.WaitOutput("-- show --", kWaitMs)) {
    fprintf(stderr, "panel_e2e: quarzel4 did not show (%s); see %s/panel.out\n", panel_path.c_str(),
            work.c_str());
    return false;
  }
  if (!link.Accept(kWaitMs) ||
      !WaitUntil([](void* l) { return static_cast<Link*>(l)->LoggedOn(); }, &link, kWaitMs)) {
    fprintf(stderr, "panel_e2e: quarzel4 did not log on; see %s/panel.out\n", work.c_str());
    return false;
  }
  // Start-up work (deferred pages, first paints, the first fetch of a camera
  // and of a web page a second or two after the first show) settles, then
  // the idle share.
  const double idle_seconds = 5.0;
  QuietFor(panel.pid(), 2);
  const bench::IdleFigures idle = bench::MeasureIdle(panel.pid(), idle_seconds);
  const double idle_rate = idle.cpu_percent / 100.0;
  printf("quarzel4, %d pages x %d controls of %s, telegram trace %s: RSS %ld kB idle, %d threads\n",
         pages, kControlsPerPage, mix.name, trace ? "on (the default)" : "off", idle.rss_kb,
         idle.threads);
  // Page 0 is the one shown.
  const auto shown = Addresses(0, 1);
  const auto all = Addresses(0, pages);
  int round_base = 0;
  for (double rate : rates) {
    RunStream(link, panel.pid(), idle_rate, idle.cpu_percent, shown, "to the shown page", rate,
              seconds, round_base);
    round_base += 1000;
    RunStream(link, panel.pid(), idle_rate, idle.cpu_percent, all, "to every page in turn", rate,
              seconds, round_base);
    round_base += 1000;
  }
  panel.Stop();
  bench::RemoveTree(work);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string panel_path = Arg(argc, argv, "--panel", QUARZEL_PANEL_PATH);
  const double seconds = atof(Arg(argc, argv, "--seconds", "10").c_str());
  const double extra_rate = atof(Arg(argc, argv, "--rate", "0").c_str());
  const int pages = atoi(Arg(argc, argv, "--pages", "32").c_str());
  if (seconds <= 0 || extra_rate < 0 || pages <= 0 || pages > 200) {
    fprintf(stderr, "panel_e2e: bad --seconds, --rate or --pages\n");
    return 2;
  }
  std::vector<double> rates = {100, 1000};
  if (extra_rate > 0) rates.push_back(extra_rate);
  const std::string type = Arg(argc, argv, "--type", "");
  if (!type.empty()) {
    const int one_type[] = {atoi(type.c_str())};
    const std::string name = "type " + type + " only";
    const Mix only = {name.c_str(), one_type, 1};
    return RunPanel(panel_path, pages, rates, seconds, only, true) ? 0 : 1;
  }
  const std::string runs = "," + Arg(argc, argv, "--runs", "shipped,shipped-off,every") + ",";
  const auto wanted = [&runs](const char* run) {
    return runs.find("," + std::string(run) + ",") != std::string::npos;
  };
  if (wanted("shipped") && !RunPanel(panel_path, pages, rates, seconds, kMixed, true)) return 1;
  if (wanted("shipped-off") && !RunPanel(panel_path, pages, rates, seconds, kMixed, false))
    return 1;
  if (wanted("every") && !RunPanel(panel_path, pages, rates, seconds, kEvery, true)) return 1;
  return 0;
}
