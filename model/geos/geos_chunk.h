// GEOS: the geosets, each a run of blocks and fields in a fixed order, plus
// the work done across all of them: size recomputation, OBJ exchange and
// drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geos/face_blocks.h"
#include "geos/vertex_blocks.h"
#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct GeosetExtent {
  static constexpr std::size_t kFileSize = 28;  // bytes of one in the file

  float boundsRadius = 0;
  float minimumExtent[3] = {0, 0, 0};
  float maximumExtent[3] = {0, 0, 0};
};

template <typename Archive>
void Describe(Archive& a, GeosetExtent& e) {
  a.Value(e.boundsRadius, {"", "BoundsRadius", Show::kHidden});
  a.Value(e.minimumExtent, {"", "MinimumExtent", Show::kHidden});
  a.Value(e.maximumExtent, {"", "MaximumExtent", Show::kHidden});
}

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

  // The geoset's length in the file from its parts: what its writer writes.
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

// The size word, then the parts of the layout in file order: each block, or
// group of fields, one part.
template <typename Archive>
void Describe(Archive& a, Geoset& g) {
  a.Heading("Object");
  a.Value(g.inclusiveSize, {"Bytes2", ""});
  // The tree shows the bounds first, and of each corner its x alone; the
  // file holds them after the matrices.
  a.TreeOnly(g.boundsRadius, {"Bounds Radius", ""});
  a.TreeOnly(g.minimumExtent[0], {"Minimum Extent", ""});
  a.TreeOnly(g.maximumExtent[0], {"Maximum Extent", ""});
  a.Parts(g.partsRead, [&g](auto& p) {
    const bool detailed = g.layout == Geoset::Layout::kDetailed;
    p.Block(g.vrtx);
    p.Block(g.nrms);
    p.Block(g.ptyp);
    p.Block(g.pcnt);
    p.Block(g.pvtx);
    p.Block(g.gndx);
    p.Block(g.mtgc);
    p.Block(g.mats);
    if (detailed)
      p.Part([&g](auto& f) {
        f.Value(g.lod, {"LOD", "LevelOfDetail"});
        f.Value(Chars<Geoset::kLodNameSize>(g.lodName), {"LOD Name", "Name"});
      });
    p.Part([&g](auto& f) {
      f.Value(g.boundsRadius, {"Bounds Radius", "BoundsRadius", Show::kHidden});
      f.Value(g.minimumExtent, {"Minimum Extent", "MinimumExtent", Show::kHidden});
      f.Value(g.maximumExtent, {"Maximum Extent", "MaximumExtent", Show::kHidden});
    });
    // The extents (each an Anim of the text form), not shown in the tree.
    p.Part([&g](auto& f) {
      f.Value(g.extentCount, {"", "", Show::kHidden});
      f.List(g.extents, ByCount{g.extentCount, GeosetExtent::kFileSize});
    });
    if (detailed) {
      p.Block(g.tang, g.hasTang);
      p.Block(g.skin, g.hasSkin);
    }
    p.Block(g.uvas);
    p.Blocks(g.uvbs, g.uvas.count);
  });
  a.Rest(g.kept);
}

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

struct GeosChunk : DescribedChunk<GeosChunk> {
  static constexpr char kTag[] = "GEOS";

  std::vector<Geoset> geosets;  // in file order
  std::int32_t count = 0;
  // The layout of the format version the geosets were read in.
  Geoset::Layout layout = Geoset::Layout::kClassic;

  // Every version after 800 lays geosets out alike; one before it is read
  // as the nearest, 800.
  void Read(ByteReader& r, std::int32_t version);

  // Rewrites every geoset's size and the chunk's, showing "old->new" per
  // geoset; the new size goes on counting the kept bytes after the
  // geosets. Returns the new size plus 8.
  std::int32_t RecomputeSize(Notifier& notifier);
  void ExportObj(std::string& out) const;
  ObjImport ImportObj(ObjScanner& in);
  void Draw(GeometrySink& sink) const;
};

template <typename Archive>
void Describe(Archive& a, GeosChunk& c) {
  a.Heading("GEOS - Geoset");
  a.ChunkTag(GeosChunk::kTag);
  a.Value(c.size, {"Bytes1", ""});
  // A geoset too small to hold its own size word ends the list.
  a.List(c.geosets, BySizes{c.size, 4}, [&c](auto& each, Geoset& g) {
    each.SetByReader(g.layout, c.layout);
    Describe(each, g);
  });
  a.CountOf(c.count, c.geosets);
}

}  // namespace quarvel
