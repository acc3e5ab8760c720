// Telegram paths of the panel: sending as message 1, storing received
// values in the data-point table, stored values to the pages.
#include <algorithm>

#include "controls/control_classes.h"
#include "controls/control_common.h"
#include "eib_unit.h"
#include "link_path.h"
#include "msg_ids.h"
#include "main_test_support.h"
#include "shell/panel_messages.h"
#include "shell/send_path.h"
#include "visu/qframe_eib_control_container.h"

namespace {

_eib_unit Unit(const char* name, std::array<uint8_t, 3> write,
               std::array<uint8_t, 3> listen2 = {0, 0, 0}, uint8_t eis = 1) {
  _eib_unit unit;
  unit.set_name(name);
  memcpy(unit.Addr_Write, write.data(), 3);
  memcpy(unit.Addr_Listen[2], listen2.data(), 3);
  unit.Eis_Typ = eis;
  return unit;
}

_eib_telegram Telegram(uint8_t cmd, uint8_t a, uint8_t b, uint8_t c, uint8_t first_byte) {
  _eib_telegram t(cmd);
  t.set_dest_addr(a, b, c);
  t.eis = 1;
  t.len = 1;
  t.data[0] = first_byte;
  return t;
}

// Message 1 as the panel (1.1.200) sends value 1 under EIS 1 to 1/2/3.
std::string WriteOneTo123() {
  return std::string("\x01\x01\xc8\x01\x01\x02\x03\x04\x02\x01\x01", 11) + std::string(13, '\0');
}

class PanelSendPath : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    LoadConfig();
    const uint8_t own[3] = {1, 1, 200};
    memcpy(g_config.m_eibd_config.Addr_Sender, own, 3);
  }
};

TEST_F(PanelSendPath, SendEibWriteSendsTheExactTelegram) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  const uint8_t group[3] = {1, 2, 3};
  EXPECT_EQ(SendEibWrite(group, 1, 1.0), 1);
  std::string payload;
  ASSERT_TRUE(daemon.wait_msg(MSG_NETVAR, &payload));
  EXPECT_EQ(payload, WriteOneTo123());
}

TEST_F(PanelSendPath, TransferFileSendsTheHeadAndContentOrRefuses) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  WriteFile("config_test/quarzel_herz.ini", "[Global]\nx=1\n");
  WriteFile("config_test/empty.ini", "");
  EXPECT_EQ(TransferFile("quarzel_herz.ini"), 1);
  EXPECT_EQ(TransferFile("empty.ini"), 1);
  std::vector<ReceivedMsg> got;
  ASSERT_TRUE(WaitFor([&] {
    got.clear();
    for (const ReceivedMsg& m : daemon.got()) {
      if (m.id == MSG_FILE_PUT) got.push_back(m);
    }
    return got.size() >= 2;
  }));
  std::string head(FILE_HEADER_SIZE, '\0');
  head.replace(0, 12, "config_test/");
  head.replace(FILE_FIELD_SIZE, 16, "quarzel_herz.ini");
  EXPECT_EQ(got[0].id, MSG_FILE_PUT);
  EXPECT_EQ(got[0].payload, head + "[Global]\nx=1\n");
  EXPECT_EQ(got[1].payload.size(), FILE_HEADER_SIZE) << "an empty file is the head alone";

  daemon.clear();
  const std::string long_name = std::string(60, 'n') + ".ini";
  WriteFile(QString("config_test/") + long_name.c_str(), "x");
  EXPECT_EQ(TransferFile(long_name.c_str()), 0);
  EXPECT_EQ(TransferFile("missing.ini"), 0);
  const std::vector<QString> notices = Asked(PromptKind::Notice);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(notices[0].startsWith("Dateiname zu lang:\n"));
  EXPECT_EQ(notices[1], "Fehler beim Öffnen der Datei:\n" + ConfigPath("missing.ini"));
  WaitFor([] { return false; }, 200);
  for (int id : daemon.ids()) EXPECT_NE(id, MSG_FILE_PUT);
}

TEST_F(PanelSendPath, TransferFileWithoutALinkIsNotReportedSent) {
  Show();  // never connected
  WriteFile("config_test/quarzel_herz.ini", "[Global]\nx=1\n");
  LogCapture log;
  EXPECT_EQ(TransferFile("quarzel_herz.ini"), 0);
  EXPECT_TRUE(log.contains("transver failed: quarzel_herz.ini\n"));
}

// Files saved while the link is down: one notice per save action, however
// many files it wrote; each file kept once and sent with what it holds when
// the daemon takes the panel's logon again; nothing more said once sent.
TEST_F(PanelSendPath, FilesSavedWithoutALinkAreSaidOncePerSaveAndSentWhenItIsBack) {
  Show();  // the link is down
  WriteFile("config_test/quarzel_eib_units.ini", "[A]\nEis_Typ=1\n");
  WriteFile("config_test/quarzel_eib_names.ini", "[Global]\n");
  LogCapture log;
  // One save that writes two files (the data-point book), one of them twice.
  EXPECT_EQ(LinkSendFile("quarzel_eib_units.ini"), 0);
  EXPECT_EQ(LinkSendFile("quarzel_eib_names.ini"), 0);
  EXPECT_EQ(LinkSendFile("quarzel_eib_units.ini"), 0);
  EXPECT_TRUE(log.contains("transver failed: quarzel_eib_names.ini\n"));
  ASSERT_TRUE(WaitFor([&] { return !Asked(PromptKind::Notice).empty(); }));
  // A second save of one of them.
  WriteFile("config_test/quarzel_eib_units.ini", "[B]\nEis_Typ=1\n");
  EXPECT_EQ(LinkSendFile("quarzel_eib_units.ini"), 0);
  ASSERT_TRUE(WaitFor([&] { return Asked(PromptKind::Notice).size() >= 2; }));
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(Asked(PromptKind::Notice),
            std::vector<QString>(
                {QString::fromUtf8("Die Dateien quarzel_eib_units.ini, quarzel_eib_names.ini sind "
                                   "hier gespeichert, aber nicht auf dem Server (keine "
                                   "Verbindung).\nSie werden gesendet, sobald die Verbindung "
                                   "wieder steht, oder wenn Sie erneut speichern."),
                 QString::fromUtf8("Die Datei quarzel_eib_units.ini ist hier gespeichert, aber "
                                   "nicht auf dem Server (keine Verbindung).\nSie wird gesendet, "
                                   "sobald die Verbindung wieder steht, oder wenn Sie erneut "
                                   "speichern.")}));

  // Connected, but the daemon has not taken the logon yet: nothing goes.
  FakeDaemon daemon;
  Connect(daemon);
  WaitFor([] { return false; }, 100);
  for (int id : daemon.ids()) EXPECT_NE(id, MSG_FILE_PUT);
  daemon.send(MSG_PASSWORD_OK);
  std::vector<ReceivedMsg> files;
  const auto put = [&] {
    files.clear();
    for (const ReceivedMsg& m : daemon.got()) {
      if (m.id == MSG_FILE_PUT) files.push_back(m);
    }
    return files;
  };
  ASSERT_TRUE(WaitFor([&] { return put().size() >= 2; }));
  ASSERT_TRUE(daemon.wait_msg(MSG_PAGE_COUNT)) << "the logon's requests follow the files";
  ASSERT_EQ(put().size(), 2u) << "each file once";
  EXPECT_EQ(files[0].payload.substr(FILE_FIELD_SIZE, 21), "quarzel_eib_units.ini");
  EXPECT_EQ(files[0].payload.substr(FILE_HEADER_SIZE), "[B]\nEis_Typ=1\n") << "what it holds now";
  EXPECT_EQ(files[1].payload.substr(FILE_FIELD_SIZE, 21), "quarzel_eib_names.ini");
  const std::vector<int> ids = daemon.ids();
  const auto at = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  EXPECT_LT(at(MSG_FILE_PUT), at(MSG_VERSION_GET)) << "ahead of the logon's requests";

  // Sent: a later logon sends nothing again, a save says nothing.
  daemon.clear();
  daemon.send(MSG_PASSWORD_OK);
  ASSERT_TRUE(daemon.wait_msg(MSG_PAGE_COUNT));
  EXPECT_EQ(LinkSendFile("quarzel_eib_names.ini"), 1);
  ASSERT_TRUE(WaitFor([&] { return put().size() == 1; }));
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(Asked(PromptKind::Notice).size(), 2u);
}

// The main window registers itself as every service of the layers below and
// leaves none behind; a control's value goes out through it unchanged.
TEST_F(PanelSendPath, ControlsWriteThroughTheServicesOfTheMainWindow) {
  FakeDaemon daemon;
  CDlg_Quarzel_Main* window = Show();
  EXPECT_EQ(MainServices(), window);
  EXPECT_EQ(VisuMainServices(), window);
  EXPECT_EQ(PageMainServices(), window);
  EXPECT_EQ(ControlMainServices(), window);
  EXPECT_EQ(LinkPort(), window);
  EXPECT_EQ(ControlFactory(), &PanelControlClasses());
  Connect(daemon);
  const _eib_unit unit = Unit("Licht", {1, 2, 3});
  EXPECT_EQ(ControlWrite(unit, 1.0), 1);
  std::string payload;
  ASSERT_TRUE(daemon.wait_msg(MSG_NETVAR, &payload));
  EXPECT_EQ(payload, WriteOneTo123());

  m_window.reset();
  EXPECT_EQ(MainServices(), nullptr);
  EXPECT_EQ(VisuMainServices(), nullptr);
  EXPECT_EQ(PageMainServices(), nullptr);
  EXPECT_EQ(ControlMainServices(), nullptr);
  EXPECT_EQ(LinkPort(), nullptr);
  EXPECT_EQ(ControlWrite(unit, 1.0), 0) << "no main window, nothing leaves";
}

TEST_F(PanelSendPath, RefusedBeforeShowAndInEditMode) {
  FakeDaemon daemon;
  const uint8_t group[3] = {1, 2, 3};
  EXPECT_EQ(SendEibWrite(group, 1, 1.0), 0) << "no main window";
  Show();
  Connect(daemon);
  g_config.EditMode = 1;
  EXPECT_EQ(SendEibMsg(CMD_WRITE, group, 1, 1.0), 0);
  g_config.EditMode = 0;
  EXPECT_EQ(SendEibMsg(CMD_READ, group, 1, 0.0), 1);
  std::string payload;
  ASSERT_TRUE(daemon.wait_msg(MSG_NETVAR, &payload));
  EXPECT_EQ(payload[8], CMD_READ) << "the edit-mode write never left the panel";
}

TEST(PanelSendStore, ValuesGoToWriteOrSetListenAddressesOnly) {
  CEibUnitTable table;
  table.Replace({Unit("listen", {0, 0, 0}, {1, 2, 3}), Unit("write", {1, 2, 3}),
                 Unit("unset only", {0, 0, 0}), Unit("other", {1, 2, 4})});
  EXPECT_EQ(StoreTelegramValues(table, Telegram(CMD_READ, 1, 2, 3, 1)), 0u);
  EXPECT_EQ(StoreTelegramValues(table, Telegram(CMD_RESPONSE, 1, 2, 3, 1)), 2u);
  EXPECT_EQ(StoreTelegramValues(table, Telegram(CMD_WRITE, 0, 0, 0, 1)), 0u)
      << "0/0/0 never matches an unset address";
  const std::vector<_eib_unit> units = table.Snapshot();
  EXPECT_EQ(units[0].Value[0], 1);
  EXPECT_EQ(units[1].Value[0], 1);
  EXPECT_EQ(units[2].Value[0], 0);
  EXPECT_EQ(units[3].Value[0], 0);
}

namespace {

// How the panel stored a telegram before its table was indexed: a walk of
// every entry, each whose write address or a set listen address is the
// destination takes the data bytes.
size_t StoreByWalk(std::vector<_eib_unit>& units, const _eib_telegram& telegram) {
  if (telegram.cmd == CMD_READ) return 0;
  size_t changed = 0;
  for (_eib_unit& unit : units) {
    if (!unit.has_addr(telegram.dest)) continue;
    memcpy(unit.Value, telegram.data, EIS_DATA_SIZE);
    ++changed;
  }
  return changed;
}

// Sends a telegram with its own first data byte to every address of 1/2/0
// .. 1/2/5 and 0/0/0 through StoreTelegramValues and through the walk of a
// copy; both must change the same entries in the same way.
void ExpectStoreAsWalk(CEibUnitTable& table, uint8_t first_byte) {
  std::vector<_eib_unit> walked = table.Snapshot();
  for (uint8_t sub = 0; sub <= 5; ++sub) {
    const uint8_t b = sub == 0 ? 0 : 2;
    const uint8_t a = sub == 0 ? 0 : 1;
    for (uint8_t cmd : {CMD_WRITE, CMD_RESPONSE, CMD_READ}) {
      const _eib_telegram t = Telegram(cmd, a, b, sub, static_cast<uint8_t>(first_byte + sub));
      EXPECT_EQ(StoreTelegramValues(table, t), StoreByWalk(walked, t))
          << int(a) << "/" << int(b) << "/" << int(sub) << " cmd " << int(cmd);
    }
  }
  const std::vector<_eib_unit> stored = table.Snapshot();
  ASSERT_EQ(stored.size(), walked.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_STREQ(stored[i].Name, walked[i].Name);
    EXPECT_EQ(memcmp(stored[i].Value, walked[i].Value, EIS_DATA_SIZE), 0) << stored[i].Name;
  }
}

}  // namespace

// Several entries share addresses (as write, as listen address, one entry
// with the same address twice); the index finds what the walk found, also
// after the table was loaded again, grew, or an entry's addresses changed.
TEST(PanelSendStore, IndexedStoreChangesWhatAWalkOfTheTableChanged) {
  CEibUnitTable table;
  table.Replace({Unit("w1", {1, 2, 1}), Unit("l1", {0, 0, 0}, {1, 2, 1}),
                 Unit("both1", {1, 2, 1}, {1, 2, 1}), Unit("w1 again", {1, 2, 1}),
                 Unit("w2 l3", {1, 2, 2}, {1, 2, 3}), Unit("none", {0, 0, 0})});
  ExpectStoreAsWalk(table, 10);

  // Loaded again: addresses moved, a shared address is now 1/2/4.
  table.Replace({Unit("l4", {0, 0, 0}, {1, 2, 4}), Unit("w4", {1, 2, 4}), Unit("w1", {1, 2, 1}),
                 Unit("w4 l1", {1, 2, 4}, {1, 2, 1})});
  ExpectStoreAsWalk(table, 30);

  // New entries at the end share old addresses.
  std::vector<_eib_unit> grown = table.Snapshot();
  grown.push_back(Unit("new w1", {1, 2, 1}));
  grown.push_back(Unit("new l4", {0, 0, 0}, {1, 2, 4}));
  grown.push_back(Unit("new w5", {1, 2, 5}, {1, 2, 5}));
  table.Replace(grown);
  ExpectStoreAsWalk(table, 50);

  // One entry's addresses changed in place.
  ASSERT_TRUE(table.SetAt(1, Unit("w4 now w5", {1, 2, 5}, {1, 2, 1})));
  table.UpdateByName(
      "l4", [](_eib_unit& unit) { memset(unit.Addr_Listen, 0, sizeof(unit.Addr_Listen)); });
  ExpectStoreAsWalk(table, 70);
}

TEST(PanelSendStore, ConstantDataPointTravelsAsItsNumber) {
  const _eib_telegram t = UnitValueTelegram(Unit("#21.5", {4, 5, 6}, {0, 0, 0}, 5));
  EXPECT_EQ(t.cmd, CMD_RESPONSE);
  EXPECT_EQ(t.from, 0);
  EXPECT_EQ(t.eis, 5);
  EXPECT_EQ(t.dest[0], 4);
  EXPECT_EQ(t.len, GetEisLength(5));
  uint8_t data[EIS_DATA_SIZE];
  memcpy(data, t.data, sizeof(data));
  EXPECT_DOUBLE_EQ(DecodeEisValue(5, data), 21.5);
}

TEST_F(PanelSendPath, ReceivedTelegramUpdatesTableAlsoInEditMode) {
  std::vector<_eib_unit> units = {Unit("licht", {1, 2, 3})};
  g_config.EibUnits().Replace(units);
  Show();
  const _eib_telegram t = Telegram(CMD_WRITE, 1, 2, 3, 1);
  g_config.EditMode = 1;
  m_window->OnLinkMsg(MSG_NETVAR, sizeof(t), reinterpret_cast<const char*>(&t));
  g_config.EditMode = 0;
  _eib_unit stored;
  ASSERT_TRUE(g_config.EibUnits().Find("licht", stored));
  EXPECT_EQ(stored.Value[0], 1);

  // A payload of the wrong size changes nothing.
  const std::string longer(25, '\0');
  m_window->OnLinkMsg(MSG_NETVAR, 25, longer.data());
  ASSERT_TRUE(g_config.EibUnits().Find("licht", stored));
  EXPECT_EQ(stored.Value[0], 1);
}

}  // namespace
