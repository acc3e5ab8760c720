// Whole-file replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "atomic_file.h"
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
