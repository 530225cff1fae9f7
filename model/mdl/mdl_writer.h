// Writes MDL text, appended to a std::string, in the layout other readers
// expect: one tab per level, every statement ending with ",", vectors as
// `{ a, b, c }`, strings in quotes, LF line ends, no trailing blanks.
//
//   Writer w(out);
//   w.Begin("Model").Str("Crate").Open();       // Model "Crate" {
//   w.Begin("BlendTime").Int(150).End();        //   BlendTime 150,
//   w.Begin("MinimumExtent").Reals(v, 3).End(); //   MinimumExtent { -16, -16, 0 },
//   w.Static("Alpha").Real(0.5f).End();         //   static Alpha 0.5,
//   w.Begin("Vertices").Uint(n).Open();         //   Vertices 3 {
//   w.Element().Reals(xyz, 3).End();            //     { 0, 0, 0 },
//   w.Key(500).Real(0).End();                   //     500: 0,
//   w.Tangent("InTan").Real(0).End();           //       InTan 0,
//   w.Close();                                  //   }
//
// Built for speed: numbers go straight into a buffer of the writer's own,
// which is appended to the string whenever it fills and by Finish (or the
// destructor). A caller that knows the size reserves the string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "mdl_number.h"

namespace quarvel::mdl {

// Whether Writer::Str writes these bytes as they are: a string holds no '"'.
bool StringWrittenExactly(std::string_view s);

class Writer {
 public:
  explicit Writer(std::string& out);
  ~Writer() { Finish(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Appends what is written so far to the string; writing may go on after
  // it, at the string's end.
  void Finish();
  int Depth() const { return depth_; }

  // The start of a line: a statement or a block's head.
  Writer& Begin(std::string_view keyword);
  Writer& Static(std::string_view keyword);  // "static Keyword"
  // A list element: its values follow without a keyword.
  Writer& Element();
  // A track key, "frame:".
  Writer& Key(std::int32_t frame);
  // InTan and OutTan, one level deeper than their key.
  Writer& Tangent(std::string_view keyword);

  // Values, a blank before each but the first of an element.
  Writer& Int(std::int32_t v);
  Writer& Uint(std::uint32_t v);
  Writer& Real(float v);
  Writer& Word(std::string_view word);
  // In quotes; a '"' in it (which no string can hold) is written as '\''.
  Writer& Str(std::string_view s);
  // { a, b, c }
  Writer& Reals(const float* v, std::size_t n);
  template <typename Integer>
  Writer& Ints(const Integer* v, std::size_t n) {
    Blank();
    if (n == 0) {
      Put("{ }", 3);
      return *this;
    }
    Put("{ ", 2);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) Put(", ", 2);
      Number(v[i]);
    }
    Put(" }", 2);
    return *this;
  }
  // a, b, c without braces (SkinWeights, a plain list on one line).
  template <typename Integer>
  Writer& BareInts(const Integer* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i) Put(",", 1);
      Blank();
      Number(v[i]);
    }
    return *this;
  }

  // ",\n": the end of a statement or element.
  void End();
  // " {\n" and one level deeper.
  void Open();
  // "}\n" one level up; CloseComma writes "},\n".
  void Close();
  void CloseComma();

  // "// text" on a line of its own at the current level. False, and
  // nothing written, for a text with a line end in it.
  bool Comment(std::string_view text);
  // "// quarvel: payload", one of our own lines.
  bool OwnLine(std::string_view payload);

 private:
  // Room for n more bytes at p_, n at most kBuffer.
  void Room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - p_) < n) Finish();
  }
  void Put(const char* s, std::size_t n) {
    if (n > kBuffer / 2) return PutLong(s, n);
    Room(n);
    std::memcpy(p_, s, n);
    p_ += n;
  }
  void PutLong(const char* s, std::size_t n);
  void Put(std::string_view s);
  void Indent(int extra);
  void Blank() {
    if (blank_) {
      Room(1);
      *p_++ = ' ';
    }
    blank_ = true;
  }
  template <typename Integer>
  void Number(Integer v) {
    static_assert(std::is_integral_v<Integer> && sizeof(Integer) <= 4);
    Room(kMaxNumberChars);
    if constexpr (std::is_signed_v<Integer>) {
      p_ += FormatInt(p_, v);
    } else {
      p_ += FormatUint(p_, v);
    }
  }

  static constexpr std::size_t kBuffer = 32 * 1024;
  std::string& out_;
  char* p_ = buffer_;
  char* limit_ = buffer_ + kBuffer;
  int depth_ = 0;
  bool blank_ = false;
  char buffer_[kBuffer];
};

}  // namespace quarvel::mdl
