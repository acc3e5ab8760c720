// The real quarzel_daemon for the panel's end-to-end tests: started in a
// working folder of its own with a quarzel.ini that puts it on a loopback
// port of the test's choosing (broadcasts stay on 127.255.255.255), killed
// at the end. Files of its configuration folder can be written first.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "test_support/ports.h"
#include "test_support/wait.h"

class DaemonProcess {
 public:
  explicit DaemonProcess(int port) : m_port(port) {}
  ~DaemonProcess() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(test_support::kWaitMs);
    }
  }
  // Writes a file below the working folder ("config_test/quarzel.log").
  bool WriteFile(const QString& name, const QByteArray& content) {
    const QString path = m_dir.path() + "/" + name;
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
  }
  QString Path(const QString& name) const { return m_dir.path() + "/" + name; }
  // Starts it with the configuration folder config and waits until it
  // listens.
  bool Start(const QString& config) {
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(config)) return false;
    if (!WriteFile("quarzel.ini",
                   QString("[Global]\nPathConfig=%1/\n\n[Network]\nServerPort=%2\n"
                           "BroadcastIpAdress=127.255.255.255\nPortBroadcast=%3\nBroadcastSend=0\n")
                       .arg(config)
                       .arg(m_port)
                       .arg(test_support::FreeUdpPort())
                       .toLatin1())) {
      return false;
    }
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QString(QUARZEL_BINARY_DIR) + "/daemon/quarzel_daemon", QStringList());
    if (!m_process.waitForStarted(test_support::kWaitMs)) return false;
    return test_support::wait_until(
        [&] {
          // The pipe is read without an event loop.
          m_process.waitForReadyRead(20);
          m_output += m_process.readAll();
          return m_output.contains("CNetwork_Svr listening on port");
        },
        2 * test_support::kWaitMs);
  }
  QByteArray Output() {
    m_process.waitForReadyRead(20);
    m_output += m_process.readAll();
    return m_output;
  }

 private:
  int m_port;
  QTemporaryDir m_dir;
  QProcess m_process;
  QByteArray m_output;
};
