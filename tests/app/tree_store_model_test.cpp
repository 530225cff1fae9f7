// The item model over the TreeStore, checked by Qt's own model tester while
// the tree grows and is relabelled.
#include "tree_store_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include "app_test_support.h"

namespace quarvel::test {
namespace {

// Collects what the model tester complains about.
class TesterMessages {
 public:
  // Qt takes a plain function pointer as handler, so the lambda can capture nothing and reaches
  // the list through the static pointer. That pointer is set before the handler is installed, and
  // it serves one live object at a time.
  TesterMessages() {
    messages_ = &messages;
    previous_ =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          if (type != QtDebugMsg) messages_->push_back(text.toStdString());
        });
  }
  // The old handler goes back first; with the pointer cleared first, a message in between would be
  // written through null.
  ~TesterMessages() {
    qInstallMessageHandler(previous_);
    messages_ = nullptr;
  }
  std::vector<std::string> messages;

 private:
  static inline std::vector<std::string>* messages_ = nullptr;
  QtMessageHandler previous_;
};

// Two levels below a root, as a load builds them.
TreeItem AddBranch(TreeStore& store, std::string_view root, int children) {
  // With 2 children this makes five items: the root, "Label 0" over "0" and "Label 1" over "10".
  const TreeItem r = store.InsertItem(root, kTreeTop);
  for (int i = 0; i < children; ++i) {
    const TreeItem label = store.InsertItem("Label " + std::to_string(i), r);
    store.InsertItem(std::to_string(i * 10), label);
  }
  return r;
}

TEST(TreeStoreModel, ShowsTheStoreItemForItemAsItGrows) {
  TesterMessages log;
  TreeStore store;
  AddBranch(store, "MDX Model - 4", 3);
  TreeStoreModel model(store);
  // In Warning mode the tester reports through Qt's message handler, so its complaints land in
  // `log`, which must exist before it.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QTreeView view;
  view.setModel(&model);
  view.expandAll();

  std::string printed;
  store.Print(printed);
  EXPECT_EQ(PrintItemModel(model), printed);

  // A second load's branch stays hidden until it is announced, then comes
  // after the first.
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  AddBranch(store, "MDX Model - 9", 500);
  // The store already holds the new branch, but the row count stays put until ShowNewItems, as
  // views must hear of rows before they see them.
  EXPECT_EQ(model.rowCount(), 1);
  model.ShowNewItems();
  ASSERT_EQ(inserted.count(), 1);
  // The arguments are parent, first and last row. Both rows are 1: the branch is announced as a
  // single top row, although it brings 1001 items.
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
  EXPECT_EQ(inserted.at(0).at(2).toInt(), 1);
  model.ShowNewItems();  // nothing new: nothing announced
  EXPECT_EQ(inserted.count(), 1);
  printed.clear();
  store.Print(printed);
  EXPECT_EQ(PrintItemModel(model), printed);
  view.expandAll();

  // Indices and handles convert both ways, parents included.
  const QModelIndex second = model.index(1, 0);
  // Row 499 is "Label 499", whose one child holds 499 * 10.
  const QModelIndex deep = model.index(0, 0, model.index(499, 0, second));
  EXPECT_EQ(deep.data().toString(), QStringLiteral("4990"));
  EXPECT_EQ(model.IndexOf(model.Item(deep)), deep);
  EXPECT_EQ(deep.parent().parent(), second);
  EXPECT_FALSE(model.index(500, 0, second).isValid());
  EXPECT_FALSE(model.index(0, 1, second).isValid());
  // The flag lets a view skip looking for children, so it must be set on a leaf and absent from a
  // parent.
  EXPECT_EQ(model.flags(deep) & Qt::ItemNeverHasChildren, Qt::ItemNeverHasChildren);
  EXPECT_FALSE(model.flags(second) & Qt::ItemNeverHasChildren);

  EXPECT_EQ(log.messages, std::vector<std::string>{});
}

TEST(TreeStoreModel, RelabelTellsTheViewsAndAnEditIsNeverTaken) {
  TesterMessages log;
  TreeStore store;
  AddBranch(store, "root", 2);
  TreeStoreModel model(store);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  // The "10" under "Label 1". The index is kept across the relabel, which changes text and moves
  // no rows.
  const QModelIndex value = model.index(0, 0, model.index(1, 0, model.index(0, 0)));

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.Relabel(model.Item(value), "renamed");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex(), value);
  EXPECT_EQ(value.data().toString(), QStringLiteral("renamed"));
  EXPECT_EQ(store.Text(model.Item(value)), "renamed");

  EXPECT_TRUE(model.flags(value) & Qt::ItemIsEditable);
  // The item is editable so that an editor can open, yet setData refuses the text; Relabel is what
  // changes a label.
  EXPECT_FALSE(model.setData(value, QStringLiteral("typed"), Qt::EditRole));
  EXPECT_EQ(value.data(Qt::EditRole).toString(), QStringLiteral("renamed"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(log.messages, std::vector<std::string>{});
}

TEST(TreeStoreModel, EveryByteOfALabelComesBack) {
  std::string bytes;
  // Starts at 1, leaving the null byte out.
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  TreeStore store;
  store.InsertItem(bytes, kTreeTop);
  TreeStoreModel model(store);
  // Latin-1 maps bytes to the first 256 code points one to one, so the round trip works; decoding
  // as UTF-8 would mangle the bytes from 0x80 up.
  EXPECT_EQ(model.index(0, 0).data().toString().toLatin1().toStdString(), bytes);
}

}  // namespace
}  // namespace quarvel::test
