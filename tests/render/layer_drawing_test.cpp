// What the textured drawing puts on the screen for a material's layers:
// every layer drawn, each filter mode blended as the game blends it. Drawn
// without a display into an offscreen picture and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "model.h"
#include "model_pose.h"
#include "model_renderer.h"
#include "model_textures.h"
#include "offscreen_context.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

constexpr int kSide = 64;

struct Rgba {
  float r, g, b, a = 1;
};

// A side x side texture whose left half is `left` and right half `right`.
Image Halves(Rgba left, Rgba right, int side = 8) {
  Image image;
  image.width = image.height = side;
  image.rgba.resize(static_cast<std::size_t>(side) * side * 4);
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const Rgba& c = x < side / 2 ? left : right;
      std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * side + x) * 4;
      p[0] = byte(c.r), p[1] = byte(c.g), p[2] = byte(c.b), p[3] = byte(c.a);
    }
  }
  return image;
}

// A square of 60 units at height z facing +z, texture coordinates across
// it (u with x), drawn with material `material`.
MdxBuilder Square(float z, std::int32_t material = 0) {
  MdxBuilder b;
  b.Tag("VRTX").I32(4).F32s({-30, -30, z, 30, -30, z, -30, 30, z, 30, 30, z});
  b.Tag("NRMS").I32(4).F32s({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  b.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 6});
  b.Tag("PVTX").I32(6).U16(0).U16(1).U16(2).U16(2).U16(1).U16(3);
  b.Tag("GNDX").I32(4).I8(0).I8(0).I8(0).I8(0);
  b.Tag("MTGC").I32(1).I32(1);
  b.Tag("MATS").I32(1).I32(0).I32s({material, 0, 0});
  b.F32(45).F32s({-30, -30, z}).F32s({30, 30, z}).I32(0);
  b.Tag("UVAS").I32(1).Tag("UVBS").I32(4).F32s({0, 1, 1, 1, 0, 0, 1, 0});
  return b;
}

// A layer of texture `texture` in its own colours: unshaded, two-sided.
LayerFields Flat(std::int32_t texture, std::uint32_t filter) {
  LayerFields f;
  f.textureId = texture;
  f.filterMode = filter;
  f.shadingFlags = 1 | 16;
  return f;
}

// One square with one material of `layers`; TEXS entry 0 is the team
// colour when `teamColour`, the others files that are nowhere (the tests
// hand in their pixels). `extra` chunks (a sequence, texture animations)
// come before the geosets.
Bytes OneMaterial(const std::vector<LayerFields>& layers, int textures, bool teamColour = false,
                  const std::vector<std::pair<std::string, MdxBuilder>>& extra = {}) {
  MdxBuilder texs;
  for (int i = 0; i < textures; ++i) {
    if (i == 0 && teamColour)
      texs.I32(1).Text("", 256).I32s({0, 0});
    else
      texs.I32(0).Text("Textures\\Skin" + std::to_string(i) + ".blp", 256).I32s({0, 0});
  }
  std::vector<MdxBuilder> records;
  for (const LayerFields& f : layers) records.push_back(LayerRecord(800, f));
  MdxBuilder file;
  file.Header(4, 800).Chunk("MODL", ModlBody("layers"));
  for (const auto& [tag, body] : extra) file.Chunk(tag, body);
  return file.Chunk("MTLS", MaterialRecord(800, 0, 0, records))
      .Chunk("TEXS", texs)
      .Chunk("GEOS", MdxBuilder().Sized(Square(0)))
      .Build();
}

// A sequence of frames 0 to 1000.
std::pair<std::string, MdxBuilder> Stand() {
  MdxBuilder seqs;
  seqs.Text("Stand", 80).I32s({0, 1000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0}).F32s({0, 0, 0});
  return {"SEQS", seqs};
}

// The model drawn textured in the view's start state, kSide pixels square,
// posed at `frame` of `sequence`; `images` replace the pixels of the
// textures they are given for.
Image Draw(const Bytes& file, const std::vector<std::pair<int, Image>>& images,
           int sequence = ModelPose::kBindPose, std::int32_t frame = 0) {
  Model model;
  LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found) << model.LoadMessage();
  std::vector<ModelTexture> textures = LoadModelTextures(model, "", {});
  for (const auto& [index, image] : images)
    textures.at(static_cast<std::size_t>(index)).image = image;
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
  ModelPose pose(model);
  const ViewCamera camera = renderer.Camera(view);
  pose.Evaluate(sequence, frame, frame, &camera.billboards);
  renderer.SetPose(&pose);
  renderer.Draw(view);
  Image image = context.ReadImage();
  renderer.ReleaseGl();
  return image;
}

::testing::AssertionResult Near(const Image& image, int x, int y, Rgba expected, int tolerance) {
  if (image.Empty()) return ::testing::AssertionFailure() << "nothing drawn";
  const std::uint8_t* p = image.Pixel(x, y);
  const int want[3] = {static_cast<int>(std::lround(std::clamp(expected.r, 0.0f, 1.0f) * 255)),
                       static_cast<int>(std::lround(std::clamp(expected.g, 0.0f, 1.0f) * 255)),
                       static_cast<int>(std::lround(std::clamp(expected.b, 0.0f, 1.0f) * 255))};
  for (int c = 0; c < 3; ++c) {
    if (std::abs(p[c] - want[c]) > tolerance)
      return ::testing::AssertionFailure()
             << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
             << int(p[2]) << ", not " << want[0] << "," << want[1] << "," << want[2];
  }
  return ::testing::AssertionSuccess();
}

// The square spans pixels 11 to 53 across; these lie well inside its
// halves, away from where the texture's halves blend.
constexpr int kLeft = 20, kRight = 44, kMiddleRow = 32;

TEST(LayerDrawing, TheSkinIsDrawnOverTheTeamColour) {
  // The classic unit material: layer 0 the team colour, opaque; layer 1 the
  // skin, blended, clear where the team colour is to show.
  const Rgba skin{30 / 255.0f, 60 / 255.0f, 220 / 255.0f};
  const Image image = Draw(OneMaterial({Flat(0, Layer::kNone), Flat(1, Layer::kBlend)}, 2, true),
                           {{1, Halves({0, 1, 0, 0}, skin)}});
  const Rgb red = PlayerColour(0);
  EXPECT_TRUE(Near(image, kLeft, kMiddleRow, {red.r / 255.0f, red.g / 255.0f, red.b / 255.0f}, 3))
      << "the team colour where the skin is clear";
  EXPECT_TRUE(Near(image, kRight, kMiddleRow, skin, 3)) << "the skin over it";
}

TEST(LayerDrawing, EachFilterModeBlendsAsTheGameDoes) {
  // Layer 0 draws the colour below (d), opaque; layer 1 the source (s) at
  // alpha a in the filter mode.
  const Rgba d{0.4f, 0.6f, 0.2f};
  struct Case {
    const char* what;
    std::uint32_t filter;
    float alpha;
    Rgba (*expected)(Rgba s, float a, Rgba d);
  } cases[] = {
      {"none", Layer::kNone, 0.5f, [](Rgba s, float, Rgba) { return s; }},
      {"transparent, alpha above 0.75", Layer::kTransparent, 0.8f,
       [](Rgba s, float, Rgba) { return s; }},
      {"transparent, alpha below 0.75", Layer::kTransparent, 0.7f,
       [](Rgba, float, Rgba d) { return d; }},
      {"blend", Layer::kBlend, 0.5f,
       [](Rgba s, float a, Rgba d) {
         return Rgba{s.r * a + d.r * (1 - a), s.g * a + d.g * (1 - a), s.b * a + d.b * (1 - a)};
       }},
      {"additive", Layer::kAdditive, 0.5f,
       [](Rgba s, float a, Rgba d) {
         return Rgba{s.r * a + d.r, s.g * a + d.g, s.b * a + d.b};
       }},
      {"add alpha", Layer::kAddAlpha, 0.25f,
       [](Rgba s, float a, Rgba d) {
         return Rgba{s.r * a + d.r, s.g * a + d.g, s.b * a + d.b};
       }},
      {"modulate", Layer::kModulate, 0.5f,
       [](Rgba s, float, Rgba d) {
         return Rgba{s.r * d.r, s.g * d.g, s.b * d.b};
       }},
      {"modulate 2x", Layer::kModulate2x, 0.5f,
       [](Rgba s, float, Rgba d) {
         return Rgba{2 * s.r * d.r, 2 * s.g * d.g, 2 * s.b * d.b};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rgba s{0.8f, 0.2f, 0.6f, c.alpha};
    const Image image = Draw(OneMaterial({Flat(0, Layer::kNone), Flat(1, c.filter)}, 2),
                             {{0, Halves(d, d)}, {1, Halves(s, s)}});
    // The alpha the texture holds, as stored in a byte.
    const float a = std::lround(c.alpha * 255) / 255.0f;
    EXPECT_TRUE(Near(image, kLeft, kMiddleRow, c.expected(s, a, d), 3));
    EXPECT_TRUE(Near(image, kRight, kMiddleRow, c.expected(s, a, d), 3));
  }
}

TEST(LayerDrawing, BlendedLayersLeaveTheDepthAsItWas) {
  // Two blended squares, the nearer drawn first: writing depth, it would
  // hide the farther one behind it; the game draws the farther one through.
  LayerFields half = Flat(0, Layer::kBlend);
  half.alpha = 0.5f;
  MdxBuilder texs;
  texs.I32(0).Text("Textures\\Glass.blp", 256).I32s({0, 0});
  const Bytes file = MdxBuilder()
                         .Header(4, 800)
                         .Chunk("MODL", ModlBody("depth"))
                         .Chunk("MTLS", MaterialRecord(800, 0, 0, {LayerRecord(800, half)}))
                         .Chunk("TEXS", texs)
                         .Chunk("GEOS", MdxBuilder().Sized(Square(10)).Sized(Square(-10)))
                         .Build();
  const Rgba black{0, 0, 0};
  const Image image = Draw(file, {{0, Halves(black, black)}});
  const Rgba bg{kViewBackground[0], kViewBackground[1], kViewBackground[2]};
  // Each square halves what is below it.
  const auto over = [](Rgba below) { return Rgba{below.r / 2, below.g / 2, below.b / 2}; };
  EXPECT_TRUE(Near(image, kSide / 2, kMiddleRow, over(over(bg)), 3));
}

TEST(LayerDrawing, ALayerAtAlphaZeroIsNotDrawn) {
  // The skin is opaque, so only leaving it out shows the team colour below:
  // its alpha track (none: held) is 1 from frame 0 and 0 from frame 500.
  LayerFields skin = Flat(1, Layer::kNone);
  skin.tracks.Tag("KMTA").I32(2).I32(0).I32(-1).I32(0).F32(1).I32(500).F32(0);
  const Bytes file = OneMaterial({Flat(0, Layer::kNone), skin}, 2, true, {Stand()});
  const Rgba blue{30 / 255.0f, 60 / 255.0f, 220 / 255.0f};
  const Rgb red = PlayerColour(0);
  const Rgba team{red.r / 255.0f, red.g / 255.0f, red.b / 255.0f};
  struct Case {
    std::int32_t frame;
    Rgba expected;
  } cases[] = {{100, blue}, {600, team}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const Image image = Draw(file, {{1, Halves(blue, blue)}}, 0, c.frame);
    EXPECT_TRUE(Near(image, kLeft, kMiddleRow, c.expected, 3));
  }
}

TEST(LayerDrawing, TheTextureInForceIsDrawn) {
  // KMTF (held from key to key): texture 0 from frame 0, texture 1 from 500.
  LayerFields layer = Flat(0, Layer::kNone);
  layer.tracks.Tag("KMTF").I32(2).I32(1).I32(-1).I32(0).I32(0).I32(500).I32(1);
  const Bytes file = OneMaterial({layer}, 2, false, {Stand()});
  const Rgba green{0.1f, 0.8f, 0.2f}, blue{0.1f, 0.1f, 0.9f};
  const std::vector<std::pair<int, Image>> images = {{0, Halves(green, green)},
                                                     {1, Halves(blue, blue)}};
  EXPECT_TRUE(Near(Draw(file, images, 0, 100), kLeft, kMiddleRow, green, 3));
  EXPECT_TRUE(Near(Draw(file, images, 0, 600), kLeft, kMiddleRow, blue, 3));
}

TEST(LayerDrawing, ATextureAnimationMovesTheTexture) {
  // Texture animation 0 moves the coordinates by half the texture in u
  // (KTAT, linear, one key): the left half of the square then shows the
  // texture's right half and the other way round. The bind pose does not
  // move it.
  MdxBuilder track;
  track.Tag("KTAT").I32(1).I32(1).I32(-1).I32(0).F32s({0.5f, 0, 0});
  const MdxBuilder txan = MdxBuilder().Sized(track);
  LayerFields layer = Flat(0, Layer::kNone);
  layer.textureAnimationId = 0;
  const Bytes file = OneMaterial({layer}, 1, false, {Stand(), {"TXAN", txan}});
  const Rgba red{0.9f, 0.1f, 0.1f}, blue{0.1f, 0.1f, 0.9f};
  const Image still = Draw(file, {{0, Halves(red, blue)}});
  EXPECT_TRUE(Near(still, kLeft, kMiddleRow, red, 3));
  EXPECT_TRUE(Near(still, kRight, kMiddleRow, blue, 3));
  const Image moved = Draw(file, {{0, Halves(red, blue)}}, 0, 100);
  EXPECT_TRUE(Near(moved, kLeft, kMiddleRow, blue, 3));
  EXPECT_TRUE(Near(moved, kRight, kMiddleRow, red, 3));
}

TEST(LayerDrawing, TheStillModelShowsTheStoredGeosetColourAndAlpha) {
  // A geoset animation's stored values count without a sequence: its colour
  // (used by flag 2) tints the white texture, its alpha 0 hides the geoset.
  const Rgba white{1, 1, 1};
  const Rgba bg{kViewBackground[0], kViewBackground[1], kViewBackground[2]};
  struct Case {
    float alpha;
    Rgba expected;
  } cases[] = {{1, {0.25f, 0.5f, 0.75f}}, {0, bg}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    MdxBuilder animation;
    animation.F32(c.alpha).I32(2).F32s({0.25f, 0.5f, 0.75f}).I32(0);
    const Bytes file =
        OneMaterial({Flat(0, Layer::kNone)}, 1, false, {{"GEOA", MdxBuilder().Sized(animation)}});
    EXPECT_TRUE(Near(Draw(file, {{0, Halves(white, white)}}), kLeft, kMiddleRow, c.expected, 3));
  }
}

}  // namespace
}  // namespace quarvel::test
