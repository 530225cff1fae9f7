/*
 * Lists the findings of a model check in a sortable window and leads from a row back to the tree.
 * Refresh runs the check, keeps the findings in a vector and builds one row for each, which
 * remembers its index there. Activating a row goes through Open, which fetches the finding by that
 * index, has TreeItemOf look for a matching tree item and hands it to the callback. Rows and
 * findings must be replaced together, as an index holds only for the run that made it.
 */
#include "check_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tree/text_format.h"
#include "tree/tree_store.h"
#include "tree_store_model.h"

namespace quarvel {

namespace {

// A row that sorts by severity in the level column, by the check's own
// order (the order of the model's parts) in the place column, and by text
// in the sentence column; ties keep the check's order.
class FindingItem final : public QTreeWidgetItem {
 public:
  FindingItem(std::size_t index, CheckLevel level) : index_(index), level_(level) {}
  std::size_t Index() const { return index_; }

  bool operator<(const QTreeWidgetItem& other) const override {
    // The cast relies on Refresh: the list holds either finding rows or the one plain placeholder
    // row, which then has nothing to be compared with.
    const auto& o = static_cast<const FindingItem&>(other);
    const int column = treeWidget() ? treeWidget()->sortColumn() : CheckDialog::kLevelColumn;
    if (column == CheckDialog::kLevelColumn && level_ != o.level_) return level_ < o.level_;
    if (column == CheckDialog::kSentenceColumn) {
      const int order = text(column).compare(o.text(column));
      if (order != 0) return order < 0;
    }
    // Indexes differ between the rows of one run, so the order never depends on how the sort
    // treats equal rows.
    return index_ < o.index_;
  }

 private:
  std::size_t index_;
  CheckLevel level_;
};

QIcon LevelIcon(CheckLevel level) {
  QStyle* style = QApplication::style();
  switch (level) {
    case CheckLevel::kError:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case CheckLevel::kWarning:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case CheckLevel::kUnused:
      break;
  }
  // kUnused and a value the switch does not name both get the information icon.
  return style->standardIcon(QStyle::SP_MessageBoxInformation);
}

}  // namespace

TreeItem TreeItemOf(const TreeStore& tree, const CheckFinding& finding) {
  if (const TreeItem item = tree.Find(finding.where); tree.Valid(item)) return item;
  const std::string_view tag = FixedText(finding.chunk.data(), finding.chunk.size());
  const std::uint32_t roots = tree.ChildCount(kTreeTop);
  // A chunk tag is four characters; a shorter one names no chunk. The test for no roots also keeps
  // roots - 1 below from wrapping round, as the count is unsigned.
  if (tag.size() != 4 || roots == 0) return kTreeTop;
  const TreeItem root = tree.ChildAt(kTreeTop, roots - 1);
  // Only the first four characters are compared, so a heading may go on with other text after the
  // tag.
  for (TreeItem child = tree.FirstChild(root); child != kTreeTop; child = tree.NextSibling(child))
    if (tree.Text(child).substr(0, 4) == tag) return child;
  return kTreeTop;
}

CheckDialog::CheckDialog(const Model& model, const TreeStore& tree,
                         std::function<void(TreeItem)> select, QWidget* parent)
    : QDialog(parent), model_(model), tree_(tree), select_(std::move(select)) {
  setWindowTitle(QStringLiteral("Check Model"));
  summary_ = new QLabel(this);
  list_ = new QTreeWidget(this);
  list_->setColumnCount(3);
  list_->setHeaderLabels(
      {QStringLiteral("Level"), QStringLiteral("Place"), QStringLiteral("Finding")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setWordWrap(false);
  list_->setSortingEnabled(true);
  list_->header()->setStretchLastSection(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { Open(item); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(list_);
  // F7 in this window too checks again.
  auto* again = new QShortcut(QKeySequence(Qt::Key_F7), this);
  connect(again, &QShortcut::activated, this, [this] { Refresh(); });
  resize(760, 380);
  Refresh();
}

void CheckDialog::Refresh() {
  // Every load adds a root to the tree: with none, there is no model whose
  // lack of faults the window could claim.
  const bool loaded = tree_.ChildCount(kTreeTop) > 0;
  findings_.clear();
  if (loaded) findings_ = CheckModel(model_);
  const QString empty =
      loaded ? QStringLiteral("No faults found") : QStringLiteral("No model loaded");
  list_->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(findings_.size()));
  for (std::size_t i = 0; i < findings_.size(); ++i) {
    const CheckFinding& f = findings_[i];
    // The index is the finding's place in findings_, not the row's place in the list, so it still
    // holds after the user sorts by another column.
    auto* row = new FindingItem(i, f.level);
    const std::string_view level = LevelName(f.level);
    row->setText(kLevelColumn,
                 QString::fromLatin1(level.data(), static_cast<qsizetype>(level.size())));
    row->setIcon(kLevelColumn, LevelIcon(f.level));
    // Names and paths are bytes of the file, shown as the tree shows them.
    row->setText(kPlaceColumn, LabelText(f.place));
    row->setText(kSentenceColumn, LabelText(f.sentence));
    row->setToolTip(kSentenceColumn, LabelText(f.sentence));
    rows.push_back(row);
  }
  if (rows.empty()) {
    // The empty list says so itself; the row cannot be chosen.
    auto* none = new QTreeWidgetItem(QStringList{empty});
    none->setFlags(Qt::NoItemFlags);
    rows.push_back(none);
  }
  list_->addTopLevelItems(rows);
  // A span can only be set on a row that is already in the widget, so this follows the insertion.
  if (findings_.empty()) rows.front()->setFirstColumnSpanned(true);
  // Each run goes back to the order by level, whatever column the user had sorted by.
  list_->sortByColumn(kLevelColumn, Qt::AscendingOrder);
  list_->resizeColumnToContents(kLevelColumn);
  list_->resizeColumnToContents(kPlaceColumn);
  if (findings_.empty()) {
    summary_->setText(empty);
  } else {
    const std::string summary = SummaryLine(CountFindings(findings_));
    summary_->setText(QString::fromStdString(summary) +
                      QStringLiteral(" (double-click a finding to show it in the tree)"));
  }
}

void CheckDialog::Open(QTreeWidgetItem* item) {
  // The placeholder row is a plain item, so the cast gives null and opening it does nothing.
  const auto* row = dynamic_cast<FindingItem*>(item);
  if (row == nullptr) return;
  const std::size_t index = row->Index();
  if (index >= findings_.size()) return;
  const TreeItem shown = TreeItemOf(tree_, findings_[index]);
  if (shown != kTreeTop && select_) select_(shown);
}

}  // namespace quarvel
