// Whole-file replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "atomic_file.h"
#include "ini_file.h"
#include "settings_test_dir.h"
#include "test_support/log_capture.h"

using test_support::LogCapture;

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
// the umask, their name's case or suffix, new or replacing a file that was
// readable by all; so is any file with a key naming a password or with a
// private key. Other files get the umask's mode when new and keep theirs
// when replaced.
TEST(AtomicFile, FilesWithPasswordsAreTheOwnersAlone) {
  const ScopedUmask mask(022);
  SettingsTestDir tmp;
  const struct {
    const char* name;
    const char* text;
    bool secret;
  } cases[] = {
      {"quarzel.ini", "[S]\n", true},
      {"quarzel_network.ini", "[S]\n", true},
      {"quarzel_mail.ini", "[S]\n", true},
      {"quarzel_users.ini", "[S]\n", true},
      {"quarzel_dlg_7.ini", "[S]\n", true},
      {"quarzel_servers.ini", "[S]\n", true},
      {"Quarzel_Mail.INI", "[S]\n", true},
      {"quarzel_mail.ini.bak", "[S]\n", true},
      {"quarzel_dlg_7.ini.bak", "[S]\n", true},
      {"QUARZEL.ini~", "[S]\n", true},
      {"upload.txt", "[Mail]\nAuthPass=geheim\n", true},
      {"copy.ini", "[Global]\nPasswordServer=\n", true},
      {"list.ini", "[Server]\nSrv_1_Pwd=x\n", true},
      {"id.pem", "-----BEGIN RSA PRIVATE KEY-----\nMII\n", true},
      {"quarzel_eibd.ini", "[EIBAddr]\nAddr_Sender_0=1\n", false},
      {"quarzel_eib_units.ini", "[Lamp]\nPassive=1\n", false},
      {"bild.png", "PNG", false},
  };
  using Writer = std::function<bool(const std::string&, const std::string&)>;
  const std::pair<const char*, Writer> writers[] = {
      {"WriteFileAtomic",
       [](const std::string& p, const std::string& text) {
         return WriteFileAtomic(p, text.data(), text.size()) == WriteResult::Ok;
       }},
      {"WriteFileWhole",
       [](const std::string& p, const std::string& text) { return WriteFileWhole(p, text); }},
  };
  for (const auto& w : writers) {
    for (const auto& c : cases) {
      const std::string path = tmp.path + c.name;
      fs::remove(path);
      ASSERT_TRUE(w.second(path, c.text)) << w.first << " " << c.name;
      EXPECT_EQ(FileModeOf(path), c.secret ? 0600u : 0644u) << w.first << " new " << c.name;
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
      ASSERT_TRUE(w.second(path, c.text)) << w.first << " " << c.name;
      EXPECT_EQ(FileModeOf(path), c.secret ? 0600u : 0644u) << w.first << " rewritten " << c.name;
    }
  }
  // The ini writer writes through WriteFileWhole.
  CIniFile ini(tmp.path + "settings.ini");
  ini.PutString("Mail", "AuthPass", "pw");
  ASSERT_EQ(ini.Write(), 1);
  EXPECT_EQ(FileModeOf(tmp.path + "settings.ini"), 0600u);

  // Files found readable by others that hold secrets are tightened, in the
  // base directory and its folders, with one line each; others stay.
  fs::create_directories(tmp.path + "config_x");
  const struct {
    const char* name;
    const char* text;
    bool secret;
  } found[] = {{"quarzel.ini", "[Global]\n", true},
               {"config_x/quarzel_dlg_3.ini", "[Global]\n", true},
               {"config_x/old.ini", "[Mail]\nAuthPass=pw\n", true},
               {"config_x/quarzel_eibd.ini", "[EIBAddr]\n", false}};
  for (const auto& f : found) {
    tmp.Put(f.name, f.text);
    ASSERT_EQ(chmod((tmp.path + f.name).c_str(), 0644), 0);
  }
  LogCapture log;
  EXPECT_EQ(TightenSecretFiles(tmp.path), 3);
  for (const auto& f : found) {
    EXPECT_EQ(FileModeOf(tmp.path + f.name), f.secret ? 0600u : 0644u) << f.name;
    EXPECT_EQ(log.count("tightened to 0600, it can hold a password: " + tmp.path + f.name + "\n"),
              f.secret ? 1 : 0)
        << f.name << log.text();
  }
  EXPECT_EQ(TightenSecretFiles(tmp.path), 0) << "once";
  // Through a folder path of their own as well.
  fs::create_directories(tmp.path + "config_default");
  ASSERT_EQ(WriteFileAtomic(tmp.path + "config_default/quarzel_users.ini", "U", 1),
            WriteResult::Ok);
  EXPECT_EQ(FileModeOf(tmp.path + "config_default/quarzel_users.ini"), 0600u);
}

// The scan for secrets reads a file no further than its first mebibyte:
// a file of gigabytes costs it no more time than a settings file, a
// secret key there is found as in a small file, and a long file without
// one is left as it is, with one line saying how much of it was read.
TEST(AtomicFile, TheScanForPasswordsReadsABoundedPrefix) {
  SettingsTestDir tmp;
  constexpr uintmax_t kHuge = uintmax_t{5} << 30;
  const std::string key_at_end = std::string(kSecretScanBytes - 20, '#') + "\nAuthPass=pw\n";
  const struct {
    const char* name;
    std::string text;  // then zeros up to size
    uintmax_t size;
    bool tightened;
    bool cut;
  } cases[] = {
      {"huge.dat", "", kHuge, false, true},
      {"key_first.ini", "[Mail]\nAuthPass=pw\n", kHuge, true, false},
      {"key_at_end.ini", key_at_end, key_at_end.size(), true, false},
      {"key_past.ini", std::string(kSecretScanBytes, '#') + "\nAuthPass=pw\n", 0, false, true},
      {"just_fits.txt", std::string(kSecretScanBytes, '#'), 0, false, false},
  };
  for (const auto& c : cases) {
    tmp.Put(c.name, c.text);
    if (c.size > 0) fs::resize_file(tmp.path + c.name, c.size);
    ASSERT_EQ(chmod((tmp.path + c.name).c_str(), 0644), 0);
  }
  LogCapture log;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(TightenSecretFiles(tmp.path), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
  for (const auto& c : cases) {
    const std::string path = tmp.path + c.name;
    EXPECT_EQ(FileModeOf(path), c.tightened ? 0600u : 0644u) << c.name;
    EXPECT_EQ(log.count("checked for passwords in its first " + std::to_string(kSecretScanBytes) +
                        " bytes only, left as it is: " + path + "\n"),
              c.cut ? 1 : 0)
        << c.name << log.text();
  }
}
