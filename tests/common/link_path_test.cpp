// Names of files that travel over the message link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link_path.h"
#include "settings_test_dir.h"

namespace fs = std::filesystem;

// A directory is a single folder name with its closing slash; a file name is plain or sits
// directly in one of a few known folders, so "controls/knopf.png" passes and "other/x.png" does
// not. No text passes as both.
TEST(LinkPath, DirectoryAndFileNameRules) {
  struct {
    const char* text;
    bool dir_ok;
    bool name_ok;
  } cases[] = {
      {"config_default/", true, false},
      {"conf-2.b/", true, false},
      {"quarzel_eibd.ini", false, true},
      {"bg_dlg/bild.png", false, true},
      {"controls/knopf.png", false, true},
      {"preview/seite_1.png", false, true},
      {"B\xfcro.png", false, true},  // Latin-1 names are fine
      {"../", false, false},
      {"./", false, false},
      {"/", false, false},
      {"", false, false},
      {"a/b/", false, false},
      {"/etc/", false, false},
      {"con fig/", false, false},
      {"x..y/", false, false},
      {"../../x", false, false},
      {"/etc/passwd", false, false},
      {"bg_dlg/../x", false, false},
      {"bg_dlg/", true, false},
      {"bg_dlg/sub/x.png", false, false},
      {"other/x.png", false, false},
      {"a\\b.ini", false, false},
      {".", false, false},
      {"..", false, false},
      {"a\nb.ini", false, false},
      {".hidden/", false, false},
      {".x", false, false},
      {"bg_dlg/.x", false, false},
      {"x.y/", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTransferDirectory(c.text), c.dir_ok) << c.text;
    EXPECT_EQ(IsTransferFileName(c.text), c.name_ok) << c.text;
  }
}

TEST(LinkPath, FileHeaderFieldsMustBeTerminatedInsideTheirField) {
  // Three bytes of content follow the header, and everything starts as zero.
  std::vector<char> h(FILE_HEADER_SIZE + 3, 0);
  // Copies exactly the 15 characters without a terminator; the zeroed buffer supplies it. The
  // name's field starts at byte 64.
  memcpy(h.data(), "config_default/", 15);
  memcpy(h.data() + 64, "quarzel.ini", 11);
  std::string dir, name;
  ASSERT_TRUE(ParseFileHeader(h.data(), static_cast<uint32_t>(h.size()), dir, name));
  EXPECT_EQ(dir, "config_default/");
  EXPECT_EQ(name, "quarzel.ini");
  // One byte short of a full header is refused, whatever the fields hold.
  EXPECT_FALSE(ParseFileHeader(h.data(), FILE_HEADER_SIZE - 1, dir, name));

  std::vector<char> long_name = h;
  memset(long_name.data() + 64, 'a', 64);  // runs into the content
  EXPECT_FALSE(
      ParseFileHeader(long_name.data(), static_cast<uint32_t>(long_name.size()), dir, name));
  // The directory fills bytes 0 to 63, so a read past its field would run on into "quarzel.ini".
  std::vector<char> long_dir = h;
  memset(long_dir.data(), 'a', 63);
  long_dir[63] = '/';  // 64 characters, no terminator
  EXPECT_FALSE(ParseFileHeader(long_dir.data(), static_cast<uint32_t>(long_dir.size()), dir, name));
}

// The folders below the base and the file itself are opened without
// following a link, also one that a check before did not see; the base
// itself may be one.
TEST(LinkPath, OpenBelowFollowsNoLink) {
  SettingsTestDir tmp;
  const std::string base = tmp.path + "base/";
  const std::string outside = tmp.path + "outside/";
  fs::create_directories(base + "cfg/controls");
  fs::create_directories(outside);
  std::ofstream(base + "cfg/controls/a.png") << "A";
  // The target really exists, so a refusal below cannot come from a missing file.
  std::ofstream(outside + "x") << "geheim";
  // Links at each level: a folder inside cfg, a folder directly below the base, the file itself,
  // and lastly the base, where a link is allowed.
  fs::create_directory_symlink(outside, base + "cfg/linked");
  fs::create_directory_symlink(outside, base + "cfg_linked");
  fs::create_symlink(outside + "x", base + "cfg/x");
  fs::create_directory_symlink(base, tmp.path + "base_link");

  // "cfg/../../outside/x" would reach the existing file without any link, so ".." has to be
  // refused on its own. "cfg/controls/" names no file at all.
  const struct {
    std::string base;
    const char* relative;
    bool opens;
  } cases[] = {
      {base, "cfg/controls/a.png", true},
      {tmp.path + "base_link/", "cfg/controls/a.png", true},
      {base, "cfg/linked/x", false},
      {base, "cfg_linked/x", false},
      {base, "cfg/x", false},
      {base, "cfg/../../outside/x", false},
      {base, "cfg/controls/", false},
  };
  for (const auto& c : cases) {
    const int fd = OpenFileBelow(c.base, c.relative, O_RDONLY);
    EXPECT_EQ(fd >= 0, c.opens) << c.relative;
    if (fd >= 0) close(fd);
  }
  // "cfg/../" leads back to the base itself and is refused all the same.
  for (const char* folder : {"cfg/linked/", "cfg_linked/", "cfg/../"}) {
    EXPECT_LT(OpenFolderBelow(base, folder), 0) << folder;
  }
  // The counterpart to the refusals: a real folder opens, and the caller closes the descriptor.
  const int dir_fd = OpenFolderBelow(base, "cfg/controls/");
  ASSERT_GE(dir_fd, 0);
  close(dir_fd);

  std::string folders;
  std::string name;
  // The folder part keeps its slash, so both parts joined give the input again. The bar shows
  // where the cut fell.
  SplitLastName("controls/a.png", folders, name);
  EXPECT_EQ(folders + "|" + name, "controls/|a.png");
  // Reuses the strings, so the folder part of the call before must be cleared when there is none.
  SplitLastName("a.png", folders, name);
  EXPECT_EQ(folders + "|" + name, "|a.png");
}
