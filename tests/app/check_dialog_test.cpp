// The Check Model window over the real main window: opened from the Edit
// menu or with F7, its findings listed and sorted by level, "No faults
// found" for a clean model ("No model loaded" before any), and a
// double-click showing a finding's place in the main window's tree.
#include "check_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>

#include "app_test_support.h"
#include "check_fixtures.h"
#include "main_dialog.h"
#include "resources.h"

namespace quarvel::test {
namespace {

// Lets events run until `done` holds, for at most `ms`; whether it held.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Faults of each level, and one in a chunk the tree shows as bytes only.
Bytes FaultyModel() {
  ModelSpec spec;
  spec.textures.push_back({0, "Textures\\Spare.blp"});
  spec.textureAnimations = {Inclusive(KeysTrack("KTAT", kCleanKeyFrames, 3))};
  spec.geosets[0].faces = {0, 1, 9};
  spec.geosets[0].extents = 1;
  spec.bones = {ModelSpec::BoneRecord(NodeRecord("Root", 0, 0, 0x100))};
  return spec.Build();
}

class CheckWindow : public MainWindowTest {
 protected:
  void Load(const Bytes& bytes) { MainWindowTest::Load(QStringLiteral("model.mdx"), bytes); }
  // The check window, once it shows.
  CheckDialog* Window() {
    CheckDialog* window = nullptr;
    WaitUntil([&] {
      window = main->findChild<CheckDialog*>();
      return window != nullptr && window->isVisible();
    });
    return window;
  }
  static std::vector<std::string> Column(QTreeWidget& list, int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      texts.push_back(list.topLevelItem(i)->text(column).toStdString());
    return texts;
  }
  static void ClickHeader(QTreeWidget& list, int column) {
    QHeaderView* header = list.header();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }
  // Double-clicks the row whose place is `place`.
  static void OpenRow(QTreeWidget& list, const QString& place) {
    const auto rows = list.findItems(place, Qt::MatchExactly, CheckDialog::kPlaceColumn);
    ASSERT_EQ(rows.size(), 1) << place.toStdString();
    list.scrollToItem(rows[0]);
    const QRect r = list.visualItemRect(rows[0]);
    // A double-click is a click and then the second press.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, r.center());
  }
  TreeItem Current() { return main->TreeModel().Item(main->TreeControl().currentIndex()); }

  // The main window, under the name these tests give it.
  std::unique_ptr<MainDialog>& main = dialog;
};

TEST_F(CheckWindow, TheMenuItemListsEachFindingsLevelPlaceAndSentence) {
  Load(FaultyModel());
  Menu(MainDialog::kMenuCheck);
  CheckDialog* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Check Model"));
  QTreeWidget& list = window->List();
  // Sorted by level as it opens; the check's own order within a level.
  EXPECT_EQ(Column(list, CheckDialog::kLevelColumn),
            (std::vector<std::string>{"error", "error", "warning", "unused", "unused"}));
  EXPECT_EQ(Column(list, CheckDialog::kPlaceColumn),
            (std::vector<std::string>{"GEOS 0", "BONE 0 \"Root\"", "GEOS 0", "TEXS 1", "TXAN 0"}));
  EXPECT_EQ(list.topLevelItem(1)->text(CheckDialog::kSentenceColumn),
            QStringLiteral("It is its own parent: the game may hang or crash moving it."));
  EXPECT_EQ(window->Summary().text().left(31), QStringLiteral("2 errors, 1 warnings, 2 unused "));
  // Every finding of the check, each once.
  std::vector<std::string> lines;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list.topLevelItem(i);
    lines.push_back(
        (row->text(0) + QStringLiteral(": ") + row->text(1) + QStringLiteral(": ") + row->text(2))
            .toStdString());
  }
  std::vector<std::string> expected;
  for (const CheckFinding& f : CheckModel(model)) expected.push_back(FindingLine(f));
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

TEST_F(CheckWindow, SortsByLevelEitherWayAndByPlaceInTheModelsOrder) {
  Load(FaultyModel());
  QTest::keyClick(main.get(), Qt::Key_F7);
  CheckDialog* window = Window();
  ASSERT_NE(window, nullptr);
  QTreeWidget& list = window->List();
  ClickHeader(list, CheckDialog::kLevelColumn);  // the sorted column again: the other way
  ASSERT_TRUE(
      WaitUntil([&] { return list.header()->sortIndicatorOrder() == Qt::DescendingOrder; }));
  EXPECT_EQ(Column(list, CheckDialog::kLevelColumn),
            (std::vector<std::string>{"unused", "unused", "warning", "error", "error"}));
  ClickHeader(list, CheckDialog::kPlaceColumn);
  ASSERT_TRUE(WaitUntil(
      [&] { return list.header()->sortIndicatorSection() == CheckDialog::kPlaceColumn; }));
  EXPECT_EQ(Column(list, CheckDialog::kPlaceColumn),
            (std::vector<std::string>{"TEXS 1", "TXAN 0", "GEOS 0", "GEOS 0", "BONE 0 \"Root\""}));
}

// The empty list tells no model from a clean one: opened before any load
// it says so, and the load that follows checks again.
TEST_F(CheckWindow, SaysNoModelLoadedUntilALoadThenNoFaultsFoundForACleanModel) {
  Menu(MainDialog::kMenuCheck);
  CheckDialog* window = Window();
  ASSERT_NE(window, nullptr);
  for (const QString& expected :
       {QStringLiteral("No model loaded"), QStringLiteral("No faults found")}) {
    SCOPED_TRACE(expected.toStdString());
    if (expected != QStringLiteral("No model loaded")) Load(ModelSpec().Build());
    EXPECT_EQ(window->Summary().text(), expected);
    QTreeWidget& list = window->List();
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.topLevelItem(0)->text(0), expected);
    EXPECT_FALSE(list.topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(window->Findings().empty());
  }
}

TEST_F(CheckWindow, DoubleClickSelectsTheFindingsItemInTheTree) {
  Load(FaultyModel());
  Menu(MainDialog::kMenuCheck);
  CheckDialog* window = Window();
  ASSERT_NE(window, nullptr);
  const TreeStore& tree = main->Tree();
  const struct {
    const char* place;
    const char* itemText;
    int row;  // among its siblings
  } cases[] = {
      {"BONE 0 \"Root\"", "OBJ - Generic object", 2},  // after the bone's two ids
      {"TEXS 1", "Texture", 2},                        // after the size and texture 0
      // TXAN is shown as bytes: its chunk's item.
      {"TXAN 0", "TXAN", 5},  // after the version, MODL, SEQS, MTLS and TEXS
  };
  for (const auto& c : cases) {
    const QString place = QString::fromLatin1(c.place);
    OpenRow(window->List(), place);
    ASSERT_TRUE(WaitUntil([&] {
      return tree.Valid(Current()) && tree.Text(Current()) == c.itemText;
    })) << c.place
        << ": " << (tree.Valid(Current()) ? std::string(tree.Text(Current())) : "none");
    // The very item the finding names, opened and shown.
    for (const CheckFinding& f : window->Findings())
      if (f.place == c.place) {
        EXPECT_EQ(Current(), TreeItemOf(tree, f)) << c.place;
      }
    const QModelIndex current = main->TreeControl().currentIndex();
    EXPECT_EQ(current.row(), c.row) << c.place;
    EXPECT_TRUE(main->TreeControl().isExpanded(current.parent())) << c.place;
  }
}

TEST_F(CheckWindow, LoadingAnotherModelChecksAgain) {
  Load(FaultyModel());
  Menu(MainDialog::kMenuCheck);
  CheckDialog* window = Window();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->List().topLevelItemCount(), 5);
  Load(ModelSpec().Build());
  ASSERT_TRUE(
      WaitUntil([&] { return window->Summary().text() == QStringLiteral("No faults found"); }));
  EXPECT_TRUE(window->Findings().empty());
}

}  // namespace
}  // namespace quarvel::test
