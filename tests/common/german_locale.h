// A German locale (decimal comma) for tests that prove number texts do not
// follow the process locale.
#pragma once

#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

extern char** environ;

// A German locale (decimal comma). Uses an installed one, else compiles one
// into a temporary directory; nullptr when neither works.
inline locale_t GermanLocale() {
  static locale_t loc = [] {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE.ISO-8859-1"}) {
      locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
      if (l) return l;
    }
    if (access("/usr/share/i18n/locales/de_DE", R_OK) != 0) return static_cast<locale_t>(nullptr);
    char dir[] = "/tmp/quarzel_locale_XXXXXX";
    if (!mkdtemp(dir)) return static_cast<locale_t>(nullptr);
    std::string out = std::string(dir) + "/de_DE.UTF-8";
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return static_cast<locale_t>(nullptr);
    int status = 0;
    bool done = false;
    for (int i = 0; i < 3000 && !done; ++i) {  // at most 30 s
      done = waitpid(pid, &status, WNOHANG) == pid;
      if (!done) usleep(10000);
    }
    if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return static_cast<locale_t>(nullptr);
    }
    setenv("LOCPATH", dir, 1);
    locale_t l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    unsetenv("LOCPATH");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);  // the loaded locale stays mapped
    return l;
  }();
  return loc;
}

// Runs f with a German locale active on this thread.
template <class F>
void UnderGermanLocale(F f) {
  locale_t de = GermanLocale();
  if (!de) GTEST_SKIP() << "no German locale available";
  char probe[16];
  locale_t old = uselocale(de);
  snprintf(probe, sizeof(probe), "%.1f", 21.5);
  ASSERT_STREQ(probe, "21,5");  // the locale is really in effect
  f();
  uselocale(old);
}
