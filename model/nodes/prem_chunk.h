// PREM: the particle emitters of the first kind. The program does not show
// this chunk as a record: the tree shows its bytes and a save writes them
// back as they were; these records are what the view and the check read.
//
// An emitter is its inclusive size, a node object, 284 bytes of fixed
// fields (a model or texture path among them) and tracks up to its size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "nodes/keyed_track.h"
#include "nodes/node_object.h"
#include "nodes/track_table.h"
#include "record_description.h"

namespace quarvel {

struct ParticleEmitter {
  static constexpr std::size_t kPathSize = 260;
  static constexpr std::size_t kFieldsSize = 284;
  static constexpr char kWhat[] = "a particle emitter";
  // Node flags of this kind: what the spawn path names.
  static constexpr std::int32_t kEmitsModel = 0x8000;
  static constexpr std::int32_t kEmitsTexture = 0x10000;

  std::int32_t inclusiveSize = 0;
  NodeObject node;
  float emissionRate = 0;
  float gravity = 0;
  float longitude = 0;
  float latitude = 0;
  std::array<char, kPathSize> spawnPath{};
  float lifeSpan = 0;
  float initialSpeed = 0;

  FloatTrack emissionRateTrack;  // KPEE
  FloatTrack gravityTrack;       // KPEG
  FloatTrack longitudeTrack;     // KPLN
  FloatTrack latitudeTrack;      // KPLT
  FloatTrack lifeSpanTrack;      // KPEL
  FloatTrack initialSpeedTrack;  // KPES
  FloatTrack visibilityTrack;    // KPEV
  bool hasEmissionRateTrack = false;
  bool hasGravityTrack = false;
  bool hasLongitudeTrack = false;
  bool hasLatitudeTrack = false;
  bool hasLifeSpanTrack = false;
  bool hasInitialSpeedTrack = false;
  bool hasVisibilityTrack = false;
  TrackOrder trackOrder;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KPEE", &ParticleEmitter::emissionRateTrack,
                   &ParticleEmitter::hasEmissionRateTrack, "EmissionRate"},
        TrackEntry{"KPEG", &ParticleEmitter::gravityTrack, &ParticleEmitter::hasGravityTrack,
                   "Gravity"},
        TrackEntry{"KPLN", &ParticleEmitter::longitudeTrack, &ParticleEmitter::hasLongitudeTrack,
                   "Longitude"},
        TrackEntry{"KPLT", &ParticleEmitter::latitudeTrack, &ParticleEmitter::hasLatitudeTrack,
                   "Latitude"},
        TrackEntry{"KPEL", &ParticleEmitter::lifeSpanTrack, &ParticleEmitter::hasLifeSpanTrack,
                   "LifeSpan"},
        TrackEntry{"KPES", &ParticleEmitter::initialSpeedTrack,
                   &ParticleEmitter::hasInitialSpeedTrack, "InitVelocity"},
        TrackEntry{"KPEV", &ParticleEmitter::visibilityTrack, &ParticleEmitter::hasVisibilityTrack,
                   "Visibility", Animates::kVisibility}};
  }
};

template <typename Archive>
void Describe(Archive& a, ParticleEmitter& e) {
  a.Value(e.inclusiveSize, Mdl(""));
  // An emitter whose node object or fields do not fit is left out.
  if (!a.Node(e.node, ParticleEmitter::kWhat)) return;
  if (!a.Fits(ParticleEmitter::kFieldsSize, ParticleEmitter::kWhat)) return;
  a.Value(e.emissionRate, Mdl("EmissionRate"));
  a.Value(e.gravity, Mdl("Gravity"));
  a.Value(e.longitude, Mdl("Longitude"));
  a.Value(e.latitude, Mdl("Latitude"));
  // The MDL holds the next three in a Particle block.
  a.Value(Chars<ParticleEmitter::kPathSize>(e.spawnPath), Mdl("Path"));
  a.Value(e.lifeSpan, Mdl("LifeSpan"));
  a.Value(e.initialSpeed, Mdl("InitVelocity"));
  a.Tracks(e, ParticleEmitter::kWhat);
}

struct PremChunk {
  static constexpr char kTag[] = "PREM";

  std::vector<ParticleEmitter> emitters;  // in file order

  // From just after the tag, inside the chunk.
  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = PremChunk{}; }
};

}  // namespace quarvel
