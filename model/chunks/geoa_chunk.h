// GEOA: the geoset animations. Each record carries its own inclusive size,
// five reals, a geoset id and, room permitting, a KGAO track of keyed
// values. Records are read inside their own size; whatever a record holds
// beyond its fields and track is kept and written back after them.
//
// The five reals are the static alpha, the flags (a word of bits, shown as
// a real) and the static colour; the tracks are the alpha (KGAO) and the
// colour (KGAC), in either order. The tree and the save take the first
// track by position, whatever its tag; the view and the check read both by
// their tags.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "nodes/keyed_track.h"
#include "nodes/track_table.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct GeosetAnimation {
  static constexpr std::size_t kFieldsSize = 28;  // size, five reals, geosetId
  // Flag bits.
  static constexpr std::uint32_t kDropShadow = 1;
  static constexpr std::uint32_t kColourUsed = 2;

  std::int32_t size = 0;
  float unknown1 = 0;
  float unknown2 = 0;
  float unknown3 = 0;
  float unknown4 = 0;
  float unknown5 = 0;
  std::int32_t geosetId = 0;
  // Taken by position, its tag not compared: another track may stand in
  // its place, and its tag is written back as it was.
  KgaoTrack track;
  bool hasTrack = false;  // the record had room for a track
  // The record's bytes after its fields and track (keys beyond 8 bytes,
  // further tracks), written back after them.
  std::vector<std::uint8_t> kept;

  // The tracks by their tags, each read once with its own value width.
  FloatTrack alphaTrack;  // KGAO
  Vec3Track colourTrack;  // KGAC
  bool hasAlphaTrack = false;
  bool hasColourTrack = false;

  float Alpha() const { return unknown1; }
  // The word's bits as stored: the real was only copied, never computed on.
  std::uint32_t Flags() const { return std::bit_cast<std::uint32_t>(unknown2); }
  std::array<float, 3> Colour() const { return {unknown3, unknown4, unknown5}; }

  void Write(ByteWriter& w) const;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KGAO", &GeosetAnimation::alphaTrack, &GeosetAnimation::hasAlphaTrack, "Alpha"},
        TrackEntry{"KGAC", &GeosetAnimation::colourTrack, &GeosetAnimation::hasColourTrack,
                   "Color"}};
  }
};

// The positional track's items, under the record's heading.
TreeItem KgaoBuildTree(KgaoTrack& track, TreeView& tree, TreeItem parent);

template <typename Archive>
void Describe(Archive& a, GeosetAnimation& g) {
  a.Heading("Geoset Animation");
  a.Value(g.size, {"Bytes", ""});
  a.Value(g.unknown1, {"Unknown1", "Alpha"});
  a.Value(g.unknown2, {"Unknown2", "DropShadow"});  // the flags word
  // The MDL's Color is these three, blue first.
  a.Value(g.unknown3, {"Unknown3", "Color"});
  a.Value(g.unknown4, {"Unknown4", "Color"});
  a.Value(g.unknown5, {"Unknown5", "Color"});
  a.Value(g.geosetId, {"GeosetID", "GeosetId"});
  a.Track(g.track, g.hasTrack, {"KGAO - Geoset Operations?", "Alpha"}, KgaoBuildTree);
  a.Rest(g.kept);
  // A colour track taken by position above has the alpha's width, and a
  // second track is in the kept bytes: by their tags, each has its own.
  a.SameTracksByTag("a geoset animation", TrackSlot{"KGAO", g.alphaTrack, g.hasAlphaTrack},
                    TrackSlot{"KGAC", g.colourTrack, g.hasColourTrack});
}

struct GeoaChunk : DescribedChunk<GeoaChunk> {
  static constexpr char kTag[] = "GEOA";

  std::vector<GeosetAnimation> animations;  // in file order
  std::int32_t count = 0;
};

template <typename Archive>
void Describe(Archive& a, GeoaChunk& c) {
  a.Heading("GEOA - Geoset Animations");
  a.ChunkTag(GeoaChunk::kTag);
  // The records hang under the "Bytes" label, after its value.
  a.Value(c.size, {"Bytes", "", Show::kHolding});
  // A record without room for its seven fields ends the list.
  a.List(c.animations, BySizes{c.size, GeosetAnimation::kFieldsSize});
  a.CountOf(c.count, c.animations);
}

}  // namespace quarvel
