// GEOA: the geoset animations. Each record carries its own inclusive size,
// five reals, a geoset id and, room permitting, a KGAO track of keyed
// values. Records are read inside their own size; whatever a record holds
// beyond its fields and track is kept and written back after them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "keyed_track.h"
#include "tree_view.h"

namespace quarvel {

struct GeosetAnimation {
  static constexpr std::size_t kFieldsSize = 28;  // size, five reals, geosetId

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
