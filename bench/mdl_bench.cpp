// Speed of the MDL text's layer under the records: tokens, the tree, the
// numbers, the emitter.
//
//   build/release/bench/quarvel_bench --benchmark_filter=Mdl
//
// Texts: "shared" is the larger shared MDL file with its geosets repeated
// until the text passes 8 MB (numbers of 4 decimals, as another tool wrote
// them); "own" is a geoset the emitter wrote from random floats, 8 MB of
// shortest exact numbers (most of 8 or 9 digits). bytes_per_second is the
// text's bytes over the time of one pass.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mdl/mdl_lexer.h"
#include "mdl/mdl_load.h"
#include "mdl/mdl_save.h"
#include "mdl/mdl_syntax.h"
#include "mdl/mdl_writer.h"
#include "model.h"

namespace quarvel::mdl {
namespace {

constexpr std::size_t kTextSize = 8u << 20;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shared file's text with its Geoset blocks said again and again; empty
// when the samples are absent.
const std::string& SharedText() {
  static const std::string text = [] {
    const std::filesystem::path file =
        std::filesystem::path(QUARVEL_SAMPLES_DIR).parent_path() / "mdl" / "sc_spirits_02.mdl";
    const std::string whole = ReadFile(file);
    const std::size_t first = whole.find("\nGeoset {");
    const std::size_t after = whole.find("\nGeosetAnim {");
    if (whole.empty() || first == std::string::npos || after == std::string::npos) {
      return std::string();
    }
    const std::string geosets = whole.substr(first + 1, after - first);
    std::string s = whole.substr(0, first + 1);
    while (s.size() < kTextSize) s += geosets;
    s += whole.substr(after + 1);
    return s;
  }();
  return text;
}

float RandomReal(std::mt19937& random) {
  return std::uniform_real_distribution<float>(-500.0f, 500.0f)(random);
}

const std::vector<float>& RandomReals() {
  static const std::vector<float> reals = [] {
    std::mt19937 random(42);
    std::vector<float> v(3u << 18);
    for (float& x : v) x = RandomReal(random);
    return v;
  }();
  return reals;
}

// A geoset as our own writer lays it out, of random vertices.
const std::string& OwnText() {
  static const std::string text = [] {
    const std::vector<float>& reals = RandomReals();
    std::string s;
    Writer w(s);
    w.Begin("Version").Open();
    w.Begin("FormatVersion").Uint(800).End();
    w.Close();
    std::uint32_t index = 0;
    while (s.size() < kTextSize) {
      const std::uint32_t n = 4096;
      w.Begin("Geoset").Open();
      w.Begin("Vertices").Uint(n).Open();
      for (std::uint32_t i = 0; i < n; ++i, index += 3)
        w.Element().Reals(&reals[index % (reals.size() - 3)], 3).End();
      w.Close();
      w.Begin("TVertices").Uint(n).Open();
      for (std::uint32_t i = 0; i < n; ++i, index += 2)
        w.Element().Reals(&reals[index % (reals.size() - 3)], 2).End();
      w.Close();
      w.Begin("VertexGroup").Open();
      for (std::uint32_t i = 0; i < n; ++i) w.Element().Uint(i % 7).End();
      w.Close();
      w.Begin("MaterialID").Uint(0).End();
      w.Close();
      w.Finish();
    }
    return s;
  }();
  return text;
}

const std::string& Text(int which) { return which == 0 ? SharedText() : OwnText(); }

void Label(benchmark::State& state, int which) { state.SetLabel(which == 0 ? "shared" : "own"); }

void BM_MdlLex(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  if (text.empty()) return state.SkipWithError("no shared MDL samples");
  std::size_t tokens = 0;
  for (auto _ : state) {
    Lexer lexer(text);
    Token t;
    for (lexer.Next(t); t.kind != TokenKind::kEnd; lexer.Next(t)) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  Label(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_MdlLex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MdlParse(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  if (text.empty()) return state.SkipWithError("no shared MDL samples");
  std::size_t nodes = 0;
  for (auto _ : state) {
    Tree tree;
    std::string error;
    if (!Parse(text, tree, error)) return state.SkipWithError(error.c_str());
    nodes = tree.Nodes().size();
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["nodes"] = static_cast<double>(nodes);
  Label(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_MdlParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The tree, then every number of it read as a float: the least a reader of
// the records does.
void BM_MdlParseAndReadReals(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  if (text.empty()) return state.SkipWithError("no shared MDL samples");
  for (auto _ : state) {
    Tree tree;
    std::string error;
    if (!Parse(text, tree, error)) return state.SkipWithError(error.c_str());
    float sum = 0;
    for (const Node& n : tree.Nodes()) {
      if (n.Kind() != NodeKind::kNumber) continue;
      float v = 0;
      ParseReal(text.substr(n.offset, n.Size()), v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  Label(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_MdlParseAndReadReals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Vertices of random reals, `{ x, y, z },` per line, into one string;
// with argument 1 the string is reserved, as a caller that knows the size
// does, so that the figure is the emitter's alone.
void BM_MdlWriteVectors(benchmark::State& state) {
  const std::vector<float>& reals = RandomReals();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    if (state.range(0)) out.reserve(bytes);
    Writer w(out);
    w.Begin("Vertices").Uint(static_cast<std::uint32_t>(reals.size() / 3)).Open();
    for (std::size_t i = 0; i + 3 <= reals.size(); i += 3) w.Element().Reals(&reals[i], 3).End();
    w.Close();
    w.Finish();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["reals_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * (reals.size() / 3 * 3)),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MdlWriteVectors)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The shared geosets' numbers (4 decimals) written again as our shortest
// forms, keys and integers among them: what a whole model's text costs.
void BM_MdlWriteShared(benchmark::State& state) {
  const std::string& text = SharedText();
  if (text.empty()) return state.SkipWithError("no shared MDL samples");
  Tree tree;
  std::string error;
  if (!Parse(text, tree, error)) return state.SkipWithError(error.c_str());
  // The numbers of the text, each as a float and an int where it is one.
  std::vector<float> reals;
  for (const Node& n : tree.Nodes()) {
    float v = 0;
    if (n.Kind() == NodeKind::kNumber &&
        ParseReal(text.substr(n.offset, n.Size()), v) == NumberRead::kOk)
      reals.push_back(v);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    if (state.range(0)) out.reserve(bytes);
    Writer w(out);
    w.Begin("Geoset").Open();
    w.Begin("Vertices").Uint(static_cast<std::uint32_t>(reals.size() / 3)).Open();
    for (std::size_t i = 0; i + 3 <= reals.size(); i += 3) w.Element().Reals(&reals[i], 3).End();
    w.Close();
    w.Close();
    w.Finish();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MdlWriteShared)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Integer lists: faces and skin weights.
void BM_MdlWriteInts(benchmark::State& state) {
  std::vector<std::uint16_t> faces(3u << 20);
  std::mt19937 random(1);
  for (auto& f : faces) f = static_cast<std::uint16_t>(random() % 30000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    if (state.range(0)) out.reserve(bytes);
    Writer w(out);
    w.Begin("Triangles").Open();
    w.Element().Ints(faces.data(), faces.size()).End();
    w.Close();
    w.Finish();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MdlWriteInts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// SaveMdl of the largest shared sample, the whole model as text: the
// bytes are those of the text written.
const Model* LargestSample() {
  static const std::unique_ptr<Model> model = []() -> std::unique_ptr<Model> {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(QUARVEL_SAMPLES_DIR, ec)) {
      if (entry.path().filename().string().find("IcecrownWrathGate") == std::string::npos) continue;
      const std::string bytes = ReadFile(entry.path());
      auto m = std::make_unique<Model>();
      m->Load(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nullptr);
      return m;
    }
    return nullptr;
  }();
  return model.get();
}

void BM_MdlSaveModel(benchmark::State& state) {
  const Model* model = LargestSample();
  if (!model) {
    state.SkipWithError("no IcecrownWrathGate sample in " QUARVEL_SAMPLES_DIR);
    return;
  }
  std::string text;
  std::size_t bytes = 0;
  for (auto _ : state) {
    text.clear();
    SaveMdl(*model, text);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetLabel("IcecrownWrathGate, " + std::to_string(bytes) + " bytes of text");
}
BENCHMARK(BM_MdlSaveModel)->Unit(benchmark::kMillisecond);

// The same model's text read: into its MDX bytes alone (argument 0), and
// on into a model as a load does (1). The bytes are those of the text read.
void BM_MdlReadModel(benchmark::State& state) {
  const Model* model = LargestSample();
  if (!model) {
    state.SkipWithError("no IcecrownWrathGate sample in " QUARVEL_SAMPLES_DIR);
    return;
  }
  const std::string text = SaveMdl(*model);
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  for (auto _ : state) {
    std::string error;
    if (state.range(0)) {
      Model read;
      if (!LoadModelFile(read, data, text.size(), nullptr, error))
        return state.SkipWithError(error.c_str());
      benchmark::DoNotOptimize(read.version);
    } else {
      std::vector<std::uint8_t> mdx;
      std::vector<Finding> findings;
      if (!MdlToMdx(text, mdx, findings, error)) return state.SkipWithError(error.c_str());
      benchmark::DoNotOptimize(mdx.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(state.range(0) ? "text to model" : "text to MDX bytes");
}
BENCHMARK(BM_MdlReadModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same model as MDX, loaded and saved, beside the text's figures; the
// bytes are those of the MDX file.
void BM_MdxLoadAndSaveModel(benchmark::State& state) {
  const Model* model = LargestSample();
  if (!model) {
    state.SkipWithError("no IcecrownWrathGate sample in " QUARVEL_SAMPLES_DIR);
    return;
  }
  const std::vector<std::uint8_t> bytes = model->SaveBytes();
  for (auto _ : state) {
    if (state.range(0)) {
      benchmark::DoNotOptimize(model->SaveBytes().data());
    } else {
      Model read;
      read.Load(bytes.data(), bytes.size(), nullptr);
      benchmark::DoNotOptimize(read.version);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(state.range(0) ? "MDX save" : "MDX load");
}
BENCHMARK(BM_MdxLoadAndSaveModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel::mdl
