// Takes the picture of the main window for the documentation:
//   quarvel_screenshot MODEL OUT.png
// loads MODEL, opens the model header and the first texture and selects
// the model's name.
#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "main_dialog.h"
#include "model.h"
#include "resources.h"
#include "ui_services.h"

namespace {

// Messages go to standard error, so no box covers the window.
class PrintingUi final : public quarvel::res::UiServices {
 public:
  void MessageBox(QWidget*, const QString& text, const QString& caption) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
  }
  QString OpenFileName(QWidget*) override { return {}; }
  QString SaveFileName(QWidget*) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: quarvel_screenshot MODEL OUT.png\n", stderr);
    return 2;
  }
  static quarvel::Model model;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(quarvel::res::kAppName));
  // Loading moves the current directory to the model's folder.
  const QString out = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  PrintingUi ui;
  quarvel::MainDialog dialog(model, ui);
  dialog.show();
  dialog.LoadChosenFile(QString::fromLocal8Bit(argv[1]));
  QTreeView& tree = dialog.TreeControl();
  quarvel::TreeStoreModel& items = dialog.TreeModel();
  const QModelIndex root = items.index(0, 0);
  tree.expand(root);
  const QModelIndex modl = items.index(1, 0, root);
  tree.expand(modl);
  const QModelIndex name = items.index(1, 0, modl);
  tree.expand(name);
  tree.setCurrentIndex(items.index(0, 0, name));
  // The texture list with its first texture, to show a second branch.
  for (int row = 0; row < items.rowCount(root); ++row) {
    const QModelIndex chunk = items.index(row, 0, root);
    if (!chunk.data().toString().startsWith(QStringLiteral("TEXS"))) continue;
    tree.expand(chunk);
    tree.expandRecursively(items.index(1, 0, chunk));
  }
  int result = 1;
  QTimer::singleShot(500, [&] {
    const QRect frame = dialog.frameGeometry();
    QPixmap shot =
        dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    result = shot.save(out) ? 0 : 1;
    dialog.done(0);
  });
  dialog.exec();
  return result;
}
