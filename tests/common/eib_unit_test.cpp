// The data-point record, the locked table and the data-point files.
#include "eib_unit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "config.h"
#include "log.h"
#include "test_support/log_capture.h"
#include "test_support/units.h"

namespace fs = std::filesystem;

namespace {

using test_support::LogCapture;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A configuration store whose configuration directory is a fresh folder.
class EibUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/eib_unit_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir / "cfg");
    CopyText(m_cfg.BaseDir, sizeof(m_cfg.BaseDir), (m_dir.string() + "/").c_str());
    ASSERT_TRUE(m_cfg.SetPathConfig("cfg/"));
  }
  void TearDown() override { fs::remove_all(m_dir); }
  void Write(const char* name, const std::string& text) {
    std::ofstream(m_dir / "cfg" / name, std::ios::binary) << text;
  }
  fs::path File(const char* name) const { return m_dir / "cfg" / name; }

  LogCapture m_log;
  fs::path m_dir;
  CConfig m_cfg;
};

using test_support::Unit;

TEST(EibUnitRecord, StartsZeroAndMatchesAddresses) {
  const _eib_unit zero;
  const uint8_t none[98] = {};
  EXPECT_EQ(memcmp(&zero, none, sizeof(zero)), 0);

  _eib_unit u = Unit("x", 1, 2, 3, 1);
  u.Addr_Listen[2][0] = 4;
  u.Addr_Listen[2][2] = 9;
  const uint8_t write[3] = {1, 2, 3}, listen[3] = {4, 0, 9}, other[3] = {1, 2, 4}, null[3] = {};
  EXPECT_TRUE(u.has_write_addr());
  EXPECT_TRUE(u.is_write_addr(write));
  EXPECT_TRUE(u.has_addr(write));
  EXPECT_TRUE(u.is_listen_addr(listen));
  EXPECT_TRUE(u.has_addr(listen));
  EXPECT_FALSE(u.has_addr(other));
  // Empty slots never match 0/0/0.
  EXPECT_FALSE(u.has_addr(null));
  EXPECT_FALSE(zero.has_addr(null));
  EXPECT_FALSE(_eib_unit::is_addr_set(null));
}

TEST(EibUnitRecord, NamesAreCutTo63Characters) {
  _eib_unit u;
  u.ReadCountdown = 7;  // the byte after the name field stays untouched
  const std::string long_name(100, 'n');
  u.set_name(long_name.c_str());
  EXPECT_EQ(std::string(u.Name), long_name.substr(0, 63));
  u.set_name(u.Name + 10);  // overlapping source
  EXPECT_EQ(std::string(u.Name), long_name.substr(0, 53));
  u.set_name(nullptr);
  EXPECT_STREQ(u.Name, "");
}

// Every address text a data-point file can hold: main:middle:sub, each a
// decimal number 0 to 255, or nothing. Any other text gives the data point no
// address and one log line naming it and the text; it never guesses one.
TEST_F(EibUnitTest, AddressTextsGiveTheAddressOrNone) {
  const struct {
    const char* text;
    int a, b, c;  // a = -1: refused
  } cases[] = {
      {"20:6:1", 20, 6, 1},
      {"31:7:255", 31, 7, 255},
      {"255:255:255", 255, 255, 255},
      {" 20:8:1 ", 20, 8, 1},
      {"", 0, 0, 0},
      {"0:0:0", 0, 0, 0},
      {"20/6/1", -1, 0, 0},
      {"20:6:300", -1, 0, 0},
      {"x:6:4", -1, 0, 0},
      {"0x15:6:6", -1, 0, 0},
      {"20:6:-1", -1, 0, 0},
      {"20:6", -1, 0, 0},
      {"20:6:2:9", -1, 0, 0},
      {"1::3", -1, 0, 0},
      {"+1:2:3", -1, 0, 0},
      {"20 :6:1", -1, 0, 0},
      {"0020:6:1", -1, 0, 0},
      {"20:6:1x", -1, 0, 0},
  };
  std::string units, log = "read eib units\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    units += "[P" + std::to_string(i) + "]\nEis_Typ=1\nAddr_Listen_2=" + cases[i].text + "\n";
    units += "Addr_Write=" + std::string(cases[i].text) + "\n";
  }
  log += "size " + std::to_string(std::size(cases)) + "\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].a >= 0) continue;
    for (const char* key : {"Addr_Write", "Addr_Listen_2"})
      log += "CIniFile::GetGroupAddr - [P" + std::to_string(i) + "] " + key + "=" + cases[i].text +
             " is no group address, none used\n";
  }
  log += "read eib units ok in\n";
  Write("quarzel_eib_units.ini", units);
  m_cfg.ReadEibUnits();
  EXPECT_EQ(LogCapture::text(), log);
  ASSERT_EQ(m_cfg.EibUnits().Count(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    _eib_unit u;
    ASSERT_TRUE(m_cfg.EibUnits().GetAt(i, u));
    const std::vector<int> want = cases[i].a >= 0
                                      ? std::vector<int>{cases[i].a, cases[i].b, cases[i].c}
                                      : std::vector<int>{0, 0, 0};
    EXPECT_EQ((std::vector<int>{u.Addr_Write[0], u.Addr_Write[1], u.Addr_Write[2]}), want)
        << cases[i].text;
    EXPECT_EQ((std::vector<int>{u.Addr_Listen[2][0], u.Addr_Listen[2][1], u.Addr_Listen[2][2]}),
              want)
        << cases[i].text;
  }
}

// Saved values are numbers: a text data point starts empty, also where an
// older file holds a number for it, while a number comes back.
TEST_F(EibUnitTest, ATextDataPointStartsEmptyWhateverTheSavedValues) {
  Write("quarzel_eib_units.ini",
        "[Meldung]\nEis_Typ=15\nAddr_Write=20:6:1\n[SP]\nEis_Typ=5\nAddr_Write=20:8:1\n");
  Write("quarzel_debit_values.ini", "[Value]\nMeldung=18.100000\nSP=21.500000\n");
  m_cfg.ReadEibUnits();
  _eib_unit text, number;
  ASSERT_TRUE(m_cfg.FindEibUnit("Meldung", text));
  ASSERT_TRUE(m_cfg.FindEibUnit("SP", number));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Value), sizeof(text.Value)),
            std::string(sizeof(text.Value), '\0'));
  EXPECT_DOUBLE_EQ(number.get_value(), 21.5);
}

// A data-point file saved by a Windows editor (byte order mark) and edited by
// hand (a blank before a section, blanks around "="): every point keeps its
// own address and type.
TEST_F(EibUnitTest, HandEditedFileKeepsEveryPoint) {
  Write("quarzel_eib_units.ini",
        "\xEF\xBB\xBF[Licht]\r\nEis_Typ=1\r\nAddr_Write=20:6:1\r\n"
        "[SP]\r\nEis_Typ = 5\r\nAddr_Write = 20:8:1\r\n"
        " [SP2]\r\nEis_Typ=5\r\nAddr_Write=20:8:2\r\n");
  m_cfg.ReadEibUnits();
  ASSERT_EQ(m_cfg.EibUnits().Count(), 3u);
  const struct {
    const char* name;
    int eis, a, b, c;
  } want[] = {{"Licht", 1, 20, 6, 1}, {"SP", 5, 20, 8, 1}, {"SP2", 5, 20, 8, 2}};
  for (size_t i = 0; i < std::size(want); ++i) {
    _eib_unit u;
    ASSERT_TRUE(m_cfg.EibUnits().GetAt(i, u));
    EXPECT_STREQ(u.Name, want[i].name);
    EXPECT_EQ(u.Eis_Typ, want[i].eis) << want[i].name;
    EXPECT_EQ((std::vector<int>{u.Addr_Write[0], u.Addr_Write[1], u.Addr_Write[2]}),
              (std::vector<int>{want[i].a, want[i].b, want[i].c}))
        << want[i].name;
  }
}

TEST_F(EibUnitTest, ReadsUnitsConstantsAndSavedValues) {
  const std::string units =
      "[Licht]\nEis_Typ=1\nRead=1\nAddr_Write=1:2:0\nAddr_Listen_1=3:4:5\n"
      "[#21.5]\nEis_Typ=5\nAddr_Write=1:1:1\n"
      "[Temp]\nEis_Typ=5\nSceneSelection=0\nAddr_Write=2:0:1\n"
      "[Licht]\nEis_Typ=9\n"
      "[Neu]\nEis_Typ=5\n";
  const std::string debit = "[Value]\nTemp=21,5\nLicht=1.000000\n";
  Write("quarzel_eib_units.ini", units);
  Write("quarzel_debit_values.ini", debit);
  m_cfg.ReadEibUnits();
  EXPECT_EQ(LogCapture::text(), "read eib units\nsize 5\nread eib units ok in\n");
  ASSERT_EQ(m_cfg.EibUnits().Count(), 5u);

  _eib_unit u;
  ASSERT_TRUE(m_cfg.EibUnits().GetAt(0, u));
  EXPECT_STREQ(u.Name, "Licht");
  EXPECT_EQ(u.Eis_Typ, 1);
  EXPECT_EQ(u.Read, 1);
  EXPECT_EQ(u.SceneSelection, 1);
  EXPECT_EQ((std::vector<int>{u.Addr_Write[0], u.Addr_Write[1], u.Addr_Write[2]}),
            (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(u.Addr_Listen[1][2], 5);
  EXPECT_DOUBLE_EQ(u.get_value(), 1.0);

  ASSERT_TRUE(m_cfg.EibUnits().GetAt(1, u));
  EXPECT_STREQ(u.Name, "#21.5");
  EXPECT_EQ(u.Eis_Typ, 0);
  EXPECT_FALSE(u.has_write_addr());
  EXPECT_DOUBLE_EQ(u.get_value(), 21.5);

  ASSERT_TRUE(m_cfg.EibUnits().GetAt(2, u));
  EXPECT_EQ(u.SceneSelection, 0);
  EXPECT_DOUBLE_EQ(u.get_value(), 21.5);

  // Every entry is valid, also without a saved value (value 0).
  m_cfg.EibUnits().ForEach([](const _eib_unit& e) { EXPECT_EQ(e.Valid, 1) << e.Name; });
  ASSERT_TRUE(m_cfg.EibUnits().GetAt(4, u));
  EXPECT_DOUBLE_EQ(u.get_value(), 0.0);

  // Reading writes neither file.
  EXPECT_EQ(ReadText(File("quarzel_eib_units.ini")), units);
  EXPECT_EQ(ReadText(File("quarzel_debit_values.ini")), debit);

  // Two sections of the same name: the first is found.
  EXPECT_TRUE(m_cfg.FindEibUnit("Licht", u));
  EXPECT_EQ(u.Eis_Typ, 1);
}

TEST_F(EibUnitTest, MissingFileGivesAnEmptyTable) {
  Write("quarzel_eib_units.ini", "[A]\n");
  m_cfg.ReadEibUnits();
  EXPECT_EQ(m_cfg.EibUnits().Count(), 1u);
  fs::remove(File("quarzel_eib_units.ini"));
  LogCapture::clear();
  m_cfg.ReadEibUnits();
  EXPECT_EQ(m_cfg.EibUnits().Count(), 0u);
  EXPECT_EQ(LogCapture::text(), "read eib units\nread eib units ok in\n");
}

// A data-point name beyond the record's 63 characters is cut; the load
// says so with the name every other record will use.
TEST_F(EibUnitTest, ANameCutAtLoadIsLogged) {
  const std::string full = std::string(60, 'x') + "Licht 1";
  Write("quarzel_eib_units.ini", "[" + full + "]\nEis_Typ=1\n[Kurz]\nEis_Typ=1\n");
  m_cfg.ReadEibUnits();
  const std::string cut = full.substr(0, EIB_UNIT_NAME_SIZE - 1);
  _eib_unit unit;
  EXPECT_TRUE(m_cfg.EibUnits().Find(cut.c_str(), unit));
  EXPECT_EQ(LogCapture::text(),
            "read eib units\nsize 2\ndata point name longer than 63 "
            "characters, used as: " +
                cut + "\nread eib units ok in\n");
}

TEST_F(EibUnitTest, FindEibUnit) {
  m_cfg.EibUnits().Replace({Unit("Licht", 1, 2, 3, 1), Unit("Leer", 4, 5, 6, 0)});
  m_cfg.EibUnits().UpdateByName("Licht", [](_eib_unit& e) { e.ReadCountdown = 4; });

  _eib_unit u;
  EXPECT_TRUE(m_cfg.FindEibUnit("Licht", u));
  EXPECT_EQ(u.Addr_Write[2], 3);
  EXPECT_EQ(u.ReadCountdown, 0);
  // The name may come from the record itself.
  EXPECT_TRUE(m_cfg.FindEibUnit(u.Name, u));
  EXPECT_STREQ(u.Name, "Licht");
  EXPECT_FALSE(m_cfg.FindEibUnit("Leer", u));  // found, but without EIS type

  // A name that is not in the table leaves nothing of the previous unit.
  ASSERT_TRUE(m_cfg.FindEibUnit("Licht", u));
  EXPECT_FALSE(m_cfg.FindEibUnit("licht", u));
  EXPECT_STREQ(u.Name, "licht");
  _eib_unit expected;
  expected.set_name("licht");
  EXPECT_EQ(memcmp(&u, &expected, sizeof(u)), 0);

  // Constants keep their name and get no addresses.
  ASSERT_TRUE(m_cfg.FindEibUnit("Licht", u));
  EXPECT_TRUE(m_cfg.FindEibUnit("#7", u));
  EXPECT_STREQ(u.Name, "#7");
  EXPECT_FALSE(u.has_write_addr());
  EXPECT_EQ(u.Eis_Typ, 0);
  EXPECT_DOUBLE_EQ(u.get_value(), 7.0);

  EXPECT_FALSE(m_cfg.FindEibUnit(nullptr, u));
  const _eib_unit cleared;
  EXPECT_EQ(memcmp(&u, &cleared, sizeof(u)), 0);
  EXPECT_FALSE(m_cfg.FindEibUnit("", u));
  EXPECT_STREQ(u.Name, "");
}

TEST_F(EibUnitTest, WriteAndReadGiveEqualUnits) {
  _eib_unit a = Unit("Licht Flur", 1, 2, 3, 1);
  a.Read = 1;
  a.SceneSelection = 1;
  a.Addr_Listen[0][0] = 31;
  a.Addr_Listen[3][2] = 255;
  _eib_unit b = Unit("Temp", 0, 0, 0, 5);
  {
    CIniFile ini(m_cfg.GetConfigDir() + "quarzel_eib_units.ini");
    m_cfg.WriteEibUnit(a, ini);
    m_cfg.WriteEibUnit(b, ini);
    m_cfg.WriteEibUnit(_eib_unit(), ini);  // no name: nothing
  }
  EXPECT_EQ(ReadText(File("quarzel_eib_units.ini")),
            "[Licht Flur]\nEis_Typ=1\nSceneSelection=1\nRead=1\nAddr_Write=1:2:3\n"
            "Addr_Listen_0=31:0:0\nAddr_Listen_1=0:0:0\nAddr_Listen_2=0:0:0\n"
            "Addr_Listen_3=0:0:255\n\n"
            "[Temp]\nEis_Typ=5\nSceneSelection=0\nRead=0\nAddr_Write=0:0:0\n"
            "Addr_Listen_0=0:0:0\nAddr_Listen_1=0:0:0\nAddr_Listen_2=0:0:0\n"
            "Addr_Listen_3=0:0:0\n\n");
  m_cfg.ReadEibUnits();
  a.Valid = b.Valid = 1;
  const std::vector<_eib_unit> table = m_cfg.EibUnits().Snapshot();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(memcmp(&table[0], &a, sizeof(a)), 0);
  EXPECT_EQ(memcmp(&table[1], &b, sizeof(b)), 0);
}

TEST_F(EibUnitTest, SavedValues) {
  EXPECT_DOUBLE_EQ(m_cfg.ReadDebitValue("#7"), 7.0);
  EXPECT_FALSE(fs::exists(File("quarzel_debit_values.ini")));
  EXPECT_DOUBLE_EQ(m_cfg.ReadDebitValue("Licht"), 0.0);

  m_cfg.WriteDebitValue("Licht", 1.0);
  m_cfg.WriteDebitValue("Temp", -2.25);
  m_cfg.WriteDebitValue("#5", 5.0);
  m_cfg.WriteDebitValue("", 5.0);
  m_cfg.WriteDebitValue(nullptr, 5.0);
  EXPECT_EQ(ReadText(File("quarzel_debit_values.ini")),
            "[Value]\nLicht=1.000000\nTemp=-2.250000\n\n");
  EXPECT_DOUBLE_EQ(m_cfg.ReadDebitValue("Temp"), -2.25);
  EXPECT_DOUBLE_EQ(m_cfg.ReadDebitValue(""), 0.0);
}

// Readers copy whole records while writers change them and the table is
// replaced: no reader may ever see a half-written record.
TEST(EibUnitTable, ConcurrentReadersSeeWholeRecords) {
  CEibUnitTable table;
  auto make = [](int n) {
    std::vector<_eib_unit> units(16);
    for (size_t i = 0; i < units.size(); ++i) {
      units[i].set_name(("U" + std::to_string(i)).c_str());
      memset(units[i].Value, n, sizeof(units[i].Value));
      units[i].Eis_Typ = static_cast<uint8_t>(n);
    }
    return units;
  };
  table.Replace(make(1));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      _eib_unit u;
      while (!stop) {
        if (table.Find("U7", u)) {
          for (uint8_t b : u.Value)
            if (b != u.Eis_Typ) ++torn;
        }
      }
    });
  }
  for (int n = 0; n < 2000; ++n) {
    if (n % 10 == 0) {
      table.Replace(make(n % 200));
    } else {
      table.Update([n](_eib_unit& e) {
        for (uint8_t& b : e.Value) b = static_cast<uint8_t>(n);
        e.Eis_Typ = static_cast<uint8_t>(n);
        return true;
      });
    }
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(table.Count(), 16u);
}

}  // namespace

namespace {

_eib_unit IndexedUnit(const char* name, uint8_t sub, uint8_t listen_sub = 0) {
  _eib_unit u;
  u.set_name(name);
  if (sub != 0) {
    u.Addr_Write[0] = 1;
    u.Addr_Write[2] = sub;
  }
  if (listen_sub != 0) {
    u.Addr_Listen[2][0] = 1;
    u.Addr_Listen[2][2] = listen_sub;
  }
  return u;
}

// The names UpdateAt visits for 1/0/sub, in visiting order.
std::string VisitedAt(CEibUnitTable& table, uint8_t sub) {
  const uint8_t addr[3] = {1, 0, sub};
  std::string names;
  table.UpdateAt(addr, [&](_eib_unit& u) {
    names += u.Name;
    return false;
  });
  return names;
}

}  // namespace

// UpdateAt finds by index what a walk of the whole table finds with
// has_addr, in table order, and follows changes of the addresses.
TEST(EibUnitTable, UpdateAtVisitsTheEntriesOfAnAddressInTableOrder) {
  CEibUnitTable table;
  table.Replace({IndexedUnit("a", 1), IndexedUnit("b", 2, 1), IndexedUnit("c", 1, 1),
                 IndexedUnit("d", 0, 2), IndexedUnit("e", 3)});
  EXPECT_EQ(VisitedAt(table, 1), "abc");  // c has 1/0/1 twice: visited once
  EXPECT_EQ(VisitedAt(table, 2), "bd");
  EXPECT_EQ(VisitedAt(table, 4), "");
  const uint8_t none[3] = {0, 0, 0};
  EXPECT_EQ(table.UpdateAt(none, [](_eib_unit&) { return true; }), 0u);

  // Changed addresses are found at once, whichever way they were changed.
  table.UpdateByName("e", [](_eib_unit& u) {
    u.Addr_Listen[0][0] = 1;
    u.Addr_Listen[0][2] = 2;
  });
  EXPECT_EQ(VisitedAt(table, 2), "bde");
  table.SetAt(0, IndexedUnit("a", 2));
  EXPECT_EQ(VisitedAt(table, 1), "bc");
  EXPECT_EQ(VisitedAt(table, 2), "abde");
  table.Update([](_eib_unit& u) {
    u.Addr_Write[2] = u.Addr_Write[2] == 3 ? 4 : u.Addr_Write[2];
    return true;
  });
  EXPECT_EQ(VisitedAt(table, 4), "e");
  // Changes through UpdateAt itself, and the count of changed entries.
  const uint8_t four[3] = {1, 0, 4};
  EXPECT_EQ(table.UpdateAt(four,
                           [](_eib_unit& u) {
                             u.Addr_Write[2] = 5;
                             return true;
                           }),
            1u);
  EXPECT_EQ(VisitedAt(table, 4), "");
  EXPECT_EQ(VisitedAt(table, 5), "e");
  table.Replace({IndexedUnit("x", 5)});
  EXPECT_EQ(VisitedAt(table, 5), "x");
}
