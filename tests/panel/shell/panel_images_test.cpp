// Every picture the panel's code asks its resources for is there: the
// names are taken from the panel's sources (each ":/images/images_intern/
// <name>" and each bare "icon_..." or "cursor_..." name a file turns into
// such a path), each is listed in one of the panel's resource files with a
// file behind it, and each loads as a picture in the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QRegularExpression>
#include <map>
#include <set>
#include <string>

#include "controls/control_common.h"

// Outside any namespace, as the resource initialisers require.
static void InitAllPanelResources() {
  Q_INIT_RESOURCE(quarzel_panel);
  Q_INIT_RESOURCE(shell_icons);
  Q_INIT_RESOURCE(dlg_navi);
  Q_INIT_RESOURCE(panel_controls);
  Q_INIT_RESOURCE(control_android);
  Q_INIT_RESOURCE(control_timer);
  Q_INIT_RESOURCE(panel_logic);
}

namespace {

const char kPrefix[] = ":/images/images_intern/";

QString PanelDir() { return QStringLiteral(QUARZEL_SOURCE_DIR "/panel"); }

// The picture names the sources ask for, each with the first file that
// names it. The page editor draws its own icons from their names
// (editor_icons.cpp), and the built-in control pictures are drawn as well
// (visu_resources.cpp): their names are no resources.
std::map<QString, QString> AskedNames() {
  static const QRegularExpression full(
      QStringLiteral("\":/images/images_intern/([A-Za-z0-9_\\-]+\\.png)\""));
  static const QRegularExpression bare(
      QStringLiteral("\"((?:icon|cursor)_[A-Za-z0-9_\\-]+\\.png)\""));
  std::map<QString, QString> names;
  QDirIterator it(PanelDir(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = QDir(PanelDir()).relativeFilePath(path);
    if (rel.startsWith(QLatin1String("editor/")) || rel == QLatin1String("visu/visu_resources.cpp"))
      continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QRegularExpression* re : {&full, &bare}) {
      auto m = re->globalMatch(text);
      while (m.hasNext()) names.emplace(m.next().captured(1), rel);
    }
  }
  // The arrows are named by their direction (ArrowIconPath).
  for (const char* direction : {"up", "down", "left", "right"}) {
    names.emplace(QString(ArrowIconPath(direction)).mid(int(sizeof(kPrefix)) - 1),
                  QStringLiteral("controls/control_common.cpp"));
  }
  return names;
}

// Resource path (without ":/") -> file, from every resource file of the
// panel. A path two resource files list is one picture: whichever file
// registers last would win.
std::map<QString, QString> ListedResources() {
  std::map<QString, QString> listed;
  auto contents = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  QDirIterator it(PanelDir(), {QStringLiteral("*.qrc")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString qrc = it.next();
    QFile file(qrc);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
      ADD_FAILURE() << "unreadable " << qrc.toStdString();
      continue;
    }
    const QDomNodeList files = doc.elementsByTagName(QStringLiteral("file"));
    for (int i = 0; i < files.size(); ++i) {
      const QDomElement e = files.at(i).toElement();
      const QString alias = e.attribute(QStringLiteral("alias"), e.text());
      const QString path = QFileInfo(qrc).dir().filePath(e.text());
      const auto [it, added] = listed.emplace(alias, path);
      if (!added) {
        EXPECT_EQ(contents(it->second), contents(path))
            << alias.toStdString() << ": " << it->second.toStdString() << " and "
            << path.toStdString() << " differ";
      }
    }
  }
  return listed;
}

TEST(PanelImages, EveryAskedPictureIsListedAndLoads) {
  InitAllPanelResources();
  const std::map<QString, QString> asked = AskedNames();
  const std::map<QString, QString> listed = ListedResources();
  // The scan finds the names of this change and of the shipped pictures.
  for (const char* known : {"icon_mischer_komfort.png", "icon_logger.png", "icon_clock_off.png",
                            "b_back.png", "icon_arrow_left.png"}) {
    EXPECT_EQ(asked.count(QString::fromLatin1(known)), 1u) << known;
  }
  for (const auto& [name, source] : asked) {
    const std::string what = name.toStdString() + " (" + source.toStdString() + ")";
    const auto it = listed.find(QStringLiteral("images/images_intern/") + name);
    if (it == listed.end()) {
      ADD_FAILURE() << "no resource file lists " << what;
      continue;
    }
    EXPECT_TRUE(QFileInfo::exists(it->second)) << it->second.toStdString() << " for " << what;
    EXPECT_FALSE(QPixmap(QString::fromLatin1(kPrefix) + name).isNull()) << what;
  }
}

}  // namespace
