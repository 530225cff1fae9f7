// Tokens of the MDL text, over a byte buffer that the caller keeps alive.
//
//   keyword  [A-Za-z][A-Za-z0-9]*
//   string   "..." : any bytes but '"', line ends and zero bytes included; no
//            escapes, a backslash is a plain byte
//   number   [+-] digits [. digits] or [+-] . digits, then [eE [+-] digits]
//            (`5`, `-305.24634`, `5.`, `.5`, `2.2972281e-007`)
//   { } , :
//
// Spaces, tabs, CR and LF separate tokens; `//` starts a comment that runs to
// the end of its line, anywhere between tokens. A zero byte, a byte of 0x80
// or above, or any other character outside a string is an error, as is a
// string the text ends in, or a number run into a letter (`12abc`).
//
// Lines and columns are 1-based; a column counts bytes. The lexer never reads
// outside the buffer; texts must be shorter than 4 GiB (offsets are 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::mdl {

enum class TokenKind : std::uint8_t {
  kEnd,  // the text has no more tokens
  kKeyword,
  kString,
  kNumber,
  kOpen,   // {
  kClose,  // }
  kComma,
  kColon,
  kError,  // the lexer's error() says what
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  // Where the token starts in the text; for a string, its opening quote.
  std::uint32_t offset = 0;
  // A keyword's or number's spelling, a string's bytes between its quotes;
  // empty for the others.
  std::string_view text;
  // A line end stands between it and the token before, other than the one
  // that ends a comment.
  bool afterLineEnd = false;
};

struct Comment {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::uint32_t offset = 0;
  std::string_view text;  // from "//" to the end of its line, CR and LF left out
};

// The comments our own writer adds begin so; the rest of their line is its.
inline constexpr std::string_view kOwnCommentPrefix = "// quarvel:";

// A comment of our own writer: the text after the prefix, one blank after
// it left out. Empty (and false) for every other comment.
bool OwnCommentText(const Comment& c, std::string_view& payload);

// Where each line starts, to turn offsets into lines and columns.
class LineTable {
 public:
  LineTable() : starts_{0} {}
  void Add(std::uint32_t lineStart) { starts_.push_back(lineStart); }
  // Line and column of a byte offset.
  void Position(std::uint32_t offset, std::uint32_t& line, std::uint32_t& column) const;
  std::size_t Lines() const { return starts_.size(); }

 private:
  std::vector<std::uint32_t> starts_;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text);

  // The next token; after kEnd or kError every call returns the same again.
  Token Next();

  // "line 3, column 7: string not closed before the end of the text", set
  // when Next returned kError.
  const std::string& Error() const { return error_; }

  // Every comment passed so far, in text order.
  const std::vector<Comment>& Comments() const { return comments_; }
  std::vector<Comment> TakeComments() { return std::move(comments_); }
  // Every line start passed so far.
  const LineTable& Lines() const { return lines_; }
  LineTable TakeLines() { return std::move(lines_); }

  std::string_view Text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

 private:
  Token Fail(const char* at, std::string message);
  Token Make(TokenKind kind, const char* at, std::string_view text) const;
  std::uint32_t Column(const char* at) const {
    return static_cast<std::uint32_t>(at - lineStart_) + 1;
  }
  void NewLine(const char* next);
  const char* SkipComment(const char* p);

  const char* begin_;
  const char* end_;
  const char* p_;
  const char* lineStart_;
  std::uint32_t line_ = 1;
  bool brokeLine_ = false;  // since the last token, Make's afterLineEnd
  bool stopped_ = false;
  Token last_;  // repeated after the end or an error
  std::string error_;
  std::vector<Comment> comments_;
  LineTable lines_;
};

// "line L, column C: what"
std::string PositionMessage(std::uint32_t line, std::uint32_t column, std::string_view what);

}  // namespace quarvel::mdl
