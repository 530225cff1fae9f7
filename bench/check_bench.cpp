// The model check over loaded samples: the time of CheckModel alone, the
// load kept out of the loop.
//
//   build/release/bench/quarvel_bench --benchmark_filter=Check
//
// IcecrownWrathGate is the large static model (48 geosets, 41,173
// vertices); Demoness the one with the most tracks (105 nodes, 17
// sequences, emitters and ribbons).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model.h"
#include "model_check.h"

namespace quarvel {
namespace {

std::vector<std::uint8_t> Sample(const char* name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(QUARVEL_SAMPLES_DIR, ec)) {
    if (entry.path().filename().string().find(name) == std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return {};
}

constexpr const char* kSamples[] = {"IcecrownWrathGate", "Demoness"};

void BM_CheckModel(benchmark::State& state) {
  const char* name = kSamples[state.range(0)];
  state.SetLabel(name);
  const std::vector<std::uint8_t> file = Sample(name);
  if (file.empty()) {
    state.SkipWithError("no such sample in " QUARVEL_SAMPLES_DIR);
    return;
  }
  Model model;
  model.Load(file.data(), file.size(), nullptr);
  std::size_t findings = 0;
  for (auto _ : state) {
    const std::vector<CheckFinding> found = CheckModel(model);
    findings = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["findings"] = static_cast<double>(findings);
}

}  // namespace

BENCHMARK(BM_CheckModel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace quarvel
