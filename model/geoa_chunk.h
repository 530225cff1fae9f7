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

#include "byte_reader.h"
#include "byte_writer.h"
#include "keyed_track.h"
#include "tree_view.h"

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
  TreeItem headingItem = kTreeTop;

  // The tracks by their tags, each read once with its own value width.
  FloatTrack alphaTrack;  // KGAO
  Vec3Track colourTrack;  // KGAC
  bool hasAlphaTrack = false;
  bool hasColourTrack = false;

  float Alpha() const { return unknown1; }
  // The word's bits as stored: the real was only copied, never computed on.
  std::uint32_t Flags() const { return std::bit_cast<std::uint32_t>(unknown2); }
  std::array<float, 3> Colour() const { return {unknown3, unknown4, unknown5}; }

  // Reads the record up to `end`, which holds at least its 28 field bytes,
  // and leaves the reader there.
  void Read(ByteReader& r, std::size_t end);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
};

struct GeoaChunk {
  static constexpr char kTag[] = "GEOA";

  std::int32_t size = 0;
  std::vector<GeosetAnimation> animations;  // in file order
  TreeItem headingItem = kTreeTop;
  std::int32_t count = 0;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after what the record read

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
