// One QApplication for every test of this program, built before the first
// test runs; linked into every panel test program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "panel_tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: widgets of static objects may outlive
    // the last test.
    new QApplication(argc, argv);
  }
};

::testing::Environment* const g_qt_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
