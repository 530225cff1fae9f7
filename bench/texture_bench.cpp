// Texture decoding over the shared samples: the largest BLP of the sample
// textures and maps, and one file of each kind.
//
//   build/release/bench/quarvel_texture_bench --benchmark_counters_tabular=true
//
// Counters: bytes_per_second is the texture file's bytes over the time of
// one decode; pixel_bytes_per_second the RGBA bytes it produces (4 a
// pixel).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "texture_decode.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file into memory, so disk time stays out of the timings. A file that cannot be
// opened gives an empty vector and not an error; Decode then hands zero bytes to the decoder.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Decode(benchmark::State& state, const fs::path& path) {
  const Bytes file = ReadAll(path);
  Image image;
  TextureInfo info;
  std::string error;
  // One decode before the timed loop shows whether the file decodes at all. A failure is reported
  // as this benchmark's error, and the other benchmarks still run.
  if (!DecodeTexture(file.data(), file.size(), path.string(), image, info, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    DecodeTexture(file.data(), file.size(), path.string(), image, info, error);
    benchmark::DoNotOptimize(image.rgba.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  // The total over all iterations is divided by the elapsed time (kIsRate) and shown with
  // 1024-based prefixes. A 256x256 image counts 262,144 bytes for each decode.
  state.counters["pixel_bytes_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(image.rgba.size()),
      benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
  state.SetLabel(info.format + " " + std::to_string(info.width) + "x" +
                 std::to_string(info.height) + ", " + std::to_string(file.size()) + " bytes");
}

bool IsBlp(const fs::path& p) { return EqualsIgnoringAsciiCase(p.extension().string(), ".blp"); }

int RegisterSamples() {
  // A trailing slash leaves the path without a file name, so one more parent_path is needed to
  // drop it: "a/mdx/" becomes "a/mdx", and its parent "a" is the shared directory. Without that
  // step "shared" would be the mdx directory itself.
  fs::path mdx = fs::path(QUARVEL_SAMPLES_DIR).lexically_normal();
  if (!mdx.has_filename()) mdx = mdx.parent_path();
  const fs::path shared = mdx.parent_path();
  std::vector<fs::path> blps;
  fs::path largest;
  std::uintmax_t largestSize = 0;
  std::error_code ec;
  for (const char* sub : {"textures", "maps"}) {
    // The error_code overloads keep a missing directory from throwing: the loop is then skipped,
    // and an error while advancing ends it.
    for (fs::recursive_directory_iterator it(shared / sub, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (!it->is_regular_file() || !IsBlp(it->path())) continue;
      // The strict comparison keeps the first of several files of equal size, and an empty file is
      // never chosen.
      if (it->file_size() > largestSize) {
        largestSize = it->file_size();
        largest = it->path();
      }
    }
  }
  if (!largest.empty()) {
    benchmark::RegisterBenchmark(("LargestBlp/" + largest.filename().string()).c_str(),
                                 [largest](benchmark::State& s) { Decode(s, largest); });
  }
  std::vector<fs::path> kinds;
  for (fs::directory_iterator it(shared / "textures", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() != ".tsv") kinds.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives the benchmarks the same order on each run.
  std::sort(kinds.begin(), kinds.end());
  for (const fs::path& p : kinds) {
    // The path is captured by value because the benchmark runs from main, long after this loop's
    // variables are gone.
    benchmark::RegisterBenchmark(("Kind/" + p.filename().string()).c_str(),
                                 [p](benchmark::State& s) { Decode(s, p); });
  }
  return 0;
}

// Initialising this constant runs the registration before main, so the benchmarks exist by the
// time BENCHMARK_MAIN looks for them. The value itself carries nothing.
const int registered = RegisterSamples();

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
