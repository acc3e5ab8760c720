// The address filter the routing threads ask before they wake a receiver:
// an address of the index always passes, also while the filter is replaced
// by one that keeps it; an index with always-positions passes every address.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "addr_index.h"

namespace {

struct Addr {
  uint8_t a[3];
};

CAddrIndex IndexOf(std::initializer_list<Addr> addrs, bool always = false) {
  CAddrIndex index;
  uint32_t pos = 0;
  for (const Addr& addr : addrs) index.Add(addr.a, pos++);
  if (always) index.AddAlways(pos);
  index.Finish();
  return index;
}

TEST(AddrFilter, PassesEveryIndexedAddressAndFewOthers) {
  CAddrFilter filter;
  const Addr others[] = {{{1, 2, 3}}, {{5, 1, 1}}, {{31, 7, 255}}};
  for (const Addr& addr : others) EXPECT_FALSE(filter.MayHear(addr.a)) << "empty";

  filter.Replace(IndexOf({{{1, 2, 3}}, {{20, 1, 1}}}));
  EXPECT_TRUE(filter.MayHear(Addr{{1, 2, 3}}.a));
  EXPECT_TRUE(filter.MayHear(Addr{{20, 1, 1}}.a));
  // Others pass only by a shared bit: of all the sub groups of one middle
  // group, nearly every one is kept out.
  int passed = 0;
  for (int sub = 0; sub < 256; ++sub) {
    const Addr addr = {{7, 3, static_cast<uint8_t>(sub)}};
    if (filter.MayHear(addr.a)) ++passed;
  }
  EXPECT_LE(passed, 2);

  filter.Replace(IndexOf({}, true));
  for (const Addr& addr : others) EXPECT_TRUE(filter.MayHear(addr.a)) << "every address";
  filter.Replace(IndexOf({}));
  EXPECT_FALSE(filter.MayHear(Addr{{1, 2, 3}}.a));
}

// While one thread replaces the filter again and again with sets that all
// hold 1/2/3, another never sees 1/2/3 fail.
TEST(AddrFilter, AKeptAddressPassesThroughoutAReplacement) {
  CAddrFilter filter;
  filter.Replace(IndexOf({{{1, 2, 3}}}));
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::thread asker([&] {
    while (!done.load())
      if (!filter.MayHear(Addr{{1, 2, 3}}.a)) ++misses;
  });
  for (int i = 0; i < 2000; ++i) {
    const uint8_t sub = static_cast<uint8_t>(i % 250 + 4);
    filter.Replace(IndexOf({{{1, 2, 3}}, {{9, 1, sub}}}, i % 3 == 0));
  }
  done.store(true);
  asker.join();
  EXPECT_EQ(misses.load(), 0);
}

}  // namespace
