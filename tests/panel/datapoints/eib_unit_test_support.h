// Fixture of the data-point table tests: a book of three data points in
// CConfig, a recording main window (link messages, writes, transfers) and
// the table frame on the test canvas.
#pragma once

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "config.h"
#include "controls/control_services.h"
#include "shell/base/link_port.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "eis_codec.h"
#include "msg_header.h"
#include <cstring>
#include "datapoints/dlg_select_eib_unit_table.h"
#include "panel/cell_typing.h"
#include "panel/file_ask_record.h"
#include "panel/visu/visu_test_support.h"
#include "test_support/units.h"
#include "visu/group_address_text.h"

// Lets tests drive the data-point table without a real link or main window. SetUp installs one
// RecordingMain as both link port and main services, fills the global book in g_config and then
// builds the frame; what the frame sends ends up as text in log or asked. Tests act through the
// helpers and compare those lists, the cells and the config files. Port, services, ready flag and
// book are global, so TearDown resets them for the next test.
inline QString Addr(int a, int b, int c) {
  const uint8_t addr[3] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                           static_cast<uint8_t>(c)};
  return eib_addr_to_string(addr);
}

// The texts of the notices the prompt was given, in order.
inline std::vector<QString> NoticeTexts(const CPrompt_Scripted& prompt) {
  std::vector<QString> out;
  for (const PromptRecord& r : prompt.asked()) {
    if (r.kind == PromptKind::Notice) out.push_back(r.text);
  }
  return out;
}

// The notice that tells that group addresses cannot reach the bus, for its
// lines.
inline QString OffBusNotice(const QStringList& lines) {
  return QString::fromUtf8("Nicht über den KNX-Bus erreichbar (Mittelgruppe über 7):\n") +
         lines.join(QStringLiteral("\n"));
}

class RecordingMain : public CLinkPort, public CControl_Main_Services {
 public:
  int send(int id, uint32_t size, const void* payload) override {
    // A message RecordFileAsk accepts leaves no entry in log, so tests can compare log exactly
    // without listing file requests.
    if (RecordFileAsk(id, size, payload, asked)) return 1;
    // The size check guards the copy below: a MSG_NETVAR of another size is logged by its id only.
    if (id != MSG_NETVAR || size != sizeof(_eib_telegram)) {
      log.push_back("msg " + std::to_string(id));
      return 1;
    }
    _eib_telegram t;
    std::memcpy(&t, payload, sizeof(t));
    // Blanks inside the address are removed, so blanks only separate the fields of an entry.
    log.push_back("write " +
                  Addr(t.dest[0], t.dest[1], t.dest[2]).remove(QLatin1Char(' ')).toStdString() +
                  " eis " + std::to_string(t.eis) + " " +
                  QString::number(DecodeEisValue(t.eis, t.data)).toStdString());
    return 1;
  }
  void open_timer_screen(int, QObject*) override {}
  int send_file(const char* name) override {
    log.push_back(std::string("file ") + name);
    return 1;
  }
  std::vector<std::string> log;
  // The files asked of the daemon.
  std::vector<std::string> asked;
};

// A data point of type eis with the write address a/b/c.
inline _eib_unit Unit(const char* name, uint8_t eis, uint8_t a, uint8_t b, uint8_t c) {
  // The shared helper takes the address before the type, hence the changed order.
  return test_support::Unit(name, a, b, c, eis);
}

class PanelEibUnitTable : public VisuTest {
 public:
  using Table = CDlg_Select_Eib_Unit_Table;

 protected:
  void SetUp() override {
    VisuTest::SetUp();
    SetLinkPort(&m_main);
    SetControlMainServices(&m_main);
    g_main_ready = true;  // telegrams leave
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(g_config.GetConfigDir())));
    _eib_unit lamp = Unit("Licht Flur", 1, 1, 2, 3);
    lamp.Read = 1;
    lamp.Addr_Listen[1][0] = 1;
    lamp.Addr_Listen[1][1] = 5;
    lamp.Addr_Listen[1][2] = 7;
    lamp.set_value(1);
    _eib_unit heat = Unit("Temperatur", 5, 2, 0, 10);
    heat.SceneSelection = 1;
    heat.set_value(21.5);
    // Tests rely on this order and these addresses: Dimmer is row 2 and shares group 1/2 with row
    // 0, while Temperatur in row 1 stands alone in 2/0.
    g_config.EibUnits().Replace({lamp, heat, Unit("Dimmer", 6, 1, 2, 4)});
    m_frame = new Table(&m_canvas);
    m_frame->show();
  }
  void TearDown() override {
    // The frame goes first, while port and services are still set. If the assertion in SetUp
    // failed, m_frame is null and the delete does nothing.
    delete m_frame;
    g_config.EibUnits().Clear();
    g_main_ready = false;
    SetLinkPort(nullptr);
    SetControlMainServices(nullptr);
    VisuTest::TearDown();
  }
  QString Cell(int row, int col) { return m_frame->m_table->cell_text(row, col); }
  QTableWidgetItem* Item(int row, int col) { return m_frame->m_table->item(row, col); }
  void Edit() {
    m_frame->set_select_mode(false);
    m_frame->reload_units();
  }
  std::string ConfigFile(const char* name) const {
    // No separator is added, so the config directory must already end in one.
    QFile file(QString::fromStdString(g_config.GetConfigDir()) + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    return file.readAll().toStdString();
  }
  void WriteConfigFile(const char* name, const char* content) const {
    QFile file(QString::fromStdString(g_config.GetConfigDir()) + QString::fromLatin1(name));
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // Ctrl is held by default; pass Qt::NoModifier for a plain key.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyPress(m_frame->m_table, static_cast<Qt::Key>(key), modifiers);
    QTest::keyRelease(m_frame->m_table, static_cast<Qt::Key>(key), modifiers);
  }

  RecordingMain m_main;
  Table* m_frame = nullptr;
};
