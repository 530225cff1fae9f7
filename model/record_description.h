// Records described once. Each record states its fields in file order, in
// one function template `Describe(archive, record)` next to the record: the
// member, its shape in the file (the member's type: a 32-bit integer or
// word, a real, three reals, a fixed text), its label and form in the tree,
// its keyword in the MDL text form, and whether it is a static value
// (`Value`) or a track (`Track`). Reading, writing, building the tree and
// measuring are walks over that description by the archives below; a
// record's Read, Write and BuildTree are one call each.
//
// Where the tree does something a plain walk does not (an odd form, a value
// the file does not hold, a field left out), the field's `Field` says so:
//
//   template <typename Archive>
//   void Describe(Archive& a, Texture& t) {
//     a.Heading("Texture", t.headingItem);
//     a.Value(t.replaceableId, {"ReplaceableID", "ReplaceableId"});
//     a.Value(Chars<Texture::kPathSize>(t.path), {"Pathname", "Image"});
//     ...
//   }
//
// A chunk whose description states it whole derives from DescribedChunk,
// which gives it the operations the container calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "chunk_size.h"
#include "keyed_track.h"
#include "record_reading.h"
#include "text_format.h"
#include "tree_view.h"

namespace quarvel {

// How the tree shows a field.
enum class Show : std::uint8_t {
  kLabelled,  // an item with the label, the value its child
  kInline,    // one item: the label, then the value ("Bytes: 132")
  kEach,      // an item with the label, one child per element
  kJoined,    // an item with the label, one child "x, y, z"
  kBound,     // as kLabelled; the value item is bound to the text, for editing
  kHolding,   // as kLabelled; the records after it hang under its label
  kHidden,    // not in the tree
};

// What a record says of one field besides its member.
struct Field {
  std::string_view label;  // exactly as the tree shows it
  std::string_view mdl;    // its keyword in the MDL text form; empty for none
  Show show = Show::kLabelled;
};

// A fixed-width text field: `width` bytes of the file, kept whole. Storage
// one byte longer keeps a zero after them, so the text always ends there.
struct FixedChars {
  char* data;
  std::size_t width;
  bool zeroAfter;
};
template <std::size_t kWidth, std::size_t kStorage>
FixedChars Chars(std::array<char, kStorage>& text) {
  static_assert(kWidth <= kStorage);
  return {text.data(), kWidth, kWidth < kStorage};
}

// Lists of records whose number follows from the chunk's size: size /
// recordSize whole records, fewer when the file ends before them (the bytes
// of a partial one are left to the container, which keeps them).
struct ByChunkSize {
  std::int32_t size;
  std::size_t recordSize;
};

// Lists of records that each begin with their own size, counting itself,
// until the sizes add up to the chunk's size; a record smaller than
// `minimum` ends the list (see ReadSizedRecords).
struct BySizes {
  std::int32_t size;
  std::size_t minimum;
};

// Records whose bytes in memory are their bytes in the file: a 32-bit
// value, or three reals.
template <typename T>
constexpr bool kPlainWire = std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
                            std::is_same_v<T, float> || std::is_same_v<T, std::array<float, 3>>;
static_assert(sizeof(std::array<float, 3>) == 12);

// The description of a list's records, by default their own Describe.
struct DescribeRecord {
  template <typename Archive, typename Record>
  void operator()(Archive& a, Record& record) const {
    Describe(a, record);
  }
};

// What the walks of the file's bytes alone share: the tree's parts are
// nothing to them, and the records of a list are those the record holds.
template <typename Self>
class BytesWalk {
 public:
  void Heading(std::string_view) {}
  void Heading(std::string_view, TreeItem&) {}
  void TreeOnly(std::int32_t, const Field&) {}
  template <typename Record, typename Layout, typename Describer = DescribeRecord>
  void List(std::vector<Record>& records, Layout, Describer describe = {}) {
    for (Record& record : records) describe(static_cast<Self&>(*this), record);
  }
  template <typename Record>
  void CountOf(std::int32_t&, const std::vector<Record>&) {}
  template <typename... Tracks>
  void SameTracksByTag(const char*, TrackSlot<Tracks>...) {}
};

// Reads a record's fields from a ByteReader.
class FieldReader : public BytesWalk<FieldReader> {
 public:
  explicit FieldReader(ByteReader& r) : r_(r) {}

  void ChunkTag(const char*) {}  // the container has read it
  void Value(std::int32_t& v, const Field&) { r_.I32(v); }
  void Value(std::uint32_t& v, const Field&) { r_.U32(v); }
  void Value(float& v, const Field&) { r_.F32(v); }
  void Value(float (&v)[3], const Field&) {
    for (float& x : v) r_.F32(x);
  }
  void Value(FixedChars c, const Field&) {
    r_.Read(c.data, c.width);
    if (c.zeroAfter) c.data[c.width] = 0;
  }
  // Flattened, with a reader of its own: the record's fields are then read
  // with the ByteReader's address in a register, not loaded again after
  // every field copied (a copy may alias anything).
  template <typename Record, typename Describer = DescribeRecord>
  [[gnu::flatten]] void List(std::vector<Record>& records, ByChunkSize list,
                             Describer describe = {}) {
    const std::int32_t recordSize = static_cast<std::int32_t>(list.recordSize);
    records.resize(r_.WholeFitting(list.size / recordSize, list.recordSize));
    // Values whose bytes in memory are those of the file are taken at once;
    // they all fit, so this reads what a walk would.
    if constexpr (kPlainWire<Record>) {
      if (sizeof(Record) == list.recordSize) {
        r_.Read(records.data(), sizeof(Record) * records.size());
        return;
      }
    }
    FieldReader inner(r_);
    for (Record& record : records) describe(inner, record);
  }
  // Each record is read inside its own size, then the reader moves to its
  // end whatever the record took.
  template <typename Record, typename Describer = DescribeRecord>
  void List(std::vector<Record>& records, BySizes list, Describer describe = {}) {
    if (list.size <= 0) return;
    ReadSizedRecords(r_, list.size, list.minimum, [&](std::size_t end) {
      const std::size_t outer = r_.NarrowTo(end);
      describe(*this, records.emplace_back());
      r_.Seek(r_.Limit());
      r_.RestoreLimit(outer);
    });
  }
  // A member that holds how many records a list has.
  template <typename Record>
  void CountOf(std::int32_t& count, const std::vector<Record>& records) {
    count = static_cast<std::int32_t>(records.size());
  }
  // A track taken by its position, its tag not compared: fewer than four
  // bytes cannot start one.
  template <typename TrackType, typename ShowTrack>
  void Track(TrackType& track, bool& present, const Field&, ShowTrack) {
    tracksAt_ = r_.Tell();
    if (r_.Remaining() >= 4) present = track.Read(r_) != TrackRead::kNone;
  }
  // The record's bytes from here to its end, written back after its fields.
  void Rest(std::vector<std::uint8_t>& kept) {
    kept.assign(r_.Data() + r_.Tell(), r_.Data() + r_.Limit());
  }
  // The bytes from the positional track on, read again by their tags, for
  // the view and the check; no other walk sees them.
  template <typename... Tracks>
  void SameTracksByTag(const char* what, TrackSlot<Tracks>... kinds) {
    r_.Seek(tracksAt_);
    ReadTracksUpTo(r_, what, kinds...);
  }

 private:
  ByteReader& r_;
  std::size_t tracksAt_ = 0;
};

// Writes a record's fields to a ByteWriter. It only reads the record; the
// description takes it as mutable because the reader fills it.
class FieldWriter : public BytesWalk<FieldWriter> {
 public:
  explicit FieldWriter(ByteWriter& w) : w_(w) {}

  void ChunkTag(const char* tag) { w_.Tag(tag); }
  void Value(std::int32_t v, const Field&) { w_.I32(v); }
  void Value(std::uint32_t v, const Field&) { w_.U32(v); }
  void Value(float v, const Field&) { w_.F32(v); }
  void Value(const float (&v)[3], const Field&) { w_.Bytes(v, sizeof v); }
  void Value(FixedChars c, const Field&) { w_.Bytes(c.data, c.width); }
  template <typename TrackType, typename ShowTrack>
  void Track(TrackType& track, bool& present, const Field&, ShowTrack) {
    if (present) track.Write(w_);
  }
  void Rest(std::vector<std::uint8_t>& kept) { w_.Kept(kept); }

 private:
  ByteWriter& w_;
};

// Adds up the bytes a FieldWriter writes, without writing them.
class FieldSizer : public BytesWalk<FieldSizer> {
 public:
  void ChunkTag(const char*) { bytes_ += 4; }
  template <typename T>
  void Value(T&, const Field&) {
    bytes_ += sizeof(T);
  }
  void Value(FixedChars c, const Field&) { bytes_ += c.width; }
  template <typename TrackType, typename ShowTrack>
  void Track(TrackType& track, bool& present, const Field&, ShowTrack) {
    if (present) bytes_ += track.DataSize();
  }
  void Rest(std::vector<std::uint8_t>& kept) { bytes_ += kept.size(); }

  std::size_t Bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

// Shows a record's fields in the tree, under `parent`; a heading becomes
// the parent of the fields after it.
class TreeBuilder {
 public:
  // `here` is the place of the record described: its heading is said to
  // show it, and the records of its lists are the places inside it.
  TreeBuilder(TreeView& tree, TreeItem parent, const Locator& here = {})
      : tree_(tree), parent_(parent), listParent_(parent), here_(here) {}

  void Heading(std::string_view text) {
    parent_ = listParent_ = tree_.InsertItem(text, parent_);
    if (!located_) tree_.Locate(parent_, here_);
    located_ = true;
  }
  void Heading(std::string_view text, TreeItem& item) {
    Heading(text);
    item = parent_;
  }
  void ChunkTag(const char*) {}
  void Value(std::int32_t v, const Field& f) {
    Insert(f, v, [](Text& t, std::int32_t x) { t.Int(x); });
  }
  void Value(std::uint32_t v, const Field& f) {
    // Words are shown as the integers "%d" prints.
    Value(static_cast<std::int32_t>(v), f);
  }
  void Value(float v, const Field& f) {
    Insert(f, v, [](Text& t, float x) { t.Float(x); });
  }
  void Value(const float (&v)[3], const Field& f) {
    if (f.show == Show::kHidden) return;
    const TreeItem label = tree_.InsertItem(f.label, parent_);
    if (f.show == Show::kJoined) {
      tree_.InsertItem(Text().Floats3(v[0], v[1], v[2]), label);
      return;
    }
    for (float x : v) tree_.InsertItem(FloatText(x), label);
  }
  void Value(FixedChars c, const Field& f) {
    if (f.show == Show::kHidden) return;
    // The text goes in as it stands: a Text would cut it at 255 bytes.
    const TreeItem value =
        tree_.InsertItem(FixedText(c.data, c.width), tree_.InsertItem(f.label, parent_));
    if (f.show == Show::kBound) tree_.SetItemData(value, reinterpret_cast<TreeItemData>(c.data));
  }
  void TreeOnly(std::int32_t v, const Field& f) { Value(v, f); }
  template <typename Record, typename Layout, typename Describer = DescribeRecord>
  void List(std::vector<Record>& records, Layout, Describer describe = {}) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      TreeBuilder inner(tree_, listParent_, here_.Child(i));
      describe(inner, records[i]);
    }
  }
  template <typename Record>
  void CountOf(std::int32_t&, const std::vector<Record>&) {}
  // A track shows itself: `showTrack(track, tree, parent)` returns the item
  // it heads (kTreeTop for none to remember), which shows the track's place
  // by its tag as read.
  template <typename TrackType, typename ShowTrack>
  void Track(TrackType& track, bool& present, const Field&, ShowTrack showTrack) {
    if (!present) return;
    const TreeItem item = showTrack(track, tree_, parent_);
    if (item != kTreeTop) tree_.Locate(item, here_.Block(track.tag));
  }
  void Rest(std::vector<std::uint8_t>&) {}
  template <typename... Tracks>
  void SameTracksByTag(const char*, TrackSlot<Tracks>...) {}

 private:
  template <typename T, typename Format>
  void Insert(const Field& f, T v, Format format) {
    switch (f.show) {
      case Show::kHidden:
        return;
      case Show::kInline: {
        Text t(f.label);
        format(t, v);
        tree_.InsertItem(t, parent_);
        return;
      }
      default: {
        const TreeItem label = tree_.InsertItem(f.label, parent_);
        Text t;
        format(t, v);
        tree_.InsertItem(t, label);
        if (f.show == Show::kHolding) listParent_ = label;
        return;
      }
    }
  }

  TreeView& tree_;
  TreeItem parent_;
  TreeItem listParent_;  // where the records of a list go
  Locator here_;
  bool located_ = false;
};

// The walks over a record's description.
template <typename Record>
void ReadFields(ByteReader& r, Record& record) {
  FieldReader a(r);
  Describe(a, record);
}
template <typename Record>
void WriteFields(ByteWriter& w, const Record& record) {
  FieldWriter a(w);
  Describe(a, const_cast<Record&>(record));
}
template <typename Record>
void BuildFieldTree(TreeView& tree, TreeItem parent, Record& record, const Locator& here = {}) {
  TreeBuilder a(tree, parent, here);
  Describe(a, record);
}
// The bytes WriteFields writes for the record.
template <typename Record>
std::size_t FieldBytes(const Record& record) {
  FieldSizer a;
  Describe(a, const_cast<Record&>(record));
  return a.Bytes();
}

// A chunk record whose every field its description states: what every
// chunk holds, and the operations the container calls, each one walk over
// the description.
template <typename Chunk>
struct DescribedChunk {
  std::int32_t size = 0;  // as read
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after what the record read

  void Read(ByteReader& r) {
    Self() = Chunk{};
    ReadFields(r, Self());
  }
  void Write(ByteWriter& w) const { WriteFields(w, Self()); }
  void BuildTree(TreeView& tree, TreeItem parent) {
    BuildFieldTree(tree, parent, Self(), Locator::Chunk(Chunk::kTag));
  }
  // The chunk's length as its size field gives it, which is what the file
  // holds whatever the records took of it.
  std::int32_t TotalSize() const { return ChunkTotal(size); }
  void Release() { Self() = Chunk{}; }

 private:
  Chunk& Self() { return static_cast<Chunk&>(*this); }
  const Chunk& Self() const { return static_cast<const Chunk&>(*this); }
};

}  // namespace quarvel
