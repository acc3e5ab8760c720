// The web engine's side of controls/web_engine.h: a web view with the
// control's settings. Built as the library quarzel_panel_web.
#include <QNetworkAccessManager>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include "controls/web_engine.h"

namespace {

// Scripts yes, Java, plugins and the clipboard no.
void ApplyWebSettings(QWebSettings* settings) {
  settings->setAttribute(QWebSettings::JavascriptEnabled, true);
  settings->setAttribute(QWebSettings::JavaEnabled, false);
  settings->setAttribute(QWebSettings::PluginsEnabled, false);
  settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
  settings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebSettings::AutoLoadImages, true);
}

class CWeb_Engine_View : public QWebView, public CWeb_View {
 public:
  CWeb_Engine_View(QWidget* parent, QNetworkAccessManager* access) : QWebView(parent) {
    page()->setNetworkAccessManager(access);
    ApplyWebSettings(settings());
    connect(this, &QWebView::loadProgress, this, [this](int progress) {
      if (m_progress) m_progress(progress);
    });
  }

  QWidget* widget() override { return this; }
  void load_url(const QUrl& url) override {
    ApplyWebSettings(QWebSettings::globalSettings());
    ApplyWebSettings(settings());
    load(url);
  }
  void go_back() override { back(); }
  void go_forward() override { forward(); }
  QString page_title() const override { return title(); }
  void set_progress_handler(std::function<void(int)> handler) override {
    m_progress = std::move(handler);
  }

 protected:
  QWebView* createWindow(QWebPage::WebWindowType) override { return this; }

 private:
  std::function<void(int)> m_progress;
};

}  // namespace

extern "C" Q_DECL_EXPORT CWeb_View* quarzel_make_web_view(QWidget* parent,
                                                          QNetworkAccessManager* access) {
  return new CWeb_Engine_View(parent, access);
}
