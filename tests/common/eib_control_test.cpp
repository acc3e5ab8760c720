/*
 * Checks how a control's record is read from and written to its section of a page file. Most tests
 * write such a file into a temporary directory, load it with CIniFile and let ReadControl fill a
 * record, whose fields are then compared; WriteControl goes the other way into a CIniFile that is
 * saved or inspected. Reading brings values into range and fills in defaults, so what is written
 * afterwards can differ from the text that was read. Names of data points are filled in from a
 * CConfig's resolver when one is given, and reading works without one.
 */
#include "eib_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "ini_file.h"

namespace {

class EibControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quarzel_ctrl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The trailing slash is part of dir_, because file names are appended to it directly.
    dir_ = std::string(tmpl) + "/";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Writes a page file and loads it.
  void LoadPage(CIniFile& ini, const std::string& content) {
    // The unnamed stream is closed at the end of this statement, so Read on the next line finds
    // the complete content. The content is written in binary, which keeps bytes such as 0xb0 as
    // they are.
    std::ofstream(dir_ + PageFileName(3), std::ios::binary) << content;
    ASSERT_EQ(ini.Read(dir_, PageFileName(3)), 1);
  }

  std::string dir_;
};

// Compares every stored field of two records.
void ExpectSameStored(const _eib_control& a, const _eib_control& b) {
// The macros put the field's name into the failure message, so a mismatch among the many fields
// can be found at once. A new stored field has to be added here, or the round trip test does not
// notice its loss.
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
#define SAME_TEXT(f) EXPECT_STREQ(a.f, b.f) << #f
  SAME(UseIt);
  SAME(Typ);
  SAME_TEXT(Name);
  SAME_TEXT(Caption_On);
  SAME_TEXT(Caption);
  SAME_TEXT(Caption_Mask);
  SAME_TEXT(Image1);
  SAME_TEXT(Image2);
  SAME(TextAlign);
  SAME(TextAlignV);
  SAME(Factor);
  SAME(Offset);
  SAME(x);
  SAME(y);
  SAME(w);
  SAME(h);
  SAME(Toggle);
  SAME(Frame);
  SAME(Vertical);
  SAME(FrameWidth);
  SAME(Scale);
  SAME(Transparent);
  SAME(Hidden);
  SAME(AndroidPage);
  SAME(IgnoreRMO);
  SAME(StandValue);
  SAME(StandValueOff);
  SAME(Decimals);
  SAME(Step);
  SAME_TEXT(Font_Name);
  SAME_TEXT(Password);
  SAME(Id_Group);
  SAME(Font_Size);
  SAME(Font_Weight);
  SAME(Font_Color_On);
  SAME(Font_Color_Off);
  SAME(Bg_Color_On);
  SAME(Bg_Color_Off);
  SAME(MinValue);
  SAME(MaxValue);
  for (int k = 0; k < 3; ++k) {
    SAME(Addr_Sperre[k]);
    SAME(Addr_Hide[k]);
  }
  for (int i = 0; i < CONTROL_UNITS; ++i) {
    SAME_TEXT(Eib_Unit_Name[i]);
    // The names in EibUnit are compared as well as Eib_Unit_Name, so a record filled by hand needs
    // both set before the comparison.
    SAME_TEXT(EibUnit[i].Name);
  }
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    SAME(Param_Float[i]);
    SAME_TEXT(Param_Str[i]);
  }
#undef SAME
#undef SAME_TEXT
}

TEST_F(EibControlTest, OnlyUseItGivesTheDefaults) {
  CIniFile ini;
  // UseIt=1 alone makes the slot used, so every other value checked below comes from the defaults
  // of the reader.
  LoadPage(ini, "[Global]\nCaption=Seite\n[Control_3]\nUseIt=1\n");
  _eib_control c;
  ReadControl(c, ini, 3, nullptr);
  EXPECT_EQ(c.UseIt, 1);
  EXPECT_EQ(c.Typ, 0);
  EXPECT_STREQ(c.Name, "");
  EXPECT_EQ(c.FrameWidth, 1);
  EXPECT_EQ(c.TextAlign, 0);
  EXPECT_EQ(c.TextAlignV, 1);
  EXPECT_DOUBLE_EQ(c.Factor, 1);
  EXPECT_DOUBLE_EQ(c.Offset, 0);
  EXPECT_DOUBLE_EQ(c.MinValue, 0);
  EXPECT_DOUBLE_EQ(c.MaxValue, 255);
  EXPECT_DOUBLE_EQ(c.Step, 1);
  EXPECT_STREQ(c.Font_Name, "Sans Seriv");
  EXPECT_EQ(c.Font_Size, 12);
  EXPECT_EQ(c.Font_Weight, 50);
  EXPECT_EQ(c.Font_Color_On, 0u);
  EXPECT_EQ(c.Font_Color_Off, 0u);
  EXPECT_EQ(c.Bg_Color_On, 16777215u);
  EXPECT_EQ(c.Bg_Color_Off, 16777215u);
  EXPECT_EQ(c.Addr_Hide[0] | c.Addr_Hide[1] | c.Addr_Hide[2], 0);
  EXPECT_EQ(c.Decimals, 0);

  // The missing keys were added to the section in memory only.
  EXPECT_EQ(ini.GetString("Control_3", "Font_Size", "?"), "12");
  // The section now holds the defaults as keys, yet the file does not count as changed, so looking
  // at a page gives no reason to save it.
  EXPECT_FALSE(ini.IsModified());
}

TEST_F(EibControlTest, MissingOrUnusedSlotIsAllZero) {
  CIniFile ini;
  LoadPage(ini, "[Control_3]\nUseIt=0\nName=old\nFont_Name=Arial\nx=5\n");
  _eib_control c;
  // The record is filled beforehand to show that reading an unused slot clears it and does not
  // merely leave it alone.
  strcpy(c.Name, "stale");
  c.Step = 9;
  // With UseIt=0 the other keys of the section are ignored: Name, Font_Name and x are present and
  // still come out empty or zero. Even the defaults are not applied, so Step is 0 and not 1.
  ReadControl(c, ini, 3, nullptr);
  EXPECT_EQ(c.UseIt, 0);
  EXPECT_STREQ(c.Name, "");
  EXPECT_STREQ(c.Font_Name, "");
  EXPECT_EQ(c.x, 0);
  EXPECT_DOUBLE_EQ(c.Step, 0);

  // A missing section behaves like an unused one; Factor is 0 here, although a used control never
  // reads as 0. Code that calculates with Factor has to look at UseIt first.
  ReadControl(c, ini, 4, nullptr);  // no such section
  EXPECT_EQ(c.UseIt, 0);
  EXPECT_DOUBLE_EQ(c.Factor, 0);
}

TEST_F(EibControlTest, ValuesAndFormats) {
  CIniFile ini;
  // Each value tests one conversion: a type too large for its byte, a factor of zero, a decimal
  // comma, three-part addresses, texts beyond their field and a number that is none. The literal
  // is split after \xb0 because a hex escape takes in every hex digit that follows, and the C of
  // the unit is one.
  LoadPage(ini,
           "[Control_0]\nUseIt=1\nTyp=258\nFactor=0\nMaxValue=1,5\nAddr_Hide=1:2:3\n"
           "Addr_Sperre=4:5:0\nName=" +
               std::string(400, 'n') + "\nFont_Name=" + std::string(100, 'f') + "\nParam_Str_14=" +
               std::string(100, 'q') + "\nParam_Str_15=" + std::string(200, 'p') +
               "\nCaption=Wohnzimmer \xb0"
               "C\nEib_Unit_Name=temp\nEib_Unit_Name_4=absent\n"
               "Bg_Color_On=255\nDecimals=2\nx=oops\n");
  CConfig config;
  _eib_unit temp;
  temp.set_name("temp");
  temp.Eis_Typ = 5;
  temp.Addr_Write[0] = 3;
  // The resolver knows temp only. The name absent therefore stays in the record without a type, so
  // a control keeps its link even if the data point is unknown.
  config.EibUnits().Replace({temp});

  _eib_control c;
  ReadControl(c, ini, 0, config.Resolver());
  // 258 is 256 + 2, and only the low byte is kept.
  EXPECT_EQ(c.Typ, 2);  // one byte
  // A stored factor of 0 reads as 1.
  EXPECT_DOUBLE_EQ(c.Factor, 1);
  EXPECT_DOUBLE_EQ(c.MaxValue, 1.5);
  EXPECT_EQ(c.Addr_Hide[0], 1);
  EXPECT_EQ(c.Addr_Hide[1], 2);
  EXPECT_EQ(c.Addr_Hide[2], 3);
  EXPECT_EQ(c.Addr_Sperre[0], 4);
  EXPECT_EQ(c.Addr_Sperre[2], 0);
  // Each text is cut one short of its field to leave room for the terminator: 400 characters
  // become 254, 100 become 63 and 200 become 127, while 100 still fit into Param_Str.
  EXPECT_EQ(strlen(c.Name), 254u);
  EXPECT_EQ(strlen(c.Font_Name), 63u);
  EXPECT_EQ(strlen(c.Param_Str[14]), 100u) << "a long fixed URL or block name reads back whole";
  EXPECT_EQ(strlen(c.Param_Str[15]), 127u);
  EXPECT_STREQ(c.Caption,
               "Wohnzimmer \xb0"
               "C");
  EXPECT_EQ(c.EibUnit[0].Eis_Typ, 5);
  EXPECT_EQ(c.EibUnit[0].Addr_Write[0], 3);
  EXPECT_STREQ(c.EibUnit[4].Name, "absent");
  EXPECT_EQ(c.EibUnit[4].Eis_Typ, 0);
  EXPECT_EQ(c.Bg_Color_On, 255u);
  EXPECT_EQ(c.Decimals, 2);
  EXPECT_EQ(c.x, 0);  // unparsable number

  CIniFile out;
  // There is no out.ini; Read is called to give the object its directory and name, and the
  // sections start out empty.
  out.Read(dir_, "out.ini");
  // WriteControl applies the same rule as reading and changes the caller's record too, so memory
  // and file agree after a save.
  c.Factor = 0;
  WriteControl(c, out, 7);
  EXPECT_DOUBLE_EQ(c.Factor, 1);  // corrected in the record itself
  EXPECT_EQ(out.GetString("Control_7", "Factor", ""), "1.000000");
  EXPECT_EQ(out.GetString("Control_7", "Addr_Hide", ""), "1:2:3");
  EXPECT_EQ(out.GetString("Control_7", "Addr_Sperre", ""), "4:5:0");
  EXPECT_EQ(out.GetString("Control_7", "Typ", ""), "2");
  EXPECT_EQ(out.GetString("Control_7", "Bg_Color_On", ""), "255");
  // The control written as slot 7 is the only section, so it stands at index 0 whatever its
  // number.
  CIniSection* sec = out.GetSection(0);
  ASSERT_NE(sec, nullptr);
  // The order of keys is fixed by position. The first unit has no number, so Eib_Unit_Name at 42
  // is followed by _1 to _4 at 43 to 46. Positions 47 to 78 are 32 keys, which fits the numeric
  // and the text parameters 0 to 15, and makes 79 in all.
  EXPECT_EQ(sec->GetKey(0), "UseIt");
  EXPECT_EQ(sec->GetKey(22), "Factor");
  EXPECT_EQ(sec->GetKey(29), "Decimals");
  EXPECT_EQ(sec->GetKey(41), "Addr_Hide");
  EXPECT_EQ(sec->GetKey(42), "Eib_Unit_Name");
  EXPECT_EQ(sec->GetKey(46), "Eib_Unit_Name_4");
  EXPECT_EQ(sec->GetKey(78), "Param_Str_15");
  EXPECT_EQ(sec->GetKeyCount(), 79);
}

// Page files also come from the daemon: a number no editor can produce is
// brought into its field's range as the record is read, so no control
// formats 100000000 decimals or overflows an int with it.
TEST_F(EibControlTest, NumbersOutOfRangeAreBroughtIntoRange) {
  struct Case {
    const char* key;
    const char* text;
    // A double holds the int and colour fields exactly, so one column serves them all and the
    // comparison can be exact.
    double expected;  // the field as read
  };
  // Two rules show here. A number beyond a limit becomes that limit, and infinity is treated the
  // same way; nan has no side to go to and becomes the field's default, so Factor and Step give 1,
  // MaxValue 255 and the others 0. Values inside the range pass unchanged, such as 8 decimals,
  // 65500 or the font size -1, while -50 is raised to the lower limit.
  const Case cases[] = {
      {"Decimals", "100000000", CONTROL_MAX_DECIMALS},
      {"Decimals", "-3", 0},
      {"Decimals", "8", 8},
      {"x", "-20", 0},
      {"y", "2147483647", CONTROL_MAX_POS},
      {"w", "1000000", CONTROL_MAX_SIZE},
      {"h", "-1", 0},
      {"TextAlign", "7", CONTROL_MAX_ALIGN},
      {"TextAlignV", "-1", 0},
      {"FrameWidth", "100000", CONTROL_MAX_FRAME_WIDTH},
      {"AndroidPage", "99", CONTROL_MAX_ANDROID_PAGE},
      {"Font_Size", "1000000", CONTROL_MAX_FONT_SIZE},
      {"Font_Size", "-1", -1},
      {"Font_Size", "-50", CONTROL_MIN_FONT_SIZE},
      {"Font_Weight", "1000", CONTROL_MAX_FONT_WEIGHT},
      {"Font_Color_On", "4294967295", CONTROL_MAX_COLOR},
      {"Bg_Color_Off", "16777216", CONTROL_MAX_COLOR},
      {"Factor", "1e300", CONTROL_MAX_VALUE},
      {"Factor", "nan", 1},
      {"Offset", "-inf", -CONTROL_MAX_VALUE},
      {"MinValue", "-1e20", -CONTROL_MAX_VALUE},
      {"MaxValue", "nan", 255},
      {"StandValue", "1e13", CONTROL_MAX_VALUE},
      {"StandValueOff", "nan", 0},
      {"Step", "nan", 1},
      {"Step", "2,5", 2.5},
      {"Param_Float_0", "1e12", CONTROL_MAX_PARAM},
      {"Param_Float_15", "-1e7", -CONTROL_MAX_PARAM},
      {"Param_Float_7", "nan", 0},
      {"Param_Float_3", "65500", 65500},
  };
  auto field = [](const _eib_control& c, const std::string& key) -> double {
    if (key == "Decimals") return c.Decimals;
    if (key == "x") return c.x;
    if (key == "y") return c.y;
    if (key == "w") return c.w;
    if (key == "h") return c.h;
    if (key == "TextAlign") return c.TextAlign;
    if (key == "TextAlignV") return c.TextAlignV;
    if (key == "FrameWidth") return c.FrameWidth;
    if (key == "AndroidPage") return c.AndroidPage;
    if (key == "Font_Size") return c.Font_Size;
    if (key == "Font_Weight") return c.Font_Weight;
    if (key == "Font_Color_On") return c.Font_Color_On;
    if (key == "Bg_Color_Off") return c.Bg_Color_Off;
    if (key == "Factor") return c.Factor;
    if (key == "Offset") return c.Offset;
    if (key == "MinValue") return c.MinValue;
    if (key == "MaxValue") return c.MaxValue;
    if (key == "StandValue") return c.StandValue;
    if (key == "StandValueOff") return c.StandValueOff;
    if (key == "Step") return c.Step;
    // The prefix Param_Float_ has 12 characters, so Param_Float_15 leaves 15 as the index.
    if (key.rfind("Param_Float_", 0) == 0) return c.Param_Float[std::stoi(key.substr(12))];
    // A key in the table without a line here fails the test, so a forgotten or misspelt name
    // cannot pass as 0.
    ADD_FAILURE() << "no field " << key;
    return 0;
  };
  for (const Case& k : cases) {
    CIniFile ini;
    // Every case gets a section of its own with just one key, so no other value can influence the
    // result.
    LoadPage(ini, std::string("[Control_3]\nUseIt=1\nTyp=6\n") + k.key + "=" + k.text + "\n");
    _eib_control c;
    ReadControl(c, ini, 3, nullptr);
    EXPECT_EQ(field(c, k.key), k.expected) << k.key << "=" << k.text;
  }

  // Fields whose every value means something keep it.
  CIniFile ini;
  // These fields are not limited on reading, even where the number looks odd. The group 4000000000
  // is above the largest signed 32-bit number, so it also shows that the field is read as
  // unsigned.
  LoadPage(ini,
           "[Control_3]\nUseIt=7\nTyp=33\nToggle=99\nId_Group=4000000000\nHidden=-1\n"
           "Frame=5\n");
  _eib_control c;
  ReadControl(c, ini, 3, nullptr);
  EXPECT_EQ(c.UseIt, 7);
  EXPECT_EQ(c.Typ, 33);
  EXPECT_EQ(c.Toggle, 99);
  EXPECT_EQ(c.Id_Group, 4000000000u);
  EXPECT_EQ(c.Hidden, -1);
  EXPECT_EQ(c.Frame, 5);
}

TEST_F(EibControlTest, PageStopsAtFirstGap) {
  CIniFile ini;
  // Slot 2 is missing, so reading ends after two controls and slot 3 is not reached although it is
  // in use. Whoever removes a control has to close the gap, or those behind it are no longer
  // loaded. The section Global is no slot and does not count.
  LoadPage(ini,
           "[Global]\nx=1\n[Control_0]\nUseIt=1\nName=a\n[Control_1]\nUseIt=1\nName=b\n"
           "[Control_3]\nUseIt=1\nName=d\n");
  std::vector<_eib_control> controls;
  EXPECT_EQ(ReadPageControls(ini, 3, controls, nullptr), 2);
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_STREQ(controls[0].Name, "a");
  EXPECT_STREQ(controls[1].Name, "b");
  // The page number comes from the argument, not from the file.
  EXPECT_EQ(controls[1].Page, 3);
}

TEST_F(EibControlTest, WriteReadWriteRoundTrip) {
  // Each field gets a value that differs from its default wherever possible, since a field the
  // writer forgets would otherwise read back as the default and look right.
  auto a = std::make_unique<_eib_control>();
  _eib_control& c = *a;
  c.UseIt = 1;
  c.Typ = 17;
  // The text is split after \xfc because the c that follows is a hex digit and would be taken into
  // the escape.
  strcpy(c.Name,
         "Taster K\xfc"
         "che");
  strcpy(c.Caption_On, "an");
  strcpy(c.Caption, "aus");
  strcpy(c.Caption_Mask,
         "%.1f \xb0"
         "C");
  strcpy(c.Image1, "on.png");
  strcpy(c.Image2, "off.png");
  c.TextAlign = 2;
  c.TextAlignV = 2;
  c.Factor = 0.5;
  c.Offset = -2.25;
  c.x = 10;
  c.y = 20;
  c.w = 300;
  c.h = 40;
  c.Toggle = 5;
  c.Frame = 1;
  c.Vertical = 1;
  c.FrameWidth = 3;
  c.Scale = 1;
  c.Transparent = 1;
  c.Hidden = 1;
  c.AndroidPage = 2;
  c.IgnoreRMO = 1;
  c.StandValue = 1.5;
  c.StandValueOff = -1.5;
  c.Decimals = 2;
  c.Step = 0.5;
  strcpy(c.Font_Name, "DejaVu Sans");
  strcpy(c.Password, "1234");
  c.Addr_Sperre[0] = 1;
  c.Addr_Sperre[1] = 2;
  // 200 and 255 would come back negative from a signed byte, so the addresses also test that the
  // upper half of the range survives.
  c.Addr_Sperre[2] = 200;
  c.Addr_Hide[0] = 31;
  c.Addr_Hide[1] = 7;
  c.Addr_Hide[2] = 255;
  c.Id_Group = 4000000000u;
  c.Font_Size = 14;
  c.Font_Weight = 75;
  c.Font_Color_On = 0xFF0000;
  c.Font_Color_Off = 0x00FF00;
  c.Bg_Color_On = 0x0000FF;
  c.Bg_Color_Off = 0;
  c.MinValue = -40;
  c.MaxValue = 125.5;
  for (int i = 0; i < CONTROL_UNITS; ++i) {
    snprintf(c.Eib_Unit_Name[i], sizeof(c.Eib_Unit_Name[i]), "dp %d", i);
  }
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    // The values are multiples of 1/8, from -3 over -1.875 up to 13.875 for index 15. Binary
    // floating point and three decimals both hold them exactly, so the comparison needs no
    // tolerance.
    c.Param_Float[i] = i * 1.125 - 3;
    snprintf(c.Param_Str[i], sizeof(c.Param_Str[i]), "param %d", i);
  }

  CIniFile first;
  // The page file does not exist yet; Read tells the object where the later Write has to go.
  first.Read(dir_, PageFileName(1));
  WriteControl(c, first, 0);
  ASSERT_EQ(first.Write(), 1);

  CIniFile page1;
  ASSERT_EQ(page1.Read(dir_, PageFileName(1)), 1);
  auto b = std::make_unique<_eib_control>();
  ReadControl(*b, page1, 0, nullptr);
  // Reading fills in the name of each EibUnit even without a resolver. The record made by hand
  // lacks these names, so they are set here before the two are compared.
  for (int i = 0; i < CONTROL_UNITS; ++i) a->EibUnit[i].set_name(a->Eib_Unit_Name[i]);
  ExpectSameStored(*a, *b);

  // The second trip starts from the record that was read, not from the one made by hand, and shows
  // that repeated loading and saving does not let values drift.
  CIniFile second;
  second.Read(dir_, PageFileName(2));
  WriteControl(*b, second, 0);
  ASSERT_EQ(second.Write(), 1);
  CIniFile page2;
  ASSERT_EQ(page2.Read(dir_, PageFileName(2)), 1);
  auto d = std::make_unique<_eib_control>();
  ReadControl(*d, page2, 0, nullptr);
  ExpectSameStored(*b, *d);
}

// Param_Str_%d fields take memory only when they hold a text or may have
// been written; copies are deep, and a record read again from a section
// without the text reads it as empty.
// A caption holding a line break is stored on one line with the two
// characters backslash and n in its place, the form captions are drawn
// from, and reads back in that form.
TEST_F(EibControlTest, LineBreaksOfCaptionsAreStoredAsBackslashN) {
  const struct {
    const char* caption;
    const char* stored;
  } cases[] = {
      {"Rechte Maustaste\n=Option", "Rechte Maustaste\\n=Option"},
      {"Ein\r\nAus\n", "Ein\\nAus\\n"},
      {"Bad\\nOben", "Bad\\nOben"},
      {"Licht", "Licht"},
  };
  for (const auto& k : cases) {
    _eib_control c;
    c.UseIt = 1;
    CopyText(c.Caption, sizeof(c.Caption), k.caption);
    CopyText(c.Caption_On, sizeof(c.Caption_On), k.caption);
    {
      // The object goes out of scope before the file is opened again, so the comparison works on
      // what really reached the disk.
      CIniFile out;
      out.Read(dir_, PageFileName(3));
      WriteControl(c, out, 0);
      out.Write();
    }
    // Read as raw bytes and not through CIniFile, which could hide how the line break is stored.
    std::ifstream file(dir_ + PageFileName(3), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // The line feeds around the key and the text tie the match to one complete line; a caption
    // broken over two lines would not be found.
    EXPECT_NE(text.find(std::string("\nCaption=") + k.stored + "\n"), std::string::npos)
        << k.caption << "\n"
        << text;
    EXPECT_NE(text.find(std::string("\nCaption_On=") + k.stored + "\n"), std::string::npos)
        << k.caption;
    CIniFile in;
    ASSERT_EQ(in.Read(dir_, PageFileName(3)), 1);
    _eib_control back;
    ReadControl(back, in, 0, nullptr);
    // Reading does not turn the two characters back into a line break, so a second save writes the
    // same text again.
    EXPECT_STREQ(back.Caption, k.stored) << k.caption;
    EXPECT_STREQ(back.Caption_On, k.stored) << k.caption;
  }
}

TEST_F(EibControlTest, ParamTextsAreKeptOnlyWhenUsed) {
  CIniFile ini;
  // The first control has one text and the second none, which the last check needs when it reads
  // both into the same record.
  LoadPage(ini, "[Control_0]\nUseIt=1\nParam_Str_3=Wert\n[Control_1]\nUseIt=1\n");
  _eib_control c;
  ReadControl(c, ini, 0, nullptr);
  // m_fields is looked at directly, because access through a record that is not const may itself
  // create the field. Only index 3 may hold memory.
  for (int i = 0; i < CONTROL_PARAMS; ++i)
    EXPECT_EQ(c.Param_Str.m_fields[i] != nullptr, i == 3) << i;
  // The const reference selects the reading access, which gives an empty text for an unused field
  // and allocates nothing.
  const _eib_control& read_only = c;
  EXPECT_STREQ(read_only.Param_Str[5], "");
  // The last character of the field can be read too, so callers may treat an unused text as a
  // full-sized array of zeros.
  EXPECT_EQ(read_only.Param_Str[5][CONTROL_PARAM_STR_SIZE - 1], 0);
  EXPECT_EQ(c.Param_Str.m_fields[5], nullptr) << "reading keeps nothing";

  _eib_control copy = c;
  // Writing to the copy must leave the original's text alone; a shared pointer would change both.
  // The sizeof gives the size of the whole field, because the access yields an array and not a
  // pointer.
  CopyText(copy.Param_Str[3], sizeof(copy.Param_Str[3]), "anders");
  EXPECT_STREQ(c.Param_Str[3], "Wert");
  EXPECT_STREQ(copy.Param_Str[3], "anders");
  // Assigning a fresh record has to drop the memory of the old text and not just empty it.
  copy = _eib_control();
  EXPECT_EQ(copy.Param_Str.m_fields[3], nullptr);

  // The record still holds Wert from the first control, and the second section has no such key, so
  // the old text must not shine through when a record is reused.
  ReadControl(c, ini, 1, nullptr);
  EXPECT_STREQ(c.Param_Str[3], "");
}

}  // namespace
