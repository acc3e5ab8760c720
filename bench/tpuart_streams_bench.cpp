// The TP-UART reader on a pseudo-terminal, fed in real time with the
// streams of test_support/tpuart_streams.h: the line at its rate (1.35 ms an
// octet, 6.5 ms between frames) handed on every 16 ms and every 4 ms, a
// 23-octet frame in three pieces 16 ms apart, frames cut short, noise before
// frames, frames with a wrong checksum holding a frame; each once with the
// reader on time and once stopped now and then (its handler held). Counters:
// whole frames routed (in order, once), made up, frames taken from inside
// broken ones, runs the reader had to cut. TPUART_BENCH_FRAMES sets the
// frames of a stream (1000; a stream takes 15 to 50 s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "buses/serial_eib.h"
#include "test_support/tpuart_streams.h"

namespace {

using Clock = std::chrono::steady_clock;
using tpuart_streams::Bytes;

// The master side of a pseudo-terminal and the path of its slave.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {0};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof(name)) != 0) {
      return;
    }
    slave = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
};

void run(benchmark::State& state, const tpuart_streams::Case& c, bool late) {
  const auto stops = late ? tpuart_streams::stops_now_and_then(c.stream, 7)
                          : std::vector<std::pair<double, double>>{};
  for (auto _ : state) {
    Pty pty;
    CSerial_Eib port;
    if (pty.slave.empty() || port.open(pty.slave.c_str(), 19200) != 1) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    CEibMessage_Uart_Local reader(port);
    std::mutex mutex;
    tpuart_streams::Outcome outcome;
    Clock::time_point start;
    reader.set_handler([&](const CEibMessage_Uart& m, int count, int accept) {
      // A reader stopped now and then: its thread held until the stop ends.
      const double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      for (const auto& stop : stops) {
        if (now >= stop.first && now < stop.second) {
          std::this_thread::sleep_until(
              start + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double, std::milli>(stop.second)));
        }
      }
      if (count < 2 || accept == 0) return;
      std::lock_guard<std::mutex> g(mutex);
      outcome.frame(c.stream, Bytes(m.frame(), m.frame() + count));
    });
    reader.set_mode(UART_MODE_TPUART);
    start = Clock::now();
    reader.start_reader();
    const Bytes& octets = c.stream.octets;
    // The writer is late at times on a loaded machine: a write later than
    // the pause moves the line's pauses, one later than the cut time cuts a
    // frame short.
    int late_pause = 0;
    int late_cut = 0;
    for (size_t i = 0; i < octets.size();) {
      size_t end = i;
      while (end < octets.size() && c.stream.at[end] == c.stream.at[i]) end++;
      const Clock::time_point due =
          start + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double, std::milli>(c.stream.at[i]));
      std::this_thread::sleep_until(due);
      const auto late = Clock::now() - due;
      late_pause += late > std::chrono::milliseconds(TPUART_PAUSE_MS) ? 1 : 0;
      late_cut += late > std::chrono::milliseconds(TPUART_CUT_MS) ? 1 : 0;
      if (::write(pty.master, octets.data() + i, end - i) != static_cast<ssize_t>(end - i)) {
        state.SkipWithError("write");
        return;
      }
      i = end;
    }
    // What the reader holds comes out within the cut time.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    reader.stop_reader();
    port.close();
    std::lock_guard<std::mutex> g(mutex);
    state.counters["frames"] = static_cast<double>(c.stream.whole.size());
    state.counters["routed"] = outcome.routed;
    state.counters["made_up"] = outcome.made_up;
    state.counters["inner"] = outcome.inner;
    state.counters["disorder"] = outcome.disorder;
    state.counters["runs_to_cut"] = c.stream.runs;
    state.counters["writes_late_pause"] = late_pause;
    state.counters["writes_late_cut"] = late_cut;
  }
}

const int kRegistered = [] {
  const char* frames = getenv("TPUART_BENCH_FRAMES");
  static const std::vector<tpuart_streams::Case> cases =
      tpuart_streams::cases(frames != nullptr ? atoi(frames) : 1000);
  for (const tpuart_streams::Case& c : cases) {
    for (bool late : {false, true}) {
      const std::string name = std::string(c.name) + (late ? ", reader stopped now and then" : "");
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&c, late](benchmark::State& state) { run(state, c, late); })
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
    }
  }
  return 0;
}();

}  // namespace
