/*
 * Holds the parts of the lexer that run less often: strings, comments, errors and the end of the
 * text, while the inline Next in the header scans blanks, words, numbers and punctuation. Each
 * helper gets a pointer to the byte where its token starts. String moves p_ past the closing
 * quote, whereas SkipComment returns the new position to the loop in Next. Stop and Fail set last_
 * and stopped_, so later calls repeat the same token.
 */
#include "mdl_lexer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace quarvel::mdl {

namespace {

// What a malformed number looks like in a message: the run of bytes that
// could belong to it, cut short.
std::string Spelling(const char* p, const char* end) {
  const char* q = p;
  while (q < end && q - p < 32 && (lex::IsWordByte(*q) || lex::ClassOf(*q) == lex::kSign)) ++q;
  if (q == p && q < end) ++q;
  return std::string(p, q);
}

}  // namespace

bool OwnCommentText(const Comment& c, std::string_view& payload) {
  // substr clamps its count, so a comment shorter than the prefix compares unequal instead of
  // throwing.
  if (c.text.substr(0, kOwnCommentPrefix.size()) != kOwnCommentPrefix) {
    payload = {};
    return false;
  }
  payload = c.text.substr(kOwnCommentPrefix.size());
  if (!payload.empty() && payload.front() == ' ') payload.remove_prefix(1);
  return true;
}

void LineTable::Position(std::uint32_t offset, std::uint32_t& line, std::uint32_t& column) const {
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

Token Lexer::Stop(const char* at) {
  p_ = at;
  last_ = Make(TokenKind::kEnd, at, at);
  stopped_ = true;
  return last_;
}

Token Lexer::Fail(const char* at, std::string message) {
  last_ = Make(TokenKind::kError, at, at);
  error_ = PositionMessage(last_.line, last_.column, message);
  stopped_ = true;
  p_ = end_;
  return last_;
}

Token Lexer::Malformed(const char* at) {
  return Fail(at, "malformed number \"" + Spelling(at, end_) + "\"");
}

Token Lexer::Unexpected(const char* at) {
  const unsigned char b = static_cast<unsigned char>(*at);
  char what[80];
  if (b == '/') {
    std::snprintf(what, sizeof what, "unexpected character '/' (a comment starts with \"//\")");
  } else if (b == 0) {
    std::snprintf(what, sizeof what, "unexpected zero byte");
  } else if (b >= 0x80) {
    std::snprintf(what, sizeof what, "unexpected byte 0x%02X outside a string", b);
  } else if (b < 0x20 || b == 0x7F) {
    std::snprintf(what, sizeof what, "unexpected control byte 0x%02X", b);
  } else {
    std::snprintf(what, sizeof what, "unexpected character '%c'", b);
  }
  return Fail(at, what);
}

Token Lexer::String(const char* at) {
  const char* body = at + 1;
  const char* close =
      static_cast<const char*>(std::memchr(body, '"', static_cast<std::size_t>(end_ - body)));
  if (!close) return Fail(at, "expected '\"' to close this string before the end of the text");
  // Made before the line ends in the body are counted, so the token keeps the line and column of
  // its opening quote.
  Token t = Make(TokenKind::kString, at, at);
  t.text = std::string_view(body, static_cast<std::size_t>(close - body));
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

const char* Lexer::SkipComment(const char* p) {
  const char* eol =
      static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end_ - p)));
  const char* textEnd = eol ? eol : end_;
  if (textEnd > p && textEnd[-1] == '\r') --textEnd;
  Comment c;
  c.line = line_;
  c.column = static_cast<std::uint32_t>(p - lineStart_) + 1;
  c.offset = static_cast<std::uint32_t>(p - begin_);
  c.text = std::string_view(p, static_cast<std::size_t>(textEnd - p));
  comments_.push_back(c);
  if (!eol) return end_;
  // The line is counted but brokeLine_ stays as it was, so a line end that closes a comment does
  // not set afterLineEnd.
  NewLine(eol + 1);
  return eol + 1;
}

}  // namespace quarvel::mdl
