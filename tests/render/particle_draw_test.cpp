// The effects as drawn: the quads built for particles and ribbons (facing
// the camera, lying flat, stretched into tails, the texture cell of their
// age, the order of priority planes), and the filter modes on the screen,
// drawn without a display over an opaque square and read back.
#include "particle_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_builders.h"
#include "mdx_builder.h"
#include "model.h"
#include "model_pose.h"
#include "model_renderer.h"
#include "model_textures.h"
#include "offscreen_context.h"
#include "particles.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

// The constructor drops whatever Load reports, so a file that fails to load shows up only in the
// checks of the test using it. Callers pass temporaries such as Pre2Model(p), whose bytes are gone
// once the constructor returns.
struct Loaded {
  explicit Loaded(const Bytes& bytes) { model.Load(bytes.data(), bytes.size(), nullptr); }
  Model model;
};

// A camera on the +x axis looking at the origin, screen up +z: its right
// is +y.
CameraInfo FromFront() { return CameraInfo::LookingAt({500, 0, 0}, {0, 0, 0}, {0, 0, 1}); }

// One particle (a squirt of one at frame 0) standing still at the pivot.
Pre2Settings OneParticle() {
  // The base the quad tests vary. The life of 10 s outlasts the frames they look at, up to 6500,
  // so the particle is still there.
  Pre2Settings p;
  p.lifeSpan = 10;
  p.squirt = 1;
  p.tracks = FloatKeys("KP2E", 0, {{0, 1}});
  // Equal sizes keep the quad from changing with age. A side of 20 gives the half size of 10 that
  // the tests expect.
  p.scaling = {20, 20, 20};
  return p;
}

// Each call simulates sequence 0 afresh with its own ParticleSystem, so the frames asked for need
// not ascend and one call leaves nothing behind for the next.
std::vector<EffectBatch> Batches(const Model& model, int frame, const CameraInfo& camera) {
  ParticleSystem effects(model);
  effects.Simulate(0, frame);
  return BuildEffectBatches(model, effects, camera);
}

// Two models that differ in one flag are drawn from the same cameras: the quad without it must
// turn with the camera, the one with it must stay in the plane z = 40.
TEST(ParticleQuads, HeadsFaceTheCameraAndXYQuadsLieFlat) {
  Pre2Settings p = OneParticle();
  p.pivot = {0, 0, 40};
  Loaded facing(Pre2Model(p));
  // Set only after `facing` is built, so `flat` alone carries it.
  p.flags |= 0x100000;
  Loaded flat(Pre2Model(p));
  // The second camera looks down at a slant, so a quad turned for the front view only would fail.
  for (const CameraInfo& camera :
       {FromFront(), CameraInfo::LookingAt({100, 200, 300}, {0, 0, 40}, {0, 0, 1})}) {
    const Mat4 turn = Mat4::Rotation(camera.rotation);
    // The axis of sight; its sign is of no matter, since the dot products below must be zero.
    const Vec3 toward = turn.Column(0);
    const auto a = Batches(facing.model, 100, camera);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(a[0].quads.size(), 4u);
    for (const EffectVertex& v : a[0].quads) {
      // In the plane through the particle across the line of sight, at
      // half the size's diagonal from it.
      EXPECT_NEAR(Dot(v.position - Vec3{0, 0, 40}, toward), 0, 1e-3f);
      // Each corner of a square of side 20 lies sqrt(10² + 10²), about 14.14, from its middle.
      EXPECT_NEAR(Length(v.position - Vec3{0, 0, 40}), 10 * std::sqrt(2.0f), 1e-3f);
    }
    const auto b = Batches(flat.model, 100, camera);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(b[0].quads.size(), 4u);
    for (const EffectVertex& v : b[0].quads) {
      EXPECT_FLOAT_EQ(v.position.z, 40);
      EXPECT_NEAR(std::fabs(v.position.x), 10, 1e-4f);
      EXPECT_NEAR(std::fabs(v.position.y), 10, 1e-4f);
    }
  }
}

// A head alone, a tail alone and both together, each seen after one second of flight at 100 units
// a second. The tail has to reach from the particle back to where it was half a second before.
TEST(ParticleQuads, TailsStretchBackAlongTheVelocity) {
  struct Case {
    std::uint32_t headOrTail;
    std::size_t quads;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}}) {
    Pre2Settings p = OneParticle();
    p.speed = 100;  // straight up the node's +z
    p.tailLength = 0.5f;
    p.headOrTail = c.headOrTail;
    Loaded m(Pre2Model(p));
    const auto batches = Batches(m.model, 1000, FromFront());
    ASSERT_EQ(batches.size(), 1u);
    // Four vertices a quad: 4 for a head or a tail, 8 for both.
    ASSERT_EQ(batches[0].quads.size(), 4 * c.quads) << "head or tail " << c.headOrTail;
    // The particle is 100 units up after a second.
    const std::vector<EffectVertex>& q = batches[0].quads;
    // A head alone has no tail to measure; only its vertex count is checked.
    if (c.headOrTail == 0) continue;
    // With both, the head's four vertices come first and the tail's begin at index 4.
    const std::size_t tail = c.headOrTail == 1 ? 0 : 4;
    // Starting values beyond any vertex, so the first one replaces both.
    float low = 1e9f, high = -1e9f;
    for (std::size_t k = tail; k < tail + 4; ++k) {
      low = std::min(low, q[k].position.z);
      high = std::max(high, q[k].position.z);
      EXPECT_NEAR(q[k].position.x, 0, 1e-3f);  // across the line of sight: along y
      EXPECT_NEAR(std::fabs(q[k].position.y), 10, 1e-3f);
    }
    // The tolerance of 2 units is 20 ms of flight at this speed, which leaves room for the exact
    // moment of the squirt.
    EXPECT_NEAR(high, 100, 2);
    EXPECT_NEAR(low, 100 - 50, 2);  // the velocity times the tail length back
  }
}

// Not-a-number in the tail length must not reach the vertices, where it would spoil the whole
// quad.
TEST(ParticleQuads, ATailWithoutANumberForItsLengthIsNoHarm) {
  Pre2Settings p = OneParticle();
  p.speed = 100;
  p.tailLength = std::nanf("");
  p.headOrTail = 2;
  Loaded m(Pre2Model(p));
  // Only vertices that were built are checked, so leaving the tail or the whole batch out passes
  // as well.
  for (const EffectBatch& b : Batches(m.model, 500, FromFront()))
    for (const EffectVertex& v : b.quads) {
      EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) &&
                  std::isfinite(v.position.z));
    }
}

TEST(ParticleQuads, TheCellOfItsAgeCutFromTheTexture) {
  // 2 rows of 4 cells; the head runs through cells 0 to 7 over the life.
  Pre2Settings p = OneParticle();
  // Eight cells, each 1/4 wide in u and 1/2 high in v. The middle time of 1 puts the whole life
  // into the head's first interval.
  p.rows = 2;
  p.columns = 4;
  p.middleTime = 1;
  p.headInterval = {0, 7, 1};
  Loaded m(Pre2Model(p));
  struct Case {
    int frame;
    float u0, v0;
  };
  // At 6.5 s of 10: cell 5, column 1 of row 1.
  for (const Case c : {Case{100, 0, 0}, Case{6500, 0.25f, 0.5f}, Case{3000, 0.5f, 0}}) {
    const auto batches = Batches(m.model, c.frame, FromFront());
    ASSERT_EQ(batches.size(), 1u);
    // The bounds start inside out, so any vertex with coordinates from 0 to 1 narrows them;
    // without vertices the width would be -1 and the checks fail.
    float u0 = 1, v0 = 1, u1 = 0, v1 = 0;
    for (const EffectVertex& v : batches[0].quads) {
      u0 = std::min(u0, v.u), v0 = std::min(v0, v.v);
      u1 = std::max(u1, v.u), v1 = std::max(v1, v.v);
    }
    EXPECT_FLOAT_EQ(u0, c.u0) << "frame " << c.frame;
    EXPECT_FLOAT_EQ(v0, c.v0) << "frame " << c.frame;
    EXPECT_FLOAT_EQ(u1 - u0, 0.25f);
    EXPECT_FLOAT_EQ(v1 - v0, 0.5f);
  }
}

TEST(ParticleQuads, PriorityPlanesOrderTheEmitters) {
  // The id serves as node id and filter mode at once, and equals the emitter's place in the chunk,
  // which is what the batches report.
  const auto record = [](std::int32_t id, std::int32_t plane) {
    Pre2Settings p = OneParticle();
    p.priorityPlane = plane;
    p.filterMode = static_cast<std::uint32_t>(id);  // tells them apart
    return Pre2Record(NodeRecord("E", id, -1, 0x1000), Pre2FieldsOf(p), p.tracks);
  };
  MdxBuilder seqs;
  seqs.Text("Stand", 80).I32s({0, 10000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0, 0, 0, 0});
  const Bytes file = MdxBuilder()
                         .Header(4, 800)
                         .Chunk("MODL", ModlBody("planes"))
                         .Chunk("SEQS", seqs)
                         .Chunk("PIVT", MdxBuilder().F32s({0, 0, 0, 0, 0, 0, 0, 0, 0}))
                         .Chunk("PRE2", MdxBuilder()
                                            .Append(record(0, 3))
                                            .Append(record(1, -1))
                                            .Append(record(2, 3))
                                            .Append(record(3, 0)))
                         .Build();
  Loaded m(file);
  const auto batches = Batches(m.model, 100, FromFront());
  std::vector<std::size_t> order;
  for (const EffectBatch& b : batches) order.push_back(b.emitter);
  // The planes are 3, -1, 3 and 0 in file order. Ascending, that is emitter 1, then 3, then 0 and
  // 2, which share plane 3 and keep their file order.
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 3, 0, 2}));
}

// A ribbon on a moving node: n pairs of points must become n - 1 quads that keep the heights above
// and below.
TEST(ParticleQuads, RibbonsAreStripsBetweenTheirPairs) {
  RibbonSettings r;
  r.emissionRate = 10;
  r.lifeSpan = 1;
  // Two keys move the node from the origin to z 1000 over 10000 frames, so it is at z 200 at the
  // frame simulated below.
  r.nodeTracks.Append(MdxBuilder()
                          .Tag("KGTR")
                          .I32s({2, 1, -1})
                          .I32(0)
                          .F32s({0, 0, 0})
                          .I32(10000)
                          .F32s({0, 0, 1000}));
  MdxBuilder texs;
  texs.I32(0).Text("Textures\\Trail.blp", 256).I32s({0, 0});
  LayerFields layer;
  layer.filterMode = 3;  // additive
  const Bytes ribbon = RibbonModel(r);
  MdxBuilder file;
  // The ribbon bytes are a built file already, header included, so the material and texture chunks
  // are simply added behind them.
  file.Append(ribbon);
  file.Chunk("MTLS", MaterialRecord(800, 0, 0, {LayerRecord(800, layer)})).Chunk("TEXS", texs);
  Loaded m(file.Build());
  ASSERT_EQ(m.model.ribb.emitters.size(), 1u);
  // Simulated here and not through Batches, because the number of pairs must come from the very
  // simulation that the quads are built from.
  ParticleSystem effects(m.model);
  effects.Simulate(0, 2000);
  const std::size_t pairs = effects.Ribbons()[0].pairs.size();
  const auto batches = BuildEffectBatches(m.model, effects, FromFront());
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].kind, 'r');
  EXPECT_EQ(batches[0].filterMode, 3u);
  // For example, 10 pairs make 9 quads and 36 vertices.
  EXPECT_EQ(batches[0].quads.size(), 4 * (pairs - 1));
  // Each quad joins a pair to the next: above at y 5, below at y -3.
  for (const EffectVertex& v : batches[0].quads)
    EXPECT_TRUE(v.position.y == 5 || v.position.y == -3);
}

// --- on the screen ---------------------------------------------------------

constexpr int kSide = 64;

// Channels from 0 to 1. An expected sum may exceed 1, as Near clamps it before comparing.
struct Rgb {
  float r, g, b;
};

// A square of 60 units at z 0 facing +z in colour `below` (its texture),
// and one particle of 30 units just above it, white texture in colour s
// at alpha a, drawn in `filter`.
Image DrawOverSquare(std::uint32_t filter, Rgb below, Rgb s, float a, bool particles = true) {
  MdxBuilder g;
  g.Tag("VRTX").I32(4).F32s({-30, -30, 0, 30, -30, 0, -30, 30, 0, 30, 30, 0});
  g.Tag("NRMS").I32(4).F32s({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  g.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 6});
  // Two triangles, 0 1 2 and 2 1 3, share the edge from vertex 1 to vertex 2 and cover the square.
  g.Tag("PVTX").I32(6).U16(0).U16(1).U16(2).U16(2).U16(1).U16(3);
  // All four vertices belong to group 0, which holds the single matrix index 0.
  g.Tag("GNDX").I32(4).I8(0).I8(0).I8(0).I8(0);
  g.Tag("MTGC").I32(1).I32(1);
  g.Tag("MATS").I32(1).I32(0).I32s({0, 0, 0});
  g.F32(45).F32s({-30, -30, 0}).F32s({30, 30, 0}).I32(0);
  g.Tag("UVAS").I32(1).Tag("UVBS").I32(4).F32s({0, 1, 1, 1, 0, 0, 1, 0});
  LayerFields layer;
  layer.filterMode = 0;
  layer.shadingFlags = 1 | 16;
  MdxBuilder texs;
  texs.I32(0).Text("Textures\\Below.blp", 256).I32s({0, 0});
  texs.I32(0).Text("Textures\\Spark.blp", 256).I32s({0, 0});
  Pre2Settings p = OneParticle();
  p.pivot = {0, 0, 1};
  p.scaling = {30, 30, 30};
  p.filterMode = filter;
  // The second entry of TEXS; the square's layer keeps the default texture id.
  p.textureId = 1;
  // Rounds halves away from zero, so an alpha of 0.5 is stored as 128 and not 127.
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  // The same colour and alpha at every stage of life, so the result does not hang on the
  // particle's age.
  for (auto& c : p.colour) c = {s.r, s.g, s.b};
  p.alpha = {byte(a), byte(a), byte(a)};
  MdxBuilder seqs;
  seqs.Text("Stand", 80).I32s({0, 10000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0, 0, 0, 0});
  const Bytes file =
      MdxBuilder()
          .Header(4, 800)
          .Chunk("MODL", ModlBody("screen"))
          .Chunk("SEQS", seqs)
          .Chunk("MTLS", MaterialRecord(800, 0, 0, {LayerRecord(800, layer)}))
          .Chunk("TEXS", texs)
          .Chunk("GEOS", MdxBuilder().Sized(g))
          .Chunk("PIVT", MdxBuilder().F32s({0, 0, 1}))
          .Chunk("PRE2", Pre2Record(NodeRecord("Spark", 0, -1, 0x1000), Pre2FieldsOf(p), p.tracks))
          .Build();
  Model model;
  model.Load(file.data(), file.size(), nullptr);
  std::vector<ModelTexture> textures = LoadModelTextures(model, "", {});
  const auto solid = [&](Rgb c) {
    Image image;
    image.width = image.height = 4;
    image.rgba.clear();
    for (int i = 0; i < 16; ++i)
      image.rgba.insert(image.rgba.end(), {byte(c.r), byte(c.g), byte(c.b), 255});
    return image;
  };
  // The images are put in by hand, so no texture files are needed. Using at() makes a missing
  // texture entry throw instead of writing out of range.
  textures.at(0).image = solid(below);
  textures.at(1).image = solid({1, 1, 1});
  // Created before the renderer, whose GL calls need a current context, and as an earlier local it
  // is also destroyed after it.
  OffscreenContext context;
  std::string error;
  if (!context.Create(kSide, kSide, error)) {
    ADD_FAILURE() << "no offscreen OpenGL: " << error;
    return {};
  }
  ModelRenderer renderer(model);
  renderer.Initialize(kViewBackground);
  renderer.Resize(kSide, kSide);
  renderer.SetTextures(textures);
  ViewSettings view;
  view.textured = true;
  // Taken after Resize and passed to pose and particles alike, so that both turn to the camera the
  // picture is drawn with.
  const ViewCamera camera = renderer.Camera(view);
  ModelPose pose(model);
  pose.Evaluate(0, 500, 500, &camera.billboards);
  renderer.SetPose(&pose);
  ParticleSystem effects(model);
  effects.Simulate(0, 500, &camera.billboards);
  if (particles) renderer.SetEffects(&effects);
  renderer.Draw(view);
  // Read back before the GL objects are released and while the context still exists.
  Image image = context.ReadImage();
  renderer.ReleaseGl();
  return image;
}

::testing::AssertionResult Near(const Image& image, Rgb expected, int tolerance) {
  // An empty image is what DrawOverSquare returns without a context, so it must fail here before a
  // pixel is read.
  if (image.Empty()) return ::testing::AssertionFailure() << "nothing drawn";
  const std::uint8_t* p = image.Pixel(kSide / 2, kSide / 2);
  const int want[3] = {static_cast<int>(std::lround(std::clamp(expected.r, 0.0f, 1.0f) * 255)),
                       static_cast<int>(std::lround(std::clamp(expected.g, 0.0f, 1.0f) * 255)),
                       static_cast<int>(std::lround(std::clamp(expected.b, 0.0f, 1.0f) * 255))};
  for (int c = 0; c < 3; ++c)
    if (std::abs(p[c] - want[c]) > tolerance)
      return ::testing::AssertionFailure()
             << "the middle is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ", not "
             << want[0] << "," << want[1] << "," << want[2];
  return ::testing::AssertionSuccess();
}

TEST(ParticleDrawing, EachFilterModeBlendsAsTheGameDoes) {
  const Rgb d{0.4f, 0.6f, 0.2f}, s{0.8f, 0.2f, 0.6f};
  const float a = 0.5f;
  struct Case {
    const char* what;
    std::uint32_t filter;
    Rgb expected;
  };
  // The alpha as stored, 128/255 or about 0.502, and not the 0.5 asked for.
  const float alpha = std::lround(a * 255) / 255.0f;
  // Red as an example: blend 0.8 * 0.502 + 0.4 * 0.498 = 0.601, additive 0.8 * 0.502 + 0.4 =
  // 0.802, modulate 0.8 * 0.4 = 0.32, and 2x that, 0.64. Both modulate modes leave alpha out. No
  // result exceeds 1, so clamping hides nothing.
  const Case cases[] = {
      {"blend",
       0,
       {s.r * alpha + d.r * (1 - alpha), s.g * alpha + d.g * (1 - alpha),
        s.b * alpha + d.b * (1 - alpha)}},
      {"additive", 1, {s.r * alpha + d.r, s.g * alpha + d.g, s.b * alpha + d.b}},
      {"modulate", 2, {s.r * d.r, s.g * d.g, s.b * d.b}},
      {"modulate 2x", 3, {2 * s.r * d.r, 2 * s.g * d.g, 2 * s.b * d.b}},
      {"alpha key",
       4,
       {s.r * alpha + d.r * (1 - alpha), s.g * alpha + d.g * (1 - alpha),
        s.b * alpha + d.b * (1 - alpha)}},
  };
  // First the square alone: if its colour were off by itself, through lighting say, the blend
  // results would mean nothing.
  EXPECT_TRUE(Near(DrawOverSquare(1, d, s, a, false), d, 3)) << "without the particle";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Near(DrawOverSquare(c.filter, d, s, a), c.expected, 4));
  }
}

}  // namespace
}  // namespace quarvel::test
