// Writes the seed models and the found faults into a folder, one file
// each, for a fuzz run.
#include <cstdio>
#include <string>

#include "base/file_handle.h"
#include "seed_models.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  auto seeds = quarvel::fuzz::SeedModels();
  for (auto& fault : quarvel::fuzz::FoundFaults()) seeds.push_back(std::move(fault));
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
