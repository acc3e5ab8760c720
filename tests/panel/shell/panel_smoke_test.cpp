// The real quarzel4 binary: starts in test mode offscreen, shows its main
// window and quits on SIGINT without a question.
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

TEST(PanelMainSmoke, StartsInTestModeAndQuitsOnSignal) {
  const QString binary = QString(QUARZEL_BINARY_DIR) + "/panel/quarzel4";
  if (!QFile::exists(binary)) GTEST_SKIP() << "quarzel4 not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("config_smoke"));

  // A listening port the panel may connect to (nothing answers it).
  CNetwork_Svr server;
  ASSERT_EQ(server.start(0, "127.0.0.1"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.listen_port() != 0; }, 10000));
  QFile ini(dir.path() + "/quarzel.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(QString("[Global]\nMaxDlg=8\n\n[Network]\nServerPort=%1\n")
                .arg(server.listen_port())
                .toLatin1());
  ini.close();

  QProcess panel;
  panel.setWorkingDirectory(dir.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  panel.setProcessEnvironment(env);
  panel.setProcessChannelMode(QProcess::MergedChannels);
  panel.start(binary, {"--testmode", "--config", "config_smoke", "--serverip", "127.0.0.1"});
  ASSERT_TRUE(panel.waitForStarted(10000));
  QByteArray output;
  QElapsedTimer waited;
  waited.start();
  while (!output.contains("-- show --") && waited.elapsed() < 20000) {
    panel.waitForReadyRead(100);
    output += panel.readAll();
  }
  EXPECT_TRUE(output.contains("-- show --")) << output.toStdString();
  EXPECT_TRUE(output.contains("using config: config_smoke/"));
  ::kill(static_cast<pid_t>(panel.processId()), SIGINT);
  const bool finished = panel.waitForFinished(10000);
  if (!finished) panel.kill();
  ASSERT_TRUE(finished) << "quarzel4 did not quit";
  output += panel.readAll();
  EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(panel.exitCode(), 0);
  EXPECT_TRUE(output.contains("Signal: 2")) << output.toStdString();
  server.stop();
}

}  // namespace
