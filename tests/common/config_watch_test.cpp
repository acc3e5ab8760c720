// Watched configuration files and change detection.
#include "config_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "config.h"

namespace fs = std::filesystem;

namespace {

class ConfigWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/config_watch_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir / "cfg");
    // The base directory is set by hand instead of through ReadMainIni, so the working directory
    // of the process stays untouched. The trailing slash is needed because file names are appended
    // to the path.
    CopyText(m_cfg.BaseDir, sizeof(m_cfg.BaseDir), (m_dir.string() + "/").c_str());
    ASSERT_TRUE(m_cfg.SetPathConfig("cfg/"));
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path File(const char* name) const { return m_dir / "cfg" / name; }
  void Write(const char* name, const std::string& text) {
    // The stream closes at the end of the statement, so size and time are final before SetTime or
    // FileChanged looks at them.
    std::ofstream(File(name), std::ios::binary) << text;
  }
  // Sets the modification time of a file to sec.nsec.
  void SetTime(const char* name, time_t sec, long nsec) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, File(name).c_str(), times, 0), 0);
  }

  fs::path m_dir;
  CConfig m_cfg;
};

// The positions are part of the contract: 0 to 33 are configuration files, 34 is the log and page
// n stands at 35 + n, so page 31 is at 66. A null entry ends the table, and a name outside it, or
// null, gives -1.
TEST(ConfigWatchTable, TableHoldsTheConfigurationLogAndPageFiles) {
  EXPECT_STREQ(g_watched_file_names[0], "quarzel_eib_units.ini");
  EXPECT_STREQ(g_watched_file_names[33], "quarzel_logic_remote.ini");
  EXPECT_STREQ(g_watched_file_names[34], "quarzel.log");
  EXPECT_STREQ(g_watched_file_names[35], "quarzel_dlg_0.ini");
  EXPECT_STREQ(g_watched_file_names[66], "quarzel_dlg_31.ini");
  EXPECT_EQ(g_watched_file_names[WATCHED_FILE_COUNT], nullptr);
  EXPECT_EQ(FindWatchedFile("quarzel_users.ini"), 18);
  EXPECT_EQ(FindWatchedFile("quarzel.ini"), -1);
  EXPECT_EQ(FindWatchedFile("quarzel_dlg_40.ini"), -1);
  EXPECT_EQ(FindWatchedFile(nullptr), -1);
}

TEST_F(ConfigWatchTest, NothingBeforeTheDirectoriesAreKnown) {
  Write("quarzel_users.ini", "x");
  // This object was given no directories, so it reports no change although the file exists in the
  // test's folder.
  CConfig fresh;
  EXPECT_FALSE(fresh.FileChanged("quarzel_users.ini", true));
  EXPECT_FALSE(fresh.FileChanged(nullptr, false));
}

TEST_F(ConfigWatchTest, ReportsChangesOnceWithUpdate) {
  Write("quarzel_users.ini", "a");
  // Before any snapshot every existing file counts as changed.
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_users.ini", false));
  // A null name takes the snapshot of the watched files and itself returns false; from here on the
  // file counts as known.
  EXPECT_FALSE(m_cfg.FileChanged(nullptr, false));
  EXPECT_FALSE(m_cfg.FileChanged("quarzel_users.ini", true));

  // A fixed time in the past makes the change certain, where writing again could fall on the same
  // time stamp.
  SetTime("quarzel_users.ini", 1000000000, 0);
  // Without update the change is reported on every call.
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_users.ini", false));
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_users.ini", false));
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_users.ini", true));
  EXPECT_FALSE(m_cfg.FileChanged("quarzel_users.ini", true));
  // An older time is a change as well.
  SetTime("quarzel_users.ini", 900000000, 0);
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_users.ini", true));
}

TEST_F(ConfigWatchTest, NoticesReplacementWithinTheSameSecond) {
  // [Mail] and [Mall] have the same length, so only the nanoseconds can give the first change
  // away. The second write keeps the time stamp and differs in size alone.
  Write("quarzel_mail.ini", "[Mail]\n");
  SetTime("quarzel_mail.ini", 1000000000, 100);
  m_cfg.FileChanged(nullptr, false);
  // Same second, later nanoseconds, same size.
  Write("quarzel_mail.ini", "[Mall]\n");
  SetTime("quarzel_mail.ini", 1000000000, 200);
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_mail.ini", true));
  // Same time stamp but another size.
  Write("quarzel_mail.ini", "[Mail]\nx=1\n");
  SetTime("quarzel_mail.ini", 1000000000, 200);
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_mail.ini", true));
  EXPECT_FALSE(m_cfg.FileChanged("quarzel_mail.ini", true));
}

TEST_F(ConfigWatchTest, UnwatchedAndMissingFilesAreNoChange) {
  for (const char* name : {"quarzel_dlg_40.ini", "quarzel.ini", "other.ini"}) {
    Write(name, "x");
    EXPECT_FALSE(m_cfg.FileChanged(name, true)) << name;
  }
  Write("quarzel_dlg_31.ini", "x");
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_dlg_31.ini", true));

  // The snapshot knows the file with one byte; after its removal the missing file is no change,
  // even with update.
  m_cfg.FileChanged(nullptr, false);
  fs::remove(File("quarzel_dlg_31.ini"));
  EXPECT_FALSE(m_cfg.FileChanged("quarzel_dlg_31.ini", true));
  // Three bytes instead of one, so the file's return is seen by its size, whatever the resolution
  // of the time stamps.
  Write("quarzel_dlg_31.ini", "xyz");
  EXPECT_TRUE(m_cfg.FileChanged("quarzel_dlg_31.ini", true));
  EXPECT_FALSE(m_cfg.FileChanged("quarzel_dlg_31.ini", true));
}

}  // namespace
