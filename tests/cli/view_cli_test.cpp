// The cameras, team colours and backgrounds of `render`: where each named
// view and the model's own cameras put the model on the picture, the
// colours behind and on it, and the usage errors of the three options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "expected_view.h"
#include "mdx_builder.h"
#include "record_builders.h"
#include "texture_decode.h"

namespace quarvel::test {
namespace {

// Renders a small corner model through the command line tool and compares the decoded picture with
// masks computed from an eye, or with fixed pixel values. CornerModel supplies the bytes,
// ViewCli::Render runs the command line and decodes the PNG, and Silhouette turns the picture into
// a mask to set against ExpectedMask. Masks are row-major and share the two sizes below, so they
// compare index by index. Silhouette needs a black background, so the tests that call it ask for
// background 0,0,0 first. The error tests skip Render and check exit status, message and the
// absence of a picture.
constexpr int kWidth = 128;
constexpr int kHeight = 96;

// Flattens the points into x, y, z runs of floats, the form GeosetBody takes, and narrows the
// triangle corners to 16-bit indices.
MdxBuilder CornerGeoset() {
  std::vector<float> xyz;
  for (const V3& c : kCornerPoints) {
    xyz.push_back(static_cast<float>(c.x));
    xyz.push_back(static_cast<float>(c.y));
    xyz.push_back(static_cast<float>(c.z));
  }
  std::vector<std::uint16_t> indices(kCornerTriangles.begin(), kCornerTriangles.end());
  return MdxBuilder().Sized(GeosetBody(xyz, indices));
}

// The model with `cameras` (a CAMS body) and a sequence 0 to 1000.
Bytes CornerModel(const MdxBuilder& cameras = {}) {
  MdxBuilder file;
  file.Header(4, 800).Chunk("MODL", ModlBody("corner"));
  // The moving camera test depends on this range: its second key on frame 1000 falls on the last
  // frame of sequence 0.
  file.Chunk(
      "SEQS",
      MdxBuilder().Text("Stand", 80).I32s({0, 1000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0, 0, 0, 0}));
  file.Chunk("GEOS", CornerGeoset());
  // An empty builder means a model without cameras: the CAMS chunk is left out altogether, not
  // written with no records.
  if (cameras.Size() > 0) file.Chunk("CAMS", cameras);
  return file.Build();
}

// A camera record: name, position, field of view, far and near clip,
// target, then tracks.
MdxBuilder CameraBytes(std::string_view name, V3 position, float fov, float farClip, float nearClip,
                       V3 target, const MdxBuilder& tracks = {}) {
  // The far clip precedes the near clip in the record, so swapping the two arguments yields a
  // camera whose near clip lies beyond its far one. Tracks belong inside the record, so they are
  // appended before Inclusive wraps it.
  MdxBuilder b;
  b.Text(name, 80)
      .F32s({static_cast<float>(position.x), static_cast<float>(position.y),
             static_cast<float>(position.z)})
      .F32(fov)
      .F32(farClip)
      .F32(nearClip)
      .F32s({static_cast<float>(target.x), static_cast<float>(target.y),
             static_cast<float>(target.z)})
      .Append(tracks);
  return Inclusive(b);
}

// The test:: prefix reaches the shared function that takes the sizes; these short forms fix them
// to those of the rendered picture.
std::vector<bool> ExpectedMask(const Eye& eye) { return test::ExpectedMask(eye, kWidth, kHeight); }
PixelBox BoxOf(const std::vector<bool>& mask) { return test::BoxOf(mask, kWidth); }

// A failure in Render is recorded but does not end the test, so a caller that reads pixels must
// check the image width first. Silhouette checks the size itself.
class ViewCli : public CliFolder {
 protected:
  // The picture of `commands` on `model`, untextured on black; empty when
  // the command line failed.
  Image Render(const Bytes& model, const std::string& commands, bool textured = false) {
    const std::string in = Put("m.mdx", model);
    const std::string png = Path("m.png");
    // A test may call Render more than once with the same path. Removing the old picture keeps a
    // run that writes nothing from being judged by the one before.
    std::filesystem::remove(png);
    const CliResult run =
        Cli("load " + in + (textured ? " " : " untextured ") + "size " + std::to_string(kWidth) +
            "x" + std::to_string(kHeight) + " " + commands + " render " + png);
    // EXPECT, because the ASSERT macros need a function returning void; the status is tested again
    // below before decoding.
    EXPECT_EQ(run.status, 0) << run.err;
    Image image;
    TextureInfo info;
    std::string error;
    if (run.status == 0) {
      EXPECT_TRUE(DecodeTextureFile(png, image, info, error)) << error;
    }
    return image;
  }

  // The pixels the model covers: anything brighter than the black behind.
  static std::vector<bool> Silhouette(const Image& image) {
    // A picture of the wrong size, such as the empty one of a failed run, yields a mask with
    // nothing set and no pixel is read.
    std::vector<bool> mask(kWidth * kHeight, false);
    if (image.width != kWidth || image.height != kHeight) return mask;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = image.Pixel(x, y);
        // The brightest channel decides: (9, 0, 0) counts as model, (8, 8, 8) as background. Pixel
        // (5, 2) goes to index 2 * 128 + 5 = 261.
        mask[y * kWidth + x] = std::max({p[0], p[1], p[2]}) > 8;
      }
    return mask;
  }
};

// The direction need not have length 1: three-quarter uses (2, 1, 1).
struct NamedCase {
  const char* name;
  V3 direction;  // from the centre to the eye
  V3 up;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of as
// raw bytes.
void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.name; }

class NamedViews : public ViewCli, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(NamedViews, PutTheModelWhereThePerspectiveOfItsCameraSays) {
  const NamedCase& c = GetParam();
  const Image image = Render(CornerModel(), std::string("background 0,0,0 view ") + c.name);
  const std::vector<bool> drawn = Silhouette(image);
  const std::vector<bool> expected = ExpectedMask(NamedEye(c.direction, c.up));
  const PixelBox want = BoxOf(expected);
  // An empty or tiny expected box would make the overlap ratios below meaningless. 400 pixels is a
  // box of 20 by 20 in a picture of 12288.
  ASSERT_GT(want.Area(), 400) << "the expected picture shows the model";
  EXPECT_GE(Overlap(BoxOf(drawn), want), 0.8);
  // The shape too, not only its box: a view from the opposite side would
  // show the same box with the triangle mirrored.
  EXPECT_GE(Overlap(drawn, expected), 0.8);
  // Turning the direction round while keeping up gives the opposite camera: for front, (1, 0, 0)
  // becomes (-1, 0, 0), the direction of back.
  const std::vector<bool> mirrored = ExpectedMask(NamedEye(c.direction * -1, c.up));
  EXPECT_LT(Overlap(drawn, mirrored), 0.7) << "the view is not told from its opposite";
}

// Top and bottom look along z, so z cannot serve as their up vector as it does for the others;
// they take x.
INSTANTIATE_TEST_SUITE_P(Views, NamedViews,
                         ::testing::Values(NamedCase{"front", {1, 0, 0}, {0, 0, 1}},
                                           NamedCase{"back", {-1, 0, 0}, {0, 0, 1}},
                                           NamedCase{"left", {0, 1, 0}, {0, 0, 1}},
                                           NamedCase{"right", {0, -1, 0}, {0, 0, 1}},
                                           NamedCase{"top", {0, 0, 1}, {1, 0, 0}},
                                           NamedCase{"bottom", {0, 0, -1}, {1, 0, 0}},
                                           NamedCase{"three-quarter", {2, 1, 1}, {0, 0, 1}}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in a parameter
                           // name, so three-quarter becomes three_quarter.
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(ViewCli, TheStartStateIsStillTheDefault) {
  // Looking down the z axis with +y up, as the view opens.
  const std::vector<bool> start = Silhouette(Render(CornerModel(), "background 0,0,0"));
  const std::vector<bool> named = Silhouette(Render(CornerModel(), "background 0,0,0 view start"));
  const std::vector<bool> expected = ExpectedMask(NamedEye({0, 0, 1}, {0, 1, 0}));
  EXPECT_GE(Overlap(start, expected), 0.8);
  // The same camera must give the same mask, so these are compared exactly, while the computed
  // mask above is only met approximately.
  EXPECT_EQ(start, named);
}

TEST_F(ViewCli, AModelCameraLooksFromItsPositionAtItsTargetWithItsField) {
  const V3 position{150, 90, 60}, target{10, 10, 30};
  const double fov = 0.6;
  MdxBuilder cams;
  // A decoy at index 0 with another position, field and target: a tool that took the first camera,
  // or counted from 1, would not draw the expected picture.
  cams.Append(CameraBytes("Far", {500, 0, 0}, 0.9f, 5000, 8, {0, 0, 0}));
  cams.Append(CameraBytes("Portrait", position, static_cast<float>(fov), 1000, 8, target));
  const std::vector<bool> drawn =
      Silhouette(Render(CornerModel(cams), "background 0,0,0 view camera 1"));
  const std::vector<bool> expected = ExpectedMask({position, target, {0, 0, 1}, fov});
  ASSERT_GT(BoxOf(expected).Area(), 400);
  EXPECT_GE(Overlap(BoxOf(drawn), BoxOf(expected)), 0.8);
  EXPECT_GE(Overlap(drawn, expected), 0.8);
}

TEST_F(ViewCli, AModelCameraMovesWithItsTrackAtThePose) {
  // KCTR, linear: the position moves by (0, 150, 0) over the sequence.
  MdxBuilder track;
  // Header of the track: two keys, interpolation kind 1, and -1 for no global sequence. The key
  // values are offsets added to the stored position, not positions: at frame 1000, (150, -60, 60)
  // + (0, 150, 0) = (150, 90, 60).
  track.Tag("KCTR").I32(2).I32(1).I32(-1);
  track.I32(0).F32s({0, 0, 0}).I32(1000).F32s({0, 150, 0});
  const V3 position{150, -60, 60}, target{10, 10, 30};
  MdxBuilder cams;
  cams.Append(CameraBytes("Moving", position, 0.7f, 1000, 8, target, track));
  const Bytes model = CornerModel(cams);
  // No sequence is chosen here, so the track must not move the camera.
  const std::vector<bool> still = Silhouette(Render(model, "background 0,0,0 view camera 0"));
  const std::vector<bool> moved =
      Silhouette(Render(model, "background 0,0,0 sequence 0 frame 1000 view camera 0"));
  const Eye stored{position, target, {0, 0, 1}, 0.7};
  const Eye atEnd{position + V3{0, 150, 0}, target, {0, 0, 1}, 0.7};
  EXPECT_GE(Overlap(still, ExpectedMask(stored)), 0.8) << "the bind pose: the stored position";
  EXPECT_GE(Overlap(moved, ExpectedMask(atEnd)), 0.8);
  // The end position must also be told from the stored one, or a camera that never moved could
  // satisfy a loose overlap.
  EXPECT_LT(Overlap(moved, ExpectedMask(stored)), 0.7);
}

// Field order follows CameraBytes, far clip before near clip. The reason is a part of the message
// that standard error must contain.
struct BadCamera {
  const char* what;
  float fov, farClip, nearClip;
  V3 position;
  const char* reason;
};

void PrintTo(const BadCamera& c, std::ostream* out) { *out << c.what; }

class BadCameras : public ViewCli, public ::testing::WithParamInterface<BadCamera> {};

TEST_P(BadCameras, AreAnErrorNamingTheCamera) {
  const BadCamera& c = GetParam();
  MdxBuilder cams;
  // The sound camera stands first, so the faulty one has index 1 and the message must carry that
  // index with the name.
  cams.Append(CameraBytes("Good", {300, 0, 40}, 0.8f, 2000, 8, {0, 0, 40}));
  cams.Append(CameraBytes("Broken", c.position, c.fov, c.farClip, c.nearClip, {0, 0, 40}));
  const std::string in = Put("m.mdx", CornerModel(cams));
  const std::string png = Path("m.png");
  const CliResult run = Cli("load " + in + " view camera 1 render " + png);
  // Status 1 marks a fault in the model's data; a wrong command line gives 2, as the tests below
  // expect.
  EXPECT_EQ(run.status, 1) << c.what;
  EXPECT_NE(run.err.find("camera 1 \"Broken\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(png));
  // The good camera of the same model still renders.
  EXPECT_EQ(Cli("load " + in + " view camera 0 render " + png).status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadCameras,
    ::testing::Values(
        BadCamera{"fov 0", 0, 2000, 8, {300, 0, 40}, "field of view is 0 or less"},
        BadCamera{"fov negative", -0.5f, 2000, 8, {300, 0, 40}, "field of view is 0 or less"},
        BadCamera{"fov NaN",
                  std::numeric_limits<float>::quiet_NaN(),
                  2000,
                  8,
                  {300, 0, 40},
                  "not a number"},
        BadCamera{"fov over pi", 3.2f, 2000, 8, {300, 0, 40}, "wider than pi"},
        BadCamera{"near beyond far", 0.8f, 8, 2000, {300, 0, 40}, "near clip is at or beyond"},
        BadCamera{"near at far", 0.8f, 100, 100, {300, 0, 40}, "near clip is at or beyond"},
        BadCamera{"on its target", 0.8f, 2000, 8, {0, 0, 40}, "position is its target"}));

TEST_F(ViewCli, ACameraPastTheModelsIsAUsageErrorSayingHowManyThereAre) {
  MdxBuilder cams;
  cams.Append(CameraBytes("Only", {300, 0, 40}, 0.8f, 2000, 8, {0, 0, 40}));
  const std::string in = Put("m.mdx", CornerModel(cams));
  const std::string png = Path("m.png");
  // Indices start at 0, so with one camera, index 1 is the first that names none.
  const CliResult run = Cli("load " + in + " view camera 1 render " + png);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("the model has 1"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(png));
  const CliResult none =
      Cli("load " + Put("n.mdx", CornerModel()) + " view camera 0 render " + png);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("the model has 0"), std::string::npos) << none.err;
}

// The list covers values just out of range (team 24, where 23 is the last tested as good, and
// background 256), missing, extra and empty parts, trailing characters, wrong case and absent
// arguments. Nothing may reach standard output and no picture may appear.
TEST_F(ViewCli, UsageErrorsOfTheOptionsRunNothing) {
  const std::string in = Put("m.mdx", CornerModel());
  const std::string png = Path("m.png");
  for (const std::string options :
       {"team 24", "team -1", "team 1x", "background 256,0,0", "background red", "background 1,2",
        "background 1,2,3,4", "background 1,,3", "background -1,0,0", "background none,",
        "view sideways", "view Front", "view camera", "view camera x", "view camera -1", "view"}) {
    const CliResult run = Cli("load " + in + " " + options + " render " + png);
    EXPECT_EQ(run.status, 2) << options;
    EXPECT_NE(run.err.find("quarvel-cli:"), std::string::npos) << options;
    EXPECT_EQ(run.out, "") << options;
    EXPECT_FALSE(std::filesystem::exists(png)) << options;
  }
}

TEST_F(ViewCli, BackgroundSetsTheCornerPixelsExactly) {
  struct Case {
    const char* option;
    std::uint8_t r, g, b, a;
  };
  // The last case passes no option and so pins the default, an opaque grey of 239.
  for (const Case& c : {Case{"background 12,34,56", 12, 34, 56, 255},
                        Case{"background 255,0,255", 255, 0, 255, 255},
                        Case{"background 0,0,0", 0, 0, 0, 255}, Case{"", 239, 239, 239, 255}}) {
    const Image image = Render(CornerModel(), c.option);
    // Ends the test if the render failed, before Pixel is asked for corners the empty image does
    // not have.
    ASSERT_EQ(image.width, kWidth) << c.option;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{0, kHeight - 1},
                               std::pair{kWidth - 1, kHeight - 1}}) {
      const std::uint8_t* p = image.Pixel(x, y);
      EXPECT_EQ(p[0], c.r) << c.option << " at " << x << "," << y;
      EXPECT_EQ(p[1], c.g) << c.option;
      EXPECT_EQ(p[2], c.b) << c.option;
      EXPECT_EQ(p[3], c.a) << c.option;
    }
  }
}

TEST_F(ViewCli, BackgroundNoneLeavesTheBackgroundTransparentAndTheModelOpaque) {
  const Image image = Render(CornerModel(), "background none view front");
  ASSERT_EQ(image.width, kWidth);
  EXPECT_EQ(image.Pixel(0, 0)[3], 0);
  EXPECT_EQ(image.Pixel(kWidth - 1, kHeight - 1)[3], 0);
  const std::vector<bool> expected = ExpectedMask(NamedEye({1, 0, 0}, {0, 0, 1}));
  int opaque = 0, inside = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (!expected[i]) continue;
    ++inside;
    // The comparison adds 0 or 1. Index 300 is pixel x = 300 % 128 = 44, y = 300 / 128 = 2.
    opaque += image.Pixel(i % kWidth, i / kWidth)[3] == 255;
  }
  // A fifth of the pixels may differ, which leaves room at the edges. The strict comparison also
  // fails when the expected mask is empty, as 0 is not greater than 0.
  EXPECT_GT(opaque, inside * 8 / 10);
}

TEST_F(ViewCli, TeamPaintsTheTeamColourInThatPlayersColour) {
  struct Case {
    const char* option;
    std::uint8_t r, g, b;
  };
  for (const Case& c :
       {Case{"", 255, 3, 3}, Case{"team 0", 255, 3, 3}, Case{"team 1", 0, 66, 255},
        Case{"team 4", 255, 252, 0}, Case{"team 12", 155, 0, 0}, Case{"team 23", 164, 111, 51}}) {
    // Rendered textured, unlike the other pictures here, because the team colour is under test.
    // The empty option must give the same red as team 0.
    const Image image = Render(TeamColouredSquare(), std::string(c.option) + " view front", true);
    ASSERT_EQ(image.width, kWidth) << c.option;
    const std::uint8_t* p = image.Pixel(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(p[0], c.r, 2) << c.option;
    EXPECT_NEAR(p[1], c.g, 2) << c.option;
    EXPECT_NEAR(p[2], c.b, 2) << c.option;
  }
}

}  // namespace
}  // namespace quarvel::test
