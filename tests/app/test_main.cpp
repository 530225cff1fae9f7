// The window tests' entry: one application object for all of them, and a
// picture of the screen beside the test log whenever a check fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "resources.h"

namespace {

// Where the test started: the file commands move the current directory.
QString logFolder;

class ScreenshotOnFailure final : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.failed() || taken_ || test_.isEmpty()) return;
    taken_ = true;
    QString name = test_ + QStringLiteral(".png");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = QDir(logFolder).absoluteFilePath(name);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      if (screen->grabWindow(0).save(path))
        std::fprintf(stderr, "screenshot of the failure: %s\n", qPrintable(path));
    }
  }
  // Noted here: gtest is locked while it reports a failure.
  void OnTestStart(const testing::TestInfo& info) override {
    test_ = QStringLiteral("%1.%2").arg(info.test_suite_name(), info.name());
    taken_ = false;
  }
  void OnTestEnd(const testing::TestInfo&) override { test_.clear(); }

  QString test_;
  bool taken_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // Listing the tests needs no X server.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--gtest_list_tests") qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  // The program's settings go to a test folder, never the user's own.
  QStandardPaths::setTestModeEnabled(true);
  QTemporaryDir settingsFolder;
  if (!settingsFolder.isValid()) return 1;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(quarvel::res::kAppName));
  logFolder = QDir::currentPath();
  struct Restore : testing::EmptyTestEventListener {
    explicit Restore(QString f) : folder(std::move(f)) {}
    void OnTestEnd(const testing::TestInfo&) override { QDir::setCurrent(folder); }
    QString folder;
  };
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  listeners.Append(new Restore(logFolder));
  listeners.Append(new ScreenshotOnFailure);
  int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  // Look for leaks now, while the application and Mesa are whole: at exit
  // Mesa's driver, loaded when the viewer opened, is unloaded before the
  // check, so that what it still holds looks lost, from a module that is gone.
  if (__lsan_do_recoverable_leak_check()) result = 1;
  std::fflush(nullptr);
  std::_Exit(result);
#endif
  return result;
}
