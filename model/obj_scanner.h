// Reading the vertex lines of a Wavefront OBJ file as the C library's
// formatted input reads "v %f %f %f\n", one call per vertex.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quarvel {

// Reads "v %f %f %f\n" exactly as glibc's fscanf does, in the C locale
// whatever locale the program runs in: the v must come next; each blank and
// the line end match any run of white space (none included); a number takes
// the longest run of characters that could still begin one, and the read
// fails if that run does not start with a number. As with fscanf, what a
// failed number took stays taken, and only the one character that ended a
// run is given back. Each read starts where the last one stopped.
class ObjScanner {
 public:
  explicit ObjScanner(std::vector<char> text);
  // Stores each number the moment it is converted; false once a part fails,
  // leaving the numbers after it as they were.
  bool ReadVertex(float& x, float& y, float& z);
  // Where the next read starts, in bytes from the start of the text.
  std::size_t Position() const { return pos_; }

 private:
  static constexpr int kEnd = -1;
  int Get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : kEnd; }
  void Unget(int c) {
    if (c != kEnd) --pos_;
  }
  void SkipSpace();
  bool Number(float& out);
  std::vector<char> text_;
  std::size_t pos_ = 0;
  std::string number_;  // the number taken, terminated for strtof
};

}  // namespace quarvel
