// The shape every geoset block shares: a four-byte tag, a count, that many
// elements of one fixed wire shape and, for some, a few words after them.
// A block states its shape once, in a BlockLayout; reading, writing, sizing
// and the tree are walks over it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "io/chunk_size.h"
#include "tree/text_format.h"
#include "tree/tree_view.h"

namespace quarvel {

// What the count says of the elements that follow it.
enum class CountOf : std::uint8_t {
  kElements,  // that many elements follow; a count of 0 or less, none
  kNothing,   // no elements follow, whatever the count
};

// Where the tree shows the count, under the block's heading.
enum class CountShown : std::uint8_t {
  kHidden,  // not at all
  kInline,  // one line, the label and the count: "VertexNum: 12"
  kUnder,   // the label, and the count under it
  kBeside,  // the label, and the count after it on the same level
};

// The words some blocks carry after their elements, read and written as
// they lie: a member of the block of one or more 32-bit words.
template <typename Block>
struct TrailerWords {
  std::size_t bytes = 0;
  void (*read)(Block&, const std::uint8_t*) = nullptr;
  void (*write)(const Block&, ByteWriter&) = nullptr;
  // Each word shown under this label, or not shown when null.
  const char* label = nullptr;
  std::int32_t (*word)(const Block&, std::size_t) = nullptr;
};

// The trailer of a block: its member `member`, shown under `label` if given.
template <auto member, typename Block>
constexpr TrailerWords<Block> WordsAt(const char* label = nullptr) {
  return {sizeof(std::declval<Block&>().*member),
          [](Block& b, const std::uint8_t* p) { std::memcpy(&(b.*member), p, sizeof(b.*member)); },
          [](const Block& b, ByteWriter& w) { w.Bytes(&(b.*member), sizeof(b.*member)); }, label,
          [](const Block& b, std::size_t i) {
            std::int32_t v;
            std::memcpy(&v, reinterpret_cast<const char*>(&(b.*member)) + 4 * i, 4);
            return v;
          }};
}

// A block's description, in file order: tag, count, elements of `components`
// values of T each (one array per component, so a position's x, y and z lie
// in three arrays; in the file an element's components lie together), the
// trailer; then how the tree shows it.
template <typename Block, typename T, std::size_t components>
struct BlockLayout {
  using Component = T;
  static constexpr std::size_t kComponents = components;
  static constexpr std::size_t kElementBytes = components * sizeof(T);

  std::array<char, 4> tag;
  CountOf countOf = CountOf::kElements;
  std::array<std::vector<T> Block::*, components> columns{};
  TrailerWords<Block> trailer{};

  const char* heading = "";
  // Its keyword in the MDL text form; empty for none.
  const char* mdl = "";
  CountShown countShown = CountShown::kHidden;
  const char* countLabel = "";
  // A tree item stands for this many elements; elements short of a whole
  // item are not shown.
  std::size_t itemElements = 1;
  // When set, a line of this label and the count in whole items follows the
  // count ("PlaneNum: 4" for twelve corners).
  const char* itemCountLabel = nullptr;
  // Shows the item whose first element is `first` under the heading.
  void (*showItem)(TreeView&, TreeItem heading, const Block&,
                   std::size_t first) = [](TreeView&, TreeItem, const Block&, std::size_t) {};
};

// The layout type a block's Layout() returns.
template <typename Block>
using LayoutOf = decltype(Block::Layout());

// The block itself: Block derives from CountedBlock<Block> and holds the
// arrays its layout names; Block::Layout() returns the layout.
template <typename Block>
struct CountedBlock {
  // The tag as read: blocks are taken by position, and a tag that is not
  // the usual one is written back as it was.
  std::array<char, 4> tag = Block::Layout().tag;
  std::int32_t count = 0;  // as read; a negative count holds no elements

  // Tag, count, elements and trailer; false, with the block left empty,
  // when they do not fit in what is left. The tag is not compared.
  bool Read(ByteReader& r) {
    using Layout = LayoutOf<Block>;
    constexpr Layout layout = Block::Layout();
    constexpr std::size_t kElementBytes = Layout::kElementBytes;
    Block& self = static_cast<Block&>(*this);
    self = Block{};
    // A block of no elements takes its trailer with its head, in one read.
    const bool counted = layout.countOf == CountOf::kElements;
    const std::uint8_t* head = r.Take(8 + (counted ? 0 : layout.trailer.bytes));
    if (!head) return false;
    std::int32_t n;
    std::memcpy(&n, head + 4, 4);
    const std::size_t elements = counted && n > 0 ? static_cast<std::size_t>(n) : 0;
    if (!r.Fits(static_cast<std::int64_t>(elements), kElementBytes)) return false;
    const std::uint8_t* p = r.Take(elements * kElementBytes);
    const std::uint8_t* trailer = counted ? r.Take(layout.trailer.bytes) : head + 8;
    if (!trailer) return false;
    std::memcpy(tag.data(), head, 4);
    count = n;
    ReadElements(self, p, elements);
    if constexpr (layout.trailer.bytes > 0) layout.trailer.read(self, trailer);
    return true;
  }

  void Write(ByteWriter& w) const {
    using Layout = LayoutOf<Block>;
    constexpr Layout layout = Block::Layout();
    constexpr std::size_t kElementBytes = Layout::kElementBytes;
    using Component = typename Layout::Component;
    const Block& self = static_cast<const Block&>(*this);
    w.Bytes(tag.data(), 4);
    w.I32(count);
    const std::size_t elements = Elements();
    if constexpr (Layout::kComponents == 1) {
      const auto& values = self.*layout.columns[0];
      w.Bytes(values.data(), elements * kElementBytes);
    } else if constexpr (Layout::kComponents > 1) {
      std::uint8_t* p = w.Grow(elements * kElementBytes);
      for (std::size_t i = 0; i < elements; ++i)
        for (auto column : layout.columns) {
          std::memcpy(p, (self.*column).data() + i, sizeof(Component));
          p += sizeof(Component);
        }
    }
    if constexpr (layout.trailer.bytes > 0) layout.trailer.write(self, w);
  }

  // The block's bytes in the file: what Write writes.
  std::int32_t DataSize() const {
    using Layout = LayoutOf<Block>;
    return WrapAdd(static_cast<std::int32_t>(8 + Block::Layout().trailer.bytes),
                   static_cast<std::int64_t>(Elements() * Layout::kElementBytes));
  }

  // Returns the block's heading item.
  TreeItem BuildTree(TreeView& tree, TreeItem parent) {
    constexpr auto layout = Block::Layout();
    const Block& self = static_cast<const Block&>(*this);
    const TreeItem headingItem = tree.InsertItem(layout.heading, parent);
    if constexpr (layout.countShown == CountShown::kInline) {
      tree.InsertItem(Text(layout.countLabel).Int(count), headingItem);
    } else if constexpr (layout.countShown == CountShown::kUnder) {
      tree.InsertItem(IntText(count), tree.InsertItem(layout.countLabel, headingItem));
    } else if constexpr (layout.countShown == CountShown::kBeside) {
      tree.InsertItem(layout.countLabel, headingItem);
      tree.InsertItem(IntText(count), headingItem);
    }
    if constexpr (layout.itemCountLabel != nullptr)
      tree.InsertItem(
          Text(layout.itemCountLabel).Int(count / static_cast<std::int32_t>(layout.itemElements)),
          headingItem);
    for (std::size_t i = 0; i + layout.itemElements <= Elements(); i += layout.itemElements)
      layout.showItem(tree, headingItem, self, i);
    if constexpr (layout.trailer.label != nullptr)
      for (std::size_t i = 0; i < layout.trailer.bytes / 4; ++i)
        tree.InsertItem(IntText(layout.trailer.word(self, i)),
                        tree.InsertItem(layout.trailer.label, headingItem));
    return headingItem;
  }

  void Release() { static_cast<Block&>(*this) = Block{}; }

  // The elements held (those of the file, not the count as read).
  std::size_t Elements() const {
    using Layout = LayoutOf<Block>;
    constexpr Layout layout = Block::Layout();
    if constexpr (Layout::kComponents == 0)
      return 0;
    else
      return (static_cast<const Block&>(*this).*layout.columns[0]).size();
  }

 private:
  static void ReadElements(Block& self, const std::uint8_t* p, std::size_t elements) {
    using Layout = LayoutOf<Block>;
    constexpr Layout layout = Block::Layout();
    constexpr std::size_t kComponents = Layout::kComponents, kElementBytes = Layout::kElementBytes;
    using Component = typename Layout::Component;
    if constexpr (kComponents == 1) {
      auto& values = self.*layout.columns[0];
      values.resize(elements);
      if (elements) std::memcpy(values.data(), p, elements * kElementBytes);
    } else if constexpr (kComponents > 1) {
      Component* out[kComponents];
      for (std::size_t c = 0; c < kComponents; ++c) {
        (self.*layout.columns[c]).resize(elements);
        out[c] = (self.*layout.columns[c]).data();
      }
      for (std::size_t i = 0; i < elements; ++i)
        for (std::size_t c = 0; c < kComponents; ++c, p += sizeof(Component))
          std::memcpy(out[c] + i, p, sizeof(Component));
    }
  }
};

// The value under its label: "Matrix" with 4 under it.
inline void ShowUnder(TreeView& tree, TreeItem heading, const char* label, std::int32_t value) {
  tree.InsertItem(IntText(value), tree.InsertItem(label, heading));
}

}  // namespace quarvel
