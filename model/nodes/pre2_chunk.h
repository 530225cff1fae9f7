// PRE2: the particle emitters of the second kind. The tree shows the bare
// heading, and a save writes the chunk's bytes back as they were read; the
// emitters are read from those bytes once, at load, for the view and the
// check.
//
// An emitter is its inclusive size, a node object, 171 bytes of fixed
// fields and tracks up to its size. Three alpha bytes put every field after
// them at an odd offset, so the fields are read one by one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "chunks/raw_chunks.h"
#include "nodes/keyed_track.h"
#include "nodes/node_object.h"
#include "nodes/track_table.h"
#include "record_description.h"

namespace quarvel {

struct ParticleEmitter2 {
  enum FilterMode : std::uint32_t {
    kBlend = 0,
    kAdditive = 1,
    kModulate = 2,
    kModulate2x = 3,
    kAlphaKey = 4,
  };
  enum HeadOrTail : std::uint32_t { kHead = 0, kTail = 1, kBoth = 2 };
  static constexpr std::size_t kFieldsSize = 171;
  static constexpr char kWhat[] = "a particle emitter";

  // first cell, last cell, repeat
  using Interval = std::array<std::uint32_t, 3>;

  std::int32_t inclusiveSize = 0;
  NodeObject node;
  float speed = 0;
  float variation = 0;
  float latitude = 0;
  float gravity = 0;
  float lifeSpan = 0;
  float emissionRate = 0;
  // The two extents of the emitting area. Writers disagree on which is
  // which; taken as width then length, as the KP2W and KP2N tracks name them.
  float width = 0;
  float length = 0;
  std::uint32_t filterMode = 0;
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::uint32_t headOrTail = 0;
  float tailLength = 0;
  float middleTime = 0;
  std::array<Float3, 3> segmentColour{};  // start, middle, end
  std::array<std::uint8_t, 3> segmentAlpha{};
  Float3 segmentScaling{};
  Interval headInterval{};
  Interval headDecayInterval{};
  Interval tailInterval{};
  Interval tailDecayInterval{};
  std::int32_t textureId = 0;
  std::uint32_t squirt = 0;
  std::int32_t priorityPlane = 0;
  std::uint32_t replaceableId = 0;

  FloatTrack speedTrack;         // KP2S
  FloatTrack variationTrack;     // KP2R
  FloatTrack latitudeTrack;      // KP2L
  FloatTrack gravityTrack;       // KP2G
  FloatTrack emissionRateTrack;  // KP2E
  FloatTrack lengthTrack;        // KP2N
  FloatTrack widthTrack;         // KP2W
  FloatTrack visibilityTrack;    // KP2V
  bool hasSpeedTrack = false;
  bool hasVariationTrack = false;
  bool hasLatitudeTrack = false;
  bool hasGravityTrack = false;
  bool hasEmissionRateTrack = false;
  bool hasLengthTrack = false;
  bool hasWidthTrack = false;
  bool hasVisibilityTrack = false;
  TrackOrder trackOrder;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KP2S", &ParticleEmitter2::speedTrack, &ParticleEmitter2::hasSpeedTrack,
                   "Speed"},
        TrackEntry{"KP2R", &ParticleEmitter2::variationTrack, &ParticleEmitter2::hasVariationTrack,
                   "Variation"},
        TrackEntry{"KP2L", &ParticleEmitter2::latitudeTrack, &ParticleEmitter2::hasLatitudeTrack,
                   "Latitude"},
        TrackEntry{"KP2G", &ParticleEmitter2::gravityTrack, &ParticleEmitter2::hasGravityTrack,
                   "Gravity"},
        TrackEntry{"KP2E", &ParticleEmitter2::emissionRateTrack,
                   &ParticleEmitter2::hasEmissionRateTrack, "EmissionRate"},
        TrackEntry{"KP2N", &ParticleEmitter2::lengthTrack, &ParticleEmitter2::hasLengthTrack,
                   "Length"},
        TrackEntry{"KP2W", &ParticleEmitter2::widthTrack, &ParticleEmitter2::hasWidthTrack,
                   "Width"},
        TrackEntry{"KP2V", &ParticleEmitter2::visibilityTrack,
                   &ParticleEmitter2::hasVisibilityTrack, "Visibility", Animates::kVisibility}};
  }
};

// Read field by field: the alpha bytes put every field after them at an
// odd offset.
template <typename Archive>
void Describe(Archive& a, ParticleEmitter2& e) {
  a.Value(e.inclusiveSize, Mdl(""));
  // An emitter whose node object or fields do not fit is left out.
  if (!a.Node(e.node, ParticleEmitter2::kWhat)) return;
  if (!a.Fits(ParticleEmitter2::kFieldsSize, ParticleEmitter2::kWhat)) return;
  a.Value(e.speed, Mdl("Speed"));
  a.Value(e.variation, Mdl("Variation"));
  a.Value(e.latitude, Mdl("Latitude"));
  a.Value(e.gravity, Mdl("Gravity"));
  a.Value(e.lifeSpan, Mdl("LifeSpan"));
  a.Value(e.emissionRate, Mdl("EmissionRate"));
  a.Value(e.width, Mdl("Width"));
  a.Value(e.length, Mdl("Length"));
  a.Value(e.filterMode, Mdl("Blend Additive Modulate Modulate2x AlphaKey"));
  a.Value(e.rows, Mdl("Rows"));
  a.Value(e.columns, Mdl("Columns"));
  a.Value(e.headOrTail, Mdl("Head Tail Both"));
  a.Value(e.tailLength, Mdl("TailLength"));
  a.Value(e.middleTime, Mdl("Time"));
  a.Value(e.segmentColour, Mdl("SegmentColor"));
  a.Value(e.segmentAlpha, Mdl("Alpha"));
  a.Value(e.segmentScaling, Mdl("ParticleScaling"));
  a.Value(e.headInterval, Mdl("LifeSpanUVAnim"));
  a.Value(e.headDecayInterval, Mdl("DecayUVAnim"));
  a.Value(e.tailInterval, Mdl("TailUVAnim"));
  a.Value(e.tailDecayInterval, Mdl("TailDecayUVAnim"));
  a.Value(e.textureId, Mdl("TextureID"));
  a.Value(e.squirt, Mdl("Squirt"));
  a.Value(e.priorityPlane, Mdl("PriorityPlane"));
  a.Value(e.replaceableId, Mdl("ReplaceableId"));
  a.Tracks(e, ParticleEmitter2::kWhat);
}

struct Pre2Kind {
  static constexpr char kTag[] = "PRE2";
  static constexpr char kHeading[] = "PRE2";
  static constexpr bool kShowsBytes = false;
};

struct Pre2Chunk : OpaqueChunk<Pre2Kind> {
  std::vector<ParticleEmitter2> emitters;  // in file order

  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = Pre2Chunk{}; }
};

}  // namespace quarvel
