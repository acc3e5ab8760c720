// Cost of finding a telegram's data points in a table of 2,000: the walk of
// the whole table (Update with has_addr, what the router did per telegram)
// against the address index (UpdateAt).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "eib_unit.h"

namespace {

constexpr int kUnits = 2000;

void Fill(CEibUnitTable& table) {
  std::vector<_eib_unit> units;
  for (int i = 0; i < kUnits; ++i) {
    _eib_unit u;
    u.Addr_Write[0] = 1;
    u.Addr_Write[1] = static_cast<uint8_t>(i / 250);
    u.Addr_Write[2] = static_cast<uint8_t>(i % 250 + 1);
    if (i % 4 == 0) {
      u.Addr_Listen[0][0] = 2;
      u.Addr_Listen[0][2] = static_cast<uint8_t>(i % 200 + 1);
    }
    units.push_back(u);
  }
  table.Replace(units);
}

const uint8_t kAddr[3] = {1, 4, 77};
const uint8_t kData[EIS_DATA_SIZE] = {1};

void BM_UnitTableWalk(benchmark::State& state) {
  CEibUnitTable table;
  Fill(table);
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.Update([](_eib_unit& u) {
      if (!u.has_addr(kAddr)) return false;
      memcpy(u.Value, kData, EIS_DATA_SIZE);
      return true;
    }));
  }
}
BENCHMARK(BM_UnitTableWalk);

void BM_UnitTableIndex(benchmark::State& state) {
  CEibUnitTable table;
  Fill(table);
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.UpdateAt(kAddr, [](_eib_unit& u) {
      if (!u.has_addr(kAddr)) return false;
      memcpy(u.Value, kData, EIS_DATA_SIZE);
      return true;
    }));
  }
}
BENCHMARK(BM_UnitTableIndex);

}  // namespace
