// Loading time and memory of the main window on this machine; run by hand:
//   window_figures MODEL
// prints the time from the Load command until the tree has been painted,
// and the resident memory before and after, then the same for a load into
// the tree store alone, in a fresh process (as quarvel-cli load does it).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/file_handle.h"
#include "main_dialog.h"
#include "model.h"
#include "tree/tree_store.h"
#include "ui_services.h"

namespace {

// Reads the resident size from Linux's /proc, in the kB the kernel prints there. Returns -1 when
// the file cannot be read or has no such line.
long RssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    // Skips the rest of the line, so the next word read is again a key and not a value.
    status.ignore(1 << 10, '\n');
  }
  return -1;
}

class AnswerOnce final : public quarvel::res::UiServices {
 public:
  explicit AnswerOnce(QString file) : file_(std::move(file)) {}
  void MessageBox(QWidget*, const QString& text, const QString&) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
  }
  // Hands the path out once and leaves an empty string behind, which later calls return.
  QString OpenFileName(QWidget*) override { return std::exchange(file_, QString()); }
  QString SaveFileName(QWidget*) override { return {}; }

 private:
  QString file_;
};

class PaintSpy final : public QObject {
 public:
  bool painted = false;
  // Returns false so that the paint still reaches the viewport. The flag is set before the
  // drawing, but processEvents returns after it, so the measured time includes it.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

int StoreOnly(const char* path) {
  static quarvel::Model model;
  quarvel::TreeStore tree;
  // Taken once the model and the tree exist, so the difference covers the load and not their empty
  // state.
  const long before = RssKiB();
  const auto start = std::chrono::steady_clock::now();
  const quarvel::FileHandle in = quarvel::OpenFile(path, "rb");
  if (!in) return 1;
  model.Load(in.get(), tree);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("store only: %zu items, load %.1f ms, RSS %ld -> %ld KiB (+%ld KiB), store %zu KiB\n",
              tree.Count(), ms, before, RssKiB(), RssKiB() - before, tree.MemoryBytes() / 1024);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before QApplication is created, so this process carries none of the window's memory.
  if (argc == 3 && std::string(argv[1]) == "--store-only") return StoreOnly(argv[2]);
  if (argc != 2) {
    std::fputs("usage: window_figures MODEL\n", stderr);
    return 2;
  }
  static quarvel::Model model;
  QApplication app(argc, argv);
  AnswerOnce ui(QString::fromLocal8Bit(argv[1]));
  quarvel::MainDialog dialog(model, ui);
  dialog.show();
  // Lets the window's first layout and paint finish, so that they count neither in the time nor in
  // the memory taken before the load.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  PaintSpy spy;
  dialog.TreeControl().viewport()->installEventFilter(&spy);
  const long before = RssKiB();

  QElapsedTimer timer;
  timer.start();
  dialog.OnCommand(quarvel::MainDialog::kLoadButton);
  const double loaded = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  // Cleared after the command returns, so a paint during the load does not end the wait; the loop
  // needs one that comes later.
  spy.painted = false;
  while (!spy.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double shown = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const long after = RssKiB();
  std::printf(
      "window: %zu items, Load command %.1f ms, tree painted %.1f ms, RSS %ld -> %ld KiB (+%ld "
      "KiB)\n",
      dialog.Tree().Count(), loaded, shown, before, after, after - before);

  // Opening the whole first level and scrolling to the end.
  timer.restart();
  dialog.TreeControl().expand(dialog.TreeModel().index(0, 0));
  dialog.TreeControl().scrollToBottom();
  spy.painted = false;
  while (!spy.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
  std::printf("window: first level opened and painted %.1f ms\n",
              static_cast<double>(timer.nsecsElapsed()) / 1e6);

  // The item with the most children, opened with its parents.
  const quarvel::TreeStore& store = dialog.Tree();
  // Stands for "none yet": the first item replaces it whatever its child count. After that only a
  // larger count wins, so the earliest of equals is kept.
  quarvel::TreeItem widest = quarvel::kTreeTop;
  for (quarvel::TreeItem item = 1; item <= store.Count(); ++item)
    if (store.ChildCount(item) > store.ChildCount(widest) || widest == quarvel::kTreeTop)
      widest = item;
  timer.restart();
  // Climbs from the widest item to its root, expanding along the way, and stops at the invalid
  // index that a top item has as parent.
  for (QModelIndex i = dialog.TreeModel().IndexOf(widest); i.isValid(); i = i.parent())
    dialog.TreeControl().expand(i);
  // Rows count from 0, so the last of 500 children is row 499.
  dialog.TreeControl().scrollTo(dialog.TreeModel().index(
      static_cast<int>(store.ChildCount(widest)) - 1, 0, dialog.TreeModel().IndexOf(widest)));
  spy.painted = false;
  while (!spy.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
  std::printf("window: widest item (%u children) opened, scrolled to its end and painted %.1f ms\n",
              store.ChildCount(widest), static_cast<double>(timer.nsecsElapsed()) / 1e6);
  return 0;
}
