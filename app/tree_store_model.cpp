/*
 * Translates between Qt's model indices and the store's item handles. A valid index carries its
 * handle as the internal id, and the invalid index stands for kTreeTop, so structure and texts are
 * read from the store on each request. The top level is the exception: its row count comes from
 * shownTop_, which hides a new branch until ShowNewItems is called, so that call belongs after the
 * branch is built.
 */
#include "tree_store_model.h"

namespace quarvel {

TreeStoreModel::TreeStoreModel(TreeStore& store, QObject* parent)
    : QAbstractItemModel(parent), store_(store) {
  shownTop_ = static_cast<int>(store_.ChildCount(kTreeTop));
}

TreeItem TreeStoreModel::Item(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TreeItem>(index.internalId()) : kTreeTop;
}

QModelIndex TreeStoreModel::IndexOf(TreeItem item) const {
  if (!store_.Valid(item)) return {};
  const TreeItem parent = store_.Parent(item);
  const auto row = static_cast<int>(store_.Row(item));
  // With shownTop_ at 1, the top-level item in row 1 gets no index yet.
  if (parent == kTreeTop && row >= shownTop_) return {};
  return createIndex(row, 0, static_cast<quintptr>(item));
}

void TreeStoreModel::ShowNewItems() {
  const auto top = static_cast<int>(store_.ChildCount(kTreeTop));
  if (top <= shownTop_) return;
  // Both ends are inclusive: going from 1 shown to 3 announces rows 1 to 2. shownTop_ must change
  // between the two calls, because rowCount reports it to the views.
  beginInsertRows({}, shownTop_, top - 1);
  shownTop_ = top;
  endInsertRows();
}

void TreeStoreModel::Relabel(TreeItem item, std::string_view text) {
  store_.SetItemText(item, text);
  const QModelIndex index = IndexOf(item);
  // An item without an index is relabelled silently; the views read its text once it is shown.
  if (index.isValid()) emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

QModelIndex TreeStoreModel::index(int row, int column, const QModelIndex& parent) const {
  // rowCount bounds the row, so unannounced top-level items are refused here too.
  if (row < 0 || column != 0 || row >= rowCount(parent)) return {};
  const TreeItem item = store_.ChildAt(Item(parent), static_cast<std::uint32_t>(row));
  return item == kTreeTop ? QModelIndex() : createIndex(row, 0, static_cast<quintptr>(item));
}

QModelIndex TreeStoreModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  // The child's index holds only its own handle, so the parent's row is looked up afresh.
  return IndexOf(store_.Parent(Item(child)));
}

int TreeStoreModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return shownTop_;
  if (parent.column() != 0) return 0;
  return static_cast<int>(store_.ChildCount(Item(parent)));
}

int TreeStoreModel::columnCount(const QModelIndex&) const { return 1; }

bool TreeStoreModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return shownTop_ > 0;
  return parent.column() == 0 && store_.FirstChild(Item(parent)) != kTreeTop;
}

QVariant TreeStoreModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return LabelText(store_.Text(Item(index)));
}

bool TreeStoreModel::setData(const QModelIndex&, const QVariant&, int) { return false; }

Qt::ItemFlags TreeStoreModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  // Items of a finished branch never gain children: the view can skip asking.
  if (!store_.FirstChild(Item(index))) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

}  // namespace quarvel
