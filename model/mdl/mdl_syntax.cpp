#include "mdl_syntax.h"

#include <algorithm>
#include <utility>

namespace quarvel::mdl {

namespace {

std::string Found(const Token& t) {
  switch (t.kind) {
    case TokenKind::kEnd:
      return "the end of the text";
    case TokenKind::kKeyword: {
      // Appended piece by piece: GCC 12 warns falsely on a + b + c here.
      std::string s = "\"";
      s.append(t.text);
      s += '"';
      return s;
    }
    case TokenKind::kNumber: {
      std::string s = "the number ";
      s.append(t.text);
      return s;
    }
    case TokenKind::kString:
      return "a string";
    case TokenKind::kOpen:
      return "\"{\"";
    case TokenKind::kClose:
      return "\"}\"";
    case TokenKind::kComma:
      return "\",\"";
    case TokenKind::kColon:
      return "\":\"";
    case TokenKind::kError:
      break;
  }
  return "an error";
}

NodeKind ValueKind(TokenKind k) {
  return k == TokenKind::kNumber   ? NodeKind::kNumber
         : k == TokenKind::kString ? NodeKind::kString
                                   : NodeKind::kWord;
}

}  // namespace

// Recursive descent over one token of lookahead, and a second where a
// number may start a key. Each level of braces is one level of recursion,
// bounded by kMaxDepth.
class Parser {
 public:
  Parser(std::string_view text, Tree& tree) : lexer_(text), tree_(tree), nodes_(tree.nodes_) {
    // Writers spend 5 to 9 bytes a node; the vector grows past this if a
    // text needs more, and untouched room costs no memory.
    nodes_.reserve(text.size() / 5 + 16);
  }

  bool Run(std::string& error) {
    Advance();
    while (ok_) {
      switch (cur_->kind) {
        case TokenKind::kEnd:
          break;
        case TokenKind::kComma:  // a stray one after a block
          Advance();
          continue;
        case TokenKind::kKeyword: {
          const std::uint32_t begin = cur_->offset;
          const std::uint32_t index = Count();
          Statement(0);
          if (ok_) tops_.push_back({begin, EndOf(index)});
          continue;
        }
        case TokenKind::kClose:
          Fail(*cur_, "unexpected \"}\": no block is open");
          break;
        default:
          Fail(*cur_, "expected the keyword of a block, found " + Found(*cur_));
          break;
      }
      break;
    }
    if (!ok_) {
      error = std::move(error_);
      return false;
    }
    tree_.comments_ = lexer_.TakeComments();
    tree_.lines_ = lexer_.TakeLines();
    PlaceOwnLines();
    return true;
  }

 private:
  // A top-level item's first and one past its last byte.
  struct TopSpan {
    std::uint32_t begin;
    std::uint32_t end;
  };

  std::uint32_t Count() const { return static_cast<std::uint32_t>(nodes_.size()); }

  void Advance() {
    if (hasNext_) {
      std::swap(cur_, next_);
      hasNext_ = false;
    } else {
      lexer_.Next(*cur_);
    }
  }
  const Token& Peek() {
    if (!hasNext_) {
      lexer_.Next(*next_);
      hasNext_ = true;
    }
    return *next_;
  }
  // Whether the current token, a number, is a key's frame.
  bool AtKey() { return Peek().kind == TokenKind::kColon; }

  // Every loop fails on a token it cannot take, the lexer's error among
  // them: that one has its own message.
  void Fail(const Token& at, std::string_view what) {
    if (!ok_) return;
    ok_ = false;
    error_ =
        at.kind == TokenKind::kError ? lexer_.Error() : PositionMessage(at.line, at.column, what);
  }

  // One past the last byte of a statement's tokens, right after it was
  // parsed: a body, if it has one, is the last one closed.
  std::uint32_t EndOf(std::uint32_t index) const {
    std::uint32_t last = index;
    for (std::uint32_t i = index + 1; i < nodes_[index].end; i = nodes_[i].end) last = i;
    const Node& n = nodes_[last];
    if (n.Kind() == NodeKind::kBody) return lastClose_ + 1;
    return n.offset + n.Size() + (n.Kind() == NodeKind::kString ? 1 : 0);
  }

  // A node of a token's text; false (and an error) for one too long.
  bool Push(NodeKind kind, const Token& t, bool isStatic = false) {
    if (t.text.size() > kMaxTokenSize) {
      Fail(t, "a token of 256 MB or more");
      return false;
    }
    const std::uint32_t at = t.kind == TokenKind::kString ? t.offset + 1 : t.offset;
    nodes_.push_back(Node{at, Count() + 1,
                          Node::Pack(kind, isStatic, static_cast<std::uint32_t>(t.text.size()))});
    return true;
  }
  // A node without text of its own (a body or vector at its "{", a key at
  // its frame).
  void PushBare(NodeKind kind) {
    nodes_.push_back(Node{cur_->offset, Count() + 1, Node::Pack(kind, false, 0)});
  }
  void Seal(std::uint32_t index) { nodes_[index].end = Count(); }

  void Leaf(const Token& t) { Push(ValueKind(t.kind), t); }

  bool Deeper(int depth) {
    if (depth <= kMaxDepth) return true;
    Fail(*cur_,
         "expected \"}\": blocks and lists nest at most " + std::to_string(kMaxDepth) + " deep");
    return false;
  }

  // [static] Keyword value* [{ item* }] [,] with cur_ at "static" or the
  // keyword. depth: the braces around it.
  void Statement(int depth) {
    bool isStatic = false;
    if (cur_->text == "static") {
      isStatic = true;
      Advance();
      if (cur_->kind != TokenKind::kKeyword) {
        Fail(*cur_, "expected a keyword after \"static\", found " + Found(*cur_));
        return;
      }
    }
    const std::string_view keyword = cur_->text;
    const std::uint32_t index = Count();
    if (!Push(NodeKind::kStatement, *cur_, isStatic)) return;
    Advance();
    bool first = true;
    while (ok_) {
      switch (cur_->kind) {
        case TokenKind::kComma:
          Advance();
          Seal(index);
          return;
        case TokenKind::kClose:
        case TokenKind::kEnd:
          Seal(index);
          return;
        case TokenKind::kOpen:
          Body(depth + 1, keyword);
          if (ok_ && cur_->kind == TokenKind::kComma) Advance();
          Seal(index);
          return;
        case TokenKind::kNumber:
          if (AtKey()) {  // a key follows a statement without its comma
            Seal(index);
            return;
          }
          Leaf(*cur_);
          Advance();
          break;
        case TokenKind::kString:
          Leaf(*cur_);
          Advance();
          break;
        case TokenKind::kKeyword:
          // One word right after the keyword on its line (a comment may
          // stand between them) is its value; any other keyword starts the
          // next statement.
          if (first && !cur_->afterLineEnd && cur_->text != "static") {
            Leaf(*cur_);
            Advance();
            break;
          }
          Seal(index);
          return;
        default:
          Fail(*cur_, "expected a value, \",\" or \"{\" after " + std::string(keyword) +
                          ", found " + Found(*cur_));
          return;
      }
      first = false;
    }
  }

  // { item* } with cur_ at "{"; owner names the block in messages.
  void Body(int depth, std::string_view owner) {
    if (!Deeper(depth)) return;
    const std::uint32_t index = Count();
    PushBare(NodeKind::kBody);
    Advance();
    while (ok_) {
      switch (cur_->kind) {
        case TokenKind::kClose:
          lastClose_ = cur_->offset;
          Seal(index);
          Advance();
          return;
        case TokenKind::kComma:
          Advance();
          break;
        case TokenKind::kKeyword:
          Statement(depth);
          break;
        case TokenKind::kNumber:
          if (AtKey()) {
            Key(depth);
          } else {
            Leaf(*cur_);
            Advance();
          }
          break;
        case TokenKind::kString:
          Leaf(*cur_);
          Advance();
          break;
        case TokenKind::kOpen:
          Vector(depth + 1);
          break;
        case TokenKind::kEnd:
          Fail(*cur_, "expected \"}\" to close " + std::string(owner));
          return;
        default:
          Fail(*cur_, "expected a field or \"}\" to close " + std::string(owner) + ", found " +
                          Found(*cur_));
          return;
      }
    }
  }

  // { value* } with cur_ at "{".
  void Vector(int depth) {
    if (!Deeper(depth)) return;
    const std::uint32_t index = Count();
    PushBare(NodeKind::kVector);
    Advance();
    while (ok_) {
      switch (cur_->kind) {
        case TokenKind::kClose:
          lastClose_ = cur_->offset;
          Seal(index);
          Advance();
          return;
        case TokenKind::kComma:
          Advance();
          break;
        case TokenKind::kNumber:
        case TokenKind::kString:
        case TokenKind::kKeyword:
          Leaf(*cur_);
          Advance();
          break;
        case TokenKind::kOpen:
          Vector(depth + 1);
          break;
        case TokenKind::kEnd:
          Fail(*cur_, "expected \"}\" to close the list");
          return;
        default:
          Fail(*cur_, "expected a value or \"}\" to close the list, found " + Found(*cur_));
          return;
      }
    }
  }

  // frame: value [,] (InTan | OutTan)* with cur_ at the frame.
  void Key(int depth) {
    const std::string_view frame = cur_->text;
    const std::uint32_t index = Count();
    PushBare(NodeKind::kKey);
    Leaf(*cur_);
    Advance();  // the frame
    Advance();  // the colon
    switch (cur_->kind) {
      case TokenKind::kNumber:
      case TokenKind::kKeyword:
        Leaf(*cur_);
        Advance();
        break;
      case TokenKind::kOpen:
        Vector(depth + 1);
        break;
      default:
        Fail(*cur_,
             "expected a value after \"" + std::string(frame) + ":\", found " + Found(*cur_));
        return;
    }
    if (ok_ && cur_->kind == TokenKind::kComma) Advance();
    while (ok_ && cur_->kind == TokenKind::kKeyword &&
           (cur_->text == "InTan" || cur_->text == "OutTan")) {
      Statement(depth);
    }
    Seal(index);
  }

  // Which top-level item each of our own comment lines follows: tops_ has
  // one span per item of Top(), in order.
  void PlaceOwnLines() {
    std::size_t top = 0;  // spans that end before the comment
    for (const Comment& c : tree_.comments_) {
      std::string_view payload;
      if (!OwnCommentText(c, payload)) continue;
      while (top < tops_.size() && tops_[top].end <= c.offset) ++top;
      OwnLine own;
      own.line = c.line;
      own.column = c.column;
      own.payload = payload;
      own.after = static_cast<std::int32_t>(top) - 1;
      own.between = top == tops_.size() || tops_[top].begin > c.offset;
      tree_.ownLines_.push_back(own);
    }
  }

  Lexer lexer_;
  Tree& tree_;
  std::vector<Node>& nodes_;
  // The current token and the one peeked at, swapped rather than copied:
  // the lexer writes a token field by field, and reading one whole right
  // after stalls.
  Token slots_[2];
  Token* cur_ = &slots_[0];
  Token* next_ = &slots_[1];
  bool hasNext_ = false;
  std::uint32_t lastClose_ = 0;  // offset of the last "}" of a body or vector
  bool ok_ = true;
  std::string error_;
  std::vector<TopSpan> tops_;
};

bool Parse(std::string_view text, Tree& tree, std::string& error) {
  tree = Tree();
  tree.text_ = text;
  if (text.size() >= 0xFFFFFFFFu) {
    error = "the text is too large (4 GiB or more)";
    return false;
  }
  Parser parser(text, tree);
  if (!parser.Run(error)) {
    tree = Tree();
    return false;
  }
  return true;
}

// Items ------------------------------------------------------------------

const Node& Item::Raw() const { return tree_->Nodes()[index_]; }

std::string_view Item::Text() const {
  const Node& n = Raw();
  switch (n.Kind()) {
    case NodeKind::kVector:
    case NodeKind::kBody:
    case NodeKind::kKey:
      return {};
    default:
      return tree_->Text().substr(n.offset, n.Size());
  }
}

Items Item::Children() const { return Items(tree_, index_ + 1, Raw().end); }

Items Item::Values() const {
  const std::uint32_t end = Raw().end;
  std::uint32_t i = index_ + 1;
  const std::vector<Node>& nodes = tree_->Nodes();
  while (i < end && nodes[i].Kind() != NodeKind::kBody) i = nodes[i].end;
  return Items(tree_, index_ + 1, i);
}

bool Item::HasBody() const {
  if (Kind() != NodeKind::kStatement) return false;
  const Items values = Values();
  return values.end() != Children().end();
}

Items Item::Body() const {
  if (Kind() != NodeKind::kStatement) return Items(tree_, index_ + 1, index_ + 1);
  const std::uint32_t end = Raw().end;
  std::uint32_t i = index_ + 1;
  const std::vector<Node>& nodes = tree_->Nodes();
  while (i < end && nodes[i].Kind() != NodeKind::kBody) i = nodes[i].end;
  if (i == end) return Items(tree_, end, end);
  return Items(tree_, i + 1, nodes[i].end);
}

Item Item::Find(std::string_view keyword) const {
  for (Item item : Body()) {
    if (item.Kind() == NodeKind::kStatement && item.Text() == keyword) return item;
  }
  return Item();
}

Items Item::Operands() const {
  switch (Kind()) {
    case NodeKind::kStatement:
      return HasBody() ? Body() : Values();
    case NodeKind::kVector:
    case NodeKind::kBody:
      return Children();
    case NodeKind::kKey:
      return Value().Operands();
    default:
      return Items(tree_, index_, index_ + 1);
  }
}

Item Item::Frame() const {
  if (Kind() != NodeKind::kKey) return Item();
  return Item(tree_, index_ + 1);
}

Item Item::Value() const {
  if (Kind() != NodeKind::kKey) return Item();
  return Item(tree_, tree_->Nodes()[index_ + 1].end);
}

Item Item::Tangent(std::string_view keyword) const {
  if (Kind() != NodeKind::kKey) return Item();
  const std::vector<Node>& nodes = tree_->Nodes();
  const std::uint32_t end = Raw().end;
  // After the frame and the value.
  std::uint32_t i = nodes[nodes[index_ + 1].end].end;
  for (; i < end; i = nodes[i].end) {
    Item t(tree_, i);
    if (t.Text() == keyword) return t;
  }
  return Item();
}

NumberRead Item::Real(float& out) const {
  const NodeKind k = Kind();
  if (k != NodeKind::kNumber && k != NodeKind::kWord) return NumberRead::kNotNumber;
  return ParseReal(Text(), out);
}

NumberRead Item::Int32(std::int32_t& out) const {
  if (Kind() != NodeKind::kNumber) return NumberRead::kNotNumber;
  return ParseInt32(Text(), out);
}

NumberRead Item::Uint32(std::uint32_t& out) const {
  if (Kind() != NodeKind::kNumber) return NumberRead::kNotNumber;
  return ParseUint32(Text(), out);
}

NumberRead Item::Word32(std::uint32_t& out) const {
  if (Kind() != NodeKind::kNumber) return NumberRead::kNotNumber;
  return ParseWord32(Text(), out);
}

std::uint32_t Item::Line() const {
  std::uint32_t line = 0, column = 0;
  const Node& n = Raw();
  tree_->Position(n.Kind() == NodeKind::kString ? n.offset - 1 : n.offset, line, column);
  return line;
}

std::uint32_t Item::Column() const {
  std::uint32_t line = 0, column = 0;
  const Node& n = Raw();
  tree_->Position(n.Kind() == NodeKind::kString ? n.offset - 1 : n.offset, line, column);
  return column;
}

std::string Item::Message(std::string_view what) const {
  return PositionMessage(Line(), Column(), what);
}

Items::Iterator& Items::Iterator::operator++() {
  at_ = tree_->Nodes()[at_].end;
  return *this;
}

std::size_t Items::Count() const {
  std::size_t n = 0;
  for (auto it = begin(); it != end(); ++it) ++n;
  return n;
}

bool Items::Reals(float* out, std::size_t n) const {
  std::size_t i = 0;
  for (Item item : *this) {
    if (i == n || item.Real(out[i]) != NumberRead::kOk) return false;
    ++i;
  }
  return i == n;
}

}  // namespace quarvel::mdl
