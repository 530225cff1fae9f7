// The viewer tests need a QApplication on a real X server; listing them
// does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// libdbus and fontconfig keep buffers for the life of the process that
// LeakSanitizer counts as lost.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
#endif

#include "viewer_fixture.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests) || !quarvel::test::DisplayAvailable()) return RUN_ALL_TESTS();

  // The program's settings go to a test folder, never the user's own.
  QStandardPaths::setTestModeEnabled(true);
  QTemporaryDir settingsFolder;
  if (!settingsFolder.isValid()) return 1;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
  QApplication app(argc, argv);
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Button, quarvel::test::kButtonFace);
  QApplication::setPalette(palette);
  int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  // Look for leaks now, while the application and Mesa are whole: at exit
  // Mesa's driver is unloaded before the check, so that what it still holds
  // looks lost.
  if (__lsan_do_recoverable_leak_check()) result = 1;
  std::fflush(nullptr);
  std::_Exit(result);
#endif
  return result;
}
