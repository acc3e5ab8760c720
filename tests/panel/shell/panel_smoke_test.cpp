// The real quarzel4 binary: starts in test mode offscreen, shows its main
// window and quits on SIGINT without a question; with Language=english and
// the translation tables in its "language/" folder, as the build and
// scripts/run put them, it finds every text it asks for.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

#include "network_svr.h"

namespace {

const QString kBinary = QString(QUARZEL_BINARY_DIR) + "/panel/quarzel4";

// quarzel4 in test mode in folder `dir` (which holds its quarzel.ini) on
// configuration `config`; quits it with SIGINT once the main window is
// shown. Returns everything it printed.
QByteArray RunUntilShownAndQuit(const QString& dir, const QString& config) {
  QProcess panel;
  panel.setWorkingDirectory(dir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  panel.setProcessEnvironment(env);
  panel.setProcessChannelMode(QProcess::MergedChannels);
  panel.start(kBinary, {"--testmode", "--config", config, "--serverip", "127.0.0.1"});
  EXPECT_TRUE(panel.waitForStarted(10000));
  QByteArray output;
  QElapsedTimer waited;
  waited.start();
  while (!output.contains("-- show --") && waited.elapsed() < 20000) {
    panel.waitForReadyRead(100);
    output += panel.readAll();
  }
  EXPECT_TRUE(output.contains("-- show --")) << output.toStdString();
  ::kill(static_cast<pid_t>(panel.processId()), SIGINT);
  const bool finished = panel.waitForFinished(10000);
  if (!finished) panel.kill();
  EXPECT_TRUE(finished) << "quarzel4 did not quit";
  output += panel.readAll();
  EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(panel.exitCode(), 0);
  return output;
}

void WriteIni(const QString& dir, const QByteArray& text) {
  QFile ini(dir + "/quarzel.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(text);
}

TEST(PanelMainSmoke, StartsInTestModeAndQuitsOnSignal) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("config_smoke"));

  // A listening port the panel may connect to (nothing answers it).
  CNetwork_Svr server;
  ASSERT_EQ(server.start(0, "127.0.0.1"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.listen_port() != 0; }, 10000));
  WriteIni(dir.path(), QString("[Global]\nMaxDlg=8\n\n[Network]\nServerPort=%1\n")
                           .arg(server.listen_port())
                           .toLatin1());

  const QByteArray output = RunUntilShownAndQuit(dir.path(), "config_smoke");
  EXPECT_TRUE(output.contains("using config: config_smoke/"));
  EXPECT_TRUE(output.contains("Signal: 2")) << output.toStdString();
  server.stop();
}

TEST(PanelMainSmoke, InEnglishWithTheShippedConfigurationNoTextIsMissing) {
  if (!QFile::exists(kBinary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The shipped configuration and the tables where scripts/run puts them.
  const QString shipped = QString(QUARZEL_SOURCE_DIR) + "/config_default";
  ASSERT_TRUE(QDir(dir.path()).mkpath("config_default"));
  for (const QString& name : QDir(shipped).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(shipped + "/" + name, dir.path() + "/config_default/" + name));
  ASSERT_TRUE(QDir(dir.path()).mkpath("language"));
  for (const char* table : {"reference.txt", "deutsch.txt", "english.txt"}) {
    ASSERT_TRUE(QFile::copy(QString(QUARZEL_BINARY_DIR) + "/panel/language/" + table,
                            dir.path() + "/language/" + table))
        << table;
  }
  WriteIni(dir.path(), "[Global]\nLanguage=english\nMaxDlg=8\n");

  const QByteArray output = RunUntilShownAndQuit(dir.path(), "config_default");
  EXPECT_TRUE(output.contains("using config: config_default/")) << output.toStdString();
  EXPECT_FALSE(output.contains("Text not found")) << output.toStdString();
}

}  // namespace
