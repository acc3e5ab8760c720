// Control list, mobile-page records and message 600, from real page files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/net_test_util.h"
#include "common/settings_test_dir.h"
#include "config.h"
#include "msg_ids.h"
#include "network_svr.h"
#include "page_services.h"
#include "test_support/units.h"

using namespace nettest;

namespace {

using test_support::Unit;

// Checks the path of control settings from ini files on disk to the bytes a panel receives. One
// fixture writes the files into a temporary directory and fills the config; ReadPageFiles then
// yields the full control list and the shorter list of packed mobile records. The derived fixture
// adds a real server and one logged-on client socket, so that CPageServices is tested down to
// message order and payload. Record texts are compared up to a zero or the field's full length,
// because a text that fills its field has no terminator.
std::string Text64(const char (&field)[MOBILE_TEXT_SIZE]) {
  return std::string(field, strnlen(field, MOBILE_TEXT_SIZE));
}

}  // namespace

class DaemonPageFiles : public ::testing::Test {
 protected:
  // The config has to point at the temporary directory and know the units before a test reads page
  // files, since those refer to units by name only. Unit takes the name, three address parts and
  // the EIS type, so Dimm is 1/1/20 with type 1.
  void SetUp() override {
    CopyText(config.BaseDir, sizeof(config.BaseDir), tmp.path.c_str());
    config.SetPathConfig("cfg/");
    std::filesystem::create_directories(tmp.path + "cfg");
    config.MaxDlg = 32;
    config.EibUnits().Replace({
        Unit("Dimm", 1, 1, 20, 1),
        Unit("R", 1, 1, 10, 6),
        Unit("G", 1, 1, 11, 6),
        Unit("B", 1, 1, 12, 6),
        Unit("In1", 2, 0, 1, 1),
        Unit("In2", 3, 0, 2, 5),
        Unit("In3", 1, 2, 3, 1),
        Unit("In11", 4, 5, 6, 5),
    });
  }
  void Put(const std::string& file, const std::string& text) {
    std::ofstream(tmp.path + "cfg/" + file) << text;
  }
  // The page files and the files their remote controls refer to.
  void PutInstallation() {
    // Section 4 is left out on purpose: reading a page ends at the first gap, so section 5 must
    // not appear. Of the four controls read, 0 and 3 become mobile records; 1 has an unsuitable
    // type and 2 has AndroidPage 0.
    Put("quarzel_dlg_0.ini",
        "[Control_0]\nUseIt=1\nTyp=31\nAndroidPage=1\nCaption=" + std::string(70, 'A') +
            "\nPassword=geheim\nEib_Unit_Name=Dimm\nFactor=2.5\n"
            "[Control_1]\nUseIt=1\nTyp=5\nAndroidPage=1\n"
            "[Control_2]\nUseIt=1\nTyp=0\nAndroidPage=0\n"
            "[Control_3]\nUseIt=1\nTyp=29\nAndroidPage=3\n"
            "[Control_5]\nUseIt=1\nTyp=1\nAndroidPage=1\n");
    Put("quarzel_dlg_2.ini",
        "[Control_0]\nUseIt=1\nTyp=17\nAndroidPage=2\nParam_Float_0=40\nParam_Float_1=2.7\n"
        "[Control_1]\nUseIt=1\nTyp=23\nAndroidPage=2\nParam_Str_0=Wohnzimmer\n"
        "[Control_2]\nUseIt=1\nTyp=23\nAndroidPage=2\nParam_Str_0=Fehlt\nParam_Str_1=eigen\n"
        "Eib_Unit_Name=Dimm\n");
    Put("quarzel_timers.ini",
        "[Timer_0]\nUseIt=1\nUseYearTimer=1\nTime_On_2=07:30:00\nTime_Off_2=22:15:00\n"
        "WeekDays_2=62\nUse_Off_Value_2=1\nOn_Off_Enable_2=1\nCaption_On_Off_2=Morgens\n");
    // The first two blocks are decoys: one has the right type but another name, the other the
    // right name but another type. Only the third matches the remote control in both.
    Put("quarzel_logic_gui.ini",
        "[Control_0]\nUseIt=1\nTyp=13\nName=Anderer\n"
        "[Control_1]\nUseIt=1\nTyp=1\nName=Wohnzimmer\n"
        "[Control_2]\nUseIt=1\nTyp=13\nName=Wohnzimmer\nEibUnitOut_0=R\nEibUnitOut_1=G\n"
        "EibUnitOut_2=B\nEibUnitIn_0=Dimm\nEibUnitIn_1=In1\nEibUnitIn_2=In2\nEibUnitIn_3=In3\n"
        "EibUnitIn_11=In11\n");
    // Timer data reaches the page reader through the config, so this must follow the writing of
    // the timer file, and a test that changes that file has to call it again.
    config.ReadTimersFile();
  }

  SettingsTestDir tmp;
  CConfig config;
};

TEST_F(DaemonPageFiles, RecordOfOneControl) {
  _eib_control c;
  c.Typ = 31;
  c.AndroidPage = 1;
  c.Bg_Color_On = 0xff00ff;
  c.StandValueOff = -3.5;
  // 100 characters are more than the record's 64-byte text field holds. The checks at offsets 104
  // and 168 show that the text is cut there and does not run into the next field.
  memset(c.Caption_On, 'x', 100);
  CopyText(c.Password, sizeof(c.Password), "geheim");
  c.EibUnit[4] = Unit("P", 31, 7, 255, 9);
  CopyText(c.Param_Str[15], sizeof(c.Param_Str[15]), "letzter");
  c.Param_Float[15] = 1e9;
  ASSERT_TRUE(IsMobileControl(c));

  const _mobile_page_record rec = MakeMobileRecord(c);
  // Checking raw bytes pins the layout a panel relies on, which comparing members would not. The
  // offsets add up: 5 EIS types from 84, 5 addresses of 3 bytes from 89, texts from 104, 16
  // doubles from 368 and 16 texts of 64 bytes from 496, which ends at 1520.
  uint8_t raw[sizeof(rec)];
  memcpy(raw, &rec, sizeof(rec));
  // Pages are counted from 1 in the settings and from 0 in the record, so AndroidPage 1 is sent as
  // 0, low byte first.
  EXPECT_EQ(raw[0] | raw[1] << 8 | raw[2] << 16 | raw[3] << 24, 0);  // page
  EXPECT_EQ(raw[4], 1);                                              // type 31 sent as 1
  EXPECT_EQ(raw[20] | raw[21] << 8 | raw[22] << 16, 0xff00ff);
  double d;
  // Copied out because offset 52 is not a multiple of 8, so reading a double in place could be
  // misaligned.
  memcpy(&d, raw + 52, 8);
  EXPECT_EQ(d, -3.5);
  EXPECT_EQ(raw[88], 9);  // EIS type of data point 4
  EXPECT_EQ(raw[101], 31);
  EXPECT_EQ(raw[103], 255);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw) + 104, 64), std::string(64, 'x'));
  EXPECT_EQ(raw[168], 0);  // Caption empty
  EXPECT_STREQ(reinterpret_cast<char*>(raw) + 232, "geheim");
  memcpy(&d, raw + 368 + 15 * 8, 8);
  EXPECT_EQ(d, 1e9);
  EXPECT_STREQ(reinterpret_cast<char*>(raw) + 496 + 15 * 64, "letzter");

  // Both conditions must hold: types 5 and 30 fail even on a valid page, and type 1 fails on page
  // 0 or below.
  struct {
    int typ;
    int page;
    bool mobile;
  } cases[] = {{0, 1, true},  {29, 1, true},  {1, 1, true},  {2, 1, true},
               {3, 1, true},  {21, 1, true},  {26, 1, true}, {9, 1, true},
               {28, 1, true}, {4, 1, true},   {23, 1, true}, {17, 1, true},
               {5, 1, false}, {30, 1, false}, {1, 0, false}, {1, -1, false}};
  for (const auto& k : cases) {
    _eib_control x;
    x.Typ = static_cast<uint8_t>(k.typ);
    x.AndroidPage = k.page;
    EXPECT_EQ(IsMobileControl(x), k.mobile) << k.typ << " " << k.page;
  }
}

TEST_F(DaemonPageFiles, ReadsEveryPageWithTimerAndRgbRemoteControls) {
  PutInstallation();
  std::vector<_eib_control> controls;
  std::vector<_mobile_page_record> mobile;
  ReadPageFiles(config, controls, mobile);

  ASSERT_EQ(controls.size(), 7u);  // slots 0-3 of page 0 (5 follows a gap), 3 of page 2
  // The full list keeps controls that get no mobile record, with the type as stored.
  EXPECT_EQ(controls[1].Typ, 5);
  EXPECT_EQ(controls[4].Page, 2);
  ASSERT_EQ(mobile.size(), 5u);

  const _mobile_page_record& rmo = mobile[0];
  EXPECT_EQ(rmo.Page, 0);
  EXPECT_EQ(rmo.Typ, 1);
  EXPECT_EQ(double{rmo.Factor}, 2.5);  // a copy: the record is packed
  EXPECT_EQ(std::string(rmo.Caption, 64), std::string(64, 'A'));
  EXPECT_EQ(Text64(rmo.Password), "geheim");
  EXPECT_EQ(rmo.Eis_Typ[0], 1);
  EXPECT_EQ(rmo.Addr_Write[0][2], 20);
  // This is section 3 of page 0: type 29 is sent as 0, and AndroidPage 3 as page 2.
  EXPECT_EQ(mobile[1].Typ, 0);
  EXPECT_EQ(mobile[1].Page, 2);

  // Timer_Fernv: float parameter 0 (40) is out of range and reads as time
  // program 0; channel 2.7 is cut to 2. The parameters stay as stored.
  const _mobile_page_record& timer = mobile[2];
  EXPECT_EQ(timer.Param_Float[0], 40);
  EXPECT_EQ(timer.Param_Float[1], 2.7);
  // On time 07:30, off time 22:15 and weekday value 62 come from channel 2 of timer 0, followed by
  // three settings that are 1.
  const double expect[] = {7, 30, 22, 15, 62, 1, 1, 1};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(timer.Param_Float[MOBILE_TIMER_ON_HOUR + i], expect[i]) << i;
  EXPECT_EQ(Text64(timer.Param_Str[0]), "Morgens");

  // RGB_Fernv: the first RGB block of that name supplies the data points.
  const _mobile_page_record& rgb = mobile[3];
  // The three colour outputs are stored with type 6 but sent as 14. Data points 3 and 4 are inputs
  // 1 and 2 of the block, with their own types 1 and 5.
  const uint8_t eis[5] = {14, 14, 14, 1, 5};
  EXPECT_EQ(memcmp(rgb.Eis_Typ, eis, 5), 0);
  EXPECT_EQ(rgb.Addr_Write[0][2], 10);
  EXPECT_EQ(rgb.Addr_Write[2][2], 12);
  EXPECT_EQ(rgb.Addr_Write[4][0], 3);
  // Each text packs a unit as four three-digit numbers, the address and then the type: In3 at
  // 1/2/3 with type 1 gives 001002003001. Texts 0 to 7 hold inputs 3 to 10, with zeros for an
  // unset one; text 8 repeats input 1 and text 9 holds input 11.
  EXPECT_EQ(Text64(rgb.Param_Str[0]), "001002003001");
  for (int i = 1; i < 8; ++i) EXPECT_EQ(Text64(rgb.Param_Str[i]), "000000000000") << i;
  EXPECT_EQ(Text64(rgb.Param_Str[8]), "002000001001");
  EXPECT_EQ(Text64(rgb.Param_Str[9]), "004005006005");

  // No block of that name: the control's own values.
  const _mobile_page_record& own = mobile[4];
  EXPECT_EQ(own.Eis_Typ[0], 1);
  EXPECT_EQ(own.Addr_Write[0][2], 20);
  EXPECT_EQ(Text64(own.Param_Str[0]), "Fehlt");
  EXPECT_EQ(Text64(own.Param_Str[1]), "eigen");
}

TEST_F(DaemonPageFiles, WithoutLogicAndTimerFilesRemoteControlsKeepTheirOwnValues) {
  PutInstallation();
  std::filesystem::remove(tmp.path + "cfg/quarzel_logic_gui.ini");
  std::filesystem::remove(tmp.path + "cfg/quarzel_timers.ini");
  // PutInstallation has already loaded the timers, so they are read again now that the file is
  // gone. The logic file needs no such call.
  config.ReadTimersFile();
  std::vector<_eib_control> controls;
  std::vector<_mobile_page_record> mobile;
  ReadPageFiles(config, controls, mobile);
  ASSERT_EQ(mobile.size(), 5u);
  EXPECT_EQ(Text64(mobile[3].Param_Str[0]), "Wohnzimmer");
  // This control names no unit of its own, so without the RGB block its data point stays empty.
  EXPECT_EQ(mobile[3].Eis_Typ[0], 0);
  EXPECT_EQ(Text64(mobile[2].Param_Str[0]), "Zeit");  // the channel's default caption
}

// Setup runs in a fixed order: handlers, start, listening, connect, then log on once the connected
// handler has supplied the connection number. The mutex guards that number between the handler and
// the waiting test.
class DaemonPageLink : public DaemonPageFiles {
 protected:
  void SetUp() override {
    DaemonPageFiles::SetUp();
    NetworkSvrHandlers h;
    h.network_svr_connected = [this](int c) {
      std::lock_guard<std::mutex> g(mutex);
      conn = c;
    };
    svr.set_handlers(h);
    // Port 0 lets the system choose a free port, which listen_port then reports to the client.
    ASSERT_EQ(svr.start(0, "127.0.0.1"), 1);
    ASSERT_TRUE(wait_until([&] { return svr.is_listening(); }));
    panel.reset(tcp_connect(svr.listen_port()));
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard<std::mutex> g(mutex);
      return conn != 0;
    }));
    svr.set_logged_on(conn, true);
  }
  // The connected handler uses members of this fixture, so the server is stopped before they are
  // destroyed.
  void TearDown() override { svr.stop(); }
  // True when nothing more was sent: a keep-alive sent now is the next
  // message the panel gets.
  bool NothingMore() {
    svr.send_cmd(MSG_KEEP_ALIVE, conn);
    return NextId() == MSG_KEEP_ALIVE;
  }
  // Returns -1 when no message could be received, and then leaves payload untouched.
  int NextId(std::vector<uint8_t>* payload = nullptr) {
    _msg_header h;
    std::vector<uint8_t> p;
    if (!recv_msg_raw(panel.fd, &h, &p)) return -1;
    if (payload) *payload = p;
    return h.id;
  }

  LogCapture log;
  std::mutex mutex;
  int conn = 0;
  CNetwork_Svr svr;
  Fd panel;
  CPageServices pages;
};

TEST_F(DaemonPageLink, EmptyListAnswersStartAndEndOnly) {
  // ReadControls has not run, so there are no records to send between the two frame messages.
  pages.Android_Req_Config(svr, conn);
  EXPECT_EQ(NextId(), MSG_ANDROID_CONFIG_START);
  EXPECT_EQ(NextId(), MSG_ANDROID_CONFIG_END);
  EXPECT_TRUE(NothingMore());
  EXPECT_EQ(log.count("Android_Req_Config...\n"), 1);
}

TEST_F(DaemonPageLink, ReadControlsFeedsTheRouterListAndMessage600) {
  PutInstallation();
  std::vector<_eib_control> router_list;
  // The callback gets the full list of 7, including controls a panel is never sent; the 5 mobile
  // records stay with the service.
  pages.ReadControls(config, [&](std::vector<_eib_control> c) { router_list = std::move(c); });
  EXPECT_EQ(router_list.size(), 7u);
  EXPECT_EQ(log.count("Read Controls...\n"), 1);
  EXPECT_EQ(log.count("Read Controls ok\n"), 1);

  const std::vector<_mobile_page_record> records = pages.MobileRecords();
  ASSERT_EQ(records.size(), 5u);
  pages.Android_Req_Config(svr, conn);
  EXPECT_EQ(NextId(), MSG_ANDROID_CONFIG_START);
  for (const _mobile_page_record& rec : records) {
    std::vector<uint8_t> p;
    ASSERT_EQ(NextId(&p), MSG_ANDROID_CONFIG);
    ASSERT_EQ(p.size(), 1520u);
    // Records must arrive in list order and unchanged, byte for byte.
    EXPECT_EQ(memcmp(p.data(), &rec, sizeof(rec)), 0);
  }
  EXPECT_EQ(NextId(), MSG_ANDROID_CONFIG_END);

  // A second run replaces both lists whole.
  std::filesystem::remove(tmp.path + "cfg/quarzel_dlg_2.ini");
  // Without page 2 only the 4 controls and 2 records of page 0 remain; appending to the old lists
  // would give 11 and 7.
  pages.ReadControls(config, [&](std::vector<_eib_control> c) { router_list = std::move(c); });
  EXPECT_EQ(router_list.size(), 4u);
  EXPECT_EQ(pages.MobileRecords().size(), 2u);
}
