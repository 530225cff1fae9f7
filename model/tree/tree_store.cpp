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

// Whether a byte prints as something else than itself.
bool NeedsEscape(unsigned char b, bool doubleBackslash) {
  return b < 0x20 || b == 0x7F || (b == '\\' && doubleBackslash);
}

void AppendEscaped(std::string& out, std::string_view text, bool doubleBackslash) {
  static const char kHex[] = "0123456789abcdef";
  // Nearly every text prints as it is: then it goes in at once.
  std::size_t plain = 0;
  while (plain < text.size() &&
         !NeedsEscape(static_cast<unsigned char>(text[plain]), doubleBackslash))
    ++plain;
  out.append(text.data(), plain);
  for (char c : text.substr(plain)) {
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

namespace {

// Whether none of the eight bytes prints as something else than itself:
// none below 0x20, none 0x7F, and (when backslashes double) none '\\'.
// Each test is exact for the word as a whole.
bool PlainWord(std::uint64_t x) {
  constexpr std::uint64_t k01 = 0x0101010101010101u, k80 = 0x8080808080808080u;
  const auto zeroByte = [](std::uint64_t v) { return (v - k01) & ~v & k80; };
  return (((x - k01 * 0x20) & ~x & k80) | zeroByte(x ^ (k01 * 0x7F)) |
          zeroByte(x ^ (k01 * '\\'))) == 0;
}

// Writes the text escaped at `p`, which has room for 4 bytes a byte of it;
// returns the end.
char* PutEscaped(char* p, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::size_t i = 0;
  // Eight bytes at a time while they print as they are.
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (!PlainWord(word)) break;
    std::memcpy(p, &word, 8);
    p += 8;
  }
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\\') {
      *p++ = '\\';
      *p++ = '\\';
    } else if (b < 0x20 || b == 0x7F) {
      *p++ = '\\';
      *p++ = 'x';
      *p++ = kHex[b >> 4];
      *p++ = kHex[b & 15];
    } else {
      *p++ = static_cast<char>(b);
    }
  }
  return p;
}

}  // namespace

void TreeStore::Print(std::size_t blockBytes,
                      const std::function<void(std::string_view)>& write) const {
  // Lines are written straight into one buffer, handed on whenever it holds
  // a block; a line is at most its indent, four bytes a byte of its text
  // and the line end.
  std::string out;
  std::size_t used = 0;
  std::size_t depth = 0;
  TreeItem item = At(kTreeTop).firstChild;
  while (item) {
    const Node& n = At(item);
    const std::string_view text =
        n.textLength ? std::string_view(texts_.At(n.TextOffset()), n.textLength)
                     : std::string_view();
    const std::size_t most = 2 * depth + 4 * text.size() + 1;
    if (out.size() - used < most)
      out.resize(std::max(used + most, std::min<std::size_t>(blockBytes, 1u << 20) + most));
    char* p = out.data() + used;
    std::memset(p, ' ', 2 * depth);
    p = PutEscaped(p + 2 * depth, text);
    *p++ = '\n';
    used = static_cast<std::size_t>(p - out.data());
    if (used >= blockBytes) {
      write(std::string_view(out.data(), used));
      used = 0;
    }
    // Next in tree order: the first child, else the next sibling of the
    // nearest item on the way up that has one.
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
  if (used) write(std::string_view(out.data(), used));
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
