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
//     a.Heading("Texture");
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
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "io/chunk_size.h"
#include "nodes/keyed_track.h"
#include "nodes/node_object.h"
#include "nodes/track_table.h"
#include "record_reading.h"
#include "tree/text_format.h"
#include "tree/tree_view.h"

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

// ---- Node objects and the node chunks (BONE, HELP, ATCH, EVTS) ----------

// The place in `Record::Tracks()` of the track whose tag stands at `p` (four
// bytes there), or -1 when it is none of the table's.
template <typename Record>
int TrackPlaceAt(const std::uint8_t* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  int place = -1, i = 0;
  Record::Tracks().ForEach([&](const auto& entry) {
    std::uint32_t tag;
    std::memcpy(&tag, entry.tag, 4);
    if (place < 0 && word == tag) place = i;
    ++i;
  });
  return place;
}

// How a record's tracks stand when they come in any order, each by its tag
// from the record's table: at most `most` of them; `what` names the record
// in messages ("a node object").
struct AnyOrder {
  int most;
  const char* what;
};

// Records one after another that hold no size of their own (BONE): read
// while the lengths they give, `length(record)`, added to the chunk's tag
// and size field, stay below the chunk's size. A record that is not whole
// ends the list unread, with `cut` noted as damage.
template <typename Length>
struct ByGivenLengths {
  std::int32_t size;
  Length length;
  const char* cut;
};
template <typename Length>
ByGivenLengths(std::int32_t, Length, const char*) -> ByGivenLengths<Length>;

// Records that each begin with their own size, counting itself (ATCH),
// added to the chunk's tag and size field until they reach the chunk's
// size; each is read inside its size. No size word left (`ended`), one too
// small to hold itself (`tooSmall`) or a record not whole inside its size
// (`cut`, left unread) ends the list as damage.
struct ByOwnSizes {
  std::int32_t size;
  const char* ended;
  const char* tooSmall;
  const char* cut;
  Show show = Show::kLabelled;  // kHidden: the records are not in the tree
};

// Records that each begin with a node object, with no count (HELP, EVTS):
// read while `accept(header, first)` holds for the node header that comes
// next (`first` for the first record); a record not whole ends the list
// unread, and so does `ends(reader)` after a record. When the list ends
// with 1 to 95 bytes left that `ends` does not claim, `tail` is noted.
template <typename Accept, typename Ends>
struct WhileNodes {
  Accept accept;
  Ends ends;
  const char* tail;
};
template <typename Accept, typename Ends>
WhileNodes(Accept, Ends, const char*) -> WhileNodes<Accept, Ends>;

// Moves the track a later one of its kind replaces into `kept`.
template <typename Track>
void KeepReplaced(ByteReader& r, const Track& track, std::vector<std::uint8_t>& kept,
                  const char* what) {
  if (kept.empty())
    r.NoteNotice(r.Tell(), std::string(what) +
                               " holds the same track twice: the later one is used, the "
                               "earlier one is kept as it was");
  ByteWriter w;
  track.Write(w);
  kept.insert(kept.end(), w.Buffer().begin(), w.Buffer().end());
}

// ---- end of the node block ------------------------------------------------

// Geoset parts: the list layout, and how far the walks after reading go.
// Lists whose number is a count read just before them: all of them or none,
// a count the bytes left cannot hold reading none and ending the part it
// stands in (see FieldReader::Part).
struct ByCount {
  std::int32_t count;
  std::size_t recordSize;
};
// The parts of a run that the walks after reading take: as many as were
// read; every part outside a run.
class PartsTaken {
 public:
  void Begin(std::uint8_t read) { left_ = read; }
  void End() { left_ = kEvery; }
  bool Next() {
    if (left_ == 0) return false;
    --left_;
    return true;
  }

 private:
  static constexpr int kEvery = 1 << 30;
  int left_ = kEvery;
};
class FieldSizer;  // what a part's fields take, for the reader

// Records whose bytes in memory are their bytes in the file: a 32-bit
// value, or three reals.
template <typename T>
constexpr bool kPlainWire = std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
                            std::is_same_v<T, float> || std::is_same_v<T, std::array<float, 3>>;
static_assert(sizeof(std::array<float, 3>) == 12);

// ---- Records read from the bytes of a chunk kept as bytes (materials,
// lights, emitters, cameras, texture animations): what their descriptions
// need besides the above.

// A field the tree never shows, with its keyword in the MDL text form.
constexpr Field Mdl(std::string_view keyword) { return {"", keyword, Show::kHidden}; }

// The places in its track table of the tracks a record was read with, in
// file order, so that a write gives them back in that order.
struct TrackOrder {
  static constexpr std::size_t kCapacity = 8;
  std::array<std::uint8_t, kCapacity> places{};
  std::uint8_t count = 0;

  // A track met again stands at its later place.
  void Add(std::size_t place) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (places[i] != place) places[kept++] = places[i];
    places[kept++] = static_cast<std::uint8_t>(place);
    count = static_cast<std::uint8_t>(kept);
  }
};

// `f(entry, track)` for each track the record holds: first those it was read
// with, in their order, then any others in the table's order.
template <typename Record, typename F>
void ForEachTrackInFileOrder(const Record& record, F&& f) {
  const auto table = Record::Tracks();
  static_assert(decltype(table)::kSize <= TrackOrder::kCapacity);
  std::uint32_t done = 0;
  for (std::size_t i = 0; i < record.trackOrder.count; ++i) {
    const std::size_t place = record.trackOrder.places[i];
    done |= 1u << place;
    std::size_t at = 0;
    table.ForEach([&](const auto& entry) {
      if (at++ == place)
        if (const auto* track = entry.In(record)) f(entry, *track);
    });
  }
  std::size_t at = 0;
  table.ForEach([&](const auto& entry) {
    if (!(done >> at++ & 1u))
      if (const auto* track = entry.In(record)) f(entry, *track);
  });
}

// Lists of as many records as `count` says, each taking at least `minimum`
// bytes; the bytes, not the count, bound the list. Bytes that end before
// the count does are damage (`cut`), and end the record holding the list.
// Each record is described with its position in the list.
struct Counted {
  std::uint32_t count;
  std::size_t minimum;
  const char* cut;
};

// Lists of as many records as `count` says, each beginning with its own
// size, counting itself, and read inside it; one whose fields do not fit is
// left out. What the list can meet is told in the holder's words.
struct CountedSizes {
  struct Words {
    const char* cut;        // the holder ends before the count does
    const char* tooSmall;   // a size smaller than `minimum`; ends the list
    const char* pastEnd;    // a size past the holder's end; read to that end, ends the list
    const char* bytesLeft;  // bytes after the last record
  };
  std::uint32_t count;
  std::size_t minimum;
  const Words* words;
};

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
  // Geoset parts (see FieldReader): the writer and the sizer take the parts
  // read, each block as a whole (their WholeBlock).
  void TreeOnly(float, const Field&) {}
  template <typename T>
  void SetByReader(T&, const T&) {}
  template <typename Describer>
  void Parts(std::uint8_t& read, Describer describe) {
    parts_.Begin(read);
    describe(static_cast<Self&>(*this));
    parts_.End();
  }
  template <typename BlockType>
  void Block(BlockType& block) {
    if (parts_.Next()) static_cast<Self&>(*this).WholeBlock(block);
  }
  template <typename BlockType>
  void Block(BlockType& block, bool& present) {
    if (parts_.Next() && present) static_cast<Self&>(*this).WholeBlock(block);
  }
  template <typename BlockType>
  void Blocks(std::vector<BlockType>& blocks, std::int32_t) {
    if (parts_.Next())
      for (BlockType& block : blocks) static_cast<Self&>(*this).WholeBlock(block);
  }
  template <typename Describer>
  void Part(Describer describe) {
    if (parts_.Next()) describe(static_cast<Self&>(*this));
  }

 private:
  PartsTaken parts_;
  // End of the geoset parts.

 public:
  void Heading(std::string_view) {}
  void TreeOnly(std::int32_t, const Field&) {}
  template <typename Record, typename Layout, typename Describer = DescribeRecord>
  void List(std::vector<Record>& records, Layout, Describer describe = {}) {
    for (Record& record : records) describe(static_cast<Self&>(*this), record);
  }
  template <typename Record>
  void CountOf(std::int32_t&, const std::vector<Record>&) {}
  template <typename... Tracks>
  void SameTracksByTag(const char*, TrackSlot<Tracks>...) {}

  // Node objects and the node chunks.
  void Holding(std::string_view) {}
  template <typename TrackType, typename ShowTrack>
  void TreeOnlyTrack(TrackType&, bool, const Field&, ShowTrack) {}
  bool HasRoom(std::size_t) { return true; }
  // Records read from the bytes of a chunk kept as bytes: the format
  // version their fields follow, and what only reading can find amiss.
  std::int32_t Version() const { return version_; }
  void SetVersion(std::int32_t version) { version_ = version; }
  bool Fits(std::size_t, const char*) { return true; }
  template <typename Damage>
  bool KnownKind(bool known, std::size_t, Damage) {
    return known;
  }
  void Position(std::uint32_t&, std::uint32_t) {}
  template <typename Record, typename Describer>
  void List(std::vector<Record>& records, Counted, Describer describe) {
    for (std::size_t i = 0; i < records.size(); ++i)
      describe(static_cast<Self&>(*this), records[i], static_cast<std::uint32_t>(i));
  }

 private:
  std::int32_t version_ = 0;
};

// Reads a record's fields from a ByteReader.
class FieldReader : public BytesWalk<FieldReader> {
 public:
  explicit FieldReader(ByteReader& r) : r_(r) {}

  // Geoset parts. A run of parts is read in order until one does not fit:
  // that one is left as if never begun, nothing of it taken, and so is every
  // part after it (the bytes from there on are the record's Rest); `read`
  // counts the parts read.
  template <typename Describer>
  void Parts(std::uint8_t& read, Describer describe) {
    partsRead_ = 0;
    partsEnded_ = false;
    describe(*this);
    read = partsRead_;
    partsEnded_ = false;
  }
  // A counted block, by its layout.
  template <typename BlockType>
  void Block(BlockType& block) {
    ReadPart([&] { return block.Read(r_); });
  }
  // A block that stands there only when its tag does.
  template <typename BlockType>
  void Block(BlockType& block, bool& present) {
    ReadPart([&] {
      present = false;
      if (!r_.PeekTag(BlockType::Layout().tag.data())) return true;
      present = block.Read(r_);
      return present;
    });
  }
  // Blocks of one kind: the first by position, more while `counted` has
  // them and their tag is the kind's, one that does not fit ending them.
  template <typename BlockType>
  void Blocks(std::vector<BlockType>& blocks, std::int32_t counted) {
    ReadPart([&] {
      blocks.assign(1, BlockType{});
      if (!blocks[0].Read(r_)) return false;
      for (std::int32_t n = 1; n < counted && r_.PeekTag(BlockType::Layout().tag.data()); ++n) {
        const std::size_t start = r_.Tell();
        BlockType more;
        if (!more.Read(r_)) {
          r_.Seek(start);
          break;
        }
        blocks.push_back(std::move(more));
      }
      return true;
    });
  }
  // Fields read whole or not at all: the bytes they take as they stand (a
  // list of none) must be left, and a list by count inside must fit.
  template <typename Describer, typename Sizer = FieldSizer>
  void Part(Describer describe) {
    ReadPart([&] {
      Sizer fields;
      describe(fields);
      if (r_.Remaining() < fields.Bytes()) {
        r_.NoteDamage("the data ends in the middle of a value");
        return false;
      }
      partCut_ = false;
      describe(*this);
      return !partCut_;
    });
  }
  template <typename Record, typename Describer = DescribeRecord>
  void List(std::vector<Record>& records, ByCount list, Describer describe = {}) {
    if (!r_.Fits(list.count, static_cast<std::int64_t>(list.recordSize))) {
      partCut_ = true;
      return;
    }
    records.resize(list.count > 0 ? static_cast<std::size_t>(list.count) : 0);
    for (Record& record : records) describe(*this, record);
  }
  // A member the file does not hold, set from what the reader of the chunk
  // knows (the layout of the format version).
  template <typename T>
  void SetByReader(T& member, const T& value) {
    member = value;
  }
  // End of the geoset parts.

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
    inner.SetVersion(Version());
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

  // ---- Node objects and the node chunks ----
  // Tracks of the record's table in any order, each by its tag, at most
  // `rule.most`: the first four bytes that are no tag of the table belong
  // to what follows. A kind met again takes the earlier one's place, whose
  // bytes go to `kept`; `reordered` when they do not come in the table's
  // order. A cut track ends them (see ShortTrack).
  template <typename Record>
  void TracksInAnyOrder(Record& record, std::vector<std::uint8_t>& kept, bool& reordered,
                        AnyOrder rule) {
    int lastPlace = -1;
    for (int i = 0; i < rule.most && r_.Remaining() >= 4; ++i) {
      const int place = TrackPlaceAt<Record>(r_.Data() + r_.Tell());
      if (place < 0) return;
      reordered |= place <= lastPlace;
      lastPlace = place > lastPlace ? place : lastPlace;
      TrackRead got = TrackRead::kWhole;
      int at = 0;
      Record::Tracks().ForEach([&](const auto& entry) {
        if (at++ != place) return;
        auto& track = record.*entry.track;
        bool& present = record.*entry.present;
        if (present) KeepReplaced(r_, track, kept, rule.what);
        got = track.Read(r_);
        present |= got != TrackRead::kNone;
      });
      if (got != TrackRead::kWhole) {
        shortTrack_ = true;
        return;
      }
    }
  }
  // Node objects while `accept(header, first)` holds (see ReadNodesWhile);
  // false, the record not whole, when fewer than `atLeast` came.
  template <typename Accept>
  bool NodeRun(std::vector<NodeObject>& nodes, Accept accept, std::size_t atLeast = 0) {
    ReadNodesWhile(r_, accept, [&](NodeObject&& node, std::size_t) {
      nodes.push_back(std::move(node));
      return true;
    });
    if (nodes.size() >= atLeast) return true;
    notWhole_ = true;
    return false;
  }
  // False, the record not whole, when fewer than `n` bytes are left for the
  // fields after.
  bool HasRoom(std::size_t n) {
    if (r_.Remaining() >= n) return true;
    notWhole_ = true;
    return false;
  }
  // A track taken by its position that must be whole for the record to be.
  template <typename TrackType, typename ShowTrack>
  void WholeTrack(TrackType& track, const Field&, ShowTrack) {
    if (track.Read(r_) != TrackRead::kWhole) notWhole_ = true;
  }
  // A track taken when its tag stands next.
  template <typename TrackType>
  void TrackIfTagged(TrackType& track, bool& present, const char* tag, const Field&) {
    if (r_.PeekTag(tag)) present = track.Read(r_) != TrackRead::kNone;
  }
  template <typename Record, typename Length, typename Describer = DescribeRecord>
  [[gnu::flatten]] void List(std::vector<Record>& records, ByGivenLengths<Length> list,
                             Describer describe = {}) {
    if (list.size <= 8) return;
    std::int64_t total = 8;
    do {
      const std::size_t start = r_.Tell();
      Record record;
      FieldReader inner(r_);
      describe(inner, record);
      if (inner.notWhole_) {
        r_.Seek(start);
        r_.NoteDamage(list.cut);
        return;
      }
      total += list.length(record);
      records.push_back(std::move(record));
    } while (total < list.size);
  }
  template <typename Record, typename Describer = DescribeRecord>
  [[gnu::flatten]] void List(std::vector<Record>& records, ByOwnSizes list,
                             Describer describe = {}) {
    if (list.size <= 8) return;
    std::int64_t total = 8;
    do {
      const std::size_t start = r_.Tell();
      if (r_.Remaining() < 4) {
        r_.NoteDamage(list.ended);
        return;
      }
      std::int32_t own;
      std::memcpy(&own, r_.Data() + start, 4);
      // A size that cannot hold its own word would never add up.
      if (own < 4) {
        r_.NoteDamage(list.tooSmall);
        return;
      }
      const std::size_t end = r_.EndOf(own);
      const std::size_t outer = r_.NarrowTo(end);
      Record record;
      FieldReader inner(r_);
      describe(inner, record);
      if (inner.notWhole_) {
        r_.RestoreLimit(outer);
        r_.Seek(start);
        r_.NoteDamage(list.cut);
        return;
      }
      r_.Seek(end);
      r_.RestoreLimit(outer);
      total += own;
      records.push_back(std::move(record));
    } while (total < list.size);
  }
  template <typename Record, typename Accept, typename Ends, typename Describer = DescribeRecord>
  [[gnu::flatten]] void List(std::vector<Record>& records, WhileNodes<Accept, Ends> list,
                             Describer describe = {}) {
    for (bool first = true;; first = false) {
      const NodeHeader header = PeekNodeHeader(r_);
      if (!header.fits || !list.accept(header, first)) break;
      const std::size_t start = r_.Tell();
      Record record;
      FieldReader inner(r_);
      // Bare node objects by NodeObject::Read, the same walk in one body.
      if constexpr (std::is_same_v<Record, NodeObject> && std::is_same_v<Describer, DescribeRecord>)
        record.Read(r_);
      else
        describe(inner, record);
      if (inner.notWhole_) {
        r_.Seek(start);
        break;
      }
      records.push_back(std::move(record));
      if (list.ends(r_)) break;
    }
    if (r_.Remaining() > 0 && !list.ends(r_) && r_.Remaining() < NodeObject::kHeaderSize)
      r_.NoteDamage(list.tail);
  }
  // Whether TracksInAnyOrder met a cut track.
  bool ShortTrack() const { return shortTrack_; }
  // Records read from the bytes of a chunk kept as bytes.
  template <typename T, std::size_t N>
  void Value(std::array<T, N>& v, const Field& f) {
    if constexpr (std::is_arithmetic_v<T>) {
      r_.Read(v.data(), sizeof v);
    } else {
      for (T& x : v) Value(x, f);
    }
  }
  // The node object that opens the record; false, the record left out, when
  // it does not fit (see ReadRecordNode).
  bool Node(NodeObject& node, const char* what) {
    if (ReadRecordNode(r_, node, what)) return true;
    leftOut_ = true;
    return false;
  }
  // False, the record left out, when fewer than `bytes` are left for its
  // fixed fields (see FieldsFit).
  bool Fits(std::size_t bytes, const char* what) {
    if (FieldsFit(r_, bytes, what)) return true;
    leftOut_ = true;
    return false;
  }
  // False, the record left out, when the value just read, `width` bytes
  // back, names no kind the record knows; `damage()` says so there.
  template <typename Damage>
  bool KnownKind(bool known, std::size_t width, Damage damage) {
    if (known) return true;
    r_.NoteDamageAt(r_.Tell() - width, damage());
    leftOut_ = true;
    return false;
  }
  // Four bytes that must be `tag`; false, with `damage` noted, when they
  // are not (the record is kept as far as it was read).
  bool Tag(const char* tag, const char* damage) {
    if (!r_.PeekTag(tag)) {
      r_.NoteDamageAt(r_.Tell(), damage);
      return false;
    }
    r_.Skip(4);
    return true;
  }
  void Position(std::uint32_t& member, std::uint32_t position) { member = position; }
  // The record's tracks by their tags up to its end, in any order (see
  // ReadTracksByTag), their order kept in the record. Out of line, so that
  // a flattened record reader stays small, and flattened itself: one call
  // a record.
  template <typename Record>
  [[gnu::flatten, gnu::noinline]] void Tracks(Record& record, const TrackWords& words) {
    if (stopped_) return;
    std::apply(
        [&](const auto&... entry) {
          ReadTracksByTag(
              r_, words, [&](std::size_t place) { record.trackOrder.Add(place); },
              entry.SlotIn(record)...);
        },
        Record::Tracks().entries);
  }
  template <typename Record>
  void Tracks(Record& record, const char* what) {
    Tracks(record, TrackWords{what});
  }
  // One of the record's tracks when its tag comes next; one cut short ends
  // the record and whatever holds it.
  template <typename Record>
  [[gnu::noinline]] void OptionalTrack(Record& record) {
    bool taken = false;
    Record::Tracks().ForEach([&](const auto& entry) {
      if (taken || stopped_ || !r_.PeekTag(entry.tag)) return;
      taken = true;
      const TrackRead got = (record.*entry.track).Read(r_);
      record.*entry.present = got != TrackRead::kNone;
      if (got != TrackRead::kWhole) Stop();
    });
  }
  template <typename Record, typename Describer>
  void List(std::vector<Record>& records, Counted list, Describer describe) {
    for (std::uint32_t i = 0; i < list.count && !stopped_; ++i) {
      if (r_.Remaining() < list.minimum) {
        r_.NoteDamageAt(r_.Tell(), list.cut);
        Stop();
        return;
      }
      describe(*this, records.emplace_back(), i);
    }
  }
  template <typename Record, typename Describer = DescribeRecord>
  [[gnu::flatten, gnu::noinline]] void List(std::vector<Record>& records, CountedSizes list,
                                            Describer describe = {}) {
    for (std::uint32_t i = 0; i < list.count; ++i) {
      const std::size_t start = r_.Tell();
      if (r_.Remaining() < 4) {
        r_.NoteDamageAt(start, list.words->cut);
        return;
      }
      std::int32_t size;
      std::memcpy(&size, r_.Data() + start, 4);
      if (size < static_cast<std::int64_t>(list.minimum)) {
        r_.NoteDamageAt(start, list.words->tooSmall);
        return;
      }
      const bool cut = static_cast<std::size_t>(size) > r_.Remaining();
      if (cut) r_.NoteDamageAt(start, list.words->pastEnd);
      const std::size_t end = cut ? r_.Limit() : start + static_cast<std::size_t>(size);
      const std::size_t outer = r_.NarrowTo(end);
      FieldReader inner(r_);
      inner.SetVersion(Version());
      Record record;
      describe(inner, record);
      if (!inner.LeftOut()) records.push_back(std::move(record));
      r_.Seek(end);
      r_.RestoreLimit(outer);
      if (cut) return;
    }
    if (!r_.AtEnd()) r_.NoteDamageAt(r_.Tell(), list.words->bytesLeft);
  }
  // Whether the record is to be left out: its node or fields did not fit.
  bool LeftOut() const { return leftOut_; }

 private:
  // Nothing more of the record is read: the reader stands at its end.
  void Stop() {
    r_.Seek(r_.Limit());
    stopped_ = true;
  }

  ByteReader& r_;
  std::size_t tracksAt_ = 0;
  bool shortTrack_ = false;  // node block: a cut track ended the tracks
  bool notWhole_ = false;    // node block: the record is not whole
  bool leftOut_ = false;
  bool stopped_ = false;
  // Geoset parts.
  template <typename ReadOne>
  void ReadPart(ReadOne read) {
    if (partsEnded_) return;
    const std::size_t start = r_.Tell();
    if (read()) {
      ++partsRead_;
      return;
    }
    r_.Seek(start);
    partsEnded_ = true;
  }
  std::uint8_t partsRead_ = 0;
  bool partsEnded_ = false;
  bool partCut_ = false;
};

// Writes a record's fields to a ByteWriter. It only reads the record; the
// description takes it as mutable because the reader fills it.
class FieldWriter : public BytesWalk<FieldWriter> {
 public:
  explicit FieldWriter(ByteWriter& w) : w_(w) {}
  // Geoset parts.
  template <typename BlockType>
  void WholeBlock(const BlockType& block) {
    block.Write(w_);
  }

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

  // ---- Node objects and the node chunks ----
  // The replaced tracks first, so that a record holding a track twice
  // comes back as it was and a second load reads it the same way; then the
  // tracks in the table's order.
  template <typename Record>
  void TracksInAnyOrder(Record& record, std::vector<std::uint8_t>& kept, bool&, AnyOrder) {
    w_.Kept(kept);
    ForEachPresentTrack(record, [&](const auto&, const auto& track) { track.Write(w_); });
  }
  template <typename Accept>
  bool NodeRun(std::vector<NodeObject>& nodes, Accept, std::size_t = 0) {
    for (const NodeObject& node : nodes) node.Write(w_);
    return true;
  }
  template <typename TrackType, typename ShowTrack>
  void WholeTrack(TrackType& track, const Field&, ShowTrack) {
    track.Write(w_);
  }
  template <typename TrackType>
  void TrackIfTagged(TrackType& track, bool& present, const char*, const Field&) {
    if (present) track.Write(w_);
  }

  // Records read from the bytes of a chunk kept as bytes.
  template <typename T, std::size_t N>
  void Value(const std::array<T, N>& v, const Field& f) {
    if constexpr (std::is_arithmetic_v<T>) {
      w_.Bytes(v.data(), sizeof v);
    } else {
      for (const T& x : v) Value(x, f);
    }
  }
  bool Node(const NodeObject& node, const char*) {
    node.Write(w_);
    return true;
  }
  bool Tag(const char* tag, const char*) {
    w_.Tag(tag);
    return true;
  }
  // In the order they were read; tracks set since follow in the table's.
  template <typename Record, typename Words>
  void Tracks(const Record& record, const Words&) {
    ForEachTrackInFileOrder(record, [&](const auto&, const auto& track) { track.Write(w_); });
  }
  template <typename Record>
  void OptionalTrack(const Record& record) {
    ForEachPresentTrack(record, [&](const auto&, const auto& track) { track.Write(w_); });
  }

 private:
  ByteWriter& w_;
};

// Adds up the bytes a FieldWriter writes, without writing them.
class FieldSizer : public BytesWalk<FieldSizer> {
 public:
  // Geoset parts.
  template <typename BlockType>
  void WholeBlock(const BlockType& block) {
    bytes_ += static_cast<std::size_t>(static_cast<std::int64_t>(block.DataSize()));
  }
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

  // ---- Node objects and the node chunks ----
  template <typename Record>
  void TracksInAnyOrder(Record& record, std::vector<std::uint8_t>& kept, bool&, AnyOrder) {
    bytes_ += kept.size();
    ForEachPresentTrack(record,
                        [&](const auto&, const auto& track) { bytes_ += track.DataSize(); });
  }
  template <typename Accept>
  bool NodeRun(std::vector<NodeObject>& nodes, Accept, std::size_t = 0) {
    for (const NodeObject& node : nodes) bytes_ += node.FileSize();
    return true;
  }
  template <typename TrackType, typename ShowTrack>
  void WholeTrack(TrackType& track, const Field&, ShowTrack) {
    bytes_ += track.DataSize();
  }
  template <typename TrackType>
  void TrackIfTagged(TrackType& track, bool& present, const char*, const Field&) {
    if (present) bytes_ += track.DataSize();
  }

  // Records read from the bytes of a chunk kept as bytes. A node object is
  // measured by its own Write, which alone knows what it writes.
  bool Node(const NodeObject& node, const char*) {
    ByteWriter w;
    node.Write(w);
    bytes_ += w.Size();
    return true;
  }
  bool Tag(const char*, const char*) {
    bytes_ += 4;
    return true;
  }
  template <typename Record, typename Words>
  void Tracks(const Record& record, const Words&) {
    OptionalTrack(record);
  }
  template <typename Record>
  void OptionalTrack(const Record& record) {
    ForEachPresentTrack(record,
                        [&](const auto&, const auto& track) { bytes_ += track.DataSize(); });
  }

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

  // Geoset parts: a block shows whether read or not (an empty one shows its
  // heading and a count of 0), one that stands only with its tag when it
  // does; any other part shows when it was read.
  void TreeOnly(float v, const Field& f) { Value(v, f); }
  template <typename T>
  void SetByReader(T&, const T&) {}
  template <typename Describer>
  void Parts(std::uint8_t& read, Describer describe) {
    parts_.Begin(read);
    describe(*this);
    parts_.End();
  }
  template <typename BlockType>
  void Block(BlockType& block) {
    parts_.Next();
    ShowBlock(block, here_);
  }
  template <typename BlockType>
  void Block(BlockType& block, bool& present) {
    parts_.Next();
    if (present) ShowBlock(block, here_);
  }
  // A block of which the record holds several: each is a part of it.
  template <typename BlockType>
  void Blocks(std::vector<BlockType>& blocks, std::int32_t) {
    parts_.Next();
    for (std::size_t i = 0; i < blocks.size(); ++i) ShowBlock(blocks[i], here_.Part(i));
  }
  // The block's heading shows its place by the block's usual tag.
  template <typename BlockType>
  void ShowBlock(BlockType& block, const Locator& at) {
    Locate(block.BuildTree(tree_, parent_), at.Block(BlockType::Layout().tag));
  }
  template <typename Describer>
  void Part(Describer describe) {
    if (parts_.Next()) describe(*this);
  }
  // End of the geoset parts.

  void Heading(std::string_view text) {
    parent_ = listParent_ = tree_.InsertItem(text, parent_);
    if (!located_) Locate(parent_, here_);
    located_ = true;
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
    if (item != kTreeTop) Locate(item, here_.Block(track.tag));
  }
  void Rest(std::vector<std::uint8_t>&) {}
  template <typename... Tracks>
  void SameTracksByTag(const char*, TrackSlot<Tracks>...) {}

  // ---- Node objects and the node chunks ----
  // A label with no value, the records of the list after it under it.
  void Holding(std::string_view label) { listParent_ = tree_.InsertItem(label, parent_); }
  template <typename Record>
  void TracksInAnyOrder(Record&, std::vector<std::uint8_t>&, bool&, AnyOrder) {}
  // A track the tree shows where the description says, though the file
  // holds it elsewhere: its label, then `showTrack(track, tree, label)`.
  template <typename TrackType, typename ShowTrack>
  void TreeOnlyTrack(TrackType& track, bool present, const Field& f, ShowTrack showTrack) {
    if (!present) return;
    const TreeItem item = tree_.InsertItem(f.label, parent_);
    if (showTrack(track, tree_, item)) Locate(item, here_.Block(track.tag));
  }
  template <typename Accept>
  bool NodeRun(std::vector<NodeObject>& nodes, Accept, std::size_t = 0) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
      nodes[i].BuildTree(tree_, parent_, here_.Child(i));
    return true;
  }
  bool HasRoom(std::size_t) { return true; }
  // Shown under the heading the list hangs from, not under the record.
  template <typename TrackType, typename ShowTrack>
  void WholeTrack(TrackType& track, const Field&, ShowTrack showTrack) {
    Locate(showTrack(track, tree_, outer_), here_.Block(track.tag));
  }
  template <typename TrackType>
  void TrackIfTagged(TrackType&, bool, const char*, const Field&) {}
  template <typename Record, typename Describer = DescribeRecord>
  void List(std::vector<Record>& records, ByOwnSizes list, Describer describe = {}) {
    if (list.show == Show::kHidden) return;
    List(records, BySizes{list.size, 4}, describe);
  }
  template <typename Record, typename Accept, typename Ends, typename Describer = DescribeRecord>
  void List(std::vector<Record>& records, WhileNodes<Accept, Ends>, Describer describe = {}) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      TreeBuilder inner(tree_, listParent_, here_.Child(i));
      inner.outer_ = parent_;
      describe(inner, records[i]);
    }
  }

 private:
  // A record described with no place (for the file as a whole, or outside
  // any chunk) says nothing of where it is shown.
  void Locate(TreeItem item, const Locator& at) {
    if (item != kTreeTop && !at.ChunkTag().empty()) tree_.Locate(item, at);
  }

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
  TreeItem listParent_;        // where the records of a list go
  TreeItem outer_ = kTreeTop;  // node block: the heading a list of records hangs from
  Locator here_;
  bool located_ = false;
  PartsTaken parts_;  // geoset parts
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

// Records read from the bytes of a chunk kept as bytes: the walks for the
// format version their fields follow. False when the reading leaves the
// record out. Flattened, as FieldReader's List, so that the fields are read
// with the reader's address in a register.
template <typename Record>
[[gnu::flatten]] bool ReadFields(ByteReader& r, Record& record, std::int32_t version) {
  FieldReader a(r);
  a.SetVersion(version);
  Describe(a, record);
  return !a.LeftOut();
}
template <typename Record>
void WriteFields(ByteWriter& w, const Record& record, std::int32_t version) {
  FieldWriter a(w);
  a.SetVersion(version);
  Describe(a, const_cast<Record&>(record));
}
template <typename Record>
std::size_t FieldBytes(const Record& record, std::int32_t version) {
  FieldSizer a;
  a.SetVersion(version);
  Describe(a, const_cast<Record&>(record));
  return a.Bytes();
}
// The records of a chunk of `size` bytes that each begin with their own
// size (see ReadInclusiveRecords), each read by its description; those it
// leaves out are not kept.
template <typename Record>
void ReadDescribedRecords(ByteReader& r, std::int32_t size, std::size_t minimum,
                          std::int32_t version, std::vector<Record>& records) {
  ReadInclusiveRecords(r, size, minimum, Record::kWhat, [&](std::size_t) {
    Record record;
    if (ReadFields(r, record, version)) records.push_back(std::move(record));
  });
}

// A chunk record whose every field its description states: what every
// chunk holds, and the operations the container calls, each one walk over
// the description.
template <typename Chunk>
struct DescribedChunk {
  std::int32_t size = 0;           // as read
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
