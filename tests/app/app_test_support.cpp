/*
 * Drives the real main window in tests, with platform services faked by queues. A test queues a
 * path, clicks a button, and the window's request for a file name takes that path from the queue;
 * message texts and dialog titles pile up for later checks. Models are built as bytes in memory
 * and written to the fixture's folder, and the resulting tree is printed as text to set beside the
 * command line's.
 */
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include "resources.h"
#include "run_command.h"
#include "tree/tree_store.h"

namespace quarvel::test {

int FakeUi::RunModal(QDialog& dialog) {
  dialogsRun.push_back(dialog.windowTitle());
  // A failed wait is recorded but does not stop the run, so `drive` still gets the dialog.
  EXPECT_TRUE(ShowActive(dialog)) << dialog.windowTitle().toStdString() << " never came up";
  if (drive) drive(dialog);
  // Read before close(), which can reject a dialog still open and so set the result itself.
  const int result = dialog.result();
  dialog.close();
  return result;
}

std::vector<QString> FakeUi::BoxTexts() const {
  std::vector<QString> texts;
  for (const Box& b : boxes) texts.push_back(b.text);
  return texts;
}

QString FakeUi::Next(std::deque<QString>& answers) {
  if (answers.empty()) return {};
  QString a = answers.front();
  answers.pop_front();
  return a;
}

namespace {

// Depth first, each parent before its children: an item at depth 2 is indented by four blanks.
void PrintItems(const QAbstractItemModel& model, const QModelIndex& parent, int depth,
                std::string& out) {
  const int rows = model.rowCount(parent);
  for (int row = 0; row < rows; ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    const QByteArray text = model.data(index).toString().toLatin1();
    AppendEscapedText(out,
                      std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    out += '\n';
    if (model.hasChildren(index)) PrintItems(model, index, depth + 1, out);
  }
}

}  // namespace

std::string PrintItemModel(const QAbstractItemModel& model) {
  std::string out;
  PrintItems(model, QModelIndex(), 0, out);
  return out;
}

std::string CliTree(const std::string& file) {
  return RunCommand(Quoted(QUARVEL_CLI) + " load " + Quoted(file) + " tree").out;
}

QString WriteTemp(const QTemporaryDir& dir, const QString& name, const Bytes& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  // The QFile's destructor closes and flushes the file on return, before the caller can open it.
  return path;
}

Bytes ReadBytes(const QString& path) { return ReadFile(QFile::encodeName(path).toStdString()); }

Bytes GeosetModel(std::string_view name, const std::vector<float>& xyz,
                  const std::vector<std::uint16_t>& indices) {
  MdxBuilder geosets;
  geosets.Sized(GeosetBody(xyz, indices));
  return MdxBuilder().Header(4).Chunk("MODL", ModlBody(name)).Chunk("GEOS", geosets);
}

Bytes TextureModel(const std::vector<std::string>& paths) {
  MdxBuilder textures;
  for (const std::string& p : paths) textures.I32(0).Text(p, 256).I32(0).I32(0);
  return MdxBuilder().Header(4).Chunk("MODL", ModlBody("textured")).Chunk("TEXS", textures);
}

bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window, 10000);
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(dir.isValid());
  QDir::setCurrent(dir.path());
  // Each test starts from what a first start sees: nothing remembered.
  QSettings(QStringLiteral("Quarvel"), QStringLiteral("Quarvel")).clear();
  Open();
}

void MainWindowTest::Open() {
  // The new window is built before the assignment destroys the old one, so both briefly share the
  // model and `ui`.
  dialog = std::make_unique<MainDialog>(model, ui);
  dialog->show();
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
}

QPushButton& MainWindowTest::Button(int id) {
  // The cast is unchecked: `id` must name an existing push button.
  return *static_cast<QPushButton*>(res::Control(*dialog, id));
}

void MainWindowTest::Click(int id) { QTest::mouseClick(&Button(id), Qt::LeftButton); }

void MainWindowTest::Menu(int command) {
  // The search reaches into submenus. An action without the property reads as 0, so `command` must
  // not be 0.
  for (QAction* a : dialog->findChild<QMenuBar*>()->findChildren<QAction*>())
    if (a->property("commandId").toInt() == command) return a->trigger();
  ADD_FAILURE() << "no menu item " << command;
}

QString MainWindowTest::Load(const QString& name, const Bytes& bytes) {
  const QString path = WriteTemp(dir, name, bytes);
  // Queued before the click, as an empty queue reads as a cancelled dialog; answers already
  // waiting are used first.
  ui.openAnswers.push_back(path);
  Click(MainDialog::kLoadButton);
  return path;
}

}  // namespace quarvel::test
