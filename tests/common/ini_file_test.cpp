/*
 * Checks the INI reader and writer, and the path, folder and disk helpers that come with it,
 * against real files in a fresh folder per test. A typical test writes raw bytes, loads them into
 * a CIniFile, compares a one-string dump or single look-ups, then lets the object go out of scope
 * and compares the bytes on disk. The inner scopes matter: a changed object is saved by its
 * destructor, so the file may only be inspected after the closing brace. Getters can change the
 * object too, because a missing key in an existing section is stored with its default, so the
 * order of look-ups and dumps is part of what is tested.
 */
#include "ini_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "german_locale.h"
#include "test_support/rename_watch.h"

namespace {

// Gives each test its own temporary folder and byte-exact file helpers. The helpers take names
// relative to dir_, while CIniFile and the free functions get dir_ put in front by the test.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quarzel_ini_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The trailing slash lets tests append a file name directly, and lets dir_ serve as the folder
    // argument of CIniFile.
    dir_ += "/";
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    // Also fails the test when the folder cannot be removed, for example when rm returns a
    // non-zero status.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  void WriteFile(const std::string& name, const std::string& content) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a CIniFile opens it. An existing file is truncated, so one name can be reused
    // within a test.
    std::ofstream(dir_ + name, std::ios::binary) << content;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(dir_ + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  mode_t ModeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(stat((dir_ + name).c_str(), &st), 0) << name;
    // Drops the file type bits and keeps the permission bits with setuid, setgid and sticky, so
    // results compare directly with octal modes such as 0640.
    return st.st_mode & 07777;
  }
  // Every entry of the test folder, hidden ones included.
  std::vector<std::string> AllEntries() {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    // readdir gives no fixed order; sorting makes the list comparable with a literal one.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// "[name]k=v;k=v|" per section, to compare parse results in one string.
std::string Dump(CIniFile& ini) {
  // Walks sections and keys by index, not by name, so duplicates show up and nothing is inserted
  // as a default by dumping.
  std::string out;
  for (int i = 0; i < ini.GetSectionCount(); ++i) {
    CIniSection* s = ini.GetSection(i);
    out += "[" + s->GetName() + "]";
    for (int k = 0; k < s->GetKeyCount(); ++k) out += s->GetKey(k) + "=" + s->GetValueAt(k) + ";";
    out += "|";
  }
  return out;
}

mode_t CurrentUmask() {
  // The umask can only be read by setting it, so a temporary value goes in and the old one is put
  // back at once. The mask belongs to the whole process: a file created by another thread between
  // the two calls would get 022.
  const mode_t m = umask(022);
  umask(m);
  return m;
}

TEST_F(IniFileTest, CrlfFileWithCommentAndBlanks) {
  WriteFile("a.ini", "[Global]\r\nA=1\r\n;B=2\r\nC = x=y\r\n");
  CIniFile ini(dir_ + "a.ini");
  // The dump comes before the look-ups, because those for "C " and ";B" miss and would add both
  // keys to the section.
  EXPECT_EQ(Dump(ini), "[Global]A=1;C= x=y;|");
  // The line splits at its first "=": the blank before it is dropped from the key, while the value
  // keeps its leading blank and the second "=".
  EXPECT_EQ(ini.GetString("Global", "C", ""), " x=y");
  EXPECT_EQ(ini.GetString("Global", "C ", "none"), "none");
  EXPECT_EQ(ini.GetString("Global", ";B", "none"), "none");
}

TEST_F(IniFileTest, ParsesLineShapes) {
  const std::string long_value(8189, 'x');  // "k=" + value fills one 8191-byte piece
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
  };
  // Expected strings use the Dump form. Keys before the first section and after a broken section
  // line vanish until the next valid section, so b=2 is missing from the third case. In the
  // over-long case the first piece ends after the last x, and the rest, "y=2", is parsed as a line
  // of its own.
  const Case cases[] = {
      {"cr inside a line", "[s]\nA=1\r2\n", "[s]A=12;|"},
      {"name to the last bracket, empty name, empty key", "[x]y]z\nk=v\n[]\n=e\n",
       "[x]y]k=v;|[]=e;|"},
      {"keys before the first section, broken section line",
       "k=0\n[s]\na=1\n[broken\nb=2\n[t]\nc=3\n", "[s]a=1;|[t]c=3;|"},
      {"hash is no comment, semicolon inside a value", "[s]\n#x=1\nv=a;b\nnoequals\n\n",
       "[s]#x=1;v=a;b;|"},
      {"duplicates stay", "[s]\na=1\na=2\n[s]\na=3\n", "[s]a=1;a=2;|[s]a=3;|"},
      {"over-long line read in pieces", "[s]\nk=" + long_value + "y=2\n",
       "[s]k=" + long_value + ";y=2;|"},
      {"last line without line end", "[s]\na=1", "[s]a=1;|"},
  };
  for (const Case& c : cases) {
    WriteFile("p.ini", c.content);
    CIniFile ini(dir_ + "p.ini");
    EXPECT_EQ(Dump(ini), c.expected) << c.what;
  }
}

TEST_F(IniFileTest, MissingFilePlusOnePutCreatesExactFile) {
  {
    CIniFile ini(dir_, "", "new.ini");
    EXPECT_EQ(ini.GetSectionCount(), 0);
    // The section does not exist yet; a put creates it, unlike a getter. The file itself appears
    // when the scope ends.
    ini.PutInt("S", "k", 5);
  }
  EXPECT_EQ(ReadFile("new.ini"), "[S]\nk=5\n\n");
  // A new file gets the usual creation mode: with a umask of 022 this is 0644.
  EXPECT_EQ(ModeOf("new.ini"), 0666 & ~CurrentUmask());
  EXPECT_EQ(AllEntries(), std::vector<std::string>{"new.ini"});  // no temporary left
}

TEST_F(IniFileTest, GettersInsertDefaultsOnlyIntoExistingSections) {
  const std::string original = "[S]\na=1\n";
  WriteFile("g.ini", original);
  {
    CIniFile ini(dir_ + "g.ini");
    // Without the section the default is only returned; the count below shows that no section was
    // made for it.
    EXPECT_EQ(ini.GetInt("Missing", "k", 7), 7);
    EXPECT_EQ(ini.GetSectionCount(), 1);
    EXPECT_EQ(ini.GetInt("S", "k", 7), 7);
    EXPECT_EQ(ini.GetDouble("S", "d", 0.25), 0.25);
    // The double default is stored with six decimals, so 0.25 becomes "0.250000". These insertions
    // leave the modified flag unset, and so the destructor writes nothing.
    EXPECT_EQ(Dump(ini), "[S]a=1;k=7;d=0.250000;|");
    EXPECT_FALSE(ini.IsModified());
  }
  EXPECT_EQ(ReadFile("g.ini"), original);  // not modified: not written
  {
    CIniFile ini(dir_ + "g.ini");
    EXPECT_EQ(ini.GetInt("S", "k", 7), 7);
    // A real change sets the flag, and the whole object is written, so the default k=7 collected
    // before goes to disk with it.
    ini.PutInt("S", "a", 2);
  }
  EXPECT_EQ(ReadFile("g.ini"), "[S]\na=2\nk=7\n\n");
}

// A file only read gives the same values without collecting the defaults,
// in the sections read and in those created later.
TEST_F(IniFileTest, AFileThatInsertsNoDefaultsGivesTheSameValues) {
  WriteFile("r.ini", "[S]\na=1\nd=2,5\n");
  CIniFile ini;
  ini.SetInsertsDefaults(false);
  ASSERT_EQ(ini.Read(dir_, "r.ini"), 1);
  char text[8];
  ini.GetStringCopy(text, sizeof(text), "S", "t", "default text");
  // Eight bytes hold seven characters and the terminator, so "default text" is cut after
  // "default".
  EXPECT_STREQ(text, "default");
  EXPECT_EQ(ini.GetInt("S", "a", 7), 1);
  EXPECT_EQ(ini.GetInt("S", "k", 7), 7);
  EXPECT_EQ(ini.GetDouble("S", "d", 0), 2.5);
  EXPECT_EQ(ini.GetDouble("S", "e", 0.1234567), 0.123457);  // through its text, as stored
  EXPECT_EQ(ini.GetHex("S", "h", 31), 31u);
  EXPECT_EQ(ini.GetString("S", "s", "x"), "x");
  // Puts still create sections and keys with the setting off. The look-up of "m" then shows that a
  // section created afterwards follows the setting as well.
  ini.PutInt("New", "n", 1);
  EXPECT_EQ(ini.GetInt("New", "m", 3), 3);
  EXPECT_EQ(Dump(ini), "[S]a=1;d=2,5;|[New]n=1;|");
}

// A missing double reads as its default's text would, also without that
// text being made.
TEST_F(IniFileTest, MissingDoublesReadAsTheirStoredDefault) {
  WriteFile("m.ini", "[S]\n");
  // The values cover both zeros, whole numbers, rounding at six decimals (2.5e-7 becomes zero), a
  // very large number and one near 2^60, beyond the range where a double holds every integer.
  for (const double def :
       {0.0, -0.0, 3.0, -42.0, 0.1234567, 2.5e-7, 1e300, 1152921504606846977.0}) {
    // A new object for each value is needed: the first getter stores its default under "k", and a
    // reused object would answer the next round with that old text.
    CIniFile ini(dir_ + "m.ini");
    const double stored = ini.GetDouble("S", "k", def);  // through the inserted text
    EXPECT_EQ(CIniFile::DoubleAsStored(def), stored) << def;
    // 0.0 and -0.0 compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(CIniFile::DoubleAsStored(def)), std::signbit(stored)) << def;
    EXPECT_EQ(ini.GetDouble("Missing", "k", def), stored) << def;
  }
}

TEST_F(IniFileTest, DuplicateSectionsUseTheFirstAndWriteBoth) {
  WriteFile("d.ini", "[s]\na=1\n[t]\nb=2\n[s]\na=3\nc=4\n");
  {
    CIniFile ini(dir_ + "d.ini");
    EXPECT_EQ(ini.GetInt("t", "b", 0), 2);
    EXPECT_EQ(ini.GetInt("s", "a", 0), 1);
    // The second [s] has c=4, but the look-up stops at the first section of that name, misses
    // there and stores the default 0. That is why c=0 appears in the first block of the written
    // file.
    EXPECT_EQ(ini.GetInt("s", "c", 0), 0);  // inserted into the first [s]
    ini.PutInt("s", "a", 9);
    ini.PutString("new", "n", "v");
  }
  EXPECT_EQ(ReadFile("d.ini"), "[s]\na=9\nc=0\n\n[t]\nb=2\n\n[s]\na=3\nc=4\n\n[new]\nn=v\n\n");
}

// Look-ups take the first of equal keys, also after keys were added,
// replaced and inserted as defaults; a getter on a missing section gives
// exactly what its default's text reads as in an existing section.
TEST_F(IniFileTest, LookUpsTakeTheFirstEqualKeyAndMissingSectionsGiveTheDefault) {
  WriteFile("f.ini", "[s]\na=1\nb=2\na=3\n");
  CIniFile ini(dir_ + "f.ini");
  CIniSection* s = ini.GetSection(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetValue("a", "x"), "1");
  // Add appends even when the key exists, while SetValue replaces the first match. So b=2 becomes
  // b=5 in its old place and b=4 stays behind a=3.
  s->Add("b", "4");
  s->SetValue("b", "5");
  // The line break is dropped from the key, so the value is found under plain "c" below.
  s->SetValue("c\n", "6");
  EXPECT_EQ(s->GetValue("b", "x"), "5");
  EXPECT_EQ(s->GetValue("c", "x"), "6");
  EXPECT_EQ(s->GetValue("d", "7"), "7");
  // The look-up before stored "7" for this key, so the new default no longer counts.
  EXPECT_EQ(s->GetValue("d", "8"), "7");
  EXPECT_EQ(s->GetDouble("a", "0"), 1.0);
  EXPECT_EQ(Dump(ini), "[s]a=1;b=5;a=3;b=4;c=6;d=7;|");

  for (int32_t v : {0, -1, 7, INT32_MIN, INT32_MAX}) {
    // The left side has no section to store into, the right side goes through an inserted default.
    // The value is part of the key on the right, since a shared key would keep the first default
    // for all later rounds.
    EXPECT_EQ(ini.GetInt("none", "k", v), ini.GetInt("s", "i" + std::to_string(v), v)) << v;
  }
  for (uint32_t v : {0u, 1u, 0x7fffffffu, 0xffffffffu}) {
    EXPECT_EQ(ini.GetULong("none", "k", v), ini.GetULong("s", "u" + std::to_string(v), v)) << v;
    EXPECT_EQ(ini.GetHex("none", "k", v), ini.GetHex("s", "h" + std::to_string(v), v)) << v;
  }
  for (uint64_t v : {uint64_t{0}, uint64_t{0x0123456789abcdef}, ~uint64_t{0}}) {
    EXPECT_EQ(ini.GetInt64("none", "k", v), ini.GetInt64("s", "l" + std::to_string(v), v)) << v;
  }
  EXPECT_EQ(ini.GetSectionCount(), 1);
}

TEST_F(IniFileTest, TypedValuesTextForms) {
  WriteFile("t.ini",
            "[N]\nu1=12.9\nu2=-3\nu3=5000000000\nd1=1,5\nd2= 2.5e1x\ni1=  -17abc\n"
            "i2=99999999999\nh=0X0000001f\nq1=0102030405060708tail\nq2=010203040506070\n");
  CIniFile ini(dir_ + "t.ini");
  // Unsigned values are cut to whole numbers and clamped to the range: 12.9 gives 12, -3 gives 0
  // and 5000000000 gives 4294967295.
  EXPECT_EQ(ini.GetULong("N", "u1", 1), 12u);
  EXPECT_EQ(ini.GetULong("N", "u2", 1), 0u);
  EXPECT_EQ(ini.GetULong("N", "u3", 1), 4294967295u);
  EXPECT_EQ(ini.GetDouble("N", "d1", 0), 1.5);
  EXPECT_EQ(ini.GetDouble("N", "d2", 0), 25.0);
  EXPECT_EQ(ini.GetSection(0)->GetDouble("d1", "0"), 1.5);
  EXPECT_EQ(ini.GetSection(0)->GetDouble("none", "2,5"), 2.5);
  // Leading blanks are skipped and parsing ends at the first character that is no digit. The next
  // check shows signed values stopping at the upper limit instead of wrapping.
  EXPECT_EQ(ini.GetInt("N", "i1", 1), -17);
  EXPECT_EQ(ini.GetLong("N", "i2", 1), 2147483647);
  EXPECT_EQ(ini.GetHex("N", "h", 0), 31u);
  // The first 16 characters are read as hex digits and the tail is ignored. A shorter text is not
  // padded but gives the default, as q2 shows.
  EXPECT_EQ(ini.GetInt64("N", "q1", 0), 0x0102030405060708ull);
  EXPECT_EQ(ini.GetInt64("N", "q2", 0xabcdull), 0xabcdull);  // 15 characters
  EXPECT_EQ(ini.GetInt64("N", "q3", 0xabcdull), 0xabcdull);  // missing
  EXPECT_EQ(ini.GetString("N", "q3", ""), "000000000000abcd");
  EXPECT_EQ(ini.GetHex("N", "h2", 0xBEEF), 0xBEEFu);
  // An inserted hex default has no leading zeros, whereas PutHex below pads to eight digits. Both
  // forms read back to the same kind of value.
  EXPECT_EQ(ini.GetString("N", "h2", ""), "0Xbeef");

  struct Put {
    const char* key;
    void (*put)(CIniFile&, const char*);
    const char* text;
  };
  // Each entry pairs a put call with the exact text it must store. The lambdas capture nothing,
  // which lets them convert to the plain function pointer in Put.
  const Put puts[] = {
      {"hex", [](CIniFile& f, const char* k) { f.PutHex("P", k, 31); }, "0X0000001f"},
      {"dbl", [](CIniFile& f, const char* k) { f.PutDouble("P", k, 1.5); }, "1.500000"},
      {"neg", [](CIniFile& f, const char* k) { f.PutDouble("P", k, -0.0000004); }, "-0.000000"},
      {"big", [](CIniFile& f, const char* k) { f.PutDouble("P", k, 1e30); },
       "1000000000000000019884624838656.000000"},
      {"i64", [](CIniFile& f, const char* k) { f.PutInt64("P", k, 0x0102030405060708ull); },
       "0102030405060708"},
      {"int", [](CIniFile& f, const char* k) { f.PutInt("P", k, -2147483647 - 1); }, "-2147483648"},
      {"ulong", [](CIniFile& f, const char* k) { f.PutULong("P", k, 4294967295u); }, "4294967295"},
      {"long", [](CIniFile& f, const char* k) { f.PutLong("P", k, -5); }, "-5"},
      {"text",
       [](CIniFile& f, const char* k) {
         // The literal is split because "C" is a hex digit and would otherwise be taken into the
         // \xB0 escape.
         f.PutText(
             "\xB0"
             "C",
             0, "P", k);
       },
       "\xB0"
       "C"},
  };
  for (const Put& p : puts) {
    p.put(ini, p.key);
    EXPECT_EQ(ini.GetString("P", p.key, "?"), p.text) << p.key;
  }
  EXPECT_EQ(ini.GetHex("P", "hex", 0), 31u);
  EXPECT_EQ(ini.GetDouble("P", "big", 0), 1e30);  // huge values read back exactly
  EXPECT_EQ(ini.GetInt64("P", "i64", 0), 0x0102030405060708ull);

  char buf[4];
  ini.GetStringCopy(buf, sizeof buf, "N", "h", "");
  // Four bytes leave room for three characters of "0X0000001f". With a size of 1 only the
  // terminator fits, and the result is empty.
  EXPECT_STREQ(buf, "0X0");
  ini.GetStringCopy(buf, 1, "N", "h", "");
  EXPECT_STREQ(buf, "");
}

TEST_F(IniFileTest, NumbersIgnoreAGermanLocale) {
  WriteFile("l.ini", "[S]\nd=1.5\nu=12.9\n");
  // The object lives and dies inside the lambda, so reading, formatting and the write by the
  // destructor all happen while the German locale is active.
  UnderGermanLocale([&] {
    CIniFile ini(dir_ + "l.ini");
    EXPECT_EQ(ini.GetDouble("S", "d", 0), 1.5);
    EXPECT_EQ(ini.GetULong("S", "u", 0), 12u);
    ini.PutDouble("S", "p", 2.25);
  });
  // A skip inside the helper returns only from the helper. Without this line the test would go on
  // and compare a file that was never changed.
  if (IsSkipped()) return;
  EXPECT_EQ(ReadFile("l.ini"), "[S]\nd=1.5\nu=12.9\np=2.250000\n\n");
}

TEST_F(IniFileTest, LineBreaksCannotAddKeysOrSections) {
  {
    CIniFile ini(dir_ + "x.ini");
    ini.PutString("S\r\n[Evil]", "k\n", "v\r\nInjected=1\n[X]\ny=2");
    ini.GetSection(0)->SetValue("k2", "a\nb=c");
  }
  // Removing the breaks joins the pieces: the section becomes "S[Evil]" and the injected line
  // becomes part of the value. Reading it back works because a section name runs to the last
  // bracket of its line.
  EXPECT_EQ(ReadFile("x.ini"), "[S[Evil]]\nk=vInjected=1[X]y=2\nk2=ab=c\n\n");
  CIniFile ini(dir_ + "x.ini");
  EXPECT_EQ(Dump(ini), "[S[Evil]]k=vInjected=1[X]y=2;k2=ab=c;|");
}

// Any text the editors accept as a name can be a key: what the line format
// cannot hold is escaped in the file and reads back as it was; plain names
// keep their form.
TEST_F(IniFileTest, EveryKeyReadsBackAsWritten) {
  struct Case {
    std::string key;
    std::string in_file;
  };
  // Escaping depends on position: blanks at either end, a leading "[" or ";", and "=" anywhere. A
  // "%" is escaped only before two hex digits, where it would read as an escape: "%41" becomes
  // "%2541", but "%zz" and "50%" stay.
  const std::vector<Case> cases = {
      {"Zaehler", "Zaehler"},
      {"Licht Wohnzimmer", "Licht Wohnzimmer"},
      {"K\xfc"
       "che Bild",
       "K\xfc"
       "che Bild"},  // Latin-1 stays as it is
      {"a]b", "a]b"},
      {"x[y", "x[y"},
      {"50%", "50%"},
      {"100% an", "100% an"},
      {"%zz", "%zz"},
      {"#1", "#1"},
      {" blank ", "%20blank%20"},
      {"\tTab", "%09Tab"},
      {"in between", "in between"},
      {"", ""},
      {"[EG] Strom", "%5BEG] Strom"},
      {"[", "%5B"},
      {";Kommentar", "%3BKommentar"},
      {"a;b", "a;b"},
      {"a=b", "a%3Db"},
      {"==", "%3D%3D"},
      {"%41", "%2541"},
      {"%5BEG]", "%255BEG]"},
  };
  {
    CIniFile ini(dir_ + "k.ini");
    // The value is the index of the case, so a key that collides with another or is read back
    // wrongly shows up as a wrong number.
    for (size_t i = 0; i < cases.size(); ++i) ini.PutString("S", cases[i].key, std::to_string(i));
  }
  std::string expected = "[S]\n";
  for (size_t i = 0; i < cases.size(); ++i)
    expected += cases[i].in_file + "=" + std::to_string(i) + "\n";
  EXPECT_EQ(ReadFile("k.ini"), expected + "\n");

  CIniFile ini(dir_ + "k.ini");
  ASSERT_EQ(ini.GetSectionCount(), 1);
  // Counted before any look-up by name, since a miss would add a key and hide a lost one.
  ASSERT_EQ(ini.GetSection(0)->GetKeyCount(), static_cast<int>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ini.GetSection(0)->GetKey(static_cast<int>(i)), cases[i].key);
    EXPECT_EQ(ini.GetString("S", cases[i].key, "-"), std::to_string(i)) << cases[i].key;
  }
}

// What a hand edit in another editor leaves: a byte order mark before the
// first section, blanks before a section line and around "=". A value keeps
// its own blanks (a caption mask " %d").
TEST_F(IniFileTest, HandEditedFilesReadAsMeant) {
  WriteFile("h.ini",
            "\xEF\xBB\xBF[SP]\nAddr_Write=20:6:1\n"
            " [SP2] \nAddr_Write=20:6:2\n"
            "\t[SP3]\r\n  Eis_Typ = 5\r\nCaption_Mask= %d s\r\n  ; Kommentar\r\n");
  CIniFile ini(dir_ + "h.ini");
  ASSERT_EQ(ini.GetSectionCount(), 3);
  EXPECT_EQ(ini.GetSection(0)->GetName(), "SP");
  EXPECT_EQ(ini.GetSection(1)->GetName(), "SP2");
  EXPECT_EQ(ini.GetSection(2)->GetName(), "SP3");
  EXPECT_EQ(ini.GetString("SP", "Addr_Write", "-"), "20:6:1");
  EXPECT_EQ(ini.GetSection(0)->GetKeyCount(), 1);
  EXPECT_EQ(ini.GetString("SP2", "Addr_Write", "-"), "20:6:2");
  // The value is stored as " 5" with its blank; the number parser skips it.
  EXPECT_EQ(ini.GetInt("SP3", "Eis_Typ", 0), 5);
  EXPECT_EQ(ini.GetString("SP3", "Caption_Mask", "-"), " %d s");
  // Only Eis_Typ and Caption_Mask count: the semicolon marks a comment even after leading blanks.
  EXPECT_EQ(ini.GetSection(2)->GetKeyCount(), 2);
  // A mark inside the file is no mark: that line is a key line of SP3.
  WriteFile("m.ini", "[A]\nx=1\n\xEF\xBB\xBF[B]\ny=2\n");
  CIniFile marked(dir_ + "m.ini");
  EXPECT_EQ(marked.GetSectionCount(), 1);
}

// Writing then destroying a changed object replaces the file once.
TEST_F(IniFileTest, OneRenamePerWrite) {
  test_support::RenameWatch watch(dir_);
  ASSERT_TRUE(watch.ok());
  {
    CIniFile ini(dir_ + "w.ini");
    ini.PutInt("S", "a", 1);
    // A successful Write clears the modified flag, so the destructor right after it has nothing to
    // save and the rename count stays at one.
    EXPECT_EQ(ini.Write(), 1);
  }
  EXPECT_EQ(watch.count("w.ini"), 1);
  {
    CIniFile ini(dir_ + "w.ini");
    ini.PutInt("S", "a", 2);  // written by the destructor alone
  }
  // The count runs on from the start of the watch, so 2 means one more rename for the second
  // object.
  EXPECT_EQ(watch.count("w.ini"), 2);
  EXPECT_EQ(ReadFile("w.ini"), "[S]\na=2\n\n");
}

TEST_F(IniFileTest, WriteReplacesAtomicallyAndKeepsMode) {
  WriteFile("m.ini", "[S]\na=1\n");
  ASSERT_EQ(chmod((dir_ + "m.ini").c_str(), 0640), 0);
  {
    CIniFile ini(dir_ + "m.ini");
    ini.PutInt("S", "a", 2);
  }
  EXPECT_EQ(ReadFile("m.ini"), "[S]\na=2\n\n");
  // The mode comes from the replaced file, not from the umask as for a new one.
  EXPECT_EQ(ModeOf("m.ini"), 0640u);

  // A mode set is the file's, new or replaced.
  WriteFile("secret.ini", "[U]\n");
  ASSERT_EQ(chmod((dir_ + "secret.ini").c_str(), 0644), 0);
  {
    CIniFile ini(dir_, "", "secret.ini");
    // Takes precedence over the 0644 the existing file has; for the new file below it takes the
    // place of the umask default.
    ini.SetFileMode(0600);
    ini.PutString("U", "Password", "pw");
  }
  EXPECT_EQ(ModeOf("secret.ini"), 0600u);
  {
    CIniFile ini(dir_, "", "new_secret.ini");
    ini.SetFileMode(0600);
    ini.PutString("U", "Password", "pw");
  }
  EXPECT_EQ(ModeOf("new_secret.ini"), 0600u);

  // Written through a symbolic link, which stays a link.
  ASSERT_EQ(symlink("m.ini", (dir_ + "link.ini").c_str()), 0);
  {
    CIniFile ini(dir_ + "link.ini");
    ini.PutInt("S", "a", 3);
  }
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and never report a link.
  ASSERT_EQ(lstat((dir_ + "link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile("m.ini"), "[S]\na=3\n\n");
  // Listing the hidden entries too proves that no temporary file is left after these writes.
  EXPECT_EQ(AllEntries(),
            (std::vector<std::string>{"link.ini", "m.ini", "new_secret.ini", "secret.ini"}));

  // A folder that does not exist: failure, nothing left behind.
  CIniFile bad(dir_ + "nodir/b.ini");
  bad.PutInt("S", "a", 1);
  EXPECT_EQ(bad.Write(), 0);
  EXPECT_EQ(CIniFile().Write(), 0);  // no path
}

TEST_F(IniFileTest, LifecycleOfModifiedFlagAndPath) {
  CIniFile ini;
  EXPECT_EQ(ini.Read(dir_, "none.ini"), 0);
  // The path is kept although the read failed, so the later Write knows where to create the file.
  EXPECT_EQ(ini.GetPath(), dir_ + "none.ini");
  ini.PutInt("S", "a", 1);
  EXPECT_TRUE(ini.IsModified());
  EXPECT_EQ(ini.Write(), 1);
  EXPECT_FALSE(ini.IsModified());  // the file holds every change
  // Puts the value that is already there: this still sets the flag, which the check after Read
  // relies on.
  ini.PutInt("S", "a", 1);
  EXPECT_EQ(ini.Read(dir_, "none.ini"), 1);
  EXPECT_TRUE(ini.IsModified());  // Read keeps the flag
  EXPECT_EQ(ini.GetInt("S", "a", 0), 1);

  WriteFile("none.ini", "[S]\na=7\n");
  // Open loads the file and resets the flag, in contrast to Read above.
  EXPECT_EQ(ini.Open(dir_, "", "none.ini"), 1);
  EXPECT_FALSE(ini.IsModified());
  EXPECT_EQ(ini.GetInt("S", "a", 0), 7);
  ini.Clear();
  EXPECT_EQ(ini.GetSectionCount(), 0);
  EXPECT_EQ(ini.GetSection(0), nullptr);
  EXPECT_EQ(ini.GetInt("S", "a", 0), 0);
}

// Text is what Write writes; SameAsFile tells whether a write would change
// the file (a missing or unreadable file always would).
TEST_F(IniFileTest, TextAndSameAsFile) {
  WriteFile("a.ini", "[S]\r\nk=v\r\n");
  CIniFile ini(dir_, "", "a.ini");
  EXPECT_EQ(ini.Text(), "[S]\nk=v\n\n");
  EXPECT_FALSE(ini.SameAsFile()) << "line ends differ";
  // Write does not depend on the modified flag: nothing was changed here, yet the file is
  // rewritten with plain line feeds.
  ASSERT_EQ(ini.Write(), 1);
  EXPECT_TRUE(ini.SameAsFile());
  EXPECT_EQ(ReadFile("a.ini"), ini.Text());
  ini.PutString("S", "k", "w");
  EXPECT_FALSE(ini.SameAsFile());
  ini.PutString("S", "k", "v");
  // Putting the old value back makes the texts equal again, so the comparison goes by content and
  // not by the flag.
  EXPECT_TRUE(ini.SameAsFile());
  // Drops the pending modified state, so the destructor does not write the file again.
  ini.Open(dir_, "", "a.ini");

  CIniFile missing(dir_, "", "none.ini");
  EXPECT_FALSE(missing.SameAsFile());
  EXPECT_FALSE(CIniFile().SameAsFile()) << "no path";
  EXPECT_TRUE(FileHoldsText(dir_ + "a.ini", "[S]\nk=v\n\n"));
  EXPECT_FALSE(FileHoldsText(dir_ + "a.ini", "[S]\nk=v\n"));
  EXPECT_FALSE(FileHoldsText(dir_, "")) << "a folder";
}

TEST_F(IniFileTest, CreateDirectoriesAndFileExists) {
  const mode_t mask = CurrentUmask();
  // With true the last part counts as a file name and is not created: only a and a/b appear. A
  // backslash separates folders just like a slash.
  EXPECT_TRUE(CreateDirectories(dir_ + "a\\b/c.ini", true));
  EXPECT_TRUE(FileExists(dir_ + "a/b/"));
  EXPECT_TRUE(FileExists(dir_ + "a\\"));
  EXPECT_FALSE(FileExists(dir_ + "a/b/c.ini"));
  EXPECT_EQ(ModeOf("a"), 0755u & ~mask);
  EXPECT_EQ(ModeOf("a/b"), 0755u & ~mask);
  EXPECT_EQ(CurrentUmask(), mask);  // the process umask is left alone

  EXPECT_TRUE(CreateDirectories(dir_ + "x/y/", false));
  EXPECT_TRUE(FileExists(dir_ + "x/y"));
  EXPECT_TRUE(CreateDirectories(dir_ + "x/y", false));  // exists: still fine
  EXPECT_FALSE(CreateDirectories("", false));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir_ + "missing"));

  // A bare file name creates nothing.
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_TRUE(CreateDirectories("plain.ini", true));
  EXPECT_FALSE(FileExists("plain.ini"));
  // The working directory belongs to the whole process, so it is restored for the tests that
  // follow.
  ASSERT_EQ(chdir(old_cwd), 0);
}

TEST_F(IniFileTest, ListDirectorySkipsDotNamesAndAppends) {
  WriteFile("f1", "");
  WriteFile(".hidden", "");
  ASSERT_TRUE(CreateDirectories(dir_ + "sub", false));
  std::vector<std::string> list{"kept"};
  EXPECT_TRUE(ListDirectory(dir_, list));
  std::sort(list.begin(), list.end());
  // "kept" was in the list before the call, so entries are appended. The failed call below must
  // leave these three untouched.
  EXPECT_EQ(list, (std::vector<std::string>{"f1", "kept", "sub"}));
  EXPECT_FALSE(ListDirectory(dir_ + "missing", list));
  EXPECT_EQ(list.size(), 3u);
}

TEST_F(IniFileTest, LongPathsAreNotCut) {
  std::string deep = dir_;
  // Twelve parts of 41 characters give 492 beyond dir_, while each single name stays short enough
  // for common file systems.
  for (int i = 0; i < 12; ++i) deep += std::string(40, 'd' + static_cast<char>(i % 3)) + "/";
  ASSERT_GT(deep.size(), 300u);
  ASSERT_TRUE(CreateDirectories(deep + "f.ini", true));
  {
    CIniFile ini(deep, "", "f.ini");
    ini.PutInt("S", "k", 1);
  }
  EXPECT_TRUE(FileExists(deep + "f.ini"));
  CIniFile again(deep + "f.ini");
  EXPECT_EQ(again.GetInt("S", "k", 0), 1);

  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  char real_deep[4096];
  // The temporary folder may be reached through a symbolic link, so the expected path is resolved
  // before it is compared.
  ASSERT_NE(realpath(deep.c_str(), real_deep), nullptr);
  EXPECT_EQ(GetCurrentDir(), std::string(real_deep) + "/");
  ASSERT_EQ(chdir("/"), 0);
  // The root already ends in a slash and must not get a second one.
  EXPECT_EQ(GetCurrentDir(), "/");
  ASSERT_EQ(chdir(old_cwd), 0);
}

TEST_F(IniFileTest, DiskSpace) {
  const double size = GetDiskSizeMB(dir_);
  EXPECT_GT(size, 0.0);
  EXPECT_GE(GetDiskFreeMB(dir_), 0.0);
  EXPECT_LE(GetDiskFreeMB(dir_), size);
  // A path that does not exist gives 0 and no error value, so callers cannot tell it from a full
  // disk by the number alone.
  EXPECT_EQ(GetDiskFreeMB(dir_ + "missing"), 0.0);
  EXPECT_EQ(GetDiskSizeMB(dir_ + "missing"), 0.0);
}

}  // namespace

// A look-up finds the first equal key whatever the size of the section:
// small sections are walked, larger ones indexed from the key that makes
// them larger on, also for keys added after the file was read.
TEST_F(IniFileTest, LookUpsFindTheFirstEqualKeyAtEverySize) {
  // Every key is written twice, so the sections hold 2, 14, 16, 18, 20 and 80 keys when read.
  for (int keys : {1, 7, 8, 9, 10, 40}) {
    std::string text = "[S]\n";
    for (int k = 0; k < keys; ++k) text += "k" + std::to_string(k) + "=first\n";
    for (int k = 0; k < keys; ++k) text += "k" + std::to_string(k) + "=second\n";
    WriteFile("s.ini", text);
    CIniFile ini(dir_ + "s.ini");
    for (int k = 0; k < keys; ++k)
      EXPECT_EQ(ini.GetString("S", "k" + std::to_string(k), "none"), "first") << keys << " " << k;
    EXPECT_EQ(ini.GetString("S", "missing", "def"), "def") << keys;
    EXPECT_EQ(ini.GetString("S", "missing", "other"), "def") << keys << ": inserted once";
    // Must replace the first k0 in place; a change to the second one would leave "first" as the
    // answer below.
    ini.PutString("S", "k0", "put");
    EXPECT_EQ(ini.GetString("S", "k0", "none"), "put") << keys;
    // The one extra key is "missing", stored by the first failed look-up. With 40 names this gives
    // 81, so neither the second miss nor the put added a key.
    EXPECT_EQ(ini.GetSection(0)->GetKeyCount(), 2 * keys + 1) << keys;
  }
}
