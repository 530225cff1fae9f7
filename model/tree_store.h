// A compact in-memory tree: nodes in fixed-size blocks, texts in an arena.
// The command line, the tests and the main window all keep the model's tree
// here; the window shows it through an item model of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tree_view.h"

namespace quarvel {

class TreeStore final : public TreeView {
 public:
  TreeStore();

  TreeItem InsertItem(std::string_view text, TreeItem parent) override;
  void SetItemData(TreeItem item, TreeItemData data) override;
  void SetItemText(TreeItem item, std::string_view text) override;
  TreeItem GetSelectedItem() const override { return selected_; }
  TreeItemData GetItemData(TreeItem item) const override;

  void Select(TreeItem item) { selected_ = item; }

  // Number of items, the top level not counted.
  std::size_t Count() const { return count_ - 1; }
  bool Valid(TreeItem item) const { return item != kTreeTop && item < count_; }

  // Navigation; kTreeTop stands for the top level as a parent.
  TreeItem Parent(TreeItem item) const { return At(item).parent; }
  TreeItem FirstChild(TreeItem item) const { return At(item).firstChild; }
  TreeItem NextSibling(TreeItem item) const { return At(item).nextSibling; }
  std::uint32_t Row(TreeItem item) const { return At(item).row; }
  std::uint32_t ChildCount(TreeItem item) const;
  // The child at `row`; walks from the last child looked up when it can, so
  // going through a long list of children in order costs one step each.
  TreeItem ChildAt(TreeItem parent, std::uint32_t row) const;
  // An item's text; texts are kept up to 64 KiB.
  std::string_view Text(TreeItem item) const;

  // The whole tree as text: one item a line, two blanks of indent per level,
  // a backslash as "\\" and every byte below 0x20 and 0x7F as "\xNN".
  void Print(std::string& out) const;

  // Bytes held for items and texts.
  std::size_t MemoryBytes() const;

  // Changes whenever an item is added or relabelled, for views that cache.
  std::uint64_t Generation() const { return generation_; }

 private:
  struct Node {
    std::uint32_t parent;
    std::uint32_t firstChild;
    std::uint32_t lastChild;
    std::uint32_t nextSibling;
    std::uint32_t row;
    std::uint32_t textOffset;
    std::uint32_t textLength;
  };
  static constexpr std::size_t kNodeBlockBits = 12;
  static constexpr std::size_t kNodeBlock = std::size_t{1} << kNodeBlockBits;
  static constexpr std::size_t kTextBlockBits = 16;
  static constexpr std::size_t kTextBlock = std::size_t{1} << kTextBlockBits;

  const Node& At(TreeItem item) const {
    return nodeBlocks_[item >> kNodeBlockBits][item & (kNodeBlock - 1)];
  }
  Node& At(TreeItem item) { return nodeBlocks_[item >> kNodeBlockBits][item & (kNodeBlock - 1)]; }
  std::uint32_t StoreText(std::string_view text);

  std::vector<std::unique_ptr<Node[]>> nodeBlocks_;
  std::vector<std::unique_ptr<char[]>> textBlocks_;
  std::size_t count_ = 0;               // nodes, the top level included
  std::size_t textUsed_ = 0;            // bytes used in the last text block
  std::unordered_map<std::uint32_t, TreeItemData> data_;
  TreeItem selected_ = kTreeTop;
  std::uint64_t generation_ = 0;
  mutable TreeItem lookupParent_ = kTreeTop;
  mutable std::uint32_t lookupRow_ = 0;
  mutable TreeItem lookupItem_ = kTreeTop;
};

}  // namespace quarvel
