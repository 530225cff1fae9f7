// Bounded reading of untrusted model bytes.
//
// The whole input lives in memory; a ByteReader walks it with a position and
// a limit. Every read checks the bytes left before the limit, so nothing is
// ever read outside the buffer, and every count can be checked against the
// bytes left before anything is allocated. A read that comes up short takes
// nothing, moves to the limit (as a stream read at its end would) and notes
// the damage. Every finding of a load is kept, in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quarvel {

// Something a load found in the file: where (the chunk it was reading and
// the byte offset) and what, in plain words. Damage means bytes that could
// not be read as what they should be; a notice means the file was read
// whole but holds something the user should know of (a chunk twice, say).
struct Finding {
  bool damage = true;
  char tag[5] = {0, 0, 0, 0, 0};  // the chunk being read, or "" for the header
  std::size_t chunkOffset = 0;    // offset of that chunk's tag
  std::size_t offset = 0;         // where it was found
  std::string what;
  // Of a finding in MDL text: where in the text (line 0: in the bytes).
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// The first damage of a load, for callers that only ask whether there was
// any and where.
struct Damage {
  bool found = false;
  char tag[5] = {0, 0, 0, 0, 0};
  std::size_t chunkOffset = 0;
  std::size_t offset = 0;
  std::string what;
};

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), limit_(size) {}

  std::size_t Tell() const { return pos_; }
  std::size_t Size() const { return size_; }
  std::size_t Limit() const { return limit_; }
  std::size_t Remaining() const { return limit_ - pos_; }
  bool AtEnd() const { return pos_ >= limit_; }
  const std::uint8_t* Data() const { return data_; }

  // Moves to an absolute position, never past the limit.
  void Seek(std::size_t pos) { pos_ = pos < limit_ ? pos : limit_; }
  void Skip(std::size_t n) { Seek(n < Remaining() ? pos_ + n : limit_); }

  // The end of a unit of `size` bytes starting here: never past the limit,
  // and here itself for a size of 0 or less.
  std::size_t EndOf(std::int64_t size) const {
    if (size <= 0) return pos_;
    return static_cast<std::uint64_t>(size) < Remaining() ? pos_ + static_cast<std::size_t>(size)
                                                          : limit_;
  }

  // Narrows the readable range to [Tell(), end); returns the old limit for
  // RestoreLimit. An end past the current limit is capped at it.
  std::size_t NarrowTo(std::size_t end) {
    std::size_t old = limit_;
    if (end < limit_) limit_ = end < pos_ ? pos_ : end;
    return old;
  }
  void RestoreLimit(std::size_t old) { limit_ = old < size_ ? old : size_; }

  // Copies n bytes, or takes nothing and notes damage when fewer are left.
  bool Read(void* dst, std::size_t n) {
    if (n > Remaining()) {
      NoteDamage("the data ends in the middle of a value");
      pos_ = limit_;
      return false;
    }
    if (n) std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return true;
  }

  // The next n bytes in place, or null (and damage noted) when fewer are
  // left; for readers that take whole arrays at once.
  const std::uint8_t* Take(std::size_t n) {
    if (n > Remaining()) {
      NoteDamage("the data ends in the middle of a value");
      pos_ = limit_;
      return nullptr;
    }
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

  bool I32(std::int32_t& v) { return Scalar(v); }
  bool U32(std::uint32_t& v) { return Scalar(v); }
  bool I16(std::int16_t& v) { return Scalar(v); }
  bool F32(float& v) { return Scalar(v); }

  // The next four bytes, without moving; false when fewer are left.
  bool Peek4(char out[4]) const {
    if (Remaining() < 4) return false;
    std::memcpy(out, data_ + pos_, 4);
    return true;
  }
  bool PeekTag(const char* tag) const {
    return Remaining() >= 4 && std::memcmp(data_ + pos_, tag, 4) == 0;
  }

  // True when `count` elements of `elementSize` bytes fit in what is left.
  // A negative count holds no elements and fits; a count that does not fit
  // notes damage. The product is formed in 64 bits.
  bool Fits(std::int64_t count, std::int64_t elementSize) {
    if (count <= 0) return true;
    if (static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(elementSize) <= Remaining())
      return true;
    NoteDamage("a count asks for more data than there is");
    return false;
  }

  // How many whole elements of `elementSize` bytes are left, at most `count`
  // (0 for a negative count). Notes damage when fewer than `count` are left.
  std::size_t WholeFitting(std::int64_t count, std::size_t elementSize) {
    if (count <= 0) return 0;
    std::size_t left = Remaining() / elementSize;
    if (static_cast<std::uint64_t>(count) <= left) return static_cast<std::size_t>(count);
    NoteDamage("a count asks for more data than there is");
    return left;
  }

  // Records damage at the current position.
  void NoteDamage(const char* what) { Note(true, pos_, what); }
  void NoteDamageAt(std::size_t offset, std::string what) { Note(true, offset, std::move(what)); }
  // Records a notice: the bytes were read whole.
  void NoteNotice(std::size_t offset, std::string what) { Note(false, offset, std::move(what)); }

  const std::vector<Finding>& Findings() const { return findings_; }
  // Findings past the first kMaxFindings are counted, not kept: a hostile
  // file could otherwise hold one for every few bytes.
  std::size_t UnkeptFindings() const { return unkept_; }
  bool Damaged() const { return damaged_; }
  static constexpr std::size_t kMaxFindings = 1000;

  // The chunk being read, for the damage report.
  void SetContext(const char* tag, std::size_t chunkOffset) {
    std::memcpy(contextTag_, tag, 4);
    contextTag_[4] = 0;
    contextOffset_ = chunkOffset;
  }

 private:
  template <typename T>
  bool Scalar(T& v) {
    // MDX values are little-endian, as is every machine this builds for.
    static_assert(sizeof(T) <= 4);
    return Read(&v, sizeof v);
  }

  void Note(bool damage, std::size_t offset, std::string what) {
    damaged_ |= damage;
    if (!findings_.empty()) {
      // One fault seen by several readers on its way up is told once.
      const Finding& last = findings_.back();
      if (last.offset == offset && last.what == what && last.damage == damage) return;
    }
    if (findings_.size() >= kMaxFindings) {
      ++unkept_;
      return;
    }
    Finding& f = findings_.emplace_back();
    f.damage = damage;
    std::memcpy(f.tag, contextTag_, 5);
    f.chunkOffset = contextOffset_;
    f.offset = offset;
    f.what = std::move(what);
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t limit_;
  std::size_t pos_ = 0;
  std::vector<Finding> findings_;
  std::size_t unkept_ = 0;
  bool damaged_ = false;
  char contextTag_[5] = {0, 0, 0, 0, 0};
  std::size_t contextOffset_ = 0;
};

// Reads the length-prefixed records of a chunk (geosets, geoset
// animations): each begins with its own size, counting itself, and is read
// by `read(end)` inside that size, capped at the chunk's end, until the
// sizes add up to the chunk's `size`. A record smaller than `minimum` bytes
// would never end the list or cannot hold its fields: it and the rest of
// the chunk stay unread, for the container to keep, and the damage is noted.
template <typename ReadRecord>
void ReadSizedRecords(ByteReader& r, std::int32_t size, std::size_t minimum, ReadRecord read) {
  const std::size_t chunkEnd = r.EndOf(size);
  std::int64_t total = 0;
  do {
    const std::size_t start = r.Tell();
    if (chunkEnd - start < 4) {
      r.NoteDamage("the records end before their sizes add up to the chunk's size");
      return;
    }
    std::int32_t recordSize;
    std::memcpy(&recordSize, r.Data() + start, 4);
    if (recordSize < static_cast<std::int64_t>(minimum)) {
      r.NoteDamage("a record's size is too small to hold the record");
      return;
    }
    const std::size_t end = static_cast<std::size_t>(recordSize) < chunkEnd - start
                                ? start + static_cast<std::size_t>(recordSize)
                                : chunkEnd;
    if (end - start < minimum) {
      r.NoteDamage("a record runs past the end of its chunk");
      return;
    }
    read(end);
    total += recordSize;
  } while (total < size);
}

}  // namespace quarvel
