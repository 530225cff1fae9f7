// The per-vertex blocks of a geoset: VRTX positions, NRMS normals, TANG
// tangents, SKIN weights, UVAS (the number of coordinate sets) and UVBS
// texture coordinates. Components are kept as one array each; in the file an
// element's components lie together.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "geos/counted_block.h"
#include "obj_scanner.h"
#include "tree/tree_view.h"

namespace quarvel {

// Positions. In the OBJ exchange each is a "v x y z" line.
struct VrtxBlock : CountedBlock<VrtxBlock> {
  std::vector<float> x, y, z;

  static constexpr BlockLayout<VrtxBlock, float, 3> Layout() {
    return {.tag = {'V', 'R', 'T', 'X'},
            .columns = {&VrtxBlock::x, &VrtxBlock::y, &VrtxBlock::z},
            .heading = "VRTX - Vertex List",
            .mdl = "Vertices",
            .countShown = CountShown::kInline,
            .countLabel = "VertexNum: ",
            .showItem = [](TreeView& tree, TreeItem heading, const VrtxBlock& b, std::size_t i) {
              TreeItem coordinate = tree.InsertItem("Coordinate", heading);
              for (float c : {b.x[i], b.y[i], b.z[i]}) tree.InsertItem(FloatText(c), coordinate);
            }};
  }

  // "v %f %f %f\n" per vertex.
  void ExportObj(std::string& out) const;
  // One "v %f %f %f\n" read per vertex; after a read fails the rest stay.
  // Returns the reads that took a whole line.
  std::size_t ImportObj(ObjScanner& in);
};

struct NrmsBlock : CountedBlock<NrmsBlock> {
  std::vector<float> x, y, z;

  static constexpr BlockLayout<NrmsBlock, float, 3> Layout() {
    return {.tag = {'N', 'R', 'M', 'S'},
            .columns = {&NrmsBlock::x, &NrmsBlock::y, &NrmsBlock::z},
            .heading = "NRMS - Normal List",
            .mdl = "Normals",
            .countShown = CountShown::kInline,
            .countLabel = "VertexNormalNum: ",
            // A normal is one line, its three components together.
            .showItem = [](TreeView& tree, TreeItem heading, const NrmsBlock& b, std::size_t i) {
              tree.InsertItem(Text().Floats3(b.x[i], b.y[i], b.z[i]), heading);
            }};
  }

  void SendNormal(GeometrySink& sink, std::size_t index) const {
    sink.Normal(x[index], y[index], z[index]);
  }
};

// TANG (newer versions): a tangent per vertex, x, y, z and the handedness w.
struct TangBlock : CountedBlock<TangBlock> {
  static constexpr char kTag[] = "TANG";
  std::vector<float> x, y, z, w;

  static constexpr BlockLayout<TangBlock, float, 4> Layout() {
    return {.tag = {'T', 'A', 'N', 'G'},
            .columns = {&TangBlock::x, &TangBlock::y, &TangBlock::z, &TangBlock::w},
            .heading = "TANG - Tangents",
            .mdl = "Tangents",
            .countShown = CountShown::kInline,
            .countLabel = "TangentNum: ",
            .showItem = [](TreeView& tree, TreeItem heading, const TangBlock& b, std::size_t i) {
              TreeItem tangent = tree.InsertItem("Tangent", heading);
              for (float c : {b.x[i], b.y[i], b.z[i], b.w[i]})
                tree.InsertItem(FloatText(c), tangent);
            }};
  }
};

// SKIN (newer versions): 8 bytes per vertex, four bone indices and then
// their four weights out of 255. `count` counts bytes.
struct SkinBlock : CountedBlock<SkinBlock> {
  static constexpr char kTag[] = "SKIN";
  std::vector<std::uint8_t> bytes;

  static constexpr BlockLayout<SkinBlock, std::uint8_t, 1> Layout() {
    return {.tag = {'S', 'K', 'I', 'N'},
            .columns = {&SkinBlock::bytes},
            .heading = "SKIN - Skin Weights",
            .mdl = "SkinWeights",
            .countShown = CountShown::kInline,
            .countLabel = "SkinNum: ",
            // The tree shows a vertex's eight bytes as one item; bytes short
            // of a whole vertex are not shown.
            .itemElements = 8,
            .showItem = [](TreeView& tree, TreeItem heading, const SkinBlock& s, std::size_t v) {
              const std::uint8_t* b = s.bytes.data() + v;
              TreeItem skin = tree.InsertItem("Skin", heading);
              for (const char* part : {"Bones: ", "Weights: "}) {
                tree.InsertItem(
                    Text(part).Int(b[0]).Str(" ").Int(b[1]).Str(" ").Int(b[2]).Str(" ").Int(b[3]),
                    skin);
                b += 4;
              }
            }};
  }

  std::size_t Vertices() const { return bytes.size() / 8; }
};

// UVAS: the count alone, the number of coordinate sets (the text form has
// no keyword for it: it counts its TVertices blocks).
struct UvasBlock : CountedBlock<UvasBlock> {
  static constexpr BlockLayout<UvasBlock, std::uint8_t, 0> Layout() {
    return {.tag = {'U', 'V', 'A', 'S'},
            .countOf = CountOf::kNothing,
            .heading = "UVAS - Unknown",
            .countShown = CountShown::kUnder,
            .countLabel = "Unknown1"};
  }
};

struct UvbsBlock : CountedBlock<UvbsBlock> {
  std::vector<float> u, v;

  static constexpr BlockLayout<UvbsBlock, float, 2> Layout() {
    return {.tag = {'U', 'V', 'B', 'S'},
            .columns = {&UvbsBlock::u, &UvbsBlock::v},
            .heading = "UVBS - Texture Coordinates",
            .mdl = "TVertices",
            .countShown = CountShown::kUnder,
            .countLabel = "Texture Coodinate Num",  // sic, as the tree has always shown it
            .showItem = [](TreeView& tree, TreeItem heading, const UvbsBlock& b, std::size_t i) {
              TreeItem coordinate = tree.InsertItem("Texture Coordinate", heading);
              tree.InsertItem(FloatText(b.u[i]), tree.InsertItem("x  (0 =<= 1)", coordinate));
              tree.InsertItem(FloatText(b.v[i]), tree.InsertItem("y  (0 =<= 1)", coordinate));
            }};
  }
};

}  // namespace quarvel
