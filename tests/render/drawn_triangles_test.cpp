// Which triangles of a geoset are drawn: the model's own drawing, the
// renderer's buffers and the framing all take the same ones.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "mdx_builder.h"
#include "model.h"
#include "model_renderer.h"

namespace quarvel::test {
namespace {

using Triangle = std::array<std::uint16_t, 3>;

// The corners are taken in threes from the start. A triple is left out whole if one of its corners
// lacks a vertex or a normal, and so is an incomplete triple at the end; the rest must come out in
// file order as `drawn`.
struct Case {
  const char* name;
  int vertices;
  int normals;
  std::int32_t primitiveType;
  std::int32_t declaredCorners;  // the PVTX count
  std::vector<std::uint16_t> corners;
  std::vector<Triangle> drawn;
};

// Vertex i stands at a place of its own, so that the framing tells which
// vertices it took.
std::array<float, 3> PositionOf(int i) {
  return {static_cast<float>(10 * i), static_cast<float>(i * i), static_cast<float>(-3 * i)};
}

Bytes GeosetFile(const Case& c) {
  MdxBuilder g;
  g.Tag("VRTX").I32(c.vertices);
  for (int i = 0; i < c.vertices; ++i) {
    const auto p = PositionOf(i);
    g.F32s({p[0], p[1], p[2]});
  }
  g.Tag("NRMS").I32(c.normals);
  for (int i = 0; i < c.normals; ++i) g.F32s({0, 0, 1});
  g.Tag("PTYP").I32s({1, c.primitiveType}).Tag("PCNT").I32s({1, c.declaredCorners});
  // The count is written as declared, but the indices come from the list itself, so a case can
  // declare -3 and write none.
  g.Tag("PVTX").I32(c.declaredCorners);
  for (std::uint16_t i : c.corners) g.U16(i);
  g.Tag("GNDX").I32(0).Tag("MTGC").I32(0).Tag("MATS").I32(0).I32s({0, 0, 0});
  g.F32(0).F32s({0, 0, 0}).F32s({0, 0, 0}).I32(0).Tag("UVAS").I32(1).Tag("UVBS").I32(0);
  MdxBuilder body;
  body.Sized(g);
  return MdxBuilder().Header(4).Chunk("GEOS", body).Build();
}

// Records positions only. Vertex appends to the newest batch, so BeginTriangles has to come first:
// on an empty list back() is undefined.
class CornerSink final : public GeometrySink {
 public:
  void BeginTriangles() override { corners.emplace_back(); }
  void Normal(float, float, float) override {}
  void Vertex(float x, float y, float z) override { corners.back().push_back({x, y, z}); }
  void End() override {}
  std::vector<std::vector<std::array<float, 3>>> corners;  // per batch
};

// With 4 vertices, {0, 1, 4} falls out because 4 is one too many, while {3, 2, 1} after it stays.
// With 4 vertices but 2 normals, corner 3 has a position and still drops its triple. Read as a
// signed 16-bit number, 40000 would be -25536 and slip under an upper bound check. As a list, the
// strip's four corners give one triangle and a leftover.
const Case kCases[] = {
    {"one triangle", 3, 3, 4, 3, {0, 1, 2}, {{0, 1, 2}}},
    {"one trailing corner", 3, 3, 4, 4, {0, 1, 2, 1}, {{0, 1, 2}}},
    {"two trailing corners", 3, 3, 4, 5, {2, 1, 0, 1, 2}, {{2, 1, 0}}},
    {"no corners", 3, 3, 4, 0, {}, {}},
    {"a negative count", 3, 3, 4, -3, {}, {}},
    {"a corner past the vertices", 4, 4, 4, 6, {0, 1, 4, 3, 2, 1}, {{3, 2, 1}}},
    {"a corner of 2^15 and more", 3, 3, 4, 3, {0, 1, 40000}, {}},
    {"a corner past the normals", 4, 2, 4, 6, {0, 1, 3, 1, 0, 1}, {{1, 0, 1}}},
    {"no normals", 3, 0, 4, 3, {0, 1, 2}, {}},
    {"no vertices", 0, 3, 4, 3, {0, 0, 0}, {}},
    {"a strip is drawn as a list", 4, 4, 5, 4, {0, 1, 2, 3}, {{0, 1, 2}}},
    {"a fan is drawn as a list", 4, 4, 6, 6, {0, 1, 2, 0, 2, 3}, {{0, 1, 2}, {0, 2, 3}}},
    {"points are drawn as a list", 3, 3, 0, 3, {2, 2, 2}, {{2, 2, 2}}},
};

TEST(DrawnTriangles, EveryDrawingTakesTheSameTriangles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Model model;
    LoadAndPrint(model, GeosetFile(c));
    ASSERT_EQ(model.geos.geosets.size(), 1u);
    ASSERT_FALSE(model.LoadDamage().found) << model.LoadMessage();
    const Geoset& g = model.geos.geosets[0];
    // Loading keeps every corner, even those out of range; leaving triangles out is up to the
    // drawing.
    ASSERT_EQ(g.pvtx.indices, c.corners);

    std::vector<Triangle> visited;
    g.ForEachDrawnTriangle([&](const std::uint16_t* t) { visited.push_back({t[0], t[1], t[2]}); });
    EXPECT_EQ(visited, c.drawn);

    // The model's drawing: a batch per triangle, its corners' positions.
    CornerSink sink;
    model.Draw(sink);
    ASSERT_EQ(sink.corners.size(), c.drawn.size());
    for (std::size_t t = 0; t < c.drawn.size(); ++t)
      for (std::size_t k = 0; k < 3; ++k) {
        // Checked before indexing, as a batch with fewer corners would be read past its end.
        ASSERT_EQ(sink.corners[t].size(), 3u);
        // Exact comparison works because the positions are small whole numbers, which floats hold
        // exactly.
        EXPECT_EQ(sink.corners[t][k], PositionOf(c.drawn[t][k])) << "triangle " << t;
      }

    // The renderer's buffers.
    ModelRenderer renderer(model);
    renderer.Reframe();
    std::vector<std::uint16_t> flat;
    for (const Triangle& t : c.drawn) flat.insert(flat.end(), t.begin(), t.end());
    EXPECT_EQ(renderer.DrawnCorners(0), flat);
    // The model has one geoset, so index 1 names none and must yield an empty list.
    EXPECT_TRUE(renderer.DrawnCorners(1).empty());

    // The framing: the box of the drawn corners alone.
    const Framing framing = FrameModel(model);
    EXPECT_EQ(framing.framed, !c.drawn.empty());
    // With nothing drawn there is no box to compare, and c.drawn[0] below would not exist.
    if (c.drawn.empty()) continue;
    std::array<float, 3> low = PositionOf(c.drawn[0][0]), high = low;
    for (const Triangle& t : c.drawn)
      for (std::uint16_t v : t)
        for (int k = 0; k < 3; ++k) {
          low[k] = std::min(low[k], PositionOf(v)[k]);
          high[k] = std::max(high[k], PositionOf(v)[k]);
        }
    // For the drawn triangle {3, 2, 1}, x runs from 10 to 30, y from 1 to 9 and z from -9 to -3,
    // so the centre is (20, 5, -6). Counting the undrawn vertex 0 as well would move the x centre
    // to 15.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(framing.centre[k], (low[k] + high[k]) / 2) << k;
  }
}

}  // namespace
}  // namespace quarvel::test
