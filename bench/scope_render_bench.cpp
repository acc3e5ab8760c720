// Rendering time of the trend chart with a year of hourly records (8760
// points per channel), as the data-logger page draws it: the curves alone,
// with average bars per day and per hour, and as an average pie. The
// argument is the number of channels filled.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>

#include "visu/qframe_scope.h"

namespace {

constexpr int kHours = 365 * 24;
constexpr int64_t kStart = 1767225600;  // 2026-01-01 00:00 UTC

void EnsureApplication() {
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "scope_render_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

CScope_Channels YearOfHours(int channels) {
  CScope_Channels data;
  for (int ch = 0; ch < channels; ++ch) {
    data[ch].reserve(kHours);
    for (int h = 0; h < kHours; ++h) {
      _log_record r;
      r.time = kStart + 3600LL * h;
      // A daily swing on a yearly one, like an outdoor temperature.
      r.value = 10 + 12 * std::sin(h * 2 * M_PI / kHours) + 5 * std::sin(h * 2 * M_PI / 24) + ch;
      data[ch].push_back(r);
    }
  }
  return data;
}

enum Drawing { kCurves, kDayBars, kHourBars, kPie };

void Render(benchmark::State& state, Drawing drawing) {
  EnsureApplication();
  const CScope_Channels data = YearOfHours(static_cast<int>(state.range(0)));
  CQFrame_Scope scope;
  scope.resize(1024, 600);
  scope.m_show_legend = true;
  scope.m_chart_avr = drawing != kCurves;
  scope.m_chart_pie = drawing == kPie;
  scope.m_chart_interval = drawing == kHourBars ? 3600 : 86400;
  scope.set_data(&data);
  for (auto _ : state) scope.set_data(nullptr);
  state.counters["points"] = static_cast<double>(kHours * state.range(0));
}

void BM_ScopeYearCurves(benchmark::State& state) { Render(state, kCurves); }
void BM_ScopeYearDayBars(benchmark::State& state) { Render(state, kDayBars); }
void BM_ScopeYearHourBars(benchmark::State& state) { Render(state, kHourBars); }
void BM_ScopeYearPie(benchmark::State& state) { Render(state, kPie); }

}  // namespace

BENCHMARK(BM_ScopeYearCurves)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScopeYearDayBars)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScopeYearHourBars)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScopeYearPie)->Arg(8)->Unit(benchmark::kMillisecond);
