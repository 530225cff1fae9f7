// The state command through the real binary: a model built in code with
// geoset alpha and colour tracks, layer alpha and texture id tracks and
// texture animations of every interpolation kind, and visibility tracks,
// printed at a time whose values are worked out by hand below.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "check_fixtures.h"
#include "cli_run.h"

namespace quarvel::test {
namespace {

using StateCli = CliFolder;

struct Key {
  std::int32_t time;
  std::vector<float> value, inTan = {}, outTan = {};
};

// A track of float keys; tangents (zero where not given) past linear.
MdxBuilder Track(std::string_view tag, std::int32_t lineType, const std::vector<Key>& keys) {
  MdxBuilder b;
  b.Tag(tag).I32(static_cast<std::int32_t>(keys.size())).I32(lineType).I32(-1);
  for (const Key& k : keys) {
    b.I32(k.time);
    for (float v : k.value) b.F32(v);
    if (lineType > 1) {
      for (std::size_t i = 0; i < k.value.size(); ++i) b.F32(i < k.inTan.size() ? k.inTan[i] : 0);
      for (std::size_t i = 0; i < k.value.size(); ++i) b.F32(i < k.outTan.size() ? k.outTan[i] : 0);
    }
  }
  return b;
}

// Texture id keys: integer words, here with a kind that is not "none".
MdxBuilder TextureIds(std::int32_t lineType,
                      const std::vector<std::pair<std::int32_t, std::int32_t>>& keys) {
  MdxBuilder b;
  b.Tag("KMTF").I32(static_cast<std::int32_t>(keys.size())).I32(lineType).I32(-1);
  for (const auto& [time, id] : keys) {
    b.I32(time).I32(id);
    if (lineType > 1) b.I32(id).I32(id);
  }
  return b;
}

MdxBuilder GeosetAnimation(std::int32_t geosetId, std::uint32_t flags, std::vector<float> colour,
                           const MdxBuilder& tracks) {
  MdxBuilder b;
  b.F32(1).I32(static_cast<std::int32_t>(flags)).F32s({colour[0], colour[1], colour[2]});
  return Inclusive(b.I32(geosetId).Append(tracks));
}

const std::vector<float> kIdentity = {0, 0, 0, 1};
const float kHalf = std::sqrt(0.5f);
const std::vector<float> kQuarterTurn = {0, 0, kHalf, kHalf};  // 90 degrees about z

// Sequence 0 plays frames 0 to 1000; every case below is looked at on frame
// 250, s = 0.25 between keys on 0 and 1000. The forms, at s = 0.25:
//   Hermite h00 = 2/64 - 3/16 + 1 = 0.84375, h10 = 1/64 - 2/16 + 1/4 =
//     0.140625, h01 = -2/64 + 3/16 = 0.15625, h11 = 1/64 - 1/16 = -0.046875
//   Bezier  (1-s)^3 = 0.421875, 3(1-s)^2 s = 0.421875, 3(1-s)s^2 = 0.140625,
//     s^3 = 0.015625
Bytes LookFixture() {
  ModelSpec spec;
  spec.textures = {{0, "Textures\\A.blp"}, {0, "Textures\\B.blp"}, {0, "Textures\\C.blp"}};
  spec.geosets = std::vector<GeosetSpec>(6);

  // Geoset animations, one per geoset 0 to 4; geoset 5 has none. Colour
  // keys are stored blue, green, red.
  spec.geosetAnimations = {
      // none: alpha holds 1 from frame 0; colour holds (b .125, g .25,
      // r .375).
      GeosetAnimation(0, 0, {1, 1, 1},
                      MdxBuilder()
                          .Append(Track("KGAO", 0, {{0, {1}}, {500, {0.25f}}}))
                          .Append(Track("KGAC", 0, {{0, {0.125f, 0.25f, 0.375f}}}))),
      // linear: alpha 0 -> 1: 0.25; colour from blue to red: (b .75, g 0,
      // r .25).
      GeosetAnimation(1, 0, {1, 1, 1},
                      MdxBuilder()
                          .Append(Track("KGAO", 1, {{0, {0}}, {1000, {1}}}))
                          .Append(Track("KGAC", 1, {{0, {1, 0, 0}}, {1000, {0, 0, 1}}}))),
      // Hermite: alpha 0 (out 2) -> 1 (in 2): 2 h10 + h01 + 2 h11 = 0.28125 +
      // 0.15625 - 0.09375 = 0.34375; colour with zero tangents from (b 0,
      // g .5, r 1) to (b 1, g .5, r 0): b = h01 = 0.15625, g = 0.5,
      // r = h00 = 0.84375.
      GeosetAnimation(2, 0, {1, 1, 1},
                      MdxBuilder()
                          .Append(Track("KGAO", 2, {{0, {0}, {0}, {2}}, {1000, {1}, {2}, {0}}}))
                          .Append(Track("KGAC", 2, {{0, {0, 0.5f, 1}}, {1000, {1, 0.5f, 0}}}))),
      // Bezier: alpha 0 (out 1) -> 0 (in 1): 0.421875 + 0.140625 = 0.5625;
      // colour 0 -> 0 with b out 1 in 0, g out 1 in 1, r out 0 in 1:
      // b = 0.421875, g = 0.5625, r = 0.140625.
      GeosetAnimation(3, 0, {1, 1, 1},
                      MdxBuilder()
                          .Append(Track("KGAO", 3, {{0, {0}, {0}, {1}}, {1000, {0}, {1}, {0}}}))
                          .Append(Track("KGAC", 3,
                                        {{0, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}},
                                         {1000, {0, 0, 0}, {0, 1, 1}, {0, 0, 0}}}))),
      // No tracks, the colour flag (2) set: the stored colour, red first.
      GeosetAnimation(4, 2, {0.5f, 0.25f, 1}, {}),
      // A geoset that does not exist: nothing happens to any.
      GeosetAnimation(9, 0, {0, 0, 0}, Track("KGAO", 0, {{0, {0}}})),
  };

  // Texture animations 0 to 3, one per kind, each moving, turning and
  // scaling.
  spec.textureAnimations = {
      // none: each track holds its key on frame 0.
      Inclusive(MdxBuilder()
                    .Append(Track("KTAT", 0, {{0, {0.125f, 0.25f, 0}}, {500, {1, 1, 1}}}))
                    .Append(Track("KTAR", 0, {{0, {0, 0, 0.6f, 0.8f}}, {500, kIdentity}}))
                    .Append(Track("KTAS", 0, {{0, {2, 2, 1}}, {500, {1, 1, 1}}}))),
      // linear: (0 0 0) -> (1 -2 0): (0.25 -0.5 0); identity -> 90 degrees
      // about z: 22.5 degrees, (0 0 sin 11.25 cos 11.25) = (0 0 0.19509
      // 0.980785); (1 1 1) -> (3 5 1): (1.5 2 1).
      Inclusive(MdxBuilder()
                    .Append(Track("KTAT", 1, {{0, {0, 0, 0}}, {1000, {1, -2, 0}}}))
                    .Append(Track("KTAR", 1, {{0, kIdentity}, {1000, kQuarterTurn}}))
                    .Append(Track("KTAS", 1, {{0, {1, 1, 1}}, {1000, {3, 5, 1}}}))),
      // Hermite: x 0 (out 2) -> 1 (in 2): 0.34375; the turn by squad,
      // tangents the identity: slerp(22.5 degrees, identity, 2 s (1 - s) =
      // 0.375) = 22.5 * 0.625 = 14.0625 degrees, (0 0 sin 7.03125 cos
      // 7.03125) = (0 0 0.122411 0.99248); scaling 1 -> 2, zero tangents:
      // 1 + h01 = 1.15625.
      Inclusive(MdxBuilder()
                    .Append(Track("KTAT", 2,
                                  {{0, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}},
                                   {1000, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}}}))
                    .Append(Track("KTAR", 2,
                                  {{0, kIdentity, kQuarterTurn, kIdentity},
                                   {1000, kQuarterTurn, kIdentity, kQuarterTurn}}))
                    .Append(Track("KTAS", 2, {{0, {1, 1, 1}}, {1000, {2, 2, 2}}}))),
      // Bezier: x 0 (out 1) -> 0 (in 1): 0.5625; the turn with tangents of 90
      // degrees: slerp(22.5, 90, 0.375) = 22.5 + 0.375 * 67.5 = 47.8125
      // degrees, (0 0 sin 23.90625 cos 23.90625) = (0 0 0.405241 0.91421);
      // scaling 1 (out 2) -> 1 (in 2): 0.421875 + 0.015625 + 2 (0.421875 +
      // 0.140625) = 1.5625.
      Inclusive(MdxBuilder()
                    .Append(Track("KTAT", 3,
                                  {{0, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
                                   {1000, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}}}))
                    .Append(Track("KTAR", 3,
                                  {{0, kIdentity, kIdentity, kQuarterTurn},
                                   {1000, kQuarterTurn, kQuarterTurn, kIdentity}}))
                    .Append(Track("KTAS", 3,
                                  {{0, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}},
                                   {1000, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}}}))),
  };

  const auto layer = [](std::int32_t texture, std::int32_t animation, float alpha,
                        const MdxBuilder& tracks) {
    LayerFields f;
    f.textureId = texture;
    f.textureAnimationId = animation;
    f.alpha = alpha;
    f.tracks = tracks;
    return LayerRecord(800, f);
  };
  spec.materials = {
      MaterialRecord(
          800, 0, 0,
          {
              // none: alpha holds 0.875; the texture ids, stored as linear,
              // hold too: 2 from frame 200.
              layer(0, 0, 1,
                    MdxBuilder()
                        .Append(Track("KMTA", 0, {{0, {0.875f}}, {500, {0.125f}}}))
                        .Append(TextureIds(1, {{0, 1}, {200, 2}, {300, 0}}))),
              // linear: 1 -> 0: 0.75; a texture id key naming no texture (7
              // of 3) leaves the stored 1.
              layer(1, 1, 1,
                    MdxBuilder()
                        .Append(Track("KMTA", 1, {{0, {1}}, {1000, {0}}}))
                        .Append(TextureIds(0, {{0, 7}}))),
              // Hermite as the geoset alpha above: 0.34375.
              layer(2, 2, 1, Track("KMTA", 2, {{0, {0}, {0}, {2}}, {1000, {1}, {2}, {0}}})),
              // Bezier as the geoset alpha above: 0.5625.
              layer(0, 3, 1, Track("KMTA", 3, {{0, {0}, {0}, {1}}, {1000, {0}, {1}, {0}}})),
          }),
      // Stored values only; texture animation ids 9 (of 4) and -1 name none.
      MaterialRecord(800, 0, 0, {layer(2, 9, 0.5f, {}), layer(1, -1, 0.25f, {})}),
  };

  // Visibility keys 1 on frame 0 and 0 on 500, stored as linear and
  // Hermite: they hold, so 1 on frame 250 (a blend would give 0.5).
  spec.attachments = {ModelSpec::AttachmentRecord(NodeRecord("Origin Ref", 1, 0, 0x800), "",
                                                  Track("KATV", 1, {{0, {1}}, {500, {0}}}))};
  spec.ribbons = {RibbRecord(NodeRecord("Trail", 2, 0, 0x4000),
                             Track("KRVS", 2, {{0, {1}, {5}, {5}}, {500, {0}, {5}, {5}}}))};
  return spec.Build();
}

// Words equal, numbers within `tolerance`, line for line.
::testing::AssertionResult SameState(const std::string& actual, const std::string& expected,
                                     double tolerance = 2e-6) {
  std::istringstream a(actual), e(expected);
  std::string la, le;
  int line = 0;
  while (true) {
    const bool moreA = static_cast<bool>(std::getline(a, la));
    const bool moreE = static_cast<bool>(std::getline(e, le));
    ++line;
    if (!moreA && !moreE) return ::testing::AssertionSuccess();
    if (moreA != moreE)
      return ::testing::AssertionFailure()
             << "line " << line << ": \"" << (moreA ? la : le) << "\" has no counterpart in\n"
             << actual;
    std::istringstream wa(la), we(le);
    std::string ta, te;
    while (true) {
      const bool more = static_cast<bool>(wa >> ta);
      if (more != static_cast<bool>(we >> te))
        return ::testing::AssertionFailure()
               << "line " << line << ": \"" << la << "\" is not \"" << le << "\"";
      if (!more) break;
      char* endA = nullptr;
      char* endE = nullptr;
      const double na = std::strtod(ta.c_str(), &endA), ne = std::strtod(te.c_str(), &endE);
      const bool numbers = *endA == 0 && *endE == 0 && !ta.empty() && ta.back() != ':';
      if (numbers ? std::fabs(na - ne) > tolerance : ta != te)
        return ::testing::AssertionFailure()
               << "line " << line << ": \"" << la << "\" is not \"" << le << "\"";
    }
  }
}

TEST_F(StateCli, PrintsTheLookOfEveryInterpolationAsWorkedOut) {
  const std::string in = Put("look.mdx", LookFixture());
  const CliResult run = Cli("load " + in + " sequence 0 frame 250 state");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The geoset and node lines hold numbers %.6g prints exactly.
  const std::string geosets =
      "geoset 0: alpha 1 colour 0.375 0.25 0.125\n"
      "geoset 1: alpha 0.25 colour 0.25 0 0.75\n"
      "geoset 2: alpha 0.34375 colour 0.84375 0.5 0.15625\n"
      "geoset 3: alpha 0.5625 colour 0.140625 0.5625 0.421875\n"
      "geoset 4: alpha 1 colour 0.5 0.25 1\n"
      "geoset 5: alpha 1 colour 1 1 1\n";
  const std::string nodes =
      "node 1: visibility 1\n"
      "node 2: visibility 1\n";
  const std::string layers =
      "layer 0 0: alpha 0.875 texture 2 translation 0.125 0.25 0 rotation 0 0 0.6 0.8 "
      "scaling 2 2 1\n"
      "layer 0 1: alpha 0.75 texture 1 translation 0.25 -0.5 0 rotation 0 0 0.19509 0.980785 "
      "scaling 1.5 2 1\n"
      "layer 0 2: alpha 0.34375 texture 2 translation 0.34375 0 0 rotation 0 0 0.122411 0.99248 "
      "scaling 1.15625 1.15625 1.15625\n"
      "layer 0 3: alpha 0.5625 texture 0 translation 0.5625 0 0 rotation 0 0 0.405241 0.91421 "
      "scaling 1.5625 1.5625 1.5625\n"
      "layer 1 0: alpha 0.5 texture 2 translation 0 0 0 rotation 0 0 0 1 scaling 1 1 1\n"
      "layer 1 1: alpha 0.25 texture 1 translation 0 0 0 rotation 0 0 0 1 scaling 1 1 1\n";
  ASSERT_GE(run.out.size(), geosets.size());
  EXPECT_EQ(run.out.substr(0, geosets.size()), geosets);
  EXPECT_TRUE(SameState(run.out, geosets + layers + nodes));
  EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), nodes.size())), nodes);
}

// Past the visibility keys' frame 500 they hold 0; the bind pose gives every
// stored value: the alphas and textures of the layers, no movement, the
// geosets' stored alpha and, where the flag says so, colour.
TEST_F(StateCli, HoldsVisibilityAndGivesStoredValuesInTheBindPose) {
  const std::string in = Put("look.mdx", LookFixture());
  const CliResult late = Cli("load " + in + " sequence 0 frame 600 state");
  EXPECT_EQ(late.status, 0) << late.err;
  EXPECT_NE(late.out.find("node 1: visibility 0\nnode 2: visibility 0\n"), std::string::npos)
      << late.out;

  const CliResult bind = Cli("load " + in + " sequence -1 state");
  EXPECT_EQ(bind.status, 0) << bind.err;
  EXPECT_EQ(bind.out,
            "geoset 0: alpha 1 colour 1 1 1\n"
            "geoset 1: alpha 1 colour 1 1 1\n"
            "geoset 2: alpha 1 colour 1 1 1\n"
            "geoset 3: alpha 1 colour 1 1 1\n"
            "geoset 4: alpha 1 colour 0.5 0.25 1\n"
            "geoset 5: alpha 1 colour 1 1 1\n"
            "layer 0 0: alpha 1 texture 0 translation 0 0 0 rotation 0 0 0 1 scaling 1 1 1\n"
            "layer 0 1: alpha 1 texture 1 translation 0 0 0 rotation 0 0 0 1 scaling 1 1 1\n"
            "layer 0 2: alpha 1 texture 2 translation 0 0 0 rotation 0 0 0 1 scaling 1 1 1\n"
            "layer 0 3: alpha 1 texture 0 translation 0 0 0 rotation 0 0 0 1 scaling 1 1 1\n"
            "layer 1 0: alpha 0.5 texture 2 translation 0 0 0 rotation 0 0 0 1 scaling 1 1 1\n"
            "layer 1 1: alpha 0.25 texture 1 translation 0 0 0 rotation 0 0 0 1 scaling 1 1 1\n"
            "node 1: visibility 1\n"
            "node 2: visibility 1\n");

  const CliResult missing = Cli("load " + in + " sequence 5 state");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("there is no sequence 5"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace quarvel::test
