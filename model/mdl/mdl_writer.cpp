/*
 * Builds MDL text a line at a time: a head call (Begin, Static, Element, Key or Tangent) writes
 * the tabs, value calls add to the same line, and End or Open finishes it. The shared blank_ tells
 * the next value whether it needs a space in front. Bytes gather in buffer_ and reach out_ only
 * through Finish or PutLong, so out_ lags behind until a flush.
 */
#include "mdl_writer.h"

#include <algorithm>

#include "mdl_lexer.h"

namespace quarvel::mdl {

bool StringWrittenExactly(std::string_view s) { return s.find('"') == std::string_view::npos; }

Writer::Writer(std::string& out) : out_(out) {}

void Writer::Finish() {
  out_.append(buffer_, static_cast<std::size_t>(p_ - buffer_));
  // Emptying the buffer here makes a second call, such as the destructor's, append nothing.
  p_ = buffer_;
}

void Writer::PutLong(const char* s, std::size_t n) {
  // Flushed first so that the buffered bytes stay ahead of s, which bypasses the buffer.
  Finish();
  out_.append(s, n);
}

void Writer::Put(std::string_view s) { Put(s.data(), s.size()); }

void Writer::Indent(int extra) {
  std::size_t n = static_cast<std::size_t>(depth_ + extra);
  while (n > 0) {
    // Room cannot grant more than the buffer holds, so 300 tabs go as 256 and then 44.
    const std::size_t piece = std::min<std::size_t>(n, 256);
    Room(piece);
    std::memset(p_, '\t', piece);
    p_ += piece;
    n -= piece;
  }
}

Writer& Writer::Begin(std::string_view keyword) {
  Indent(0);
  Put(keyword);
  blank_ = true;
  return *this;
}

Writer& Writer::Static(std::string_view keyword) {
  Indent(0);
  Put("static ", 7);
  Put(keyword);
  blank_ = true;
  return *this;
}

Writer& Writer::Element() {
  Indent(0);
  blank_ = false;
  return *this;
}

Writer& Writer::Key(std::int32_t frame) {
  Indent(0);
  Number(frame);
  Put(":", 1);
  blank_ = true;
  return *this;
}

Writer& Writer::Tangent(std::string_view keyword) {
  // depth_ itself stays, so the next Key is back at its own level.
  Indent(1);
  Put(keyword);
  blank_ = true;
  return *this;
}

Writer& Writer::Int(std::int32_t v) {
  Blank();
  Number(v);
  return *this;
}

Writer& Writer::Uint(std::uint32_t v) {
  Blank();
  Number(v);
  return *this;
}

Writer& Writer::Real(float v) {
  Blank();
  Room(kMaxNumberChars);
  p_ += FormatReal(p_, v);
  return *this;
}

Writer& Writer::Word(std::string_view word) {
  Blank();
  Put(word);
  return *this;
}

Writer& Writer::Str(std::string_view s) {
  Blank();
  Put("\"", 1);
  while (!s.empty()) {
    const std::size_t piece = std::min<std::size_t>(s.size(), 4096);
    Room(piece);
    std::memcpy(p_, s.data(), piece);
    // Replaced in the buffer's copy; the caller's bytes stay untouched.
    std::replace(p_, p_ + piece, '"', '\'');
    p_ += piece;
    s.remove_prefix(piece);
  }
  Put("\"", 1);
  return *this;
}

Writer& Writer::Reals(const float* v, std::size_t n) {
  Blank();
  if (n == 0) {
    Put("{ }", 3);
    return *this;
  }
  Put("{ ", 2);
  for (std::size_t i = 0; i < n; ++i) {
    // One check covers both the separator and the number.
    Room(kMaxNumberChars + 2);
    if (i) {
      p_[0] = ',';
      p_[1] = ' ';
      p_ += 2;
    }
    p_ += FormatReal(p_, v[i]);
  }
  Put(" }", 2);
  return *this;
}

void Writer::End() {
  Put(",\n", 2);
  blank_ = false;
}

void Writer::Open() {
  Put(" {\n", 3);
  ++depth_;
  blank_ = false;
}

void Writer::Close() {
  // A negative depth would become a huge tab count in Indent.
  if (depth_ > 0) --depth_;
  Indent(0);
  Put("}\n", 2);
  blank_ = false;
}

void Writer::CloseComma() {
  if (depth_ > 0) --depth_;
  Indent(0);
  Put("},\n", 3);
  blank_ = false;
}

bool Writer::Comment(std::string_view text) {
  // Text after a line end would fall outside the comment and read as MDL.
  if (text.find_first_of("\r\n") != std::string_view::npos) return false;
  Indent(0);
  Put("//", 2);
  if (!text.empty()) {
    Put(" ", 1);
    Put(text);
  }
  Put("\n", 1);
  blank_ = false;
  return true;
}

bool Writer::OwnLine(std::string_view payload) {
  if (payload.find_first_of("\r\n") != std::string_view::npos) return false;
  Indent(0);
  Put(kOwnCommentPrefix);
  if (!payload.empty()) {
    Put(" ", 1);
    Put(payload);
  }
  Put("\n", 1);
  blank_ = false;
  return true;
}

}  // namespace quarvel::mdl
