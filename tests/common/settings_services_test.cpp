// Round trip of every settings file built on the key tables, and the
// service files' own rules (logging, mail, remote controls, presence
// simulation).
#include "settings_buses.h"
#include "settings_devices.h"
#include "settings_meters.h"
#include "settings_services.h"

#include <gtest/gtest.h>

#include "settings_test_dir.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "number_text.h"

namespace {

using TempDir = SettingsTestDir;

// "section/key" -> value of the first such key of an ini text.
std::map<std::string, std::string> ParseIni(const std::string& text) {
  // Keys are looked up as "Global/MaxTabs", so equal key names in different sections stay apart. A
  // key ahead of the first section header gets an empty section name.
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // For "[Global]" the bracket is at position 7, so 6 characters from position 1 give
      // "Global".
      section = line.substr(1, line.rfind(']') - 1);
    } else if (line.find('=') != std::string::npos) {
      // emplace leaves an entry that exists already alone, which is what makes the first of two
      // equal keys count. The value starts after the first equals sign, so later ones belong to
      // it.
      out.emplace(section + "/" + line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
    }
  }
  return out;
}

// The whole text must be used up by the conversion. An empty value, or one that begins with digits
// and goes on as something else, counts as text.
bool IsNumber(const std::string& s) {
  size_t used = 0;
  text_to_double(s, &used);
  return !s.empty() && used == s.size();
}

// One settings file: read into / write from a record of the test's own.
struct FileCase {
  // The pointer is kept, not the characters, so the name must outlive the case; the callers pass
  // string literals.
  const char* file;
  std::function<void(const std::string& dir)> read;
  std::function<bool(const std::string& dir)> write;
  std::function<bool()> same;  // first and second record equal byte for byte
  std::function<void()> swap;  // read into the second record from now on
};

// Builds a case around two records of type Rec. The lambdas hold shared pointers by value, so the
// records live as long as a copy of the case does, and all of them work on the same pair.
template <class Rec>
FileCase MakeCase(const char* file, std::function<void(const std::string&, Rec&)> read,
                  std::function<bool(const std::string&, const Rec&)> write) {
  auto a = std::make_shared<Rec>();
  auto b = std::make_shared<Rec>();
  // Clearing the raw bytes also clears the padding between members. Without this the byte
  // comparison in same could differ although every member is equal.
  std::memset(static_cast<void*>(a.get()), 0, sizeof(Rec));
  std::memset(static_cast<void*>(b.get()), 0, sizeof(Rec));
  // A shared pointer to a plain pointer: read and write follow it at each call, so swap can
  // redirect both by changing this one place.
  auto target = std::make_shared<Rec*>(a.get());
  FileCase c;
  c.file = file;
  c.read = [=](const std::string& dir) { read(dir, **target); };
  c.write = [=](const std::string& dir) { return write(dir, **target); };
  c.same = [=] { return std::memcmp(a.get(), b.get(), sizeof(Rec)) == 0; };
  c.swap = [=] { *target = b.get(); };
  return c;
}

// Records that CConfig holds several of.
struct MailAll {
  // The mail functions take the settings and the entries as two arguments, while MakeCase handles
  // one record. This struct joins them so that both are cleared and compared together.
  _mail_config cfg;
  _mail_entry entries[MAIL_ENTRY_COUNT];
};
struct RemoteAll {
  // One file holds all receivers, so the case needs the whole array as its record.
  _logic_remote_config r[REMOTE_COUNT];
};
struct KostalAll {
  _wr_kostal_config d[WR_DEVICE_COUNT];
};
struct SmaAll {
  _wr_sma_config d[WR_DEVICE_COUNT];
};
struct FroniusAll {
  _wr_fronius_config d[WR_DEVICE_COUNT];
};
struct UpnpAll {
  _upnp_config e[UPNP_ENTRY_COUNT];
};

std::vector<FileCase> AllFiles() {
  std::vector<FileCase> v;
// R and W are expressions that use the lambda parameters d and r by name, so those names must
// match in every use below. The commas inside the calls are protected by their parentheses and
// don't split the macro's arguments.
#define SIMPLE(T, file, R, W)                      \
  v.push_back(MakeCase<T>(                         \
      file, [](const std::string& d, T& r) { R; }, \
      [](const std::string& d, const T& r) { return W; }))
  SIMPLE(_logging_config, "quarzel_logging.ini", ReadLogging(d, "", r), WriteLogging(d, "", r));
  SIMPLE(MailAll, "quarzel_mail.ini", ReadMail(d, "", r.cfg, r.entries, nullptr),
         WriteMail(d, "", r.cfg, r.entries));
  SIMPLE(RemoteAll, "quarzel_logic_remote.ini", ReadLogicRemote(d, "", r.r, nullptr),
         WriteLogicRemote(d, "", r.r));
  SIMPLE(_aw_sim_config, "quarzel_aw_sim.ini", ReadAwSim(d, "", r, nullptr), WriteAwSim(d, "", r));
  SIMPLE(_eibd_config, "quarzel_eibd.ini", ReadEibd(d, "", r, nullptr), WriteEibd(d, "", r));
  SIMPLE(_can_units_config, "quarzel_can_units.ini", ReadCanUnits(d, "", r, nullptr),
         WriteCanUnits(d, "", r));
  // This reader takes a text as its last argument where most of the others take a unit lookup.
  SIMPLE(_csysd_config, "quarzel_csysd.ini", ReadCsysd(d, "", r, "192.168.1.255"),
         WriteCsysd(d, "", r));
  SIMPLE(_abi_config, "quarzel_abi.ini", ReadAbi(d, "", r), WriteAbi(d, "", r));
  SIMPLE(_mbus_config, "quarzel_mbus.ini", ReadMbus(d, "", r, nullptr), WriteMbus(d, "", r));
  SIMPLE(_herz_config, "quarzel_herz.ini", ReadHerz(d, "", r, nullptr), WriteHerz(d, "", r));
  SIMPLE(_vbus_config, "quarzel_vbus.ini", ReadVbus(d, "", r, nullptr), WriteVbus(d, "", r));
  SIMPLE(_serial_config, "quarzel_serial.ini", ReadSerial(d, "", r, nullptr),
         WriteSerial(d, "", r));
  SIMPLE(_modbus_config, "quarzel_modbus.ini", ReadModbus(d, "", r, nullptr),
         WriteModbus(d, "", r));
  SIMPLE(_dmx_config, "quarzel_dmx.ini", ReadDmx(d, "", r, nullptr), WriteDmx(d, "", r));
  SIMPLE(KostalAll, "quarzel_wr_kostal.ini", ReadWrKostal(d, "", r.d, nullptr),
         WriteWrKostal(d, "", r.d));
  SIMPLE(SmaAll, "quarzel_wr_sma.ini", ReadWrSma(d, "", r.d, nullptr), WriteWrSma(d, "", r.d));
  SIMPLE(FroniusAll, "quarzel_wr_fronius.ini", ReadWrFronius(d, "", r.d, nullptr),
         WriteWrFronius(d, "", r.d));
  SIMPLE(_ta_config, "quarzel_ta.ini", ReadTa(d, "", r, nullptr), WriteTa(d, "", r));
  SIMPLE(_bacnet_config, "quarzel_bacnet.ini", ReadBacnet(d, "", r, nullptr),
         WriteBacnet(d, "", r));
  SIMPLE(_fias_config, "quarzel_fias.ini", ReadFias(d, "", r, nullptr), WriteFias(d, "", r));
  SIMPLE(UpnpAll, "quarzel_upnp.ini", ReadUpnp(d, "", r.e, nullptr), WriteUpnp(d, "", r.e));
#undef SIMPLE
  return v;
}

// For every file: a missing file reads as defaults and is not created;
// written over a hand-made file it keeps the unknown keys and reads back
// equal; and every key, set to a value of its own, is read into a member and
// written back from it unchanged (a key bound to a wrong member, or two keys
// sharing one, shows here).
TEST(SettingsRoundTrip, EveryFileReadsWritesAndKeepsUnknownKeys) {
  for (FileCase& c : AllFiles()) {
    SCOPED_TRACE(c.file);
    // Each settings file gets its own empty directory, so the check for a missing file can't be
    // disturbed by the case before it.
    TempDir dir;
    c.read(dir.path);
    EXPECT_FALSE(dir.Has(c.file));

    // Put in place only after the first read, so the first record holds pure defaults when it is
    // written over these foreign keys.
    dir.Put(c.file, "[Global]\nUnknownKey=stays\n[Foreign]\nx=1\n");
    ASSERT_TRUE(c.write(dir.path));
    // The swap must come between write and read. The first record then keeps what was written, and
    // the second is filled from the file alone; without the swap the comparison would say nothing
    // about the read.
    c.swap();
    c.read(dir.path);
    EXPECT_TRUE(c.same());
    const std::string written = dir.Text(c.file);
    EXPECT_NE(written.find("[Global]\nUnknownKey=stays\n"), std::string::npos);
    EXPECT_NE(written.find("[Foreign]\nx=1\n"), std::string::npos);

    // Give every key a value of its own, within the clamps.
    std::ostringstream scrambled;
    // The new text is built from the file just written, so it covers every key the writer puts
    // out, without a list of keys kept here.
    std::istringstream in(written);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (line.empty() || line[0] == '[' || eq == std::string::npos) {
        scrambled << line << "\n";
        continue;
      }
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      ++n;
      std::string nv;
      // The two hand-made keys belong to no member, and UseLongLong keeps the value the writer
      // gave it.
      if (key == "UnknownKey" || key == "x" || key == "UseLongLong")
        nv = value;
      else if (key == "MaxTabs" || key == "MaxInternalLogSuffix")
        nv = "2";
      else if (IsNumber(value))
        nv = std::to_string(n % 249 + 2);  // 2..250: an M-Bus meter's highest address
      else
        nv = "t" + std::to_string(n);
      scrambled << key << "=" << nv << "\n";
    }
    dir.Put(c.file, scrambled.str());
    // The read replaces the record's values and the write puts them back over the same file. A key
    // the reader ignores would be written from the member's old value and so differ from the
    // scrambled text.
    c.read(dir.path);
    ASSERT_TRUE(c.write(dir.path));
    const auto expect = ParseIni(scrambled.str());
    const auto got = ParseIni(dir.Text(c.file));
    for (const auto& [key, value] : expect) {
      auto it = got.find(key);
      ASSERT_NE(it, got.end()) << key;
      // Numbers are compared by value because the writer may spell them differently from the plain
      // integers put in; texts must match exactly.
      if (IsNumber(value))
        EXPECT_DOUBLE_EQ(text_to_double(it->second), text_to_double(value)) << key;
      else
        EXPECT_EQ(it->second, value) << key;
    }
  }
}

class SettingsServicesTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so each one starts with an empty directory.
  TempDir dir;
};

TEST_F(SettingsServicesTest, LoggingDefaultsAndClamps) {
  auto log = std::make_unique<_logging_config>();
  ReadLogging(dir.path, "", *log);
  EXPECT_EQ(log->MaxTabs, 12);
  EXPECT_EQ(log->History, 10);
  // One expected colour per channel, in channel order. The array needs at least LOG_CHANNEL_COUNT
  // entries, as the loop below indexes it by channel.
  const uint32_t colors[] = {255, 65280, 16711680, 16762900, 65535, 6602944, 10526884, 0};
  for (int w : {0, 31}) {
    EXPECT_STREQ(log->NameView[w], "Name");
    for (int c = 0; c < LOG_CHANNEL_COUNT; ++c) {
      EXPECT_EQ(log->channels[w][c].Color, colors[c]);
      EXPECT_EQ(log->channels[w][c].Activ, 1);
      EXPECT_EQ(log->channels[w][c].Factor, 1.0);
      EXPECT_EQ(log->channels[w][c].Min, -999999.0);
      EXPECT_EQ(log->channels[w][c].Max, 999999.0);
    }
  }
  // MaxTabs goes to the nearer limit: 0 becomes 1 and 40 becomes 32. MaxInternalLogSuffix becomes
  // 2 when it is out of range on either side, so -1 gives 2 and not 0, while a given 0 is kept.
  struct {
    const char* tabs;
    const char* suffix;
    int want_tabs, want_suffix;
  } cases[] = {{"0", "-1", 1, 2}, {"40", "3", 32, 2}, {"32", "2", 32, 2}, {"1", "0", 1, 0}};
  for (const auto& c : cases) {
    dir.Put("quarzel_logging.ini", std::string("[Global]\nMaxTabs=") + c.tabs +
                                       "\nMaxInternalLogSuffix=" + c.suffix +
                                       "\n[LogWindow_3]\nFactor_5=0\nFactor_6=0,5\n");
    ReadLogging(dir.path, "", *log);
    EXPECT_EQ(log->MaxTabs, c.want_tabs) << c.tabs;
    EXPECT_EQ(log->MaxInternalLogSuffix, c.want_suffix) << c.suffix;
    // A factor of 0 is replaced by 1, and a decimal comma is accepted: "0,5" reads as 0.5.
    EXPECT_EQ(log->channels[3][5].Factor, 1.0);
    EXPECT_EQ(log->channels[3][6].Factor, 0.5);
  }
}

TEST_F(SettingsServicesTest, MailDefaultsAndPrivateNewFile) {
  auto mail = std::make_unique<MailAll>();
  _eib_unit known;
  known.set_name("Alarm");
  known.Addr_Write[0] = 3;
  // Answers for one name only and copies the prepared unit. Entries with an empty name find no
  // match.
  const EibUnitLookup lookup = [&](const char* name, _eib_unit& u) {
    if (std::strcmp(name, known.Name) != 0) return false;
    u = known;
    return true;
  };
  // Two leftovers with opposite fates: LastValue is not a setting and must survive a read, while
  // the resolved unit of entry 5 must be cleared.
  mail->entries[4].LastValue = 7.5;
  mail->entries[5].EibUnit.Addr_Write[0] = 9;  // from an earlier read
  ReadMail(dir.path, "", mail->cfg, mail->entries, lookup);
  EXPECT_STREQ(mail->cfg.AuthPass, "tolvabrik");
  EXPECT_STREQ(mail->cfg.UseSTARTTLS, "YES");
  EXPECT_STREQ(mail->cfg.FromLineOverride, "YES");
  EXPECT_NE(std::string(mail->cfg.mailhub).find(":587"), std::string::npos);
  for (const _mail_entry& e : mail->entries) {
    EXPECT_EQ(e.Typ, 0);
    EXPECT_STREQ(e.Subject, "");
  }
  EXPECT_EQ(mail->entries[4].LastValue, 7.5);
  EXPECT_EQ(mail->entries[5].EibUnit.Addr_Write[0], 0);

  // EIBUnit is the unit's name as text and EibUnit the unit resolved from it. The write stores the
  // name, and the read below passes it to the lookup, which supplies address 3.
  std::strcpy(mail->entries[0].EIBUnit, "Alarm");
  ASSERT_TRUE(WriteMail(dir.path, "", mail->cfg, mail->entries));
  struct stat st;
  ASSERT_EQ(stat((dir.path + "quarzel_mail.ini").c_str(), &st), 0);
  // The mask drops the file type bits. Only the owner may read and write the file, since the mail
  // settings include a password.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ReadMail(dir.path, "", mail->cfg, mail->entries, lookup);
  EXPECT_EQ(mail->entries[0].EibUnit.Addr_Write[0], 3);
}

TEST_F(SettingsServicesTest, RemoteKeySectionsNameTheRowFirstThenTheReceiver) {
  // [Remote_<row>_<receiver>]: row 3 of receiver 1, and rows 8 to 15, which
  // no receiver number could name.
  auto remotes = std::make_unique<RemoteAll>();
  dir.Put("quarzel_logic_remote.ini",
          "[Remote_3_1]\nActive=1\nName=Drei\n"
          "[Remote_8_0]\nActive=1\nName=Acht\n"
          "[Remote_15_7]\nActive=1\nTyp=2\nKeycode_3=1010\n");
  ReadLogicRemote(dir.path, "", remotes->r, nullptr);
  EXPECT_EQ(remotes->r[1].Key[3].Active, 1);
  EXPECT_STREQ(remotes->r[1].Key[3].Name, "Drei");
  EXPECT_EQ(remotes->r[3].Key[1].Active, 0) << "not receiver 3, row 1";
  EXPECT_STREQ(remotes->r[0].Key[8].Name, "Acht");
  EXPECT_EQ(remotes->r[7].Key[15].Typ, 2);
  EXPECT_STREQ(remotes->r[7].Key[15].Keycode[3], "1010");

  // Written the same way: receiver 2, row 12 stands in [Remote_12_2].
  auto written = std::make_unique<RemoteAll>();
  // Only this row is set in an otherwise empty record. The file still exists from the first half,
  // but has no section for receiver 2, so what is found below comes from this write.
  written->r[2].Key[12].Active = 1;
  std::strcpy(written->r[2].Key[12].Name, "Zwoelf");
  ASSERT_TRUE(WriteLogicRemote(dir.path, "", written->r));
  const auto keys = ParseIni(dir.Text("quarzel_logic_remote.ini"));
  // at throws when the key is absent, which fails the test, so a missing section can't pass
  // unnoticed.
  EXPECT_EQ(keys.at("Remote_12_2/Active"), "1");
  EXPECT_EQ(keys.at("Remote_12_2/Name"), "Zwoelf");
  EXPECT_EQ(keys.count("Remote_2_12/Active"), 0u);
}

TEST_F(SettingsServicesTest, RemoteKeysAndPresenceUnitsStartClean) {
  auto remotes = std::make_unique<RemoteAll>();
  // Leftovers in a row that the file does mention, but without keys for these two members. They
  // must be reset all the same.
  remotes->r[2].Key[5].Value[1] = 4;
  remotes->r[2].Key[5].EibUnit[1].Addr_Write[0] = 1;
  // A section with one number holds the receiver's own settings, one with two numbers a key row.
  // The row is switched off, yet its type and key code must still be read.
  dir.Put("quarzel_logic_remote.ini",
          "[Remote_2]\nIP=10.0.0.9\n[Remote_5_2]\nActive=0\nTyp=1\nKeycode_1=AB\n");
  ReadLogicRemote(dir.path, "", remotes->r, nullptr);
  const _logic_remote_key& key = remotes->r[2].Key[5];
  EXPECT_STREQ(remotes->r[2].IP, "10.0.0.9");
  EXPECT_EQ(key.Active, 0);
  EXPECT_EQ(key.Typ, 1);
  EXPECT_STREQ(key.Keycode[1], "AB");
  EXPECT_EQ(key.Value[1], 0.0);
  EXPECT_EQ(key.EibUnit[1].Addr_Write[0], 0);

  auto sim = std::make_unique<_aw_sim_config>();
  // Unit 7 is not named in the file below, so this type must be gone after the read.
  sim->EibUnit[7].Eis_Typ = 5;
  dir.Put("quarzel_aw_sim.ini", "[Global]\nUnit_0=First\nUnit_65=Last\n");
  ReadAwSim(dir.path, "", *sim, nullptr);
  EXPECT_EQ(sim->m_record_days, 1);
  EXPECT_STREQ(sim->EibUnit[0].Name, "First");
  EXPECT_STREQ(sim->EibUnit[65].Name, "Last");
  const _eib_unit zero;
  // Units 0 and 65 are named in the file and therefore left out. All those between must equal an
  // empty unit byte for byte, unit 7 among them.
  for (int i = 1; i < 65; ++i) EXPECT_EQ(std::memcmp(&sim->EibUnit[i], &zero, sizeof zero), 0);
}

}  // namespace
