// Fixture of the device settings-page tests: the settings fixture with a
// main window that also records every message's payload, the order of
// messages and file transfers, and the telegrams written; the page is the
// second tab of a tab widget, as in the settings container, and the global
// progress dialog exists.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <cstring>

#include "msg_ids.h"
#include "panel/recording_link_port.h"
#include "shell/base/panel_globals.h"
#include "settings_test_support.h"
#include "shell/base/dlg_progress.h"

struct SentMsg {
  int id;
  QByteArray payload;
};

class RecordingSettingsMain : public FakeSettingsMain {
 public:
  int send(int id, uint32_t size, const void* payload) override {
    if (offline) return 0;  // a link that is down sends nothing
    if (id == MSG_NETVAR && size == sizeof(_eib_telegram)) {
      _eib_telegram t;
      std::memcpy(&t, payload, sizeof(t));
      writes.push_back({{t.dest[0], t.dest[1], t.dest[2]}, t.eis, DecodeEisValue(t.eis, t.data)});
      return 1;
    }
    msgs.push_back({id, QByteArray(static_cast<const char*>(payload), static_cast<int>(size))});
    order.push_back(id);
    return FakeSettingsMain::send(id, size, payload);
  }
  int send_file(const char* name) override {
    order.push_back(MSG_FILE_PUT);
    return FakeSettingsMain::send_file(name);
  }
  // The ids of the messages sent, in order.
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const SentMsg& m : msgs) out.push_back(m.id);
    return out;
  }

  // While set, every message fails as on a link that is down.
  bool offline = false;
  std::vector<SentMsg> msgs;
  std::vector<int> order;         // message ids; MSG_FILE_PUT for a transfer
  std::vector<SentValue> writes;  // the telegrams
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
    SetLinkPort(&m_rec);
    g_main_ready = true;    // telegrams leave
    g_config.EditMode = 0;  // also after a test that read an edit-mode quarzel.ini
    m_progress = std::make_unique<QDlg_Progress>();
    g_dlg_progress = m_progress.get();
    this->AddPage();
  }
  void TearDown() override {
    this->DeletePage();
    g_dlg_progress = nullptr;
    g_main_ready = false;
    SettingsTest::TearDown();
  }
  void Msg(int id, const QByteArray& payload) {
    m_rec.dispatch(id, static_cast<uint32_t>(payload.size()), payload.constData());
  }

  // A text typed into a number cell of a table page.
  struct NumberCellCase {
    int column;
    const char* text;
    const char* notice;  // what the installer is told
  };
  // Each case's text typed (by type, as the installer does) into its
  // column of row, then "Speichern": the save is refused with the notice
  // naming the cell, which is made current; nothing is sent, and file gets
  // nothing holding written. The cell is then given fix.
  void ExpectNumberCellsRefuseText(const std::function<void(int, int, const QString&)>& type,
                                   int row, std::initializer_list<NumberCellCase> cases,
                                   const char* file, const char* written, const char* fix) {
    for (const NumberCellCase& k : cases) {
      SCOPED_TRACE(k.text);
      this->m_prompt.clear();
      type(row, k.column, QString::fromLatin1(k.text));
      this->m_page->m_save->click();
      EXPECT_EQ(this->Asked(), std::vector<QString>{QString::fromUtf8(k.notice)});
      EXPECT_TRUE(m_rec.sent_files.empty());
      EXPECT_FALSE(this->ReadConfig(file).contains(written)) << "nothing written";
      EXPECT_EQ(this->m_page->m_table->currentRow(), row);
      EXPECT_EQ(this->m_page->m_table->currentColumn(), k.column);
      type(row, k.column, QString::fromLatin1(fix));
    }
  }

  RecordingSettingsMain m_rec;
  std::unique_ptr<QDlg_Progress> m_progress;
};
