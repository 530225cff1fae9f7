// The particles command, seed and noparticles through the real binary, on
// models of one emitter built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "effect_builders.h"
#include "texture_decode.h"

namespace quarvel::test {
namespace {

using ParticlesCli = CliFolder;

// Splits a dump into lines and each line into its whitespace-separated fields. A newline at the
// end adds no extra entry, so the size of the result is the number of particles or ribbon points
// written; an empty text gives none.
std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    auto& fields = lines.emplace_back();
    for (std::string w; words >> w;) fields.push_back(w);
  }
  return lines;
}

// At 20 particles a second, each living 1 second, about 20 are alive once the first ones have
// begun to die.
Pre2Settings Fountain() {
  Pre2Settings p;
  p.pivot = {0, 0, 50};
  p.speed = 40;
  p.variation = 0.25f;
  p.latitude = 30;
  p.emissionRate = 20;
  p.lifeSpan = 1;
  return p;
}

TEST_F(ParticlesCli, WritesALinePerLiveParticleInTheWorldAtThePose) {
  const std::string model = Put("fountain.mdx", Pre2Model(Fountain()));
  // Frames are milliseconds: 2500 is well past the life of 1 second, so births and deaths balance
  // and the count below is steady.
  const CliResult run =
      Cli("load " + Quoted(model) + " sequence 0 frame 2500 particles " + Quoted(Path("dump.txt")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto lines = Lines(ReadText(Path("dump.txt")));
  EXPECT_NEAR(static_cast<double>(lines.size()), 20, 2);
  // Larger than any age in the dump, so the first line passes the order check.
  double lastAge = 1e9;
  for (const auto& f : lines) {
    // ASSERT, since the checks below index up to field 10.
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f[0], "pre2");
    EXPECT_EQ(f[1], "0");
    const double z = std::stod(f[4]), age = std::stod(f[5]);
    // Emission order: the oldest first.
    EXPECT_LE(age, lastAge);
    lastAge = age;
    // The lowest height allowed at this age: pivot 50, speed 40, tilted the full 30 degrees. At
    // age 0.5 that is 50 + 40 * 0.866 * 0.5, about 67.3. Taking 40 as the least speed means the
    // variation may only add to it.
    EXPECT_GE(z, 50 + 40 * std::cos(30 * 3.14159265 / 180) * age - 1e-3);
    // Fresh particles are red and full; the middle segment is green.
    const double share = age / 1;
    // Only the first half of the life is checked, where red falls from 1 to 0 and size grows from
    // 10 to 20: at a quarter of the life, red is 0.5 and size 15.
    if (share < 0.5) {
      EXPECT_NEAR(std::stod(f[6]), 1 - 2 * share, 1e-4);
      EXPECT_NEAR(std::stod(f[10]), 10 + 20 * share, 1e-3);
    }
  }
}

TEST_F(ParticlesCli, TheSameSeedGivesTheSameDumpAndAnotherSeedAnother) {
  const std::string model = Put("fountain.mdx", Pre2Model(Fountain()));
  const auto dump = [&](const std::string& seed, const std::string& name) {
    // An empty seed leaves the command out altogether, which is how the default is tested.
    const std::string prefix = seed.empty() ? "" : "seed " + seed + " ";
    const CliResult run = Cli("load " + Quoted(model) + " " + prefix + "sequence 0 frame 700 " +
                              "particles " + Quoted(Path(name)));
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadText(Path(name));
  };
  const std::string unset = dump("", "a.txt");
  // Two empty dumps would compare equal and prove nothing.
  ASSERT_FALSE(unset.empty());
  EXPECT_EQ(dump("1", "b.txt"), unset);  // 1 until set
  EXPECT_EQ(dump("1", "c.txt"), unset);
  // The largest seed accepted, 2^32 - 1; one more is a usage error in the malformed seeds test.
  const std::string other = dump("4294967295", "d.txt");
  EXPECT_NE(other, unset);
  // The seed changes where particles go, not how many there are: the rate alone decides that.
  EXPECT_EQ(Lines(other).size(), Lines(unset).size());
}

TEST_F(ParticlesCli, RibbonPointsComeInPairs) {
  RibbonSettings r;
  r.emissionRate = 10;
  r.lifeSpan = 1;
  const std::string model = Put("ribbon.mdx", RibbonModel(r));
  const CliResult run =
      Cli("load " + Quoted(model) + " sequence 0 frame 2000 particles " + Quoted(Path("r.txt")));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(ReadText(Path("r.txt")));
  // The loop reads lines two at a time, so an odd count has to stop the test here.
  ASSERT_EQ(lines.size() % 2, 0u);
  // 10 a second for 1 second is 10 pairs, hence 20 lines.
  EXPECT_NEAR(static_cast<double>(lines.size()), 20, 2);
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    ASSERT_EQ(lines[i].size(), 10u);
    EXPECT_EQ(lines[i][0], "ribb");
    EXPECT_EQ(lines[i][5], lines[i + 1][5]);  // one age a pair
    // The difference is signed, so the order within a pair is checked too: swapped points would
    // give -8.
    EXPECT_NEAR(std::stod(lines[i][3]) - std::stod(lines[i + 1][3]), 8, 1e-4);
    // Compared as text, so the way the number is printed matters: 0.50 would fail.
    EXPECT_EQ(lines[i][9], "0.5");
  }
}

TEST_F(ParticlesCli, MeetingTheCapIsSaid) {
  Pre2Settings p;
  // By frame 100, a tenth of a second, this rate asks for 100 million particles and none has died,
  // so the cap of 100000 decides the count. Meeting it is a warning, and the run still ends with
  // 0.
  p.emissionRate = 1e9f;
  p.lifeSpan = 1e30f;
  const std::string model = Put("flood.mdx", Pre2Model(p));
  const CliResult run =
      Cli("load " + Quoted(model) + " sequence 0 frame 100 particles " + Quoted(Path("f.txt")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("100000"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(ReadText(Path("f.txt"))).size(), 100000u);
}

TEST_F(ParticlesCli, MalformedSeedsAreUsageErrorsAndNothingIsWritten) {
  const std::string model = Put("fountain.mdx", Pre2Model(Fountain()));
  for (const char* seed : {"-1", "x", "4294967296", "1.5", "+3", ""}) {
    // The quotes let the empty seed reach the program as an argument; bare, it would vanish and
    // the next word would be read as the seed.
    const CliResult run = Cli("load " + Quoted(model) + " seed " + Quoted(seed) + " particles " +
                              Quoted(Path("never.txt")));
    EXPECT_EQ(run.status, 2) << "seed '" << seed << "'";
    EXPECT_NE(run.err.find("seed"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("never.txt")));
  }
  const CliResult missing = Cli("load " + Quoted(model) + " particles");
  EXPECT_EQ(missing.status, 2);
  const CliResult noSequence =
      Cli("load " + Quoted(model) + " sequence 3 particles " + Quoted(Path("never.txt")));
  // The command is well formed but the model cannot satisfy it, so the status is 1 and not the 2
  // of a usage error.
  EXPECT_EQ(noSequence.status, 1);
  EXPECT_FALSE(std::filesystem::exists(Path("never.txt")));
  // noparticles takes no argument: the next word is a command.
  EXPECT_EQ(Cli("load " + Quoted(model) + " noparticles info").status, 0);
}

}  // namespace
}  // namespace quarvel::test

namespace quarvel::test {
namespace {

// The pixels of two renders that differ by more than a little.
int DifferingPixels(const std::string& a, const std::string& b) {
  Image first, second;
  TextureInfo info;
  std::string error;
  // The -1 for an unreadable picture or unequal sizes fails every caller, whether it expects
  // exactly 0 or more than some count.
  if (!DecodeTextureFile(a, first, info, error) || !DecodeTextureFile(b, second, info, error) ||
      first.width != second.width || first.height != second.height)
    return -1;
  int count = 0;
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x) {
      const std::uint8_t* p = first.Pixel(x, y);
      const std::uint8_t* q = second.Pixel(x, y);
      // Sums the differences of red, green and blue; alpha is ignored. A change of 8 in each gives
      // 24 and is not counted, 9 in each gives 27 and is.
      count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
    }
  return count;
}

TEST_F(ParticlesCli, TheFirePitBurnsInARenderUnlessTold) {
  const std::string sample = SamplePath("FirePit");
  if (sample.empty()) GTEST_SKIP() << "no samples in " << QUARVEL_SAMPLES_DIR;
  // Stand runs 0 to 667: the middle.
  const std::string common = "load " + Quoted(sample) + " size 160x160 sequence 0 frame 333 ";
  const CliResult fire = Cli(common + "render " + Quoted(Path("fire.png")));
  const CliResult none = Cli(common + "noparticles render " + Quoted(Path("none.png")));
  ASSERT_EQ(fire.status, 0) << fire.err;
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_GT(DifferingPixels(Path("fire.png"), Path("none.png")), 100);
  // The same render twice is the same picture: the seed decides.
  ASSERT_EQ(Cli(common + "render " + Quoted(Path("again.png"))).status, 0);
  EXPECT_EQ(DifferingPixels(Path("fire.png"), Path("again.png")), 0);
}

TEST_F(ParticlesCli, ARenderOfAnEffectAloneShowsItsParticles) {
  // No geosets: the fixed camera 200 units in front of the origin; a sheet
  // of particles across the origin, drawn in their colours untextured.
  Pre2Settings p;
  p.width = 120;
  p.length = 120;
  // At frame 1000 about 400 particles have been born and none has reached its 2 seconds.
  p.emissionRate = 400;
  p.lifeSpan = 2;
  p.alpha = {255, 255, 255};
  p.filterMode = 0;
  const std::string model = Put("sheet.mdx", Pre2Model(p));
  const std::string common =
      "load " + Quoted(model) + " untextured size 96x96 sequence 0 frame 1000 ";
  ASSERT_EQ(Cli(common + "render " + Quoted(Path("on.png"))).status, 0);
  ASSERT_EQ(Cli(common + "noparticles render " + Quoted(Path("off.png"))).status, 0);
  EXPECT_GT(DifferingPixels(Path("on.png"), Path("off.png")), 500);
  ASSERT_EQ(Cli(common + "seed 9 render " + Quoted(Path("seed.png"))).status, 0);
  // A seed other than the default 1 must reach the render too and move the particles; any visible
  // change is enough.
  EXPECT_GT(DifferingPixels(Path("on.png"), Path("seed.png")), 0);
}

}  // namespace
}  // namespace quarvel::test
