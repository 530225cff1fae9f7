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
#include <utility>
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
  kError,  // the lexer's Error() says what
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

namespace lex {
// Byte classes of the fast path.
enum Class : std::uint8_t {
  kBad,  // no token starts with it
  kBlank,
  kLineEnd,
  kLetter,
  kDigit,
  kSign,  // + - .
  kQuote,
  kSlash,
  kOpen,
  kClose,
  kComma,
  kColon,
};
struct Classes {
  std::uint8_t of[256];
};
constexpr Classes MakeClasses() {
  Classes t{};
  t.of[static_cast<unsigned char>(' ')] = t.of[static_cast<unsigned char>('\t')] =
      t.of[static_cast<unsigned char>('\r')] = kBlank;
  t.of[static_cast<unsigned char>('\n')] = kLineEnd;
  for (int c = 'a'; c <= 'z'; ++c) t.of[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t.of[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) t.of[c] = kDigit;
  t.of[static_cast<unsigned char>('+')] = t.of[static_cast<unsigned char>('-')] =
      t.of[static_cast<unsigned char>('.')] = kSign;
  t.of[static_cast<unsigned char>('"')] = kQuote;
  t.of[static_cast<unsigned char>('/')] = kSlash;
  t.of[static_cast<unsigned char>('{')] = kOpen;
  t.of[static_cast<unsigned char>('}')] = kClose;
  t.of[static_cast<unsigned char>(',')] = kComma;
  t.of[static_cast<unsigned char>(':')] = kColon;
  return t;
}
inline constexpr Classes kClasses = MakeClasses();
inline std::uint8_t ClassOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }
inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline bool IsWordByte(char c) {
  const std::uint8_t k = ClassOf(c);
  return k == kLetter || k == kDigit;
}
}  // namespace lex

class Lexer {
 public:
  explicit Lexer(std::string_view text);

  // The next token; after kEnd or kError every call returns the same again.
  Token Next() {
    Token t;
    Next(t);
    return t;
  }
  // The same, written into t field by field: a token built elsewhere and
  // copied whole stalls on the copy.
  void Next(Token& t) {
    if (stopped_) {
      t = last_;
      return;
    }
    brokeLine_ = false;
    const char* p = p_;
    const char* const end = end_;
    // Blanks and line ends in tight loops, then one dispatch per token,
    // the common kinds first.
    for (;;) {
      while (p != end && lex::ClassOf(*p) == lex::kBlank) ++p;
      if (p == end) {
        t = Stop(p);
        return;
      }
      if (*p == '\n') {
        ++p;
        NewLine(p);
        brokeLine_ = true;
        continue;
      }
      if (*p == '/' && p + 1 < end && p[1] == '/') {
        p = SkipComment(p);
        continue;
      }
      break;
    }
    const std::uint8_t k = lex::ClassOf(*p);
    if (k == lex::kDigit || k == lex::kSign) return Number(t, p);
    if (k == lex::kComma) {
      p_ = p + 1;
      return Fill(t, TokenKind::kComma, p, p);
    }
    switch (k) {
      case lex::kLetter: {
        const char* q = p + 1;
        while (q < end && lex::IsWordByte(*q)) ++q;
        p_ = q;
        return Fill(t, TokenKind::kKeyword, p, q);
      }
      case lex::kOpen:
        p_ = p + 1;
        return Fill(t, TokenKind::kOpen, p, p);
      case lex::kClose:
        p_ = p + 1;
        return Fill(t, TokenKind::kClose, p, p);
      case lex::kColon:
        p_ = p + 1;
        return Fill(t, TokenKind::kColon, p, p);
      case lex::kQuote:
        t = String(p);
        return;
      default:
        t = Unexpected(p);
        return;
    }
  }

  // "line 3, column 7: ...", set when Next returned kError.
  const std::string& Error() const { return error_; }

  // Every comment passed so far, in text order.
  const std::vector<Comment>& Comments() const { return comments_; }
  std::vector<Comment> TakeComments() { return std::move(comments_); }
  // Every line start passed so far.
  const LineTable& Lines() const { return lines_; }
  LineTable TakeLines() { return std::move(lines_); }

  std::string_view Text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

 private:
  void Fill(Token& t, TokenKind kind, const char* at, const char* textEnd) const {
    t.kind = kind;
    t.line = line_;
    t.column = static_cast<std::uint32_t>(at - lineStart_) + 1;
    t.offset = static_cast<std::uint32_t>(at - begin_);
    t.text = std::string_view(at, static_cast<std::size_t>(textEnd - at));
    t.afterLineEnd = brokeLine_;
  }
  Token Make(TokenKind kind, const char* at, const char* textEnd) const {
    Token t;
    Fill(t, kind, at, textEnd);
    return t;
  }
  void NewLine(const char* next) {
    ++line_;
    lineStart_ = next;
    lines_.Add(static_cast<std::uint32_t>(next - begin_));
  }
  void Number(Token& t, const char* p) {
    const char* const end = end_;
    const char* q = p;
    if (*q == '-' || *q == '+') ++q;
    const char* digitsAt = q;
    while (q < end && lex::IsDigit(*q)) ++q;
    bool digits = q != digitsAt;
    if (q < end && *q == '.') {
      const char* fraction = ++q;
      while (q < end && lex::IsDigit(*q)) ++q;
      digits = digits || q != fraction;
    }
    if (!digits) {
      t = Malformed(p);
      return;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q < end && (*q == '-' || *q == '+')) ++q;
      const char* exponent = q;
      while (q < end && lex::IsDigit(*q)) ++q;
      if (q == exponent) {
        t = Malformed(p);
        return;
      }
    }
    // Nothing that could go on a number may follow it (`12abc`, `1.2.3`);
    // whatever else follows is the next token's business.
    if (q < end) {
      const std::uint8_t next = lex::ClassOf(*q);
      if (next == lex::kLetter || next == lex::kDigit || next == lex::kSign) {
        t = Malformed(p);
        return;
      }
    }
    p_ = q;
    Fill(t, TokenKind::kNumber, p, q);
  }

  Token Stop(const char* at);
  Token String(const char* at);
  Token Malformed(const char* at);
  Token Unexpected(const char* at);
  Token Fail(const char* at, std::string message);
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
