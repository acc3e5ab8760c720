// Whole-file replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "atomic_file.h"
#include "ini_file.h"
#include "settings_test_dir.h"

namespace fs = std::filesystem;

TEST(AtomicFile, KeepsTheModeAndReplacesLinks) {
  SettingsTestDir tmp;
  const std::string path = tmp.path + "f.ini";
  ASSERT_EQ(WriteFileAtomic(path, "one", 3), WriteResult::Ok);
  chmod(path.c_str(), 0640);
  ASSERT_EQ(WriteFileAtomic(path, "two!", 4), WriteResult::Ok);
  EXPECT_EQ(tmp.Text("f.ini"), "two!");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A link is replaced by the file; its target stays as it was.
  tmp.Put("target", "keep");
  fs::create_symlink(tmp.path + "target", tmp.path + "link");
  ASSERT_EQ(WriteFileAtomic(tmp.path + "link", "new", 3), WriteResult::Ok);
  EXPECT_EQ(tmp.Text("target"), "keep");
  EXPECT_EQ(tmp.Text("link"), "new");
  EXPECT_FALSE(fs::is_symlink(tmp.path + "link"));

  // A directory in the way: nothing written, no temporary file left.
  fs::create_directory(tmp.path + "d");
  EXPECT_EQ(WriteFileAtomic(tmp.path + "d", "x", 1), WriteResult::WriteFailed);
  EXPECT_EQ(WriteFileAtomic(tmp.path + "missing/x", "x", 1), WriteResult::OpenFailed);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(tmp.path)) entries += e.path().filename() != "";
  EXPECT_EQ(entries, 4);  // f.ini, target, link, d
}

// Files with passwords or keys are written 0600 by both writers whatever
// the umask, new or replacing a file that was readable by all; other files
// get the umask's mode when new and keep theirs when replaced.
TEST(AtomicFile, FilesWithPasswordsAreTheOwnersAlone) {
  const ScopedUmask mask(022);
  SettingsTestDir tmp;
  const struct {
    const char* name;
    bool secret;
  } cases[] = {{"quarzel.ini", true},         {"quarzel_network.ini", true},
               {"quarzel_mail.ini", true},    {"quarzel_users.ini", true},
               {"quarzel_dlg_7.ini", true},   {"quarzel_servers.ini", true},
               {"quarzel_eibd.ini", false},   {"quarzel_dlg_7.ini.bak", false},
               {"quarzel_mail.ini.x", false}, {"bild.png", false}};
  using Writer = std::function<bool(const std::string&)>;
  const std::pair<const char*, Writer> writers[] = {
      {"WriteFileAtomic",
       [](const std::string& p) { return WriteFileAtomic(p, "[S]\n", 4) == WriteResult::Ok; }},
      {"WriteFileWhole", [](const std::string& p) { return WriteFileWhole(p, "[S]\n"); }},
      {"CIniFile",
       [](const std::string& p) {
         CIniFile ini(p);
         ini.PutString("S", "Password", "pw");
         return ini.Write() == 1;
       }},
  };
  for (const auto& w : writers) {
    for (const auto& c : cases) {
      const std::string path = tmp.path + c.name;
      fs::remove(path);
      ASSERT_TRUE(w.second(path)) << w.first << " " << c.name;
      EXPECT_EQ(FileModeOf(path), c.secret ? 0600u : 0644u) << w.first << " new " << c.name;
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
      ASSERT_TRUE(w.second(path)) << w.first << " " << c.name;
      EXPECT_EQ(FileModeOf(path), c.secret ? 0600u : 0644u) << w.first << " rewritten " << c.name;
    }
  }
  // Through a folder path of their own as well.
  fs::create_directories(tmp.path + "config_default");
  ASSERT_EQ(WriteFileAtomic(tmp.path + "config_default/quarzel_users.ini", "U", 1),
            WriteResult::Ok);
  EXPECT_EQ(FileModeOf(tmp.path + "config_default/quarzel_users.ini"), 0600u);
}
