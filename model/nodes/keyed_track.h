// A keyed animation track, the one frame that every track of a model
// shares: a tag, a key count, an interpolation kind (0 none, 1 linear,
// 2 Hermite, 3 Bezier), a global sequence id, then the keys: a time and
// `kWidth` value words, followed by as many in-tangent and out-tangent
// words when the interpolation is Hermite or Bezier. Event tracks (KEVT)
// store no interpolation word and keys of a time alone.
//
// Values are kept as the 32-bit words of the file (floats for most tracks,
// integers for a few, such as texture ids), copied without arithmetic, so
// every track is written back exactly as it was read.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "tree/tree_view.h"

namespace quarvel {

// How much of a track a Read took.
enum class TrackRead : std::uint8_t {
  kNone,     // its header did not fit: nothing taken
  kPartial,  // the header and as many whole keys as fit, fewer than keyCount
  kWhole,
};

template <std::size_t kWidth, bool kInterpolated = true>
struct KeyedTrack {
  static constexpr std::size_t kValueWidth = kWidth;  // value words a key
  static constexpr bool kHasInterpolation = kInterpolated;
  static constexpr std::size_t kHeaderSize = kInterpolated ? 16 : 12;

  struct Key {
    std::int32_t time = 0;
    [[no_unique_address]] std::array<float, kWidth> value{};
    // Only read and written when the track has tangents.
    [[no_unique_address]] std::array<float, kWidth> inTan{};
    [[no_unique_address]] std::array<float, kWidth> outTan{};

    // A value word as the integer it is in tracks of integers (texture ids,
    // texture slots): the stored bits, never a conversion.
    std::uint32_t Word(std::size_t i = 0) const { return std::bit_cast<std::uint32_t>(value[i]); }
  };

  std::array<char, 4> tag{};  // as read
  std::int32_t keyCount = 0;  // as stored; a negative count holds no keys
  std::int32_t lineType = 0;  // the interpolation; 0 for a track without one
  std::int32_t globalSeqId = 0;
  std::vector<Key> keys;  // the keys read: at most keyCount

  bool HasTangents() const { return kInterpolated && lineType > 1; }
  std::size_t KeyBytes() const { return 4 + 4 * kWidth * (HasTangents() ? 3 : 1); }
  // The track's length in the file, as Write writes it.
  std::size_t DataSize() const { return kHeaderSize + keys.size() * KeyBytes(); }

  // From the track's tag, which is taken as it stands. A header or keys that
  // run past the reader's limit are damage, noted here: the header alone is
  // then not taken, and of the keys only the whole ones that fit. Whatever
  // is left stays for the enclosing record to keep.
  TrackRead Read(ByteReader& r) {
    *this = KeyedTrack{};
    if (r.Remaining() < kHeaderSize) {
      r.NoteDamage("a track's header runs past the end of the record that holds it");
      return TrackRead::kNone;
    }
    const std::uint8_t* head = r.Take(kHeaderSize);
    std::memcpy(tag.data(), head, 4);
    std::memcpy(&keyCount, head + 4, 4);
    if constexpr (kInterpolated) {
      std::memcpy(&lineType, head + 8, 4);
      std::memcpy(&globalSeqId, head + 12, 4);
    } else {
      std::memcpy(&globalSeqId, head + 8, 4);
    }
    const std::size_t keyBytes = KeyBytes();
    // Never more keys than the bytes left can hold, whatever keyCount says.
    const std::size_t wanted = keyCount > 0 ? static_cast<std::size_t>(keyCount) : 0;
    const std::size_t left = r.Remaining() / keyBytes;
    const std::size_t fitting = wanted < left ? wanted : left;
    keys.resize(fitting);
    const std::uint8_t* p = r.Take(fitting * keyBytes);
    const bool tangents = HasTangents();
    for (Key& key : keys) {
      std::memcpy(&key.time, p, 4);
      p += 4;
      if constexpr (kWidth > 0) {
        std::memcpy(key.value.data(), p, 4 * kWidth);
        p += 4 * kWidth;
        if (tangents) {
          std::memcpy(key.inTan.data(), p, 4 * kWidth);
          std::memcpy(key.outTan.data(), p + 4 * kWidth, 4 * kWidth);
          p += 8 * kWidth;
        }
      }
    }
    if (fitting == wanted) return TrackRead::kWhole;
    r.NoteDamage("a track's keys run past the end of the record that holds it");
    return TrackRead::kPartial;
  }

  void Write(ByteWriter& w) const {
    w.Bytes(tag.data(), 4);
    w.I32(keyCount);
    if constexpr (kInterpolated) w.I32(lineType);
    w.I32(globalSeqId);
    const bool tangents = HasTangents();
    std::uint8_t* p = w.Grow(keys.size() * KeyBytes());
    for (const Key& key : keys) {
      std::memcpy(p, &key.time, 4);
      p += 4;
      if constexpr (kWidth > 0) {
        std::memcpy(p, key.value.data(), 4 * kWidth);
        p += 4 * kWidth;
        if (tangents) {
          std::memcpy(p, key.inTan.data(), 4 * kWidth);
          std::memcpy(p + 4 * kWidth, key.outTan.data(), 4 * kWidth);
          p += 8 * kWidth;
        }
      }
    }
  }

  void Release() { *this = KeyedTrack{}; }
};

// The tracks by what they animate: translation and scaling (KGTR, KGSC,
// KTAT, ...), rotations as quaternions (KGRT, KTAR), colours (KGAC, ...),
// single values (KATV, KGAO, ...), and event times (KEVT).
using Vec3Track = KeyedTrack<3>;
using QuatTrack = KeyedTrack<4>;
using FloatTrack = KeyedTrack<1>;
using EventTrack = KeyedTrack<0, false>;

using KgtrTrack = Vec3Track;
using KgrtTrack = QuatTrack;
using KgscTrack = Vec3Track;
using KatvTrack = FloatTrack;
using KgaoTrack = FloatTrack;
using KevtTrack = EventTrack;

}  // namespace quarvel
