// The "Check Model" window: the model check's findings with their level,
// place and sentence, sortable by each; a double-click (or Enter) on one
// shows its place in the main window's tree. It stays open beside the main
// window and runs the check again on Refresh.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "model_check.h"
#include "tree/tree_view.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarvel {

class Model;
class TreeStore;

class CheckDialog final : public QDialog {
  Q_OBJECT

 public:
  enum Column : int { kLevelColumn, kPlaceColumn, kSentenceColumn };

  // `select` is given the tree item of a finding the user opens. The model
  // and the tree must outlive the window.
  CheckDialog(const Model& model, const TreeStore& tree, std::function<void(TreeItem)> select,
              QWidget* parent = nullptr);

  // Runs the check on the model as it stands and lists what it finds.
  void Refresh();

  QTreeWidget& List() { return *list_; }
  QLabel& Summary() { return *summary_; }
  const std::vector<CheckFinding>& Findings() const { return findings_; }

 private:
  void Open(QTreeWidgetItem* item);

  const Model& model_;
  const TreeStore& tree_;
  std::function<void(TreeItem)> select_;
  std::vector<CheckFinding> findings_;
  QLabel* summary_ = nullptr;
  QTreeWidget* list_ = nullptr;
};

// The tree item that shows a finding's place, or the nearest place that
// holds it, else the heading of its chunk under the newest top-level item;
// kTreeTop when the tree shows neither.
TreeItem TreeItemOf(const TreeStore& tree, const CheckFinding& finding);

}  // namespace quarvel
