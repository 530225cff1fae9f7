// What the readers of the typed records share: records that begin with
// their inclusive size, the node object that opens a node record, fixed
// vectors, and the tracks that follow a record's fixed fields, found by
// their tags. Each reader reads inside the reader's limit and notes as
// damage, where it is, anything that cannot be read as what it should be.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/byte_reader.h"
#include "nodes/keyed_track.h"
#include "nodes/node_object.h"
#include "nodes/track_table.h"

namespace quarvel {

using Float3 = std::array<float, 3>;

inline bool ReadVec3(ByteReader& r, Float3& v) { return r.Read(v.data(), sizeof v); }

// Reads the records of a chunk of `size` bytes that each begin with their
// own size, counting itself, until the sizes add up to the chunk's size.
// `read(end)` reads one record from its size word, with the reader's limit
// at the record's end; the reader then moves on to that end whatever it
// took. `what` names a record in messages ("a light"). A record smaller
// than `minimum` ends the list (it and the rest stay unread); one that runs
// past the chunk's end is damage and read as far as the chunk goes.
template <typename ReadOne>
void ReadInclusiveRecords(ByteReader& r, std::int32_t size, std::size_t minimum, const char* what,
                          ReadOne read) {
  if (size <= 0) return;
  ReadSizedRecords(r, size, minimum, [&](std::size_t end) {
    const std::size_t start = r.Tell();
    std::int32_t declared;
    std::memcpy(&declared, r.Data() + start, 4);
    if (static_cast<std::size_t>(declared) > end - start)
      r.NoteDamageAt(start, std::string("the size of ") + what + " runs past the end of its chunk");
    const std::size_t outer = r.NarrowTo(end);
    read(end);
    r.Seek(end);
    r.RestoreLimit(outer);
  });
}

// Reads the node object that opens a record, inside the node's own size.
// False, with the damage noted, when that size does not fit between the
// node's header and the reader's limit (nothing is then taken and nothing
// after the node can be found); true otherwise, the reader at the node's
// end. Bytes inside the node that are none of its tracks are damage too,
// but the node's size still says where the record goes on.
bool ReadRecordNode(ByteReader& r, NodeObject& node, const char* what);

// Notes damage when fewer than `n` bytes are left for the fixed fields of
// `what`; true when they fit.
bool FieldsFit(ByteReader& r, std::size_t n, const char* what);

enum class TracksEnd : std::uint8_t {
  kLimit,      // every byte up to the limit was read as tracks
  kShortTail,  // 1 to 3 bytes were left, too few for a tag; not taken
  kDamage,     // a tag outside the set, or a cut track; damage noted
};

// What a reading of tracks by their tags tells of what it meets: `what`
// names the record in the messages. A record kind with words of its own
// for a tag outside its set gives them in `unknownTag`, and may leave a
// track met twice or a short tail untold.
struct TrackWords {
  const char* what;
  const char* unknownTag = nullptr;  // the damage for a tag outside the set, if not the usual
  bool tellTwice = true;             // a notice for a track met again
  bool tellShortTail = true;         // damage for 1 to 3 bytes left at the end
};

// Reads tracks up to the reader's limit, in any order, each by its tag from
// the record's closed set. A track does not say how wide its values are, so
// a tag outside the set cannot be stepped over: it ends the reading, as
// damage, and the reader stays at that tag. A track met again replaces the
// earlier one. `onRead(place)` follows each track read, with its place among
// `kinds`.
template <typename OnRead, typename... Tracks>
TracksEnd ReadTracksByTag(ByteReader& r, const TrackWords& words, OnRead onRead,
                          TrackSlot<Tracks>... kinds) {
  while (!r.AtEnd()) {
    if (r.Remaining() < 4) {
      if (words.tellShortTail)
        r.NoteDamageAt(r.Tell(), std::string(words.what) + " ends in bytes too few for a track");
      return TracksEnd::kShortTail;
    }
    bool matched = false;
    TrackRead got = TrackRead::kWhole;
    std::size_t place = 0;
    auto take = [&](auto& slot) {
      const std::size_t at = place++;
      if (matched || !r.PeekTag(slot.tag)) return;
      matched = true;
      if (slot.present && words.tellTwice)
        r.NoteNotice(r.Tell(), std::string(words.what) +
                                   " holds the same track twice: the later one is used");
      got = slot.track.Read(r);
      slot.present = got != TrackRead::kNone;
      if (slot.present) onRead(at);
    };
    (take(kinds), ...);
    if (!matched) {
      r.NoteDamageAt(r.Tell(), words.unknownTag
                                   ? std::string(words.unknownTag)
                                   : std::string(words.what) +
                                         " holds a track this program does not know; the rest "
                                         "of it is not read");
      return TracksEnd::kDamage;
    }
    if (got != TrackRead::kWhole) return TracksEnd::kDamage;
  }
  return TracksEnd::kLimit;
}

// As ReadTracksByTag with the usual words, a track met twice noticed and a
// short tail left to the caller.
template <typename... Tracks>
TracksEnd ReadTracksUpTo(ByteReader& r, const char* what, TrackSlot<Tracks>... kinds) {
  return ReadTracksByTag(
      r, TrackWords{what, nullptr, true, false}, [](std::size_t) {}, kinds...);
}

}  // namespace quarvel
