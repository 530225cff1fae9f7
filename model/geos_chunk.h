// GEOS: the geosets, each a run of blocks in a fixed order, plus the work
// done across all of them: size recomputation, OBJ exchange and drawing.
#pragma once

#include <array>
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
  // The layout of a geoset's parts: that of version 800, or that of every
  // later version, where a level of detail follows the matrices and
  // optional tangents and skin weights follow the extents.
  enum class Layout : std::uint8_t { kClassic, kDetailed };
  static constexpr std::size_t kLodNameSize = 80;

  std::int32_t inclusiveSize = 0;
  VrtxBlock vrtx;
  NrmsBlock nrms;
  PtypBlock ptyp;
  PcntBlock pcnt;
  PvtxBlock pvtx;
  GndxBlock gndx;
  MtgcBlock mtgc;
  MatsBlock mats;  // with its three trailer words: material id, selection group and flags
  std::int32_t lod = 0;
  std::array<char, kLodNameSize> lodName{};
  float boundsRadius = 0;
  float minimumExtent[3] = {0, 0, 0};
  float maximumExtent[3] = {0, 0, 0};
  std::int32_t extentCount = 0;
  std::vector<GeosetExtent> extents;
  TangBlock tang;
  SkinBlock skin;
  bool hasTang = false;
  bool hasSkin = false;
  UvasBlock uvas;
  // The texture coordinate sets: the first is read by position, further
  // ones while UVAS counts them and their tag is UVBS.
  std::vector<UvbsBlock> uvbs = std::vector<UvbsBlock>(1);
  Layout layout = Layout::kClassic;
  // How many of the layout's parts were read, in file order. A geoset is
  // read inside its own size; reading stops at the first part that does not
  // fit, and the bytes from there to the geoset's end are kept.
  std::uint8_t partsRead = 0;
  // Bytes of the geoset that its parts did not take, written back after the
  // last part read.
  std::vector<std::uint8_t> kept;

  // Reads from the size word up to `end` at most, in the layout of the
  // format version.
  void Read(ByteReader& r, std::size_t end, std::int32_t version);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  // The geoset's length in the file from its parts: what Write writes.
  std::int32_t ComputedSize() const;
  // Whether the part that holds the level of detail was read.
  bool HasLod() const;
  // Calls `visit` with the three corners of each triangle drawn, by the
  // rule of PvtxBlock::ForEachDrawnTriangle.
  template <typename Visit>
  void ForEachDrawnTriangle(Visit&& visit) const {
    pvtx.ForEachDrawnTriangle(DrawnVertices(vrtx, nrms), visit);
  }
};

// What an import of vertex lines found. The lines are read as they come,
// one per vertex, and then counted on past the last vertex, so that a file
// made for another model is told apart from one made for this.
struct ObjImport {
  std::size_t vertices = 0;  // of every geoset
  std::size_t read = 0;      // vertices that took a whole vertex line
  std::size_t unread = 0;    // vertex lines after the last vertex
  bool Matched() const { return read == vertices && unread == 0; }
  // Both counts in one sentence, and what became of the difference; empty
  // when the lines matched the vertices.
  std::string Message() const;
};

struct GeosChunk {
  static constexpr char kTag[] = "GEOS";

  std::int32_t size = 0;
  std::vector<Geoset> geosets;  // in file order
  std::int32_t count = 0;
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after what the record read

  void Read(ByteReader& r, std::int32_t version);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();

  // Rewrites every geoset's size and the chunk's, showing "old->new" per
  // geoset; the new size goes on counting the kept bytes after the
  // geosets. Returns the new size plus 8.
  std::int32_t RecomputeSize(Notifier& notifier);
  void ExportObj(std::string& out) const;
  ObjImport ImportObj(ObjScanner& in);
  void Draw(GeometrySink& sink) const;
};

}  // namespace quarvel
