// A small HTTP server on 127.0.0.1 for the camera and web page tests,
// served from the test's own event loop: answers by path (a request in
// proxy form, "GET http://host/path", is answered by its path too), asks
// for Basic credentials where told, answers late where told, and keeps
// every request target and Authorization header it saw. Nothing it serves
// leaves the machine.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QVector>

class HttpTestServer {
 public:
  struct Reply {
    int status = 200;
    QByteArray type = "text/html";
    QByteArray body;
    // Basic credentials "user:password" the path asks for (empty: none).
    QByteArray credentials;
    QByteArray realm = "Kamera";
    int delay_ms = 0;
  };

  HttpTestServer() {
    m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  int port() const { return m_server.serverPort(); }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
  }
  void set(const QString& path, const Reply& reply) { m_replies[path] = reply; }

  // Request targets as sent ("/cam.png?x=1" or "http://host/").
  QVector<QByteArray> targets;
  QVector<QByteArray> authorizations;

 private:
  void Read(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = buffer.left(end);
    buffer.clear();
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    const QByteArray target = request.value(1);
    QByteArray authorization;
    for (const QByteArray& line : lines) {
      if (line.toLower().startsWith("authorization:")) authorization = line.mid(14).trimmed();
    }
    targets.push_back(target);
    authorizations.push_back(authorization);
    QString path = QUrl(QString::fromLatin1(target)).path();
    if (path.isEmpty()) path = QStringLiteral("/");
    const Reply reply = m_replies.value(path, Reply{404, "text/plain", "not found", {}, {}, 0});
    QByteArray answer;
    if (!reply.credentials.isEmpty() && authorization != "Basic " + reply.credentials.toBase64()) {
      answer = Answer(401, "text/html", "<html>401</html>",
                      "WWW-Authenticate: Basic realm=\"" + reply.realm + "\"\r\n");
    } else {
      answer = Answer(reply.status, reply.type, reply.body, QByteArray());
    }
    QTimer::singleShot(reply.delay_ms, socket, [socket, answer] {
      socket->write(answer);
      socket->disconnectFromHost();
    });
  }

  static QByteArray Answer(int status, const QByteArray& type, const QByteArray& body,
                           const QByteArray& extra) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
           extra + "\r\n" + body;
  }

  QTcpServer m_server;
  QMap<QString, Reply> m_replies;
  QMap<QTcpSocket*, QByteArray> m_buffers;
};
