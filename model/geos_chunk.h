// GEOS: the geosets, each a run of blocks in a fixed order, plus the work
// done across all of them: size recomputation, OBJ exchange and drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "face_blocks.h"
#include "tree_view.h"
#include "vertex_blocks.h"

namespace quarvel {

struct GeosetExtent {
  float boundsRadius = 0;
  float minimumExtent[3] = {0, 0, 0};
  float maximumExtent[3] = {0, 0, 0};
};

struct Geoset {
  // The parts of a geoset in file order. A geoset is read inside its own
  // size; reading stops at the first part that does not fit, and the bytes
  // from there to the geoset's end are kept as they were.
  enum Part : std::uint8_t {
    kVrtx,
    kNrms,
    kPtyp,
    kPcnt,
    kPvtx,
    kGndx,
    kMtgc,
    kMats,
    kBounds,   // boundsRadius, minimumExtent, maximumExtent
    kExtents,  // extentCount and the extents
    kUvas,
    kUvbs,
    kPartCount
  };

  std::int32_t inclusiveSize = 0;
  VrtxBlock vrtx;
  NrmsBlock nrms;
  PtypBlock ptyp;
  PcntBlock pcnt;
  PvtxBlock pvtx;
  GndxBlock gndx;
  MtgcBlock mtgc;
  MatsBlock mats;
  float boundsRadius = 0;
  float minimumExtent[3] = {0, 0, 0};
  float maximumExtent[3] = {0, 0, 0};
  std::int32_t extentCount = 0;
  std::vector<GeosetExtent> extents;
  UvasBlock uvas;
  UvbsBlock uvbs;
  std::uint8_t partsRead = 0;
  // Bytes of the geoset that its parts did not take (a second UVBS block,
  // fields of later format versions, or everything from a damaged part on),
  // written back after the last part read.
  std::vector<std::uint8_t> kept;

  // Reads from the size word up to `end` at most.
  void Read(ByteReader& r, std::size_t end);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  // The geoset's length in the file from its parts: what Write writes.
  std::int32_t ComputedSize() const;
};

struct GeosChunk {
  static constexpr char kTag[] = "GEOS";

  std::int32_t size = 0;
  std::vector<Geoset> geosets;  // in file order
  std::int32_t count = 0;
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after what the record read

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();

  // Rewrites every geoset's size and the chunk's, showing "old->new" per
  // geoset; the new size goes on counting the kept bytes after the
  // geosets. Returns the new size plus 8.
  std::int32_t RecomputeSize(Notifier& notifier);
  void ExportObj(std::string& out) const;
  void ImportObj(ObjScanner& in);
  void Draw(GeometrySink& sink) const;
};

}  // namespace quarvel
