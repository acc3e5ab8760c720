// One QApplication for every test of this program, built before the first
// test runs; linked into every panel test program.
//
// Layout depends on fonts, so the tests see only the fonts the build copied
// from fonts-dejavu-core (tests/fonts/, with a fontconfig set-up of their
// own) and draw with DejaVu Sans: a font package installed on the machine
// moves no widget a test measures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kFontDir = QUARZEL_BINARY_DIR "/tests/fonts";
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr int kFontPointSize = 12;  // Qt's own default size

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("FONTCONFIG_FILE", QByteArray(kFontDir) + "/fonts.conf");
    static int argc = 1;
    static char name[] = "panel_tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: widgets of static objects may outlive
    // the last test.
    new QApplication(argc, argv);
    const QFont font(kFontFamily, kFontPointSize);
    QApplication::setFont(font);
    const QString found = QFontInfo(QApplication::font()).family();
    if (found != kFontFamily) {
      std::fprintf(stderr,
                   "panel tests: font \"%s\" not found in %s (got \"%s\"); run scripts/setup\n",
                   kFontFamily, kFontDir, found.toLocal8Bit().constData());
      std::abort();
    }
  }
};

::testing::Environment* const g_qt_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
