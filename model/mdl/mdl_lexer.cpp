#include "mdl_lexer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace quarvel::mdl {

namespace {

enum Class : std::uint8_t {
  kBad,  // no token starts with it
  kBlank,
  kLineEnd,
  kLetter,
  kDigit,
  kSign,  // + - .
  kQuote,
  kSlash,
  kPunct,  // { } , :
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> t{};
  t[' '] = t['\t'] = t['\r'] = kBlank;
  t['\n'] = kLineEnd;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  t['+'] = t['-'] = t['.'] = kSign;
  t['"'] = kQuote;
  t['/'] = kSlash;
  t['{'] = t['}'] = t[','] = t[':'] = kPunct;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

constexpr std::array<bool, 256> MakeWordBytes() {
  std::array<bool, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kWordBytes = MakeWordBytes();

inline std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
inline bool IsWordByte(char c) { return kWordBytes[static_cast<unsigned char>(c)]; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a malformed number looks like in a message: the run of bytes that
// could belong to it, cut short.
std::string Spelling(const char* p, const char* end) {
  const char* q = p;
  while (q < end && q - p < 32 && (IsWordByte(*q) || *q == '.' || *q == '+' || *q == '-')) ++q;
  if (q == p && q < end) ++q;
  return std::string(p, q);
}

}  // namespace

bool OwnCommentText(const Comment& c, std::string_view& payload) {
  if (c.text.substr(0, kOwnCommentPrefix.size()) != kOwnCommentPrefix) {
    payload = {};
    return false;
  }
  payload = c.text.substr(kOwnCommentPrefix.size());
  if (!payload.empty() && payload.front() == ' ') payload.remove_prefix(1);
  return true;
}

void LineTable::Position(std::uint32_t offset, std::uint32_t& line,
                         std::uint32_t& column) const {
  // The last line that starts at or before the offset.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const std::size_t index = static_cast<std::size_t>(it - starts_.begin()) - 1;
  line = static_cast<std::uint32_t>(index + 1);
  column = offset - starts_[index] + 1;
}

std::string PositionMessage(std::uint32_t line, std::uint32_t column, std::string_view what) {
  char head[64];
  const int n = std::snprintf(head, sizeof head, "line %u, column %u: ", line, column);
  std::string message(head, static_cast<std::size_t>(n));
  message += what;
  return message;
}

Lexer::Lexer(std::string_view text)
    : begin_(text.data()),
      end_(text.data() + text.size()),
      p_(text.data()),
      lineStart_(text.data()) {}

Token Lexer::Make(TokenKind kind, const char* at, std::string_view text) const {
  Token t;
  t.kind = kind;
  t.line = line_;
  t.column = Column(at);
  t.offset = static_cast<std::uint32_t>(at - begin_);
  t.text = text;
  t.afterLineEnd = brokeLine_;
  return t;
}

Token Lexer::Fail(const char* at, std::string message) {
  last_ = Make(TokenKind::kError, at, {});
  error_ = PositionMessage(last_.line, last_.column, message);
  stopped_ = true;
  p_ = end_;
  return last_;
}

void Lexer::NewLine(const char* next) {
  ++line_;
  lineStart_ = next;
  lines_.Add(static_cast<std::uint32_t>(next - begin_));
}

const char* Lexer::SkipComment(const char* p) {
  const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end_ - p)));
  const char* stop = eol ? eol : end_;
  const char* textEnd = stop;
  if (textEnd > p && textEnd[-1] == '\r') --textEnd;
  Comment c;
  c.line = line_;
  c.column = Column(p);
  c.offset = static_cast<std::uint32_t>(p - begin_);
  c.text = std::string_view(p, static_cast<std::size_t>(textEnd - p));
  comments_.push_back(c);
  if (!eol) return end_;
  NewLine(eol + 1);
  return eol + 1;
}

Token Lexer::Next() {
  if (stopped_) return last_;
  brokeLine_ = false;
  const char* p = p_;
  const char* const end = end_;
  for (;;) {
    if (p == end) {
      p_ = p;
      stopped_ = true;
      last_ = Make(TokenKind::kEnd, p, {});
      return last_;
    }
    const char c = *p;
    switch (ClassOf(c)) {
      case kBlank:
        ++p;
        continue;
      case kLineEnd:
        ++p;
        NewLine(p);
        brokeLine_ = true;
        continue;
      case kLetter: {
        const char* q = p + 1;
        while (q < end && IsWordByte(*q)) ++q;
        p_ = q;
        return Make(TokenKind::kKeyword, p, std::string_view(p, static_cast<std::size_t>(q - p)));
      }
      case kDigit:
      case kSign: {
        const char* q = p;
        if (*q == '-' || *q == '+') ++q;
        std::size_t digits = 0;
        while (q < end && IsDigit(*q)) ++q, ++digits;
        if (q < end && *q == '.') {
          ++q;
          while (q < end && IsDigit(*q)) ++q, ++digits;
        }
        bool ok = digits > 0;
        if (ok && q < end && (*q == 'e' || *q == 'E')) {
          ++q;
          if (q < end && (*q == '-' || *q == '+')) ++q;
          std::size_t expDigits = 0;
          while (q < end && IsDigit(*q)) ++q, ++expDigits;
          ok = expDigits > 0;
        }
        // Nothing that could go on a number may follow it (`12abc`, `1.2.3`);
        // whatever else follows is the next token's business.
        if (ok && q < end) {
          const std::uint8_t next = ClassOf(*q);
          ok = next != kLetter && next != kDigit && next != kSign;
        }
        if (!ok) return Fail(p, "malformed number \"" + Spelling(p, end) + "\"");
        p_ = q;
        return Make(TokenKind::kNumber, p, std::string_view(p, static_cast<std::size_t>(q - p)));
      }
      case kQuote: {
        const char* body = p + 1;
        const char* close = static_cast<const char*>(
            std::memchr(body, '"', static_cast<std::size_t>(end - body)));
        if (!close) return Fail(p, "expected '\"' to close this string before the end of the text");
        Token t = Make(TokenKind::kString, p,
                       std::string_view(body, static_cast<std::size_t>(close - body)));
        // Line ends inside a string still count for what follows.
        for (const char* q = body; q < close;) {
          const char* lf =
              static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(close - q)));
          if (!lf) break;
          NewLine(lf + 1);
          q = lf + 1;
        }
        p_ = close + 1;
        return t;
      }
      case kSlash:
        if (p + 1 < end && p[1] == '/') {
          p = SkipComment(p);
          continue;
        }
        return Fail(p, "unexpected character '/' (a comment starts with \"//\")");
      case kPunct: {
        TokenKind kind = c == '{'   ? TokenKind::kOpen
                         : c == '}' ? TokenKind::kClose
                         : c == ',' ? TokenKind::kComma
                                    : TokenKind::kColon;
        p_ = p + 1;
        return Make(kind, p, {});
      }
      default: {
        const unsigned char b = static_cast<unsigned char>(c);
        char what[64];
        if (b == 0) {
          std::snprintf(what, sizeof what, "unexpected zero byte");
        } else if (b >= 0x80) {
          std::snprintf(what, sizeof what, "unexpected byte 0x%02X outside a string", b);
        } else if (b < 0x20 || b == 0x7F) {
          std::snprintf(what, sizeof what, "unexpected control byte 0x%02X", b);
        } else {
          std::snprintf(what, sizeof what, "unexpected character '%c'", c);
        }
        return Fail(p, what);
      }
    }
  }
}

}  // namespace quarvel::mdl
