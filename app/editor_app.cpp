#include "editor_app.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "main_dialog.h"
#include "resources.h"
#include "ui_services.h"

namespace quarvel {

namespace {

constexpr char kUsage[] =
    "usage: quarvel [FILE]\n"
    "  Opens the editor window, with FILE (an .mdx model) loaded when given.\n"
    "  --version   prints the version\n"
    "  --help      prints this text\n";

}  // namespace

int EditorApp::Run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("%s\n", res::kVersion);
      return 0;
    }
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(res::kAppName));
  QApplication::setApplicationVersion(QString::fromLatin1(res::kVersion));
  QApplication::setWindowIcon(res::Icon(128));
  // Qt has taken its own options out of argv by now.
  return Start(QApplication::arguments(), res::DefaultUiServices());
}

int EditorApp::Start(const QStringList& args, res::UiServices& ui) {
  if (args.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  MainDialog dialog(model_, ui);
  if (args.size() == 2) {
    const QString path = args[1];
    // Loaded once the window shows, so that a message about the file has
    // the window as its owner.
    QTimer::singleShot(0, &dialog, [&dialog, path] { dialog.LoadChosenFile(path); });
  }
  ui.RunModal(dialog);
  return 0;
}

}  // namespace quarvel
