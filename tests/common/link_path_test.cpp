// Names of files that travel over the message link.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link_path.h"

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
  std::vector<char> h(FILE_HEADER_SIZE + 3, 0);
  memcpy(h.data(), "config_default/", 15);
  memcpy(h.data() + 64, "quarzel.ini", 11);
  std::string dir, name;
  ASSERT_TRUE(ParseFileHeader(h.data(), static_cast<uint32_t>(h.size()), dir, name));
  EXPECT_EQ(dir, "config_default/");
  EXPECT_EQ(name, "quarzel.ini");
  EXPECT_FALSE(ParseFileHeader(h.data(), FILE_HEADER_SIZE - 1, dir, name));

  std::vector<char> long_name = h;
  memset(long_name.data() + 64, 'a', 64);  // runs into the content
  EXPECT_FALSE(
      ParseFileHeader(long_name.data(), static_cast<uint32_t>(long_name.size()), dir, name));
  std::vector<char> long_dir = h;
  memset(long_dir.data(), 'a', 63);
  long_dir[63] = '/';  // 64 characters, no terminator
  EXPECT_FALSE(ParseFileHeader(long_dir.data(), static_cast<uint32_t>(long_dir.size()), dir, name));
}
