// The main window resizes: the tree takes what the window gains, the row
// under it keeps to the bottom, its buttons to the right, and the size the
// window was left at comes back at the next start.
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "app_test_support.h"

namespace quarvel::test {
namespace {

using MainWindowSize = MainWindowTest;

TEST_F(MainWindowSize, OpensAtTheTemplatesSizeAndGrowsTheTreeWithTheWindow) {
  EXPECT_EQ(dialog->size(), QSize(629, 453)) << "the template's size, nothing remembered";
  EXPECT_GT(dialog->maximumWidth(), 4000);
  const QSize start = dialog->size();
  const QRect tree = Tree().geometry();
  const QRect edit = Edit().geometry();
  const QRect exit = Button(MainDialog::kExitButton).geometry();
  const QRect view = Button(MainDialog::kViewButton).geometry();
  auto* bar = dialog->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);

  dialog->resize(1100, 800);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->size() == QSize(1100, 800); }, 5000));
  const int dx = 1100 - start.width(), dy = 800 - start.height();
  EXPECT_EQ(Tree().geometry(), QRect(tree.topLeft(), tree.size() + QSize(dx, dy)));
  EXPECT_EQ(Edit().geometry(), QRect(edit.x(), edit.y() + dy, edit.width() + dx, edit.height()));
  EXPECT_EQ(Button(MainDialog::kExitButton).geometry(), exit.translated(dx, dy));
  EXPECT_EQ(Button(MainDialog::kViewButton).geometry(), view.translated(dx, dy));
  EXPECT_EQ(bar->width(), 1100);
  // Nothing overlaps the tree.
  EXPECT_LT(Tree().geometry().bottom(), Edit().geometry().top());

  // Left at that size, it comes back at it.
  Click(MainDialog::kExitButton);
  EXPECT_FALSE(dialog->isVisible());
  Open();
  if (HasFatalFailure()) return;
  EXPECT_EQ(dialog->size(), QSize(1100, 800));
  EXPECT_EQ(Tree().geometry(), QRect(tree.topLeft(), tree.size() + QSize(dx, dy)));
}

}  // namespace
}  // namespace quarvel::test
