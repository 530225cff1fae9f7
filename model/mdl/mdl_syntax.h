// The MDL text as a generic tree, for the record readers to query. It knows
// no record: only statements, blocks, list elements and track keys.
//
//   item       statement | key | value
//   statement  ["static"] Keyword value* ["{" item* "}"] [","]
//   key        number ":" value [","] (InTan-or-OutTan statement)*
//   value      number | string | Keyword | vector
//   vector     "{" (value [","])* "}"
//
// A statement with braces is a block: `Bone "Root" { ... }`, `Vertices 32
// { ... }`, `Faces 1 750 { ... }`, and also `MinimumExtent { 1, 2, 3 }` (its
// items are then three numbers). A bare keyword inside braces is a statement
// without values (`TwoSided,`, `Hermite,`, the `Translation` of
// `DontInherit { Translation }`). Braces without a keyword are a vector: a
// list element (`{ x, y, z },`) or a key's value (`0: { 0, 0, 1 },`).
//
// Commas are optional; where one is left out, what follows still reads as
// meant: a keyword after the statement's values starts the next statement,
// except one word right after the statement's keyword on its line
// (`FilterMode None`, `GeosetId Multiple`; a comment may end the line between
// them); a number followed by ':' starts a key. Fields may come in any order, and any keyword is
// taken anywhere: the record readers decide what a block may hold.
//
// The first error stops the parse, with one message `line L, column C:
// expected ...`. Blocks and vectors nest at most kMaxDepth deep. Every node
// is one token of the text, so the tree never outgrows the text: a count
// written in it (`Vertices 1000000000 {`) allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "mdl_lexer.h"
#include "mdl_number.h"

namespace quarvel::mdl {

inline constexpr int kMaxDepth = 64;

enum class NodeKind : std::uint8_t {
  kNumber,     // its spelling, for ParseReal and the like
  kString,     // its bytes between the quotes
  kWord,       // a keyword as a value: `None`, `Multiple`
  kVector,     // { value, ... } without a keyword
  kStatement,  // its keyword; children: its values, then its body if any
  kBody,       // the braces of a statement; children: its items
  kKey,        // children: the frame, the value, then InTan / OutTan statements
};

// The longest keyword, number or string a tree holds.
inline constexpr std::uint32_t kMaxTokenSize = (1u << 28) - 1;

// Nodes are stored in text order, each followed by its descendants, in 12
// bytes: a large text's tree is mostly numbers, and each is one node.
struct Node {
  std::uint32_t offset;  // where its text starts (a string's: after the quote)
  std::uint32_t end;     // index one past its last descendant
  std::uint32_t packed;  // kind (3 bits), static (1 bit), size of its text

  NodeKind Kind() const { return static_cast<NodeKind>(packed >> 29); }
  bool IsStatic() const { return (packed >> 28) & 1; }
  // Of a keyword, number, string or word; 0 for the others.
  std::uint32_t Size() const { return packed & kMaxTokenSize; }
  static std::uint32_t Pack(NodeKind kind, bool isStatic, std::uint32_t size) {
    return static_cast<std::uint32_t>(kind) << 29 | static_cast<std::uint32_t>(isStatic) << 28 |
           size;
  }
};
static_assert(sizeof(Node) == 12);

class Tree;
class Items;

// A node of a parsed tree: cheap to copy, valid while the tree and its text
// live. A default Item is none (false), as returned for a field not found.
class Item {
 public:
  Item() = default;
  Item(const Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}

  explicit operator bool() const { return tree_ != nullptr; }
  std::uint32_t Index() const { return index_; }
  const Node& Raw() const;
  NodeKind Kind() const { return Raw().Kind(); }
  bool IsStatement() const { return Kind() == NodeKind::kStatement; }
  bool IsKey() const { return Kind() == NodeKind::kKey; }
  bool IsNumber() const { return Kind() == NodeKind::kNumber; }
  bool IsString() const { return Kind() == NodeKind::kString; }
  bool IsWord() const { return Kind() == NodeKind::kWord; }
  bool IsVector() const { return Kind() == NodeKind::kVector; }
  // A statement's keyword, a number's spelling, a string's bytes, a word;
  // empty for a vector, a body or a key.
  std::string_view Text() const;
  bool IsStatic() const { return Raw().IsStatic(); }

  // Every child, in order.
  Items Children() const;
  // A statement's values (before its braces), a vector's elements.
  Items Values() const;
  // A statement with braces, a block.
  bool HasBody() const;
  // The items inside a statement's braces; none without them.
  Items Body() const;
  // The first statement of the body with this keyword; none if there is no
  // such statement.
  Item Find(std::string_view keyword) const;

  // What a field's value is, whichever way it is spelled: a statement's
  // body if it has one (`MinimumExtent { 1, 2, 3 }`), else its values
  // (`static Alpha 0.5`); a vector's elements; a single value itself.
  Items Operands() const;

  // A key's frame and value, and its tangents (none if absent).
  Item Frame() const;
  Item Value() const;
  Item Tangent(std::string_view keyword) const;  // "InTan" or "OutTan"

  // A number value read as each type wants it; kNotNumber for anything but
  // a number (ParseReal also takes the words NaN and Inf).
  NumberRead Real(float& out) const;
  NumberRead Int32(std::int32_t& out) const;
  NumberRead Uint32(std::uint32_t& out) const;
  NumberRead Word32(std::uint32_t& out) const;

  // Where it starts (a string: its opening quote; a body or vector: "{").
  std::uint32_t Line() const;
  std::uint32_t Column() const;
  // "line L, column C: what"
  std::string Message(std::string_view what) const;

  const Tree* Owner() const { return tree_; }

 private:
  const Tree* tree_ = nullptr;
  std::uint32_t index_ = 0;
};

// Sibling nodes [first, last): a range of Items.
class Items {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Item;
    Iterator() = default;
    Iterator(const Tree* tree, std::uint32_t at) : tree_(tree), at_(at) {}
    Item operator*() const { return Item(tree_, at_); }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }

   private:
    const Tree* tree_ = nullptr;
    std::uint32_t at_ = 0;
  };

  Items() = default;
  Items(const Tree* tree, std::uint32_t first, std::uint32_t last)
      : tree_(tree), first_(first), last_(last) {}
  Iterator begin() const { return Iterator(tree_, first_); }
  Iterator end() const { return Iterator(tree_, last_); }
  bool empty() const { return first_ == last_; }
  // Walks the range: as many as the text holds.
  std::size_t Count() const;
  Item First() const { return empty() ? Item() : Item(tree_, first_); }

  // Exactly n numbers, each read as a float; false (out left partly
  // written) if the range holds anything else or another count.
  bool Reals(float* out, std::size_t n) const;

 private:
  const Tree* tree_ = nullptr;
  std::uint32_t first_ = 0;
  std::uint32_t last_ = 0;
};

// One of our own comment lines: "// quarvel: payload".
struct OwnLine {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::string_view payload;  // after "// quarvel:" and one blank
  // The top-level item it follows (an index into Top()), -1 if it comes
  // before the first.
  std::int32_t after = -1;
  // False when it stands inside a top-level item rather than between two.
  bool between = true;
};

class Tree {
 public:
  // The text the tree points into; the caller keeps it alive.
  std::string_view Text() const { return text_; }
  const std::vector<Node>& Nodes() const { return nodes_; }
  Items Top() const { return Items(this, 0, static_cast<std::uint32_t>(nodes_.size())); }
  // Every comment, in text order.
  const std::vector<Comment>& Comments() const { return comments_; }
  const std::vector<OwnLine>& OwnLines() const { return ownLines_; }

  void Position(std::uint32_t offset, std::uint32_t& line, std::uint32_t& column) const {
    lines_.Position(offset, line, column);
  }

 private:
  friend class Parser;
  friend bool Parse(std::string_view, Tree&, std::string&);
  std::string_view text_;
  std::vector<Node> nodes_;
  std::vector<Comment> comments_;
  std::vector<OwnLine> ownLines_;
  LineTable lines_;
};

// Parses the whole text into tree. On an error returns false with the one
// message, the tree left empty.
bool Parse(std::string_view text, Tree& tree, std::string& error);

}  // namespace quarvel::mdl
