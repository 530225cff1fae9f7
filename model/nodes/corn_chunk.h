// CORN: the popcorn emitters, which play a PopcornFX effect file (format
// versions above 800 only). The program does not show this chunk as a
// record: the tree shows its bytes and a save writes them back as they
// were; these records are what the view and the check read.
//
// An emitter is its inclusive size, a node object, 552 bytes of fixed
// fields (two 260-byte texts among them) and tracks up to its size.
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

struct PopcornEmitter {
  static constexpr std::size_t kTextSize = 260;
  static constexpr std::size_t kFieldsSize = 552;
  static constexpr char kWhat[] = "a popcorn emitter";

  std::int32_t inclusiveSize = 0;
  NodeObject node;
  float lifeSpan = 0;
  float emissionRate = 0;
  float speed = 0;
  Float3 colour{};
  float alpha = 0;
  std::uint32_t replaceableId = 0;
  std::array<char, kTextSize> effectPath{};       // a .pkfx file
  std::array<char, kTextSize> visibilityGuide{};  // e.g. "Always=off, Death=on"

  FloatTrack alphaTrack;         // KPPA
  Vec3Track colourTrack;         // KPPC
  FloatTrack emissionRateTrack;  // KPPE
  FloatTrack lifeSpanTrack;      // KPPL
  FloatTrack speedTrack;         // KPPS
  FloatTrack visibilityTrack;    // KPPV
  bool hasAlphaTrack = false;
  bool hasColourTrack = false;
  bool hasEmissionRateTrack = false;
  bool hasLifeSpanTrack = false;
  bool hasSpeedTrack = false;
  bool hasVisibilityTrack = false;
  TrackOrder trackOrder;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KPPA", &PopcornEmitter::alphaTrack, &PopcornEmitter::hasAlphaTrack, "Alpha"},
        TrackEntry{"KPPC", &PopcornEmitter::colourTrack, &PopcornEmitter::hasColourTrack, "Color"},
        TrackEntry{"KPPE", &PopcornEmitter::emissionRateTrack,
                   &PopcornEmitter::hasEmissionRateTrack, "EmissionRate"},
        TrackEntry{"KPPL", &PopcornEmitter::lifeSpanTrack, &PopcornEmitter::hasLifeSpanTrack,
                   "LifeSpan"},
        TrackEntry{"KPPS", &PopcornEmitter::speedTrack, &PopcornEmitter::hasSpeedTrack, "Speed"},
        TrackEntry{"KPPV", &PopcornEmitter::visibilityTrack, &PopcornEmitter::hasVisibilityTrack,
                   "Visibility", Animates::kVisibility}};
  }
};

template <typename Archive>
void Describe(Archive& a, PopcornEmitter& e) {
  a.Value(e.inclusiveSize, Mdl(""));
  // An emitter whose node object or fields do not fit is left out.
  if (!a.Node(e.node, PopcornEmitter::kWhat)) return;
  if (!a.Fits(PopcornEmitter::kFieldsSize, PopcornEmitter::kWhat)) return;
  a.Value(e.lifeSpan, Mdl("LifeSpan"));
  a.Value(e.emissionRate, Mdl("EmissionRate"));
  a.Value(e.speed, Mdl("Speed"));
  a.Value(e.colour, Mdl("Color"));
  a.Value(e.alpha, Mdl("Alpha"));
  a.Value(e.replaceableId, Mdl("ReplaceableId"));
  a.Value(Chars<PopcornEmitter::kTextSize>(e.effectPath), Mdl("Path"));
  a.Value(Chars<PopcornEmitter::kTextSize>(e.visibilityGuide), Mdl("AnimVisibilityGuide"));
  a.Tracks(e, PopcornEmitter::kWhat);
}

struct CornChunk {
  static constexpr char kTag[] = "CORN";
  // The first format version that has these emitters; in an earlier one
  // the chunk is only kept.
  static constexpr std::int32_t kFirstVersion = 801;

  std::vector<PopcornEmitter> emitters;  // in file order

  // From just after the tag, inside the chunk.
  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = CornChunk{}; }
};

}  // namespace quarvel
