// The tracks a record kind may hold, in one table next to the record: for
// each, its tag, where the record keeps it and says it has it, its keyword
// in the MDL text form and what it animates. The value width and whether
// the track stores an interpolation come with the track's type. Reading a
// record's tracks by their tags, checking them, posing them and writing
// them as text all walk this table.
//
//   struct Light {
//     ...
//     static constexpr auto Tracks() {
//       return TrackTable{TrackEntry{"KLAS", &Light::attenuationStartTrack,
//                                   &Light::hasAttenuationStartTrack, "AttenuationStart"},
//                         ...};
//     }
//   };
//
// (A member function's body sees the whole record, so the table can name
// its members.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "nodes/keyed_track.h"

namespace quarvel {

// What the keys of a track stand for, where it matters to their reading.
enum class Animates : std::uint8_t {
  kValue,       // a number, vector or rotation, interpolated by the track's kind
  kVisibility,  // shown above 0.75, hidden below: never meant to interpolate
  kWord,        // integer words (texture ids, slots): held from key to key
  kEvents,      // moments: keys of a frame alone
};

// One kind of track a record may hold after its fixed fields: its tag, and
// where the record keeps it and says it has it.
template <typename Track>
struct TrackSlot {
  const char* tag;
  Track& track;
  bool& present;
};
template <typename Track>
TrackSlot(const char*, Track&, bool&) -> TrackSlot<Track>;

template <typename Record, typename Track>
struct TrackEntry {
  using RecordType = Record;
  using TrackType = Track;
  static constexpr std::size_t kWidth = Track::kValueWidth;
  static constexpr bool kInterpolated = Track::kHasInterpolation;

  const char* tag;
  Track Record::*track;
  bool Record::*present;
  std::string_view mdl;  // the keyword in the MDL text form
  Animates animates = Animates::kValue;

  // The record's track, or null when the record has none.
  const Track* In(const Record& r) const { return r.*present ? &(r.*track) : nullptr; }
  TrackSlot<Track> SlotIn(Record& r) const { return {tag, r.*track, r.*present}; }
};
template <typename Record, typename Track>
TrackEntry(const char*, Track Record::*, bool Record::*, std::string_view, Animates = {})
    -> TrackEntry<Record, Track>;
template <typename Record, typename Track>
TrackEntry(const char*, Track Record::*, bool Record::*, const char*, Animates = {})
    -> TrackEntry<Record, Track>;

template <typename... Entries>
struct TrackTable {
  std::tuple<Entries...> entries;

  constexpr explicit TrackTable(Entries... s) : entries(s...) {}
  static constexpr std::size_t kSize = sizeof...(Entries);

  // `f(entry)` for each track kind, in the table's order.
  template <typename F>
  constexpr void ForEach(F&& f) const {
    std::apply([&](const auto&... s) { (f(s), ...); }, entries);
  }
};

// `f(entry, track)` for each track the record holds, in the table's order.
template <typename Record, typename F>
void ForEachPresentTrack(const Record& record, F&& f) {
  Record::Tracks().ForEach([&](const auto& entry) {
    if (const auto* track = entry.In(record)) f(entry, *track);
  });
}

// The record's visibility track, or null when it has none (or its kind has
// no such track).
template <typename Record>
const FloatTrack* VisibilityOf(const Record& record) {
  const FloatTrack* found = nullptr;
  Record::Tracks().ForEach([&](const auto& entry) {
    if constexpr (std::is_same_v<typename std::decay_t<decltype(entry)>::TrackType, FloatTrack>)
      if (entry.animates == Animates::kVisibility && !found) found = entry.In(record);
  });
  return found;
}

// The tag of the record's track at `member`, as the table gives it.
template <typename Record, typename Track>
constexpr const char* TagOf(Track Record::*member) {
  const char* tag = nullptr;
  Record::Tracks().ForEach([&](const auto& entry) {
    if constexpr (std::is_same_v<typename std::decay_t<decltype(entry)>::TrackType, Track>)
      if (entry.track == member) tag = entry.tag;
  });
  return tag;
}

}  // namespace quarvel
