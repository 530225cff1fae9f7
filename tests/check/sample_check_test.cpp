// The model check over the shared sample models: each is checked whole and
// cut short at many places without a fault, the check changes nothing, and
// two of them keep a reviewed list of what the check finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "model.h"
#include "model_check.h"
#include "seed_models.h"

namespace quarvel::test {
namespace {

std::string CheckText(const Model& model) {
  const std::vector<CheckFinding> findings = CheckModel(model);
  std::string text;
  for (const CheckFinding& f : findings) text += FindingLine(f) + "\n";
  return text + SummaryLine(CountFindings(findings)) + "\n";
}

void ExpectWellFormed(const std::vector<CheckFinding>& findings, const std::string& what) {
  for (const CheckFinding& f : findings) {
    EXPECT_FALSE(f.place.empty()) << what;
    EXPECT_FALSE(f.sentence.empty()) << what;
    EXPECT_EQ(f.place.find('\n'), std::string::npos) << what << ": " << f.place;
    EXPECT_EQ(f.sentence.find('\n'), std::string::npos) << what << ": " << f.sentence;
  }
}

TEST(SampleCheck, EverySampleIsCheckedAndLeftAsItWas) {
  const auto files = SampleFiles();
  if (files.empty()) GTEST_SKIP() << "no samples in " << QUARVEL_SAMPLES_DIR;
  for (const std::string& file : files) {
    const Bytes bytes = ReadFile(file);
    Model model;
    model.Load(bytes.data(), bytes.size(), nullptr);
    const Bytes before = model.SaveBytes();
    const std::vector<CheckFinding> findings = CheckModel(model);
    ExpectWellFormed(findings, file);
    EXPECT_EQ(model.SaveBytes(), before) << file;
    EXPECT_EQ(CheckText(model), CheckText(model)) << file;
  }
}

// Cut short, a sample is damaged at every part of every chunk in turn; the
// check reads whatever the load kept, with the load's message first.
TEST(SampleCheck, SamplesCutShortAreChecked) {
  const auto files = SampleFiles();
  if (files.empty()) GTEST_SKIP() << "no samples in " << QUARVEL_SAMPLES_DIR;
  for (const std::string& file : files) {
    const Bytes bytes = ReadFile(file);
    constexpr std::size_t kCuts = 97;
    for (std::size_t k = 1; k < kCuts; ++k) {
      const std::size_t length = bytes.size() * k / kCuts;
      Model model;
      model.Load(bytes.data(), length, nullptr);
      const std::vector<CheckFinding> findings = CheckModel(model);
      ExpectWellFormed(findings, file);
      if (model.LoadMessage().empty()) continue;
      ASSERT_FALSE(findings.empty()) << file << " cut at " << length;
      EXPECT_EQ(findings.front().sentence, model.LoadMessage()) << file << " cut at " << length;
    }
  }
}

// The fuzzer's seeds hold every chunk kind and the odd layouts real files
// carry; checked whole and cut at every length (at 1000 lengths spread
// evenly over a larger one).
TEST(SampleCheck, FuzzSeedsWholeAndCutAreChecked) {
  std::vector<fuzz::SeedModel> seeds = fuzz::SeedModels();
  for (fuzz::SeedModel& f : fuzz::FoundFaults()) seeds.push_back(std::move(f));
  ASSERT_FALSE(seeds.empty());
  for (const fuzz::SeedModel& seed : seeds) {
    const std::size_t step = seed.bytes.size() / 1000 + 1;
    for (std::size_t length = 0; length <= seed.bytes.size(); length += step) {
      Model model;
      model.Load(seed.bytes.data(), length, nullptr);
      ExpectWellFormed(CheckModel(model), seed.name + " cut at " + std::to_string(length));
    }
  }
}

// What the check found in two samples was looked at by hand, finding by
// finding against the records (the key frames of each track named, the
// textures and materials the layers, geosets and emitters use, the vertex
// counts), and kept here as it was then. Real files carry real faults:
// Cyclon_Explosion has a rotation whose keys go back in time and
// visibilities that fade, IcecrownWrathGate geosets too large for the
// classic renderer and textures nothing draws with. The check names them;
// it does not hide them.
TEST(SampleCheck, ReviewedFindingsOfTwoSamples) {
  for (const char* name : {"Cyclon_Explosion", "IcecrownWrathGate"}) {
    const std::string file = SamplePath(name);
    if (file.empty()) GTEST_SKIP() << "no sample " << name;
    const Bytes bytes = ReadFile(file);
    Model model;
    model.Load(bytes.data(), bytes.size(), nullptr);
    std::ifstream in(std::string(QUARVEL_CHECK_EXPECTED_DIR) + "/" + name + ".txt",
                     std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(CheckText(model), expected) << name;
  }
}

}  // namespace
}  // namespace quarvel::test
