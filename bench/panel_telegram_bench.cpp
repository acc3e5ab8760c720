// The panel's cost of one telegram with 32 pages of 100 controls each, as
// the main window hands it to every page (on_eib_telegram of each page
// widget), and, for comparison, the same telegram handed to every control
// of every page (how the pages did it before they indexed their controls by
// group address). Also the time to build the 32 pages from their page files
// and show the first, with the resident memory afterwards: without stored
// previews and with one stored preview per page (as saving the pages in the
// editor leaves them). Built a second time as panel_mixed_pages_bench
// (QUARZEL_BENCH_MIXED_PAGES), linked with the program's control classes and
// the libraries they pull in as the panel is: the start with pages of mixed
// control types, each built by its own class.
//
// Every control has one data point with an address of its own; the telegram
// goes to the address of one control (bound) or to none (unbound).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>
#include <malloc.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "ini_file.h"
#include "shell/base/shell_globals.h"
#include "test_support/config_dir.h"
#include "test_support/control_records.h"
#include "visu/control_factory.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

#ifdef QUARZEL_BENCH_MIXED_PAGES
#include "controls/control_classes.h"
#endif

namespace {

constexpr int kPages = 32;
constexpr int kControlsPerPage = 100;

void EnsureApplication() {
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "panel_telegram_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// The types of each run of ten controls on a mixed page: labels, buttons,
// a value display, a slider, a progress bar, a number display and a spin
// box.
constexpr int kMixedTypes[10] = {0, 0, 0, 1, 1, 29, 3, 4, 7, 2};

// Control c of page p: a control of type 0 (or of the mixed run) at its own
// place with one data point written to (p + 1)/(c / 8)/(c % 8 + 1).
_eib_control ControlRecord(int p, int c, bool mixed = false) {
  const int typ = mixed ? kMixedTypes[c % 10] : 0;
  _eib_control r = test_support::ControlRecord(typ, (c % 10) * 100, (c / 10) * 60, 90, 50);
  CopyText(r.Caption_Mask, sizeof(r.Caption_Mask), "%.1f");
  const std::string name = "dp_" + std::to_string(p) + "_" + std::to_string(c);
  test_support::SetControlUnit(r, 0, name.c_str(), EIS_FLOAT2, static_cast<uint8_t>(p + 1),
                               static_cast<uint8_t>(c / 8), static_cast<uint8_t>(c % 8 + 1));
  return r;
}

// 32 page widgets with 100 controls each, built in memory.
struct Pages {
  Pages() {
    EnsureApplication();
    g_config.EditMode = 0;
    for (int p = 0; p < kPages; ++p) {
      pages.push_back(std::make_unique<CQFrame_Eib_Control_Container>(nullptr, p));
      CQFrame_Eib_Control_Container* page = pages.back().get();
      page->hide_page();
      for (int c = 0; c < kControlsPerPage; ++c) page->create_control(ControlRecord(p, c));
    }
  }
  std::vector<std::unique_ptr<CQFrame_Eib_Control_Container>> pages;
};

Pages& SharedPages() {
  static Pages pages;
  return pages;
}

// A bound telegram goes to the middle control of the middle page.
_eib_telegram Telegram(bool bound, double value) {
  constexpr int c = kControlsPerPage / 2;
  return bound ? test_support::GroupTelegram(CMD_WRITE, kPages / 2 + 1, c / 8, c % 8 + 1,
                                             EIS_FLOAT2, value)
               : test_support::GroupTelegram(CMD_WRITE, 200, 7, 7, EIS_FLOAT2, value);
}

// How a telegram reaches the controls: through each page's address index
// (as the main window hands it on), or to every control of every page.
enum Delivery { kIndexed, kEveryControl };

void DeliverTelegrams(benchmark::State& state, Delivery delivery) {
  Pages& pages = SharedPages();
  const bool bound = state.range(0) != 0;
  double value = 0;
  for (auto _ : state) {
    const _eib_telegram t = Telegram(bound, value += 0.5);
    for (auto& page : pages.pages) {
      if (delivery == kIndexed) {
        page->on_eib_telegram(t);
      } else {
        for (CQFrame_Eib_Control* control : page->m_controls) control->on_eib_telegram(t);
      }
    }
  }
}

void BM_PanelTelegramIndexed(benchmark::State& state) { DeliverTelegrams(state, kIndexed); }
void BM_PanelTelegramEveryControl(benchmark::State& state) {
  DeliverTelegrams(state, kEveryControl);
}

// Resident memory of the process in MB (VmRSS), 0 when unknown.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

// A stored preview as the editor saves it: 350 x 205, the page with its
// 100 controls drawn small.
void WritePreview(int page) {
  QImage picture(350, 205, QImage::Format_RGB32);
  picture.fill(QColor(30, 30, 30));
  QPainter painter(&picture);
  for (int c = 0; c < kControlsPerPage; ++c) {
    painter.fillRect((c % 10) * 34 + 2, (c / 10) * 20 + 2, 30, 16,
                     QColor::fromHsv((page * 40 + c * 7) % 360, 160, 220));
  }
  painter.end();
  picture.save(CQFrame_Eib_Control_Container::preview_path(page), "PNG");
}

// Writes the 32 page files (and, with a first argument of 1, their
// previews) into a temporary configuration and builds the pages from them
// as the main window does at start: every page loaded, the first shown.
// A second argument of 1 makes the pages of mixed types and builds them
// with the program's control classes.
void BM_PanelStartToFirstPage(benchmark::State& state) {
  EnsureApplication();
  const bool mixed = state.range(1) != 0;
#ifdef QUARZEL_BENCH_MIXED_PAGES
  if (mixed) SetControlFactory(&PanelControlClasses());
#endif
  QTemporaryDir dir;
  test_support::UseConfigDir(g_config, dir.path());
  g_config.EditMode = 0;
  g_config.QuickStart = 0;
  QDir().mkpath(dir.path() + "/config_default");
  for (int p = 0; p < kPages; ++p) {
    CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(p));
    for (int c = 0; c < kControlsPerPage; ++c) {
      _eib_control r = ControlRecord(p, c, mixed);
      WriteControl(r, file, c);
    }
    file.Write();
    if (state.range(0) != 0) {
      QDir().mkpath(CQFrame_Eib_Control_Container::preview_dir());
      WritePreview(p);
    }
  }
  double resident = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<CQFrame_Eib_Control_Container>> pages;
    for (int p = 0; p < kPages; ++p) {
      pages.push_back(std::make_unique<CQFrame_Eib_Control_Container>(nullptr, p));
      pages.back()->hide_page();
      pages.back()->resize(1024, 600);
      pages.back()->load_page(p, false);
    }
    pages.front()->show();
    QApplication::processEvents();
    resident = ResidentMb();
  }
  state.counters["resident_MB"] = resident;
  SetControlFactory(nullptr);
}

#ifdef QUARZEL_BENCH_MIXED_PAGES
// Bytes of heap in use (glibc's count of allocated blocks).
double HeapBytes() { return static_cast<double>(mallinfo2().uordblks); }

// What one shown control of a type holds on the heap: a page of 100
// controls of type state.range(0), built and shown as at start, less the
// empty page, per control (the record, the widgets, the parsed sheets and
// the toolkit's caches of them).
void BM_PanelControlHeap(benchmark::State& state) {
  EnsureApplication();
  SetControlFactory(&PanelControlClasses());
  g_config.EditMode = 0;
  const int typ = static_cast<int>(state.range(0));
  double per_control = 0;
  for (auto _ : state) {
    auto page = std::make_unique<CQFrame_Eib_Control_Container>(nullptr, 0);
    page->resize(1024, 600);
    page->show();
    QApplication::processEvents();
    const double before = HeapBytes();
    for (int c = 0; c < kControlsPerPage; ++c) {
      _eib_control r = ControlRecord(0, c);
      r.Typ = static_cast<uint8_t>(typ);
      page->create_control(r);
    }
    QApplication::processEvents();
    per_control = (HeapBytes() - before) / kControlsPerPage;
  }
  state.counters["heap_bytes_per_control"] = per_control;
  SetControlFactory(nullptr);
}
#endif

}  // namespace

// First, so that its resident memory holds only its own 32 pages (the
// telegram benchmarks keep 32 pages of their own until the end); run one
// argument pair at a time (--benchmark_filter) for a figure of its own.
#ifdef QUARZEL_BENCH_MIXED_PAGES
BENCHMARK(BM_PanelStartToFirstPage)->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
// The types of the mixed pages.
BENCHMARK(BM_PanelControlHeap)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(7)
    ->Arg(29)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#else
BENCHMARK(BM_PanelStartToFirstPage)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
#endif
BENCHMARK(BM_PanelTelegramIndexed)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelTelegramEveryControl)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
