// The face and grouping blocks of a geoset: PTYP, PCNT, PVTX (three vertex
// indices per triangle), GNDX (vertex groups), MTGC and MATS (matrix list and
// three trailer words).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geos/counted_block.h"
#include "geos/vertex_blocks.h"

namespace quarvel {

// The tag and count are taken by position; the tag is kept as read and
// written back as it was.

// PTYP: the primitive type, one value whatever the count. Every geoset is
// drawn as a list of triangles, whatever it says.
struct PtypBlock : CountedBlock<PtypBlock> {
  std::int32_t value = 0;

  static constexpr BlockLayout<PtypBlock, std::int32_t, 0> Layout() {
    return {.tag = {'P', 'T', 'Y', 'P'},
            .countOf = CountOf::kNothing,
            .trailer = WordsAt<&PtypBlock::value, PtypBlock>("Unknown2"),
            .heading = "PTYP - Plane Type",
            .mdl = "Faces",
            .countShown = CountShown::kUnder,
            .countLabel = "Unknown1"};
  }
};

// PCNT: the number of corners, one value whatever the count.
struct PcntBlock : CountedBlock<PcntBlock> {
  std::int32_t value = 0;

  static constexpr BlockLayout<PcntBlock, std::int32_t, 0> Layout() {
    return {.tag = {'P', 'C', 'N', 'T'},
            .countOf = CountOf::kNothing,
            .trailer = WordsAt<&PcntBlock::value, PcntBlock>("Number Of Plane Corners"),
            .heading = "PCNT - Plane Corners",
            .mdl = "Faces",
            .countShown = CountShown::kUnder,
            .countLabel = "Unknown1"};
  }
};

// The vertices a face corner may name and be drawn: those with both a
// position and a normal.
inline std::size_t DrawnVertices(const VrtxBlock& vrtx, const NrmsBlock& nrms) {
  return vrtx.x.size() < nrms.x.size() ? vrtx.x.size() : nrms.x.size();
}

struct PvtxBlock : CountedBlock<PvtxBlock> {
  // Every index of the file, so a count that is not a multiple of three
  // keeps its one or two trailing indices; count / 3 triangles are used.
  std::vector<std::uint16_t> indices;

  static constexpr BlockLayout<PvtxBlock, std::uint16_t, 1> Layout() {
    return {.tag = {'P', 'V', 'T', 'X'},
            .columns = {&PvtxBlock::indices},
            .heading = "PVTX - Plane Normal List",
            .mdl = "Faces",
            .countShown = CountShown::kInline,
            .countLabel = "Number Of GEOS Corners: ",
            // A triangle is one line of its three corners, shown as signed
            // 16-bit numbers; trailing corners are not shown.
            .itemElements = 3,
            .itemCountLabel = "PlaneNum: ",
            .showItem = [](TreeView& tree, TreeItem heading, const PvtxBlock& b, std::size_t t) {
              const std::uint16_t* c = b.indices.data() + t;
              tree.InsertItem(
                  Text().Ints3(static_cast<std::int16_t>(c[0]), static_cast<std::int16_t>(c[1]),
                               static_cast<std::int16_t>(c[2])),
                  heading);
            }};
  }

  // The one rule of which triangles are drawn, for the model's drawing, the
  // renderer and its framing alike: each whole run of three indices whose
  // corners all lie below `vertices` (DrawnVertices). One or two trailing
  // indices make no triangle; a triangle with a corner outside is skipped
  // whole. `visit` gets the triangle's three corners.
  template <typename Visit>
  void ForEachDrawnTriangle(std::size_t vertices, Visit&& visit) const {
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
      const std::uint16_t* corner = indices.data() + t;
      if (corner[0] < vertices && corner[1] < vertices && corner[2] < vertices) visit(corner);
    }
  }
  // Sends every drawn triangle, a normal before each corner.
  void DrawFaces(const VrtxBlock& vrtx, const NrmsBlock& nrms, GeometrySink& sink) const;
};

// GNDX: a vertex group per vertex, each shown as its number alone.
struct GndxBlock : CountedBlock<GndxBlock> {
  std::vector<std::int8_t> groups;

  static constexpr BlockLayout<GndxBlock, std::int8_t, 1> Layout() {
    return {.tag = {'G', 'N', 'D', 'X'},
            .columns = {&GndxBlock::groups},
            .heading = "GNDX - Vertex Groups",
            .mdl = "VertexGroup",
            .showItem = [](TreeView& tree, TreeItem heading, const GndxBlock& b, std::size_t i) {
              tree.InsertItem(IntText(b.groups[i]), heading);
            }};
  }
};

struct MtgcBlock : CountedBlock<MtgcBlock> {
  std::vector<std::int32_t> values;

  static constexpr BlockLayout<MtgcBlock, std::int32_t, 1> Layout() {
    return {.tag = {'M', 'T', 'G', 'C'},
            .columns = {&MtgcBlock::values},
            .heading = "MTGC - Unknown",
            .mdl = "Groups",
            .countShown = CountShown::kUnder,
            .countLabel = "nunks",
            .showItem = [](TreeView& tree, TreeItem heading, const MtgcBlock& b, std::size_t i) {
              ShowUnder(tree, heading, "Unknown", b.values[i]);
            }};
  }
};

struct MatsBlock : CountedBlock<MatsBlock> {
  std::vector<std::int32_t> matrices;
  // Material id, selection group and flags; not shown in the tree.
  std::int32_t trailer[3] = {0, 0, 0};

  static constexpr BlockLayout<MatsBlock, std::int32_t, 1> Layout() {
    return {.tag = {'M', 'A', 'T', 'S'},
            .columns = {&MatsBlock::matrices},
            .trailer = WordsAt<&MatsBlock::trailer, MatsBlock>(),
            .heading = "MATS - Matrices",
            .mdl = "Groups",
            // The label and the count stand side by side, the count not
            // under its label.
            .countShown = CountShown::kBeside,
            .countLabel = "Matrix Number",
            .showItem = [](TreeView& tree, TreeItem heading, const MatsBlock& b, std::size_t i) {
              ShowUnder(tree, heading, "Matrix", b.matrices[i]);
            }};
  }
};

}  // namespace quarvel
