#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "fuzz_checks.h"
#include "mdx_builder.h"
#include "seed_models.h"

namespace quarvel::test {
namespace {

std::string Check(const Bytes& bytes) { return fuzz::CheckModelBytes(bytes.data(), bytes.size()); }

// Test names may hold letters, digits and underscores only.
std::string TestName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class SeedReplay : public ::testing::TestWithParam<fuzz::SeedModel> {};

// A seed that loads whole also goes through the second round of load and
// save, so each says whether it should.
TEST_P(SeedReplay, PassesEveryCheck) {
  const auto& seed = GetParam();
  Model model;
  TreeStore tree;
  model.Load(seed.bytes.data(), seed.bytes.size(), tree);
  EXPECT_EQ(model.LoadDamage().found, seed.damaged) << model.DamageMessage();
  EXPECT_EQ(Check(seed.bytes), "");
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SeedReplay, ::testing::ValuesIn(fuzz::SeedModels()),
                         [](const auto& info) { return TestName(info.param.name); });

std::vector<std::string> RegressionFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(QUARVEL_FUZZ_REGRESSIONS_DIR, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

class RegressionReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(RegressionReplay, PassesEveryCheck) { EXPECT_EQ(Check(ReadFile(GetParam())), ""); }

INSTANTIATE_TEST_SUITE_P(Fuzz, RegressionReplay, ::testing::ValuesIn(RegressionFiles()),
                         [](const auto& info) {
                           return TestName(std::filesystem::path(info.param).filename().string());
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RegressionReplay);

// Found by the fuzzer. A node object reads up to four tracks in any order,
// a later track of a kind taking the place of the earlier one, and writes
// each kind once; so one that holds a track twice is saved without the
// first copy, and its chunk comes out shorter than its size field says.
// Such a file cannot come back the same through a second round, and since
// the first copy is lost, the load has to say the file was read in part.
TEST(FuzzFindings, NodeObjectWithATrackTwiceKeepsTheLastOne) {
  auto translation = [](std::int32_t time, float x) {
    MdxBuilder t;
    t.Tag("KGTR").I32(1).I32(0).I32(-1).I32(time).F32s({x, 0, 0});
    return t;
  };
  const MdxBuilder first = translation(0, 1), last = translation(100, 2);
  MdxBuilder node;
  node.Text("Bone", 80).I32(0).I32(-1).I32(256).Append(first).Append(last);
  MdxBuilder bone;
  bone.Sized(node).I32(0).I32(0);
  const Bytes file =
      MdxBuilder().Header(4).Chunk("BONE", bone).Chunk("PIVT", MdxBuilder().F32s({0, 0, 0}));

  Model model;
  TreeStore tree;
  model.Load(file.data(), file.size(), tree);
  const Bytes saved = model.SaveBytes();
  EXPECT_EQ(saved.size(), file.size() - first.Size());
  const Bytes& kept = last.Build();
  EXPECT_NE(std::search(saved.begin(), saved.end(), kept.begin(), kept.end()), saved.end());
  std::int32_t savedSize;
  std::memcpy(&savedSize, saved.data() + 20, 4);
  EXPECT_EQ(savedSize, static_cast<std::int32_t>(bone.Size())) << "the size field is kept as read";
  EXPECT_TRUE(model.LoadDamage().found) << "the lost track goes unreported";
  EXPECT_EQ(Check(file), "");
}

// The seeds start the fuzzer off inside every record's reader.
TEST(FuzzChecks, SeedsCoverEveryChunkKind) {
  std::array<bool, kChunkKinds> seen{};
  for (const auto& seed : fuzz::SeedModels()) {
    Model model;
    TreeStore tree;
    model.Load(seed.bytes.data(), seed.bytes.size(), tree);
    for (int kind = 0; kind < kChunkKinds; ++kind) seen[kind] = seen[kind] || model.present[kind];
  }
  for (int kind = 0; kind < kChunkKinds; ++kind) EXPECT_TRUE(seen[kind]) << "chunk kind " << kind;
}

}  // namespace
}  // namespace quarvel::test
