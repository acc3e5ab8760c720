/*
 * Checks the tables that tie members of a struct to keys of an INI file, in both directions. The
 * fixture gives each test its own directory with a single file, t.ini, and its Read and Write pass
 * the same tables over the same sections, so what one writes the other can read back. The tests
 * cover defaults, limits applied on reading, look-up of data points, and a rewrite that keeps
 * unknown keys.
 */
#include "ini_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Has a member for each kind of field the table offers, plus a grid whose two indices come from
// the section and the key.
struct Sample {
  int32_t count = 0;
  int32_t unit_kind = 0;
  int32_t factor_x10 = 0;
  uint8_t small = 0;
  char name[8] = {};
  double gain = 0;
  uint32_t color[3] = {};
  uint8_t group[3] = {};
  int32_t grid[2][3] = {};  // [section][key]
  _eib_unit point[2];
};

// Two defaults for three colors: color_2 has none of its own and falls back to the field's general
// default, 7.
constexpr double kColors[] = {255, 65280};
// Limits differ in kind. Clamp(1, 32) turns 0 into 1 and 40 into 32. ClampUnsigned(2) turns -1
// into 2, since -1 counts as a huge unsigned number. ZeroIsDefault turns 0 into 10 but lets -1
// stand.
constexpr IniField kSample[] = {
    IniInt("count", INI_AT(Sample, count), 12).Clamp(1, 32),
    IniInt("unit_kind", INI_AT(Sample, unit_kind), 1).ClampUnsigned(2),
    IniInt("factor", INI_AT(Sample, factor_x10), 10).ZeroIsDefault(),
    IniByte("small", INI_AT(Sample, small), 0),
    IniText("name", INI_AT(Sample, name), "Name"),
    IniDouble("gain", INI_AT(Sample, gain), 1.5),
    IniULong("color_%d", INI_EACH(Sample, color), 7).Defaults(kColors).Repeat(3),
    IniGroupAddr("group", INI_AT(Sample, group)),
    IniDataPoint("point_%d", INI_EACH(Sample, point)).Repeat(2),
};
// A malformed table stops the build instead of failing a test.
static_assert(IniTableValid(kSample), "sample table");
// Names only the keys that go first; the rest follow in table order, so unit_kind comes after
// count.
const char* const kSampleWriteOrder[] = {"name", "count"};

constexpr IniField kGrid[] = {IniInt("cell_%d", INI_ROW_EACH(Sample, grid), 0)};

class IniTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char tmpl[] = "/tmp/ini_table_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Ends in a slash because file names are appended directly.
    m_dir = std::string(tmpl) + "/";
  }
  void TearDown() override {
    // The file goes first, since rmdir removes only an empty directory. A test that never created
    // it is fine: the result is ignored.
    std::remove((m_dir + "t.ini").c_str());
    rmdir(m_dir.c_str());
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before a Read.
  // Earlier content is replaced.
  void WriteText(const std::string& text) { std::ofstream(m_dir + "t.ini") << text; }
  std::string ReadText() {
    std::ifstream in(m_dir + "t.ini");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Without a lookup, data points get just their name from the file.
  void Read(Sample& s, const EibUnitLookup& lookup = nullptr) {
    IniReadFile(m_dir, "", "t.ini", lookup, [&](IniIo& io) {
      io.Fields("Global", &s, IniTable(kSample, kSampleWriteOrder));
      // The section supplies the first index and the key the second: cell_2 in [Row_1] is
      // grid[1][2].
      for (int sec = 0; sec < 2; ++sec)
        for (int k = 0; k < 3; ++k)
          io.Fields(IniName("Row_%d", sec), &s, kGrid, IniAt::Key(k).Outer(sec));
    });
  }
  bool Write(Sample& s) {
    return IniWriteFile(m_dir, "", "t.ini", [&](IniIo& io) {
      io.Fields("Global", &s, IniTable(kSample, kSampleWriteOrder));
      for (int sec = 0; sec < 2; ++sec)
        for (int k = 0; k < 3; ++k)
          io.Fields(IniName("Row_%d", sec), &s, kGrid, IniAt::Key(k).Outer(sec));
    });
  }
  std::string m_dir;
};

TEST_F(IniTableTest, MissingFileGivesDefaultsAndCreatesNothing) {
  Sample s;
  Read(s);
  EXPECT_EQ(s.count, 12);
  EXPECT_EQ(s.unit_kind, 1);
  EXPECT_EQ(s.factor_x10, 10);
  EXPECT_STREQ(s.name, "Name");
  EXPECT_DOUBLE_EQ(s.gain, 1.5);
  EXPECT_EQ(s.color[0], 255u);
  EXPECT_EQ(s.color[1], 65280u);
  EXPECT_EQ(s.color[2], 7u);
  // Reading must not leave a file of defaults behind.
  EXPECT_EQ(access((m_dir + "t.ini").c_str(), F_OK), -1);
}

TEST_F(IniTableTest, ClampsConversionsAndWidthsOnReading) {
  // The expected values after reading the line; small=300 keeps its low byte, 300 - 256 = 44.
  struct Case {
    const char* line;
    int count, unit_kind, factor, small;
  } cases[] = {
      {"count=0\nunit_kind=-1\nfactor=0\nsmall=300\n", 1, 2, 10, 44},
      {"count=40\nunit_kind=3\nfactor=5\nsmall=255\n", 32, 2, 5, 255},
      {"count=32\nunit_kind=2\nfactor=-1\nsmall=0\n", 32, 2, -1, 0},
  };
  for (const Case& c : cases) {
    WriteText(std::string("[Global]\n") + c.line + "name=much too long\ngroup=1:2\n");
    Sample s;
    // A leftover sub group, so a reader that merely skipped the missing third part of "1:2" would
    // be caught.
    s.group[2] = 9;
    Read(s);
    EXPECT_EQ(s.count, c.count) << c.line;
    EXPECT_EQ(s.unit_kind, c.unit_kind) << c.line;
    EXPECT_EQ(s.factor_x10, c.factor) << c.line;
    EXPECT_EQ(s.small, c.small) << c.line;
    EXPECT_STREQ(s.name, "much to");  // 7 characters of an 8-byte field
    // An address missing its sub group is none: no byte of it is guessed.
    EXPECT_EQ(s.group[0], 0);
    EXPECT_EQ(s.group[1], 0);
    EXPECT_EQ(s.group[2], 0);
  }
}

TEST_F(IniTableTest, DataPointIsClearedThenResolved) {
  _eib_unit known;
  known.set_name("Light");
  known.Addr_Write[0] = 1;
  known.Eis_Typ = 1;
  // Fills the unit only on a match; for other names it returns false and leaves the unit
  // untouched.
  const EibUnitLookup lookup = [&](const char* name, _eib_unit& unit) {
    if (std::string(name) != known.Name) return false;
    unit = known;
    return true;
  };
  WriteText("[Global]\npoint_0=Light\npoint_1=Unknown\n");
  Sample s;
  s.point[1].Addr_Write[0] = 5;  // stale address of an earlier read
  Read(s, lookup);
  EXPECT_STREQ(s.point[0].Name, "Light");
  EXPECT_EQ(s.point[0].Addr_Write[0], 1);
  // The unknown name is kept although nothing was found, while the stale address is gone.
  EXPECT_STREQ(s.point[1].Name, "Unknown");
  EXPECT_EQ(s.point[1].Addr_Write[0], 0);
}

TEST_F(IniTableTest, WriterFollowsOrderKeepsUnknownKeysAndRoundTrips) {
  WriteText("[Global]\nextra=keep me\n[Other]\nx=1\n");
  Sample s;
  Read(s);
  s.count = 7;
  s.gain = 0.25;
  // The largest 32-bit value, which a detour through a signed int would spoil.
  s.color[2] = 4294967295u;
  s.group[0] = 31;
  s.group[1] = 7;
  s.group[2] = 255;
  s.grid[1][2] = -5;
  s.point[0].set_name("Heating");
  ASSERT_TRUE(Write(s));
  const std::string text = ReadText();
  // Found at position 0, so the unknown key keeps its place at the top and the new keys follow it.
  EXPECT_EQ(text.find("[Global]\nextra=keep me\nname=Name\ncount=7\nunit_kind=1\n"), 0u) << text;
  EXPECT_NE(text.find("[Other]\nx=1\n"), std::string::npos);
  EXPECT_NE(text.find("group=31:7:255\n"), std::string::npos);
  EXPECT_NE(text.find("gain=0.250000\n"), std::string::npos);
  EXPECT_NE(text.find("[Row_1]\ncell_0=0\ncell_1=0\ncell_2=-5\n"), std::string::npos);

  // A fresh struct, so the values below can come only from the file; they differ from the
  // defaults.
  Sample back;
  Read(back);
  EXPECT_EQ(back.count, 7);
  EXPECT_DOUBLE_EQ(back.gain, 0.25);
  EXPECT_EQ(back.color[2], 4294967295u);
  EXPECT_EQ(back.grid[1][2], -5);
  EXPECT_STREQ(back.point[0].Name, "Heating");
  EXPECT_EQ(back.group[2], 255);
}

}  // namespace
