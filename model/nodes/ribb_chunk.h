// RIBB: the ribbon emitters. The program does not show this chunk as a
// record: the tree shows its bytes and a save writes them back as they
// were; these records are what the view and the check read.
//
// An emitter is its inclusive size, a node object, 52 bytes of fixed
// fields and tracks up to its size.
#pragma once

#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "nodes/keyed_track.h"
#include "nodes/node_object.h"
#include "nodes/track_table.h"
#include "record_description.h"

namespace quarvel {

struct RibbonEmitter {
  static constexpr std::size_t kFieldsSize = 52;
  static constexpr char kWhat[] = "a ribbon emitter";

  std::int32_t inclusiveSize = 0;
  NodeObject node;
  float heightAbove = 0;
  float heightBelow = 0;
  float alpha = 0;
  Float3 colour{};
  float lifeSpan = 0;
  std::uint32_t textureSlot = 0;   // the texture cell
  std::uint32_t emissionRate = 0;  // an integer here, unlike other emitters
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::int32_t materialId = 0;
  float gravity = 0;

  FloatTrack heightAboveTrack;  // KRHA
  FloatTrack heightBelowTrack;  // KRHB
  FloatTrack alphaTrack;        // KRAL
  Vec3Track colourTrack;        // KRCO
  FloatTrack textureSlotTrack;  // KRTX; the values are slots (Key::Word)
  FloatTrack visibilityTrack;   // KRVS
  bool hasHeightAboveTrack = false;
  bool hasHeightBelowTrack = false;
  bool hasAlphaTrack = false;
  bool hasColourTrack = false;
  bool hasTextureSlotTrack = false;
  bool hasVisibilityTrack = false;
  TrackOrder trackOrder;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KRHA", &RibbonEmitter::heightAboveTrack, &RibbonEmitter::hasHeightAboveTrack,
                   "HeightAbove"},
        TrackEntry{"KRHB", &RibbonEmitter::heightBelowTrack, &RibbonEmitter::hasHeightBelowTrack,
                   "HeightBelow"},
        TrackEntry{"KRAL", &RibbonEmitter::alphaTrack, &RibbonEmitter::hasAlphaTrack, "Alpha"},
        TrackEntry{"KRCO", &RibbonEmitter::colourTrack, &RibbonEmitter::hasColourTrack, "Color"},
        TrackEntry{"KRTX", &RibbonEmitter::textureSlotTrack, &RibbonEmitter::hasTextureSlotTrack,
                   "TextureSlot", Animates::kWord},
        TrackEntry{"KRVS", &RibbonEmitter::visibilityTrack, &RibbonEmitter::hasVisibilityTrack,
                   "Visibility", Animates::kVisibility}};
  }
};

template <typename Archive>
void Describe(Archive& a, RibbonEmitter& e) {
  a.Value(e.inclusiveSize, Mdl(""));
  // An emitter whose node object or fields do not fit is left out.
  if (!a.Node(e.node, RibbonEmitter::kWhat)) return;
  if (!a.Fits(RibbonEmitter::kFieldsSize, RibbonEmitter::kWhat)) return;
  a.Value(e.heightAbove, Mdl("HeightAbove"));
  a.Value(e.heightBelow, Mdl("HeightBelow"));
  a.Value(e.alpha, Mdl("Alpha"));
  a.Value(e.colour, Mdl("Color"));
  a.Value(e.lifeSpan, Mdl("LifeSpan"));
  a.Value(e.textureSlot, Mdl("TextureSlot"));
  a.Value(e.emissionRate, Mdl("EmissionRate"));
  a.Value(e.rows, Mdl("Rows"));
  a.Value(e.columns, Mdl("Columns"));
  a.Value(e.materialId, Mdl("MaterialID"));
  a.Value(e.gravity, Mdl("Gravity"));
  a.Tracks(e, RibbonEmitter::kWhat);
}

struct RibbChunk {
  static constexpr char kTag[] = "RIBB";

  std::vector<RibbonEmitter> emitters;  // in file order

  // From just after the tag, inside the chunk.
  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = RibbChunk{}; }
};

}  // namespace quarvel
