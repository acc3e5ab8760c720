// Fixture of the device settings-page tests: the settings fixture with a
// main window that also records every message's payload, the order of
// messages and file transfers, and the telegrams written; the page is the
// second tab of a tab widget, as in the settings container, and the global
// progress dialog exists.
#pragma once

#include <QByteArray>
#include <memory>

#include "msg_ids.h"
#include "settings_test_support.h"
#include "shell/base/dlg_progress.h"

struct SentMsg {
  int id;
  QByteArray payload;
};

struct WrittenTelegram {
  uint8_t group[3];
  int eis;
  double value;
};

class RecordingSettingsMain : public FakeSettingsMain {
 public:
  int send_link_msg(int id, uint32_t size, const void* payload) override {
    msgs.push_back({id, QByteArray(static_cast<const char*>(payload), static_cast<int>(size))});
    order.push_back(id);
    return FakeSettingsMain::send_link_msg(id, size, payload);
  }
  int transfer_file(const char* name) override {
    order.push_back(MSG_FILE_PUT);
    return FakeSettingsMain::transfer_file(name);
  }
  int send_eib_write(const uint8_t* group, int eis, double value) override {
    writes.push_back({{group[0], group[1], group[2]}, eis, value});
    return 1;
  }
  // The ids of the messages sent, in order.
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const SentMsg& m : msgs) out.push_back(m.id);
    return out;
  }

  std::vector<SentMsg> msgs;
  std::vector<int> order;  // message ids; MSG_FILE_PUT for a transfer
  std::vector<WrittenTelegram> writes;
};

inline QByteArray Bytes(std::initializer_list<int> bytes) {
  QByteArray out;
  for (int b : bytes) out.append(static_cast<char>(b));
  return out;
}

template <class Page>
class DevicePageTest : public PageTest<Page> {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The recording main window is in place before the page exists.
    SetMainServices(&m_rec);
    SetControlMainServices(&m_rec);
    SetSettingsMainServices(&m_rec);
    m_progress = std::make_unique<QDlg_Progress>();
    g_dlg_progress = m_progress.get();
    this->AddPage();
  }
  void TearDown() override {
    this->DeletePage();
    g_dlg_progress = nullptr;
    SettingsTest::TearDown();
  }
  void Msg(int id, const QByteArray& payload) {
    this->m_page->OnSvrMsg(id, static_cast<unsigned>(payload.size()), payload.constData());
  }

  RecordingSettingsMain m_rec;
  std::unique_ptr<QDlg_Progress> m_progress;
};
