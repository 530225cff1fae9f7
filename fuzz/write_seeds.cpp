// Writes the seed models and the found faults into a folder, one file
// each, for a fuzz run.
#include <cstdio>
#include <string>

#include <filesystem>

#include "base/file_handle.h"
#include "mdl/mdl_save.h"
#include "mdx_builder.h"
#include "model.h"
#include "seed_models.h"

namespace {

using quarvel::fuzz::SeedModel;

SeedModel Text(std::string name, const std::uint8_t* data, std::size_t size) {
  quarvel::Model model;
  model.Load(data, size, nullptr);
  const std::string text = quarvel::mdl::SaveMdl(model);
  return {std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()), false};
}

// A seed's model as MDL text.
SeedModel AsText(const SeedModel& seed) {
  return Text(seed.name + ".mdl", seed.bytes.data(), seed.bytes.size());
}

// The sample models as MDL text, and the MDL files beside them.
std::vector<SeedModel> SampleTexts() {
  std::vector<SeedModel> texts;
  for (const std::string& path : quarvel::test::SampleFiles()) {
    const std::vector<std::uint8_t> bytes = quarvel::test::ReadFile(path);
    texts.push_back(Text(std::filesystem::path(path).stem().string() + ".mdl", bytes.data(),
                         bytes.size()));
  }
  std::error_code ec;
  const auto others = std::filesystem::path(QUARVEL_SAMPLES_DIR).parent_path() / "mdl";
  for (const auto& entry : std::filesystem::directory_iterator(others, ec))
    if (entry.path().extension() == ".mdl")
      texts.push_back({entry.path().filename().string(), quarvel::test::ReadFile(entry.path()),
                       false});
  return texts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  auto seeds = quarvel::fuzz::SeedModels();
  for (auto& fault : quarvel::fuzz::FoundFaults()) seeds.push_back(std::move(fault));
  // Each also as MDL text, and the sample models too, so that the text
  // reader is fuzzed from texts that read.
  const std::size_t models = seeds.size();
  for (std::size_t i = 0; i < models; ++i) seeds.push_back(AsText(seeds[i]));
  for (auto& sample : SampleTexts()) seeds.push_back(std::move(sample));
  for (const auto& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    quarvel::FileHandle out = quarvel::OpenFile(path.c_str(), "wb");
    if (!out ||
        std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out.get()) != seed.bytes.size() ||
        quarvel::CloseFile(out) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
