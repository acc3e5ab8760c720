/*
 * Looks for the engine library in the two folders it may live in, resolves its one entry function
 * and calls that for each new view. The lookup runs once, on the first MakeWebView, and its result
 * is kept even when it failed: later calls then return null without another search or log line.
 */
#include "web_engine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include "log.h"

namespace {

QString& ProgramFolder() {
  static QString folder;
  return folder;
}

// The entry of the library, looked up once; nullptr when it is missing.
WebViewMaker LoadMaker() {
  const QString folder =
      ProgramFolder().isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolder();
  const QString path = WebEngineLibrary(folder);
  if (path.isEmpty()) {
    write_log("Web engine %s not found beside %s or in its ../lib/quarzel: web pages stay empty\n",
              QUARZEL_WEB_ENGINE_FILE, folder.toLocal8Bit().constData());
    return nullptr;
  }
  // QLibrary does not unload in its destructor, so the resolved pointer stays valid after this
  // local object is gone. resolve() also loads the file, and gives null both for a failed load and
  // for a missing entry.
  QLibrary library(path);
  // The library stays loaded: views it made live until the panel ends.
  const auto maker = reinterpret_cast<WebViewMaker>(library.resolve(kWebViewEntry));
  if (!maker) {
    write_log("Web engine %s not loaded: %s\n", path.toLocal8Bit().constData(),
              library.errorString().toLocal8Bit().constData());
  }
  return maker;
}

}  // namespace

QString WebEngineLibrary(const QString& program_folder) {
  for (const QString& folder :
       {program_folder, program_folder + QStringLiteral("/../lib/quarzel")}) {
    const QFileInfo file(folder + QLatin1Char('/') + QStringLiteral(QUARZEL_WEB_ENGINE_FILE));
    if (file.isFile()) return file.canonicalFilePath();
  }
  return QString();
}

void SetWebEngineProgramFolder(const QString& folder) { ProgramFolder() = folder; }

CWeb_View* MakeWebView(QWidget* parent, QNetworkAccessManager* access) {
  static const WebViewMaker maker = LoadMaker();
  return maker ? maker(parent, access) : nullptr;
}
