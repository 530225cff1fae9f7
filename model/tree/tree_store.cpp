#include "tree/tree_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quarvel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

template <typename T, std::size_t firstBits, std::size_t lastBits>
void TreeStore::Blocks<T, firstBits, lastBits>::Grow() {
  std::size_t bytes = BlockSize(static_cast<int>(blocks_.size())) * sizeof(T);
  void* p;
  if (bytes >= kHugePage / 4 * 3) {  // rounding wastes at most a quarter
    bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    p = std::aligned_alloc(kHugePage, bytes);
    if (p) madvise(p, bytes, MADV_HUGEPAGE);
  } else {
    p = std::malloc(bytes);
  }
  if (!p) throw std::bad_alloc();
  allocated_ += bytes;
  blocks_.push_back(static_cast<T*>(p));
}

template <typename T, std::size_t firstBits, std::size_t lastBits>
TreeStore::Blocks<T, firstBits, lastBits>::~Blocks() {
  for (T* b : blocks_) std::free(b);
}

template class TreeStore::Blocks<TreeStore::Node, 10, 16>;
template class TreeStore::Blocks<char, 14, 21>;

TreeStore::TreeStore() {
  nodes_.Grow();
  nodeTail_ = nodes_.At(0);
  nodeRoom_ = nodes_.Capacity();
  prev_ = nodeTail_;
  *nodeTail_++ = Node{};
  --nodeRoom_;
  count_ = 1;
}

void TreeStore::NextTextBlock(std::size_t needed) {
  // A text never spans two blocks: one that does not fit in what is left of
  // the last block starts the next. No block reaches past what a node can
  // hold as an offset.
  std::size_t at;
  do {
    at = texts_.Capacity();
    if (at + decltype(texts_)::BlockSize(texts_.BlockOf(at)) > kMaxTextBytes)
      throw std::length_error("the tree cannot hold more than 512 TiB of text");
    texts_.Grow();
  } while (texts_.Capacity() - at < needed);
  textTail_ = texts_.At(at);
  textRoom_ = texts_.Capacity() - at;
  textTailOffset_ = at;
}

void TreeStore::NextNodeBlock() {
  if (count_ > kMaxItems)
    throw std::length_error("the tree cannot hold more than 4294967295 items");
  if (count_ >= nodes_.Capacity()) nodes_.Grow();
  nodeTail_ = nodes_.At(count_);
  nodeRoom_ = std::min<std::size_t>(nodes_.Capacity(), kMaxItems + 1) - count_;
}

void TreeStore::SkipTextForTest(std::uint64_t bytes) {
  const std::uint64_t to = textTailOffset_ + bytes;
  while (texts_.Capacity() < to) texts_.Skip();
  textTail_ = nullptr;
  textRoom_ = 0;
  textTailOffset_ = texts_.Capacity();
}

void TreeStore::SkipItemsForTest(std::uint64_t items) {
  const std::uint64_t to = count_ + items;
  while (nodes_.Capacity() < to) nodes_.Skip();
  count_ = nodes_.Capacity();
  nodeTail_ = nullptr;
  nodeRoom_ = 0;
}

TreeItem TreeStore::InsertItem(std::string_view text, TreeItem parent) {
  if (parent >= count_) return kTreeTop;
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  // Room for the node and its text first: either may refuse, and then
  // nothing has changed.
  if (!nodeRoom_) NextNodeBlock();
  const std::uint64_t offset = StoreText(text);
  const auto item = static_cast<std::uint32_t>(count_++);
  Node& n = *nodeTail_++;
  --nodeRoom_;
  n.parent = static_cast<std::uint32_t>(parent);
  n.firstChild = n.lastChild = n.nextSibling = 0;
  n.SetText(offset, text.size());
  // The item inserted just before is often the parent or its last child.
  Node& p = parent == prevItem_ ? *prev_ : At(parent);
  if (p.lastChild) {
    Node& last = p.lastChild == prevItem_ ? *prev_ : At(p.lastChild);
    last.nextSibling = item;
    n.row = last.row + 1;
  } else {
    p.firstChild = item;
    n.row = 0;
  }
  prev_ = &n;
  prevItem_ = item;
  p.lastChild = item;
  ++generation_;
  return item;
}

void TreeStore::SetItemData(TreeItem item, TreeItemData data) {
  if (!Valid(item)) return;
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
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  const std::uint64_t offset = StoreText(text);
  At(item).SetText(offset, text.size());
  ++generation_;
}

std::string_view TreeStore::Text(TreeItem item) const {
  if (!Valid(item)) return {};
  const Node& n = At(item);
  if (!n.textLength) return {};
  return {texts_.At(n.TextOffset()), n.textLength};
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

namespace {

void AppendEscaped(std::string& out, std::string_view text, bool doubleBackslash) {
  static const char kHex[] = "0123456789abcdef";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\' && doubleBackslash) {
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) { AppendEscaped(out, text, true); }

void AppendShownText(std::string& out, std::string_view text) { AppendEscaped(out, text, false); }

void TreeStore::Print(std::string& out) const {
  Print(SIZE_MAX, [&out](std::string_view text) { out.append(text); });
}

void TreeStore::Print(std::size_t blockBytes,
                      const std::function<void(std::string_view)>& write) const {
  std::string out;
  std::size_t depth = 0;
  TreeItem item = At(kTreeTop).firstChild;
  while (item) {
    out.append(depth * 2, ' ');
    AppendEscapedText(out, Text(item));
    out += '\n';
    if (out.size() >= blockBytes) {
      write(out);
      out.clear();
    }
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
      if (depth) --depth;
    }
    if (item) item = At(item).nextSibling;
  }
  if (!out.empty()) write(out);
}

std::size_t TreeStore::MemoryBytes() const {
  return sizeof *this + nodes_.BytesHeld() + texts_.BytesHeld() +
         data_.size() * (sizeof(std::uint32_t) + sizeof(TreeItemData) + 2 * sizeof(void*)) +
         data_.bucket_count() * sizeof(void*);
}

TreeItem TreeStore::Find(const Locator& where) const {
  for (Locator at = where;; at = at.Enclosing()) {
    if (const auto it = places_.find(at); it != places_.end()) return it->second;
    if (at.IsChunk()) return kTreeTop;
  }
}

}  // namespace quarvel
