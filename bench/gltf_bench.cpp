// Speed of the glTF export: the largest shared sample with its 19 textures
// decoded and written as PNG, and the largest animated one.
//
//   build/release/bench/quarvel_gltf_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gltf_export.h"
#include "model.h"

namespace quarvel {
namespace {

// The first file under the samples whose path holds `part`.
std::string Find(std::string_view part) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::path(QUARVEL_SAMPLES_DIR).parent_path();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
    if (entry.path().string().find(part) != std::string::npos) return entry.path().string();
  return {};
}

void BM_GltfExport(benchmark::State& state, std::string_view part) {
  const std::string path = Find(part);
  if (path.empty()) return state.SkipWithError("sample not found");
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Model model;
  model.Load(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nullptr);
  GltfOptions options;
  options.modelPath = path;
  std::size_t size = 0;
  for (auto _ : state) {
    const GltfExport out = ExportGltf(model, options);
    size = out.glb.size();
    benchmark::DoNotOptimize(out.glb.data());
  }
  state.SetLabel(std::to_string(size) + " bytes of glTF");
}
BENCHMARK_CAPTURE(BM_GltfExport, IcecrownWrathGate_textured, "gold-rush/IcecrownWrathGate")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GltfExport, HarvestGolem_Portrait, "mdx/pqhuy98_Warcraft3_HarvestGolem")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
