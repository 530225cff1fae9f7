// TXAN: the texture animations, each an inclusive size and up to three
// tracks (translation KTAT, rotation KTAR, scaling KTAS) that move a layer's
// texture coordinates. The program does not show this chunk as a record:
// the tree shows its bytes and a save writes them back as they were; these
// records are what the view and the check read.
#pragma once

#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "nodes/keyed_track.h"
#include "nodes/track_table.h"
#include "record_description.h"

namespace quarvel {

struct TextureAnimation {
  static constexpr char kWhat[] = "a texture animation";

  std::int32_t inclusiveSize = 0;
  Vec3Track translation;
  QuatTrack rotation;
  Vec3Track scaling;
  bool hasTranslation = false;
  bool hasRotation = false;
  bool hasScaling = false;
  TrackOrder trackOrder;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KTAT", &TextureAnimation::translation, &TextureAnimation::hasTranslation,
                   "Translation"},
        TrackEntry{"KTAR", &TextureAnimation::rotation, &TextureAnimation::hasRotation, "Rotation"},
        TrackEntry{"KTAS", &TextureAnimation::scaling, &TextureAnimation::hasScaling, "Scaling"}};
  }
};

// A tag outside the set ends the tracks in words of their own; a track met
// twice and bytes too few for a tag pass untold.
inline constexpr TrackWords kTextureAnimationTracks{
    TextureAnimation::kWhat, "a texture animation holds a track this program does not know", false,
    false};

template <typename Archive>
void Describe(Archive& a, TextureAnimation& t) {
  a.Value(t.inclusiveSize, Mdl(""));
  a.Tracks(t, kTextureAnimationTracks);
}

struct TxanChunk {
  static constexpr char kTag[] = "TXAN";

  std::vector<TextureAnimation> animations;  // in file order

  // From just after the tag, inside the chunk.
  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = TxanChunk{}; }
};

}  // namespace quarvel
