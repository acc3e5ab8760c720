// The web engine of the web page control lives in a library of its own
// (web/, quarzel_panel_web), loaded when a web control first has a page to
// show: a panel whose web controls show no page does not map the engine and
// the libraries it pulls in. This header is all the two sides share.
#pragma once

#include <QString>
#include <functional>

class QNetworkAccessManager;
class QUrl;
class QWidget;

// One web view, a child widget of the control that asked for it (its parent
// deletes it). GUI thread only.
class CWeb_View {
 public:
  virtual ~CWeb_View() = default;
  // The view itself.
  virtual QWidget* widget() = 0;
  // Loads url with scripts on and Java, plugins and the clipboard off; a
  // link or script asking for a new window loads into this view.
  virtual void load_url(const QUrl& url) = 0;
  virtual void go_back() = 0;
  virtual void go_forward() = 0;
  // The shown page's title.
  virtual QString page_title() const = 0;
  // Called with 0 .. 100 while a page loads; an empty handler ends the calls.
  virtual void set_progress_handler(std::function<void(int)> handler) = 0;
};

// The library's entry, extern "C" under the name kWebViewEntry: a new view
// in parent whose requests go through access (owned by the caller).
using WebViewMaker = CWeb_View* (*)(QWidget* parent, QNetworkAccessManager* access);
inline constexpr char kWebViewEntry[] = "quarzel_make_web_view";

// A new view from the library, loaded on the first call; nullptr, with one
// log line, when the library is not found or has no entry.
CWeb_View* MakeWebView(QWidget* parent, QNetworkAccessManager* access);

// The library's path for a program in program_folder: beside the program
// (the build) or in ../lib/quarzel (installed); empty when in neither.
QString WebEngineLibrary(const QString& program_folder);

// The folder taken instead of the program's own (test programs, which live
// elsewhere in the build). Set before the first MakeWebView.
void SetWebEngineProgramFolder(const QString& folder);
