/*
 * Builds and walks a tree whose nodes refer to one another by 32-bit index, with the label bytes
 * appended to separate text blocks. An insert stores the label, hangs the new node after its
 * parent's last child and gives it the next row; lookups and printing then follow those links.
 * Nodes are never removed or moved, so handles, rows and the remembered child lookup stay true as
 * the tree grows.
 */
#include "tree_store.h"

#include <cstring>

namespace quarvel {

TreeStore::TreeStore() {
  nodeBlocks_.emplace_back(new Node[kNodeBlock]);
  // Index 0 goes to the top level, so no item ever gets it and a link of 0 can mean "none".
  At(kTreeTop) = Node{};
  count_ = 1;
}

std::uint32_t TreeStore::StoreText(std::string_view text) {
  // A text never straddles two blocks, since Text returns it as one piece. With 65530 bytes used
  // in block 0, a 10-byte text opens block 1 and gets offset 65536, which Text splits back into
  // block 1, byte 0.
  if (textBlocks_.empty() || kTextBlock - textUsed_ < text.size()) {
    textBlocks_.emplace_back(new char[kTextBlock]);
    textUsed_ = 0;
  }
  std::memcpy(textBlocks_.back().get() + textUsed_, text.data(), text.size());
  auto offset = static_cast<std::uint32_t>(((textBlocks_.size() - 1) << kTextBlockBits) | textUsed_);
  textUsed_ += text.size();
  return offset;
}

TreeItem TreeStore::InsertItem(std::string_view text, TreeItem parent) {
  if (parent != kTreeTop && !Valid(parent)) return kTreeTop;
  if (text.size() > kTextBlock) text = text.substr(0, kTextBlock);
  // The new nodes come uninitialised, so each field must be assigned below.
  if (count_ == nodeBlocks_.size() * kNodeBlock) nodeBlocks_.emplace_back(new Node[kNodeBlock]);
  const auto item = static_cast<std::uint32_t>(count_++);
  Node& p = At(parent);
  Node& n = At(item);
  n.parent = static_cast<std::uint32_t>(parent);
  n.firstChild = n.lastChild = n.nextSibling = 0;
  n.textOffset = StoreText(text);
  n.textLength = static_cast<std::uint32_t>(text.size());
  if (p.lastChild) {
    Node& last = At(p.lastChild);
    last.nextSibling = item;
    n.row = last.row + 1;
  } else {
    p.firstChild = item;
    n.row = 0;
  }
  p.lastChild = item;
  ++generation_;
  return item;
}

void TreeStore::SetItemData(TreeItem item, TreeItemData data) {
  if (!Valid(item)) return;
  // Only nonzero data is kept in the map; GetItemData reads a missing entry as 0.
  if (data)
    data_[static_cast<std::uint32_t>(item)] = data;
  else
    data_.erase(static_cast<std::uint32_t>(item));
}

TreeItemData TreeStore::GetItemData(TreeItem item) const {
  auto it = data_.find(static_cast<std::uint32_t>(item));
  return it == data_.end() ? 0 : it->second;
}

void TreeStore::SetItemText(TreeItem item, std::string_view text) {
  if (!Valid(item)) return;
  if (text.size() > kTextBlock) text = text.substr(0, kTextBlock);
  Node& n = At(item);
  // The old label's bytes stay in their block, so relabelling adds to the memory held.
  n.textOffset = StoreText(text);
  n.textLength = static_cast<std::uint32_t>(text.size());
  ++generation_;
}

std::string_view TreeStore::Text(TreeItem item) const {
  if (!Valid(item)) return {};
  const Node& n = At(item);
  return {textBlocks_[n.textOffset >> kTextBlockBits].get() + (n.textOffset & (kTextBlock - 1)),
          n.textLength};
}

std::uint32_t TreeStore::ChildCount(TreeItem item) const {
  const Node& n = At(item);
  return n.lastChild ? At(n.lastChild).row + 1 : 0;
}

TreeItem TreeStore::ChildAt(TreeItem parent, std::uint32_t row) const {
  if (parent != kTreeTop && !Valid(parent)) return kTreeTop;
  const Node& p = At(parent);
  if (!p.lastChild || row > At(p.lastChild).row) return kTreeTop;
  if (row == At(p.lastChild).row) return p.lastChild;
  TreeItem item = p.firstChild;
  std::uint32_t at = 0;
  // Sibling links only run forward, so the remembered child helps only when it is not past `row`:
  // after row 5, row 6 takes one step, but row 3 starts again at the first child.
  if (lookupParent_ == parent && lookupItem_ && lookupRow_ <= row) {
    item = lookupItem_;
    at = lookupRow_;
  }
  while (at < row) {
    item = At(item).nextSibling;
    ++at;
  }
  lookupParent_ = parent;
  lookupRow_ = row;
  lookupItem_ = item;
  return item;
}

void TreeStore::Print(std::string& out) const {
  static const char kHex[] = "0123456789abcdef";
  std::size_t depth = 0;
  TreeItem item = At(kTreeTop).firstChild;
  while (item) {
    out.append(depth * 2, ' ');
    for (char c : Text(item)) {
      auto b = static_cast<unsigned char>(c);
      if (b == '\\') {
        out += "\\\\";
      } else if (b < 0x20 || b == 0x7F) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      } else {
        out += c;
      }
    }
    out += '\n';
    // Next in tree order: the first child, else the next sibling of the
    // nearest item on the way up that has one.
    const Node& n = At(item);
    if (n.firstChild) {
      item = n.firstChild;
      ++depth;
      continue;
    }
    while (item && !At(item).nextSibling) {
      item = At(item).parent;
      // The climb out of a top-level item arrives here with depth already 0; the guard keeps the
      // unsigned value from wrapping.
      if (depth) --depth;
    }
    if (item) item = At(item).nextSibling;
  }
}

std::size_t TreeStore::MemoryBytes() const {
  return sizeof *this + nodeBlocks_.capacity() * sizeof(nodeBlocks_[0]) +
         nodeBlocks_.size() * kNodeBlock * sizeof(Node) +
         textBlocks_.capacity() * sizeof(textBlocks_[0]) + textBlocks_.size() * kTextBlock +
         data_.size() * (sizeof(std::uint32_t) + sizeof(TreeItemData) + 2 * sizeof(void*)) +
         data_.bucket_count() * sizeof(void*);
}

}  // namespace quarvel
