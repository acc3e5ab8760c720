// The table of configuration files: each file is one row, and every list of
// file names (watched files, reading order, the daemon's watcher, the
// panel's download and reload) is derived from the rows, so one more row is
// all a new file needs.
#include "settings_files.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "config_watch.h"

namespace {

using Names = std::vector<std::string>;

Names NamesOf(const SettingsFileRow* rows, const std::vector<SettingsFileId>& ids) {
  Names names;
  for (const char* name : SettingsFileNames(rows, ids)) names.push_back(name);
  return names;
}

Names Order(int SettingsFileRanks::*rank) {
  return NamesOf(kSettingsFileRows, SettingsFileOrder(rank));
}

constexpr int SettingsFileRanks::*kRanks[] = {&SettingsFileRanks::read, &SettingsFileRanks::check,
                                              &SettingsFileRanks::download,
                                              &SettingsFileRanks::logic_download};

// Each row is its id's, names are unique and found again, no two rows share
// a rank in one order (their place would hang on the table order), and the
// settings records of CConfig are exactly the Record rows, read in the
// reading order.
TEST(SettingsFileTable, EveryFileIsOneRowAndEveryRankIsOnce) {
  std::set<std::string> names;
  for (int i = 0; i < SETTINGS_FILE_COUNT; ++i) {
    const SettingsFileRow& row = kSettingsFileRows[i];
    EXPECT_EQ(static_cast<int>(row.id), i) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(FindSettingsFile(row.name), row.id) << row.name;
    EXPECT_STREQ(SettingsFileName(row.id), row.name);
    EXPECT_EQ(row.reader == SettingsReader::Record, row.ranks.read != 0) << row.name;
    // A file the panel reads again on arrival has a reader.
    if (row.panel_reload == PanelReload::Read) {
      EXPECT_NE(row.reader, SettingsReader::None) << row.name;
    }
  }
  EXPECT_EQ(FindSettingsFile("quarzel.ini"), SETTINGS_FILE_COUNT);
  EXPECT_EQ(FindSettingsFile(nullptr), SETTINGS_FILE_COUNT);
  for (int SettingsFileRanks::*rank : kRanks) {
    std::set<int> seen;
    for (const SettingsFileRow& row : kSettingsFileRows) {
      if (row.ranks.*rank != 0) {
        EXPECT_TRUE(seen.insert(row.ranks.*rank).second) << row.name;
      }
    }
  }
  EXPECT_EQ(CConfig::SettingsFileNames(), Order(&SettingsFileRanks::read));
  CConfig config;
  for (const SettingsFileRow& row : kSettingsFileRows) {
    EXPECT_EQ(config.ReadSettingsFile(row.name), row.reader == SettingsReader::Record) << row.name;
  }
}

// The derived lists are the fixed ones both programs keep: CConfig's
// reading order, the order in which the daemon tests changed files, the
// panel's two download groups in request order, and the watched files.
TEST(SettingsFileTable, DerivedListsKeepTheirOrders) {
  EXPECT_EQ(Order(&SettingsFileRanks::read),
            (Names{"quarzel_eibd.ini",       "quarzel_csysd.ini",        "quarzel_abi.ini",
                   "quarzel_can_units.ini",  "quarzel_mbus.ini",         "quarzel_herz.ini",
                   "quarzel_vbus.ini",       "quarzel_serial.ini",       "quarzel_modbus.ini",
                   "quarzel_dmx.ini",        "quarzel_wr_kostal.ini",    "quarzel_wr_sma.ini",
                   "quarzel_wr_fronius.ini", "quarzel_ta.ini",           "quarzel_bacnet.ini",
                   "quarzel_aw_sim.ini",     "quarzel_fias.ini",         "quarzel_mail.ini",
                   "quarzel_upnp.ini",       "quarzel_logic_remote.ini", "quarzel_logging.ini"}));
  EXPECT_EQ(Order(&SettingsFileRanks::check),
            (Names{"quarzel_eib_units.ini",   "quarzel_network.ini",    "quarzel_daemon.ini",
                   "quarzel_logging.ini",     "quarzel_upnp.ini",       "quarzel_logic_gui.ini",
                   "quarzel_mbus.ini",        "quarzel_herz.ini",       "quarzel_vbus.ini",
                   "quarzel_serial.ini",      "quarzel_modbus.ini",     "quarzel_dmx.ini",
                   "quarzel_aw_sim.ini",      "quarzel_fias.ini",       "quarzel_wr_kostal.ini",
                   "quarzel_wr_sma.ini",      "quarzel_wr_fronius.ini", "quarzel_ta.ini",
                   "quarzel_bacnet.ini",      "quarzel_abi.ini",        "quarzel_csysd.ini",
                   "quarzel_can_units.ini",   "quarzel_eibd.ini",       "quarzel_mail.ini",
                   "quarzel_users.ini",       "quarzel_lua.lua",        "quarzel_timers.ini",
                   "quarzel_logic_remote.ini"}));
  // The settings download fetches neither the FIAS file nor the panel's own
  // system file; the FIAS file reaches a panel when another one sends it.
  EXPECT_EQ(Order(&SettingsFileRanks::download),
            (Names{"quarzel_eib_units.ini",    "quarzel_eib_units_name.ini",
                   "quarzel_debit_values.ini", "quarzel_abi.ini",
                   "quarzel_can_units.ini",    "quarzel_csysd.ini",
                   "quarzel_network.ini",      "quarzel_daemon.ini",
                   "quarzel_eibd.ini",         "quarzel_mail.ini",
                   "quarzel_upnp.ini",         "quarzel_mbus.ini",
                   "quarzel_modbus.ini",       "quarzel_dmx.ini",
                   "quarzel_serial.ini",       "quarzel_herz.ini",
                   "quarzel_vbus.ini",         "quarzel_aw_sim.ini",
                   "quarzel_users.ini",        "quarzel_logging.ini",
                   "quarzel_scene.ini",        "quarzel_timers.ini",
                   "quarzel_wr_kostal.ini",    "quarzel_wr_sma.ini",
                   "quarzel_wr_fronius.ini",   "quarzel_ta.ini",
                   "quarzel_bacnet.ini"}));
  EXPECT_EQ(Order(&SettingsFileRanks::logic_download),
            (Names{"quarzel_logic_remote.ini", "quarzel_lua.lua", "quarzel_logic_gui.ini",
                   "quarzel_logic_gui_counter.ini"}));

  // Every configuration file is watched, in table order, before the log
  // and the page files.
  for (int i = 0; i < SETTINGS_FILE_COUNT; ++i)
    EXPECT_STREQ(g_watched_file_names[i], kSettingsFileRows[i].name);
  EXPECT_STREQ(g_watched_file_names[SETTINGS_FILE_COUNT], "quarzel.log");
}

// A new file: the table's rows plus one, written as a new file's row is.
constexpr SettingsFileRow kWithDummy[] = {
    QUARZEL_SETTINGS_FILES(QUARZEL_SETTINGS_FILE_ROW) QUARZEL_SETTINGS_FILE_ROW(
        COUNT, "quarzel_dummy.ini", Record, FileRanks(15, 205, 45, 25), Read, "Dummy")};
constexpr SettingsFileId kDummy = SETTINGS_FILE_COUNT;
constexpr size_t kRowsWithDummy = SETTINGS_FILE_COUNT + 1;

// The row places the file in every order by its ranks and leaves the other
// files' places as they were; it is watched after the table's files and
// handled by the panel on arrival.
TEST(SettingsFileTable, OneRowAddsAFileToEveryList) {
  // Read after the bus coupler's file, tested after the ABI file, fetched
  // after it in the settings group and after the script in the logic group.
  const struct {
    int SettingsFileRanks::*rank;
    size_t place;
  } orders[] = {{&SettingsFileRanks::read, 1},
                {&SettingsFileRanks::check, 20},
                {&SettingsFileRanks::download, 4},
                {&SettingsFileRanks::logic_download, 2}};
  for (const auto& order : orders) {
    std::vector<SettingsFileId> expected = SettingsFileOrder(order.rank);
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(order.place), kDummy);
    EXPECT_EQ(SettingsFileOrder(kWithDummy, kRowsWithDummy, order.rank), expected);
  }

  constexpr auto watched = WatchedFileNames(kWithDummy);
  static_assert(watched.size() == WATCHED_FILE_COUNT + 2, "one more watched file");
  for (int i = 0; i < SETTINGS_FILE_COUNT; ++i) EXPECT_STREQ(watched[i], g_watched_file_names[i]);
  EXPECT_STREQ(watched[kDummy], "quarzel_dummy.ini");
  for (int i = SETTINGS_FILE_COUNT; i < WATCHED_FILE_COUNT; ++i)
    EXPECT_STREQ(watched[i + 1], g_watched_file_names[i]);
  EXPECT_EQ(watched.back(), nullptr);

  const std::vector<SettingsFileId> reloads = PanelReloadFiles(kWithDummy, kRowsWithDummy);
  EXPECT_EQ(reloads.back(), kDummy);
  EXPECT_EQ(std::vector<SettingsFileId>(reloads.begin(), reloads.end() - 1),
            PanelReloadFiles(kSettingsFileRows, SETTINGS_FILE_COUNT));
}

}  // namespace
