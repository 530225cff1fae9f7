// Shows a TreeStore in a QTreeView: a thin item model whose indices carry
// the store's item handles. The store holds the texts; nothing is copied.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <string_view>

#include "tree/tree_store.h"

namespace quarvel {

// Tree texts are bytes from the file; each byte is shown as the character
// of the same number, so any text comes back unchanged.
inline QString LabelText(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

class TreeStoreModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TreeStoreModel(TreeStore& store, QObject* parent = nullptr);

  TreeStore& Store() { return store_; }
  TreeItem Item(const QModelIndex& index) const;
  QModelIndex IndexOf(TreeItem item) const;

  // Announces the top-level items added to the store since the last call;
  // a load adds a whole new top-level branch and nothing else.
  void ShowNewItems();
  // Gives an item a new label and tells the views.
  void Relabel(TreeItem item, std::string_view text);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Labels may be opened for editing, but an edit is never taken.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  TreeStore& store_;
  // Top-level items the views know about; the rest are still being built.
  int shownTop_ = 0;
};

}  // namespace quarvel
