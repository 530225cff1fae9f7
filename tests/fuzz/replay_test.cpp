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
  EXPECT_EQ(model.LoadDamage().found, seed.damaged) << model.LoadMessage();
  if (!seed.damaged) {
    EXPECT_EQ(model.SaveBytes().size(), seed.bytes.size());
  }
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

// The faults found so far: built in code, and any input the fuzzer found
// kept as a small file in regressions/.
std::vector<fuzz::SeedModel> Faults() {
  std::vector<fuzz::SeedModel> faults = fuzz::FoundFaults();
  for (const std::string& path : RegressionFiles()) {
    fuzz::SeedModel fault{std::filesystem::path(path).filename().string(), ReadFile(path)};
    Model model;
    model.Load(fault.bytes.data(), fault.bytes.size(), nullptr);
    fault.damaged = model.LoadDamage().found;
    faults.push_back(std::move(fault));
  }
  return faults;
}

class FaultReplay : public ::testing::TestWithParam<fuzz::SeedModel> {};

// Every fault stays fixed: the checks hold, and a file that is not damaged
// loads without a word and saves to its own length.
TEST_P(FaultReplay, StaysFixed) {
  const auto& fault = GetParam();
  Model model;
  TreeStore tree;
  model.Load(fault.bytes.data(), fault.bytes.size(), tree);
  EXPECT_EQ(model.LoadDamage().found, fault.damaged) << model.LoadMessage();
  EXPECT_EQ(model.SaveBytes().size(), fault.bytes.size());
  EXPECT_EQ(Check(fault.bytes), "");
}

INSTANTIATE_TEST_SUITE_P(Fuzz, FaultReplay, ::testing::ValuesIn(Faults()),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(FuzzFindings, ThereAreFaultsToReplay) { EXPECT_FALSE(Faults().empty()); }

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
