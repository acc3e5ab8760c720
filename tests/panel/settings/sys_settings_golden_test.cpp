// Every tab of the settings container saves the same bytes as before: a
// configuration with a value other than the default in every key (texts
// with Latin-1 letters) is loaded, every tab is shown, every field on it is
// edited in a fixed way and the tab is saved; then every file of the
// folder, and the list of files and messages sent to the daemon, must equal
// the expected data in golden/ byte for byte.
//
// golden/in holds the configuration (quarzel.ini in the base folder, every
// other file in the configuration folder); golden/out (the container's
// tabs) and golden/out_devices (the device pages outside the container)
// hold the files that differ from it after the saves, and in sent.txt what
// went to the daemon. A run with QUARZEL_GOLDEN_DUMP=<folder> writes what
// it produced under <folder>, for renewing the expected data when a change
// of the written files is intended.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <map>

#include "ipv4_text.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_base.h"
#include "settings/sys_settings_fieldbus.h"
#include "settings/sys_settings_net_device.h"
#include "settings_test_support.h"

namespace {

const QString kGolden = QStringLiteral(QUARZEL_SOURCE_DIR "/tests/panel/settings/golden");

// The files under dir by their paths relative to it.
std::map<QString, QByteArray> FilesUnder(const QString& dir) {
  std::map<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) files[QDir(dir).relativeFilePath(path)] = file.readAll();
  }
  return files;
}

// A number one step on; a device address (its port kept) one host on, so
// that it stays an address the page takes; a text with a Latin-1 letter in
// front.
QString EditedText(const QString& text) {
  bool number = false;
  const int value = text.toInt(&number);
  if (number) return QString::number(value + 1);
  const QString host = text.section(QLatin1Char(':'), 0, 0);
  if (IsIpv4Address(host.toLatin1().constData())) {
    const int last = host.section(QLatin1Char('.'), 3, 3).toInt();
    return host.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".%1").arg((last + 1) % 256) +
           text.mid(host.size());
  }
  return QChar(0xe9) + text;
}

void EditItem(QTableWidgetItem* item) {
  if (item == nullptr) return;
  if (item->flags() & Qt::ItemIsUserCheckable) {
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  } else if (item->flags() & Qt::ItemIsEditable) {
    item->setText(EditedText(item->text()));
  }
}

// Edits every input of the page once, in the order the page made them.
void EditEveryField(QWidget* page) {
  QList<QPointer<QWidget>> inputs;
  for (QWidget* w : page->findChildren<QWidget*>()) inputs.append(w);
  for (const QPointer<QWidget>& w : inputs) {
    if (w.isNull()) continue;
    if (auto* check = qobject_cast<QCheckBox*>(w)) {
      check->setChecked(!check->isChecked());
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
      spin->setValue(spin->value() < spin->maximum() ? spin->value() + 1 : spin->minimum());
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
      real->setValue(real->value() < real->maximum() ? real->value() + 1 : real->minimum());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      if (combo->count() > 1) combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
      // The editors inside spin and combo boxes are edited through them.
      const QWidget* owner = line->parentWidget();
      if (line->isReadOnly() || qobject_cast<const QAbstractSpinBox*>(owner) ||
          qobject_cast<const QComboBox*>(owner)) {
        continue;
      }
      line->setText(EditedText(line->text()));
    } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
      for (int row = 0; row < std::min(table->rowCount(), 3); ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
          EditItem(table->item(row, column));
      }
    }
  }
}

class SettingsGolden : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    for (const auto& [name, data] : FilesUnder(kGolden + "/in")) {
      const QString target = name == "quarzel.ini" ? m_dir.path() + "/" + name
                                                   : m_dir.path() + "/config_default/" + name;
      QFile file(target);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << target.toStdString();
      file.write(data);
    }
    // The values of quarzel.ini as the panel keeps them (earlier tests of
    // the program may have changed them).
    static_cast<_main_settings&>(g_config) = _main_settings();
    ASSERT_TRUE(test_support::UseConfigDir(g_config, m_dir.path()));
    CopyText(g_config.Language, sizeof(g_config.Language), "deutsch");
    CopyText(g_config.IpAdressServer, sizeof(g_config.IpAdressServer), "192.0.2.7");
    g_config.ServerPort = 19001;
    g_config.ScreensaverSeconds = 90;
    g_config.EditMode = 1;
    g_config.ReadAll();
    m_canvas.setGeometry(0, 0, 1024, 768);
    m_canvas.show();
    m_settings = new CQFrame_Sys_Settings(&m_canvas);
    m_settings->setGeometry(0, 0, 1024, 768);
    // The five-second status request would add a message to the record
    // on a slow run.
    m_settings->killTimer(m_settings->m_status_timer);
    m_settings->ShowDlg();
  }
  void TearDown() override {
    delete m_settings;
    SettingsTest::TearDown();
  }

  // Every file of the folder as in golden/<out> where listed there, else as
  // loaded; what went to the daemon as in golden/<out>/sent.txt.
  void ExpectWritten(const char* out_folder) {
    const auto in = FilesUnder(kGolden + "/in");
    const auto out = FilesUnder(kGolden + "/" + out_folder);
    std::map<QString, QByteArray> written;
    for (const auto& [name, data] : FilesUnder(m_dir.path())) {
      QString key = name;
      written[key.remove(QStringLiteral("config_default/"))] = data;
    }
    QByteArray sent;
    for (const std::string& line : m_main.sent_order)
      sent += QByteArray::fromStdString(line) + "\n";

    // To renew the expected data, write what this run produced.
    if (const char* dump = std::getenv("QUARZEL_GOLDEN_DUMP")) {
      const QString folder = QString::fromLocal8Bit(dump) + "/" + out_folder;
      for (const auto& [name, data] : written) {
        if (in.count(name) && in.at(name) == data) continue;
        const QString path = folder + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(data);
      }
      QFile file(folder + "/sent.txt");
      if (file.open(QIODevice::WriteOnly)) file.write(sent);
    }

    std::map<QString, QByteArray> expected = in;
    for (const auto& [name, data] : out) {
      if (name != "sent.txt") expected[name] = data;
    }
    for (const auto& [name, data] : written) {
      const auto it = expected.find(name);
      ASSERT_NE(it, expected.end()) << "unexpected file " << name.toStdString();
      EXPECT_TRUE(it->second == data) << "file differs: " << name.toStdString();
    }
    for (const auto& [name, data] : expected)
      EXPECT_EQ(written.count(name), 1u) << "missing file " << name.toStdString();
    EXPECT_EQ(sent, out.count("sent.txt") ? out.at("sent.txt") : QByteArray());
  }

  QWidget m_canvas;
  CQFrame_Sys_Settings* m_settings = nullptr;
};

// Shows every page of tabs in turn, edits every field on it and saves it.
void EditAndSaveEveryPage(QTabWidget* tabs, FakeSettingsMain& main) {
  main.sent_order.clear();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QCoreApplication::processEvents();
    auto* page = qobject_cast<CQFrame_Sys_Settings_Base*>(tabs->widget(i));
    ASSERT_TRUE(page != nullptr && page->IsCreated()) << i;
    main.sent_order.push_back("tab " + tabs->tabText(i).toStdString());
    EditEveryField(page);
    page->slot_save();
  }
}

TEST_F(SettingsGolden, EveryTabSavesTheSameBytes) {
  ASSERT_NO_FATAL_FAILURE(EditAndSaveEveryPage(m_settings->m_tab, m_main));
  ExpectWritten("out");
}

// The device pages the container does not hold (the pages of the same
// families that it does are above).
TEST_F(SettingsGolden, OtherDevicePagesSaveTheSameBytes) {
  QTabWidget tabs;
  tabs.addTab(new CQFrame_Sys_Settings_ModBus(&tabs), "Modbus");
  tabs.addTab(new CQFrame_Sys_Settings_DMX(&tabs), "DMX");
  tabs.addTab(new CQFrame_Sys_Settings_WR_SMA(&tabs), "SMA");
  tabs.addTab(new CQFrame_Sys_Settings_WR_FRONIUS(&tabs), "Fronius");
  tabs.addTab(new CQFrame_Sys_Settings_TA(&tabs), "TA");
  tabs.show();
  ASSERT_NO_FATAL_FAILURE(EditAndSaveEveryPage(&tabs, m_main));
  ExpectWritten("out_devices");
}

}  // namespace
