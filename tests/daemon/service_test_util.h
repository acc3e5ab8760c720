// Helpers of the tests of the daemon's services (logger, mails, scenes,
// presence simulation, script): a configuration in a fresh folder, a
// manual clock, captured log lines and recorded telegrams and messages.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "clock.h"
#include "config.h"
#include "log.h"
#include "test_support/log_capture.h"
#include "test_support/units.h"
#include "test_support/wait.h"

namespace service_test {

using test_support::LogCapture;

// One telegram caught by TelegramRecorder. Because at_ms comes from the manual clock, a test can
// check a delay to the millisecond without waiting in real time.
struct SentTelegram {
  _eib_telegram tel;
  int channel;
  int64_t at_ms;  // manual clock time when sent
};

// One panel message caught by MessageRecorder. The payload is a copy, so it stays readable after
// the sender's buffer is gone.
struct SentMessage {
  int id;
  std::vector<uint8_t> payload;
  int conn;
};

// A configuration in a fresh folder (BaseDir/cfg/) on a manual clock.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the XXXXXX, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qzl_service_XXXXXX";
    const char* made = mkdtemp(tmpl);
    ASSERT_NE(made, nullptr);
    m_base = std::string(made) + "/";
    std::filesystem::create_directories(m_base + "cfg");
    CopyText(m_config.BaseDir, sizeof(m_config.BaseDir), m_base.c_str());
    m_config.SetPathConfig("cfg/");
    m_clock.set_local(2024, 3, 4, 18, 30, 0);  // a Monday
    SetClock(&m_clock);
  }
  void TearDown() override {
    // The clock is a member of this fixture, so the global pointer to it has to go before the
    // fixture is destroyed.
    SetClock(nullptr);
    std::filesystem::remove_all(m_base);
  }

  std::string cfg() const { return m_config.GetConfigDir(); }
  void Put(const std::string& file, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next line runs. Existing content is replaced.
    std::ofstream(cfg() + file) << text;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::string Text(const std::string& path) const {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static _eib_telegram Tel(uint8_t a, uint8_t b, uint8_t c, uint8_t cmd, uint8_t eis,
                           double value) {
    const uint8_t group[3] = {a, b, c};
    const uint8_t src[3] = {1, 1, 7};
    _eib_telegram tel;
    tel.init(cmd, group, src, eis, value);
    return tel;
  }

  // Router and panel recorders.
  std::function<void(const _eib_telegram&, int)> TelegramRecorder() {
    return [this](const _eib_telegram& tel, int channel) {
      // The lock lets a service call the recorder from its own thread while the test reads the
      // list.
      std::lock_guard<std::mutex> lock(m_sent_lock);
      m_sent.push_back({tel, channel, m_clock.now_ms()});
    };
  }
  std::function<void(int, uint32_t, const void*, int)> MessageRecorder() {
    return [this](int id, uint32_t size, const void* payload, int conn) {
      std::lock_guard<std::mutex> lock(m_sent_lock);
      const uint8_t* p = static_cast<const uint8_t*>(payload);
      // A null payload is stored as an empty vector whatever size says, because the end pointer
      // then stays at p.
      m_messages.push_back({id, std::vector<uint8_t>(p, p + (p ? size : 0)), conn});
    };
  }
  // Returns a copy, so the caller can walk it without the lock while more telegrams arrive.
  std::vector<SentTelegram> Sent() {
    std::lock_guard<std::mutex> lock(m_sent_lock);
    return m_sent;
  }
  std::vector<SentMessage> Messages() {
    std::lock_guard<std::mutex> lock(m_sent_lock);
    return m_messages;
  }
  void ClearSent() {
    std::lock_guard<std::mutex> lock(m_sent_lock);
    m_sent.clear();
    m_messages.clear();
  }

  CConfig m_config;
  CManualClock m_clock;
  std::string m_base;
  std::mutex m_sent_lock;
  std::vector<SentTelegram> m_sent;
  std::vector<SentMessage> m_messages;
};

}  // namespace service_test
