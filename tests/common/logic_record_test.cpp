/*
 * Checks how logic control records and sheet settings pass between INI text and memory, and how a
 * record is packed into its debug state. The fixture gives each test its own temporary directory
 * and a configuration with two known units. Tests write INI text there, load it with CIniFile and
 * call read_control, which needs that configuration to turn slot names into units. Writing goes
 * the other way: write_control fills a CIniFile in memory, and Write() must run before another
 * CIniFile can read the result.
 */
#include "logic_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"
#include "ini_file.h"
#include "test_support/units.h"

namespace {

_eib_unit MakeUnit(const char* name, uint8_t a, uint8_t b, uint8_t c, uint8_t eis) {
  _eib_unit u = test_support::Unit(name, a, b, c, eis);
  // A non-zero listen address makes a unit copied whole from the configuration differ from one
  // that only got the same name and write address.
  u.Addr_Listen[2][0] = 7;
  u.Valid = 1;
  return u;
}

// Compares raw bytes, so padding and unused bytes count too: two units with equal visible fields
// can still differ here.
bool SameUnit(const _eib_unit& a, const _eib_unit& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

class LogicRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quarzel_logic_rec_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    // Only these two names resolve to data points; a slot with another name, such as "Unbekannt",
    // has no entry to be found.
    config_.EibUnits().Replace(
        {MakeUnit("Licht Flur", 1, 2, 3, 1), MakeUnit("Temp Bad", 2, 0, 9, 5)});
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  void WriteFile(const std::string& content) {
    // The temporary stream is flushed and closed at the end of this statement, so a CIniFile
    // created next sees the full content. Binary mode keeps the bytes as given.
    std::ofstream(dir_ + LOGIC_FILE_NAME, std::ios::binary) << content;
  }

  std::string dir_;
  CConfig config_;
};

// Compares the configuration part of two records.
void ExpectSameConfig(const _logic_gui_control& a, const _logic_gui_control& b) {
// #f puts the field's source text into the failure message. Inside the loop that text is
// "Param[i]" without the value of i, which is why the unit checks add the index themselves.
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
  SAME(UseIt);
  SAME(Active);
  SAME(Zykl);
  SAME(Typ);
  SAME(Page);
  SAME(TypLogic);
  SAME(X);
  SAME(Y);
  SAME(W);
  SAME(H);
  SAME(ValueOutOn);
  SAME(ValueOutOff);
  SAME(UseValueOutOn);
  SAME(UseValueOutOff);
  EXPECT_STREQ(a.Name, b.Name);
  EXPECT_TRUE(SameUnit(a.EibUnitSperre, b.EibUnitSperre));
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    SAME(Param[i]);
    SAME(InvertInput[i]);
    SAME(InvertOutput[i]);
    EXPECT_TRUE(SameUnit(a.EibUnitIn[i], b.EibUnitIn[i])) << "input " << i;
    EXPECT_TRUE(SameUnit(a.EibUnitOut[i], b.EibUnitOut[i])) << "output " << i;
  }
#undef SAME
}

// ID counts as run-time state: it stays 0 even for a record read from section 4, so it is not
// derived from the section number.
void ExpectRunTimeZero(const _logic_gui_control& r) {
  EXPECT_EQ(r.ID, 0);
  EXPECT_EQ(r.LockValue, 0.0);
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    EXPECT_EQ(r.InputValue[i], 0.0);
    EXPECT_FALSE(r.InputValid[i]);
    EXPECT_EQ(r.OutputValue[i], 0.0);
    EXPECT_EQ(r.OutputSent[i], 0.0);
    EXPECT_FALSE(r.OutputChanged[i]);
  }
}

TEST_F(LogicRecordTest, ReadWriteReadRoundTripGivesEqualRecords) {
  // The name literal is split after \xfc because a hex escape takes every hex digit that follows,
  // and the "c" of "che" would become part of it.
  WriteFile(
      "[Control_0]\nUseIt=1\nTyp=22\nPage=3\nName=Rollo K\xfc"
      "che\nTypLogic=2\nActive=0\n"
      "Zykl=0,5\nEibUnitSperre=#1\nX=10\nY=-20\nW=300\nH=150\nValueOutOn=12.25\n"
      "ValueOutOff=-3.5\nUseValueOutOn=0\nUseValueOutOff=1\n"
      "EibUnitIn_0=Licht Flur\nEibUnitIn_1=#12.5\nEibUnitIn_2=_@ac_101112123001\n"
      "InvertInput_1=1\nEibUnitOut_0=Temp Bad\nEibUnitOut_15=Unbekannt\nInvertOutput_15=1\n"
      "Param_0=60\nParam_15=1e-3\n");
  CIniFile in(dir_ + LOGIC_FILE_NAME);
  _logic_gui_control first;
  read_control(0, in, first, config_);

  EXPECT_EQ(first.Zykl, 0.5);  // "," read as "."
  EXPECT_STREQ(first.Name,
               "Rollo K\xfc"
               "che");
  EXPECT_EQ(first.Param[15], 0.001);
  EXPECT_TRUE(SameUnit(first.EibUnitIn[0], MakeUnit("Licht Flur", 1, 2, 3, 1)));

  CIniFile out(dir_ + "copy.ini");
  _logic_gui_control copy = first;
  // Clearing UseIt first shows that write_control sets it in the caller's record. Without that the
  // section would be stored as unused and read back empty. Working on a copy keeps first unchanged
  // for the comparison.
  copy.UseIt = 0;
  write_control(4, out, copy);
  EXPECT_EQ(copy.UseIt, 1);
  ASSERT_EQ(out.Write(), 1);

  // A fresh object reads the file from disk, so the values compared have gone through their text
  // form. Section 4 instead of 0 shows that the index only selects the section.
  CIniFile again(dir_ + "copy.ini");
  _logic_gui_control second;
  read_control(4, again, second, config_);
  ExpectSameConfig(first, second);
  ExpectRunTimeZero(second);
}

TEST_F(LogicRecordTest, SlotNamesResolveAsConstantDataPointOrBareName) {
  WriteFile("[Control_0]\nUseIt=1\nEibUnitIn_0=#12.5\nEibUnitIn_1=Temp Bad\nEibUnitIn_2=_@ac_1\n");
  CIniFile ini(dir_ + LOGIC_FILE_NAME);
  _logic_gui_control rec;
  read_control(0, ini, rec, config_);

  // A name starting with "#" is a constant: the text stays in Name, while type and addresses
  // remain zero.
  const _eib_unit& constant = rec.EibUnitIn[0];
  EXPECT_STREQ(constant.Name, "#12.5");
  EXPECT_EQ(constant.Eis_Typ, 0);
  EXPECT_FALSE(constant.has_write_addr());
  EXPECT_EQ(constant.Addr_Listen[2][0], 0);

  EXPECT_TRUE(SameUnit(rec.EibUnitIn[1], MakeUnit("Temp Bad", 2, 0, 9, 5)));

  // A name the configuration doesn't know is kept as it is. The whole unit must equal a default
  // one with only its name set, so nothing is left over from a lookup.
  _eib_unit bare;
  bare.set_name("_@ac_1");
  EXPECT_TRUE(SameUnit(rec.EibUnitIn[2], bare));
  EXPECT_EQ(rec.EibUnitIn[3].Name[0], '\0');
}

TEST_F(LogicRecordTest, SectionWithOnlyUseItIsAnActiveTwoInputAnd) {
  WriteFile("[Control_0]\nUseIt=1\n");
  CIniFile ini(dir_ + LOGIC_FILE_NAME);
  _logic_gui_control rec;
  read_control(0, ini, rec, config_);
  EXPECT_EQ(rec.UseIt, 1);
  EXPECT_EQ(rec.Typ, LOGIC_TYP_AND);
  EXPECT_EQ(rec.Active, 1);
  EXPECT_EQ(rec.W, 200);
  EXPECT_EQ(rec.H, 200);
  EXPECT_EQ(rec.UseValueOutOn, 1);
  EXPECT_EQ(rec.UseValueOutOff, 1);
  for (const _eib_unit& u : rec.EibUnitIn) EXPECT_EQ(u.Name[0], '\0');
}

TEST_F(LogicRecordTest, MissingSectionOrFileOrUseItZeroReadsEmpty) {
  WriteFile("[Control_0]\nUseIt=0\nTyp=6\nActive=1\n");
  CIniFile ini(dir_ + LOGIC_FILE_NAME);
  _logic_gui_control rec;
  // A stale value, so the checks below fail if read_control returns early on UseIt=0 without
  // clearing the record first.
  rec.Typ = 99;
  read_control(0, ini, rec, config_);
  EXPECT_EQ(rec.UseIt, 0);
  EXPECT_EQ(rec.Typ, 0);
  EXPECT_EQ(rec.Active, 0);  // nothing read beyond UseIt
  read_control(1, ini, rec, config_);
  EXPECT_EQ(rec.UseIt, 0);

  CIniFile none(dir_ + "missing.ini");
  read_control(0, none, rec, config_);
  EXPECT_EQ(rec.UseIt, 0);
}

TEST_F(LogicRecordTest, NewSectionGetsKeysInFileOrder) {
  CIniFile ini(dir_ + "order.ini");
  _logic_gui_control rec = logic_control_zero();
  rec.Zykl = 1.5;
  write_control(0, ini, rec);
  // Sections are fetched by position here, not by number; the one just written is the first in an
  // empty file.
  CIniSection* sec = ini.GetSection(0);
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(sec->GetName(), "Control_0");
  const std::vector<std::string> head = {"Typ",
                                         "Page",
                                         "Active",
                                         "Zykl",
                                         "EibUnitSperre",
                                         "TypLogic",
                                         "Name",
                                         "UseIt",
                                         "X",
                                         "Y",
                                         "W",
                                         "H",
                                         "ValueOutOn",
                                         "ValueOutOff",
                                         "UseValueOutOn",
                                         "UseValueOutOff",
                                         "EibUnitIn_0",
                                         "InvertInput_0",
                                         "EibUnitOut_0",
                                         "InvertOutput_0",
                                         "EibUnitIn_1"};
  // The list ends with the first key of slot 1, at index 16 + 4 = 20. This proves that the four
  // keys of a slot stay together instead of all inputs coming before all outputs.
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(sec->GetKey(static_cast<int>(i)), head[i]);
  EXPECT_EQ(sec->GetValueAt(3), "1.500000");
  // 16 general keys come first, then 16 slots with 4 keys each (64), so Param_0 has index 80 and
  // the 16 parameters bring the total to 96.
  EXPECT_EQ(sec->GetKey(16 + 64), "Param_0");
  EXPECT_EQ(sec->GetKeyCount(), 16 + 64 + 16);
}

TEST_F(LogicRecordTest, SheetSettingsAreClampedWhenRead) {
  WriteFile(
      "[Global]\nLogic_Pages=0\nLogic_ScrollView_W=100\nLogic_ScrollView_H=5000\n[Page_2]"
      "\nPageName=Heizung\n");
  CIniFile ini(dir_ + LOGIC_FILE_NAME);
  _logic_gui_sheet sheet{};
  read_logic_sheet(ini, sheet);
  // Values below the minimum are raised: 0 pages become 1 and a width of 100 becomes 800, while
  // the height of 5000 passes unchanged.
  EXPECT_EQ(sheet.Logic_Pages, 1);
  EXPECT_EQ(sheet.Logic_ScrollView_W, 800);
  EXPECT_EQ(sheet.Logic_ScrollView_H, 5000);
  EXPECT_EQ(read_logic_page_name(ini, 2), "Heizung");
  // A page without its own section gets a name made from its number.
  EXPECT_EQ(read_logic_page_name(ini, 0), "Seite 0");
  EXPECT_EQ(read_logic_page_name(ini, 11), "Seite 11");

  CIniFile empty(dir_ + "none.ini");
  // Reuses the filled sheet: absent keys must overwrite the earlier values with defaults, so the
  // page count goes from 1 to 16.
  read_logic_sheet(empty, sheet);
  EXPECT_EQ(sheet.Logic_Pages, 16);
  EXPECT_EQ(sheet.Logic_ScrollView_W, 2000);
  EXPECT_EQ(sheet.Logic_ScrollView_H, 2000);
}

TEST(LogicDebugState, LayoutIsLittleEndianAndExact) {
  _logic_gui_control rec = logic_control_zero();
  rec.ID = 0x01020304;
  rec.InputValue[15] = 2.5;
  rec.InputValid[1] = true;
  rec.OutputValue[0] = -1.0;
  rec.LockValue = 1.0;
  const _logic_debug_state st = make_logic_debug_state(rec);
  // The bytes are copied out because the doubles start at offset 4, directly after the ID, and so
  // are not aligned to 8. Padding before them would shift every offset checked below.
  uint8_t bytes[sizeof(st)];
  memcpy(bytes, &st, sizeof(st));
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  double d;
  // Inputs start at 4, so input 15 is at 4 + 15 * 8 = 124 and the block ends at 132.
  memcpy(&d, bytes + 4 + 15 * 8, 8);
  EXPECT_EQ(d, 2.5);
  // The valid flags are stored as doubles, 1.0 for true. Flag 1 is at 132 + 8 = 140, and 16 of
  // them end at 260, where the outputs begin.
  memcpy(&d, bytes + 132 + 8, 8);
  EXPECT_EQ(d, 1.0);
  memcpy(&d, bytes + 132, 8);
  EXPECT_EQ(d, 0.0);
  memcpy(&d, bytes + 260, 8);
  EXPECT_EQ(d, -1.0);
  // The lock value follows the 16 outputs: 260 + 128 = 388.
  memcpy(&d, bytes + 388, 8);
  EXPECT_EQ(d, 1.0);
  // 1.0 as IEEE 754 binary64, little-endian: 00 .. 00 f0 3f.
  EXPECT_EQ(bytes[388 + 7], 0x3f);
  EXPECT_EQ(bytes[388 + 6], 0xf0);
}

}  // namespace
