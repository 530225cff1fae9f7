// A compact in-memory tree: nodes in fixed-size blocks, texts in an arena.
// The command line, the tests and the main window all keep the model's tree
// here; the window shows it through an item model of its own.
//
// It holds up to kMaxItems items and kMaxTextBytes bytes of texts (relabels
// included); an insert or relabel past either throws std::length_error and
// leaves the tree as it was, so a label is never shown wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tree/tree_view.h"

namespace quarvel {

// Appends a text as the printed tree shows it: a backslash as "\\" and
// every byte below 0x20 and 0x7F as "\xNN"; every other byte as it is.
void AppendEscapedText(std::string& out, std::string_view text);
// Appends a text as a window shows it: every byte below 0x20 and 0x7F as
// "\xNN", so no control byte of a file reaches a label unseen; a
// backslash stays one, as paths are read there.
void AppendShownText(std::string& out, std::string_view text);

class TreeStore final : public TreeView {
 public:
  // Item handles are kept in 32 bits, and text offsets in 49.
  static constexpr std::uint64_t kMaxItems = (std::uint64_t{1} << 32) - 1;
  static constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 49;

  TreeStore();

  TreeItem InsertItem(std::string_view text, TreeItem parent) override;
  void SetItemData(TreeItem item, TreeItemData data) override;
  void SetItemText(TreeItem item, std::string_view text) override;
  TreeItem GetSelectedItem() const override { return selected_; }
  TreeItemData GetItemData(TreeItem item) const override;
  // The items of an earlier load are neither bound nor found by place.
  void ClearItemData() override {
    data_.clear();
    places_.clear();
  }
  void Locate(TreeItem item, const Locator& where) override { places_[where] = item; }
  // The item that shows `where`, or else the nearest place that holds it
  // (the record for its track, the chunk for its record); kTreeTop when
  // not even the chunk is shown.
  TreeItem Find(const Locator& where) const;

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
  // An item's text; texts are kept up to 16 KiB (kMaxText).
  std::string_view Text(TreeItem item) const;

  // The whole tree as text: one item a line, two blanks of indent per level,
  // a backslash as "\\" and every byte below 0x20 and 0x7F as "\xNN".
  void Print(std::string& out) const;
  // The same text, handed to `write` in blocks of at least `blockBytes`
  // (the last one shorter), so that a large tree never stands whole in
  // memory.
  void Print(std::size_t blockBytes, const std::function<void(std::string_view)>& write) const;

  // Bytes held for items and texts.
  std::size_t MemoryBytes() const;

  // Changes whenever an item is added or relabelled, for views that cache.
  std::uint64_t Generation() const { return generation_; }

  // For tests of the limits: the texts, or the items, added next lie at
  // least `bytes`, or `items`, further on, as if that much had been added,
  // with no memory behind what was skipped. Skipped items must never be
  // named.
  void SkipTextForTest(std::uint64_t bytes);
  void SkipItemsForTest(std::uint64_t items);

 private:
  struct Node {
    std::uint32_t parent;
    std::uint32_t firstChild;
    std::uint32_t lastChild;
    std::uint32_t nextSibling;
    std::uint32_t row;
    // The text's offset in the arena, split so that a node stays 28 bytes:
    // its low 32 bits, then its high 17 bits beside the length (at most
    // kMaxText, 15 bits).
    std::uint32_t textLow;
    std::uint32_t textHigh : 17;
    std::uint32_t textLength : 15;
    std::uint64_t TextOffset() const { return textLow | std::uint64_t{textHigh} << 32; }
    void SetText(std::uint64_t offset, std::size_t length) {
      textLow = static_cast<std::uint32_t>(offset);
      textHigh = static_cast<std::uint32_t>(offset >> 32);
      textLength = static_cast<std::uint32_t>(length);
    }
  };
  static_assert(sizeof(Node) == 28, "the memory figure rests on 28-byte nodes");

  // Storage in blocks that double in size up to 2^lastBits elements and
  // stay at that size from then on: an index finds its block with a bit
  // scan or a shift, nothing ever moves, a large tree holds at most one
  // block unused, and large blocks ask for huge pages (a large model's tree
  // would otherwise spend much of its loading time faulting in small pages).
  template <typename T, std::size_t firstBits, std::size_t lastBits>
  class Blocks {
   public:
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    ~Blocks();
    static constexpr int kGrowing = static_cast<int>(lastBits - firstBits);  // doubling blocks
    static constexpr std::size_t kGrowingEnd =
        (std::size_t{1} << firstBits) * ((std::size_t{1} << kGrowing) - 1);
    static int BlockOf(std::size_t i) {
      if (i >= kGrowingEnd) return kGrowing + static_cast<int>((i - kGrowingEnd) >> lastBits);
      return 63 - __builtin_clzll(static_cast<unsigned long long>((i >> firstBits) + 1));
    }
    static std::size_t BlockStart(int k) {
      if (k >= kGrowing) return kGrowingEnd + (static_cast<std::size_t>(k - kGrowing) << lastBits);
      return (std::size_t{1} << firstBits) * ((std::size_t{1} << k) - 1);
    }
    static std::size_t BlockSize(int k) {
      return std::size_t{1} << (k >= kGrowing ? lastBits : firstBits + static_cast<std::size_t>(k));
    }
    T* At(std::size_t i) const {
      const int k = BlockOf(i);
      return blocks_[k] + (i - BlockStart(k));
    }
    std::size_t Capacity() const { return BlockStart(static_cast<int>(blocks_.size())); }
    void Grow();                                 // adds the next block
    void Skip() { blocks_.push_back(nullptr); }  // the next block's indices, with no memory
    std::size_t BytesHeld() const { return allocated_ + blocks_.capacity() * sizeof(T*); }

   private:
    std::vector<T*> blocks_;
    std::size_t allocated_ = 0;
  };

  static constexpr std::size_t kMaxText = std::size_t{1}
                                          << 14;  // bytes of one text, the first text block's size
  static_assert(kMaxText < (1u << 15), "a text's length must fit its 15 bits");

  const Node& At(TreeItem item) const { return *nodes_.At(item); }
  Node& At(TreeItem item) { return *nodes_.At(item); }
  std::uint64_t StoreText(std::string_view text) {
    if (textRoom_ < text.size()) NextTextBlock(text.size());
    std::memcpy(textTail_, text.data(), text.size());
    textTail_ += text.size();
    textRoom_ -= text.size();
    const std::uint64_t offset = textTailOffset_;
    textTailOffset_ += text.size();
    return offset;
  }
  void NextTextBlock(std::size_t needed);
  void NextNodeBlock();

  Blocks<Node, 10, 16> nodes_;  // 1024 nodes first, 65536 at most
  Blocks<char, 14, 21> texts_;  // 16 KiB first, 2 MiB at most
  std::size_t count_ = 0;       // nodes, the top level included
  // Where the next item and the next text go, and the room left there.
  Node* nodeTail_ = nullptr;
  std::size_t nodeRoom_ = 0;
  char* textTail_ = nullptr;
  std::size_t textRoom_ = 0;
  std::uint64_t textTailOffset_ = 0;
  Node* prev_ = nullptr;  // the item inserted last
  TreeItem prevItem_ = kTreeTop;
  std::unordered_map<Locator, TreeItem, LocatorHash> places_;
  std::unordered_map<std::uint32_t, TreeItemData> data_;
  TreeItem selected_ = kTreeTop;
  std::uint64_t generation_ = 0;
  mutable TreeItem lookupParent_ = kTreeTop;
  mutable std::uint32_t lookupRow_ = 0;
  mutable TreeItem lookupItem_ = kTreeTop;
};

}  // namespace quarvel
