// Load, save and size update over a real model and a synthetic one of more
// than a million vertices.
//
//   build/release/bench/quarvel_bench --benchmark_counters_tabular=true
//
// Counters: bytes_per_second is the model file's bytes over the time of one
// operation; per_item is the time per tree item (shown in seconds, 25n is
// 25 ns); bytes_per_item is what the TreeStore holds per item, texts
// included; items is the number of tree items one load makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "io/byte_writer.h"
#include "model.h"
#include "tree/tree_store.h"

namespace quarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes every item and keeps nothing: a load without a tree.
class NoTree final : public TreeView {
 public:
  TreeItem InsertItem(std::string_view, TreeItem) override { return ++items; }
  void SetItemData(TreeItem, TreeItemData) override {}
  void SetItemText(TreeItem, std::string_view) override {}
  TreeItem GetSelectedItem() const override { return kTreeTop; }
  TreeItemData GetItemData(TreeItem) const override { return 0; }
  void ClearItemData() override {}
  TreeItem items = 0;
};

class SilentNotifier final : public Notifier {
 public:
  void Notify(std::string_view, std::string_view) override {}
};

Bytes SampleModel() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(QUARVEL_SAMPLES_DIR, ec)) {
    if (entry.path().filename().string().find("IcecrownWrathGate") == std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return {};
}

// A header, a MODL chunk and a GEOS chunk of 16 geosets of 65,536 vertices
// each (1,048,576 in all; a geoset can address no more with 16-bit
// indices): a grid of two triangles per square, one normal, one vertex
// group and one texture coordinate per vertex.
Bytes SyntheticModel() {
  constexpr int kGeosets = 16, kSide = 256, kVertices = kSide * kSide;
  constexpr int kTriangles = 2 * (kSide - 1) * (kSide - 1);
  ByteWriter geoset;
  auto block = [](ByteWriter& w, const char* tag, std::int32_t count) {
    w.Tag(tag);
    w.I32(count);
  };
  const std::int32_t geosetSize = 4 + (8 + 12 * kVertices) * 2 + 12 + 12 + (8 + 6 * kTriangles) +
                                  (8 + kVertices) + (8 + 4) + (20 + 4) + 32 + 8 +
                                  (8 + 8 * kVertices);
  ByteWriter w;
  w.Tag("MDLX");
  w.Tag("VERS");
  w.I32(4);
  w.I32(800);
  w.Tag("MODL");
  w.I32(372);
  std::uint8_t* modl = w.Grow(372);
  std::fill(modl, modl + 372, 0);
  std::copy_n("Synthetic", 9, modl);
  w.Tag("GEOS");
  w.I32(geosetSize * kGeosets);
  for (int g = 0; g < kGeosets; ++g) {
    w.I32(geosetSize);
    block(w, "VRTX", kVertices);
    for (int i = 0; i < kVertices; ++i) {
      w.F32(static_cast<float>(i % kSide) * 0.5f);
      w.F32(static_cast<float>(i / kSide) * 0.5f);
      w.F32(static_cast<float>(g) + 0.125f * static_cast<float>(i % 7));
    }
    block(w, "NRMS", kVertices);
    for (int i = 0; i < kVertices; ++i) {
      w.F32(0);
      w.F32(0.6f);
      w.F32(0.8f);
    }
    block(w, "PTYP", 1);
    w.I32(4);
    block(w, "PCNT", 1);
    w.I32(3 * kTriangles);
    block(w, "PVTX", 3 * kTriangles);
    for (int row = 0; row + 1 < kSide; ++row)
      for (int col = 0; col + 1 < kSide; ++col) {
        const int a = row * kSide + col, b = a + 1, c = a + kSide, d = c + 1;
        for (int index : {a, b, c, c, b, d}) w.I16(static_cast<std::int16_t>(index));
      }
    block(w, "GNDX", kVertices);
    std::fill_n(w.Grow(kVertices), kVertices, 0);
    block(w, "MTGC", 1);
    w.I32(kVertices);
    block(w, "MATS", 1);
    w.I32(0);
    for (int i = 0; i < 3; ++i) w.I32(0);
    w.F32(200);
    for (float f : {0.f, 0.f, 0.f, 128.f, 128.f, 16.f}) w.F32(f);
    w.I32(0);  // no extents
    block(w, "UVAS", 1);
    block(w, "UVBS", kVertices);
    for (int i = 0; i < kVertices; ++i) {
      w.F32(static_cast<float>(i % kSide) / kSide);
      w.F32(static_cast<float>(i / kSide) / kSide);
    }
  }
  return std::move(w.Buffer());
}

// A header, a MODL chunk and 20,000 records in each of SEQS, GLBS, TEXS,
// GEOA (each with an alpha track of two keys) and PIVT: the chunks that are
// a size and a list of small records.
Bytes SyntheticRecords() {
  constexpr int kRecords = 20000;
  constexpr std::int32_t kGeoaSize = 28 + 16 + 2 * 8;
  ByteWriter w;
  w.Tag("MDLX");
  w.Tag("VERS");
  w.I32(4);
  w.I32(800);
  w.Tag("MODL");
  w.I32(372);
  std::uint8_t* modl = w.Grow(372);
  std::fill(modl, modl + 372, 0);
  std::copy_n("Records", 7, modl);
  w.Tag("SEQS");
  w.I32(132 * kRecords);
  for (int i = 0; i < kRecords; ++i) {
    std::uint8_t* name = w.Grow(80);
    std::fill(name, name + 80, 0);
    std::copy_n("Stand", 5, name);
    for (std::int32_t v : {i * 1000, i * 1000 + 900, 270, 0, 0, 0}) w.I32(v);
    for (float f : {55.5f, -10.f, -20.f, -30.f, 10.f, 20.f, 30.f}) w.F32(f);
  }
  w.Tag("GLBS");
  w.I32(4 * kRecords);
  for (int i = 0; i < kRecords; ++i) w.I32(i * 33);
  w.Tag("TEXS");
  w.I32(268 * kRecords);
  for (int i = 0; i < kRecords; ++i) {
    w.I32(i % 3);
    std::uint8_t* path = w.Grow(256);
    std::fill(path, path + 256, 0);
    std::copy_n("Textures\\Crate.blp", 18, path);
    w.I32(0);
    w.I32(3);
  }
  w.Tag("GEOA");
  w.I32(kGeoaSize * kRecords);
  for (int i = 0; i < kRecords; ++i) {
    w.I32(kGeoaSize);
    for (float f : {1.f, 0.f, 1.f, 0.5f, 0.25f}) w.F32(f);
    w.I32(i);
    w.Tag("KGAO");
    for (std::int32_t v : {2, 0, -1}) w.I32(v);
    w.I32(0);
    w.F32(1);
    w.I32(100);
    w.F32(0);
  }
  w.Tag("PIVT");
  w.I32(12 * kRecords);
  for (int i = 0; i < kRecords; ++i)
    for (float f : {static_cast<float>(i), 0.5f, -2.f}) w.F32(f);
  return std::move(w.Buffer());
}

const Bytes& Input(int which) {
  static const Bytes sample = SampleModel();
  static const Bytes synthetic = SyntheticModel();
  static const Bytes records = SyntheticRecords();
  return which == 0 ? sample : which == 1 ? synthetic : records;
}

const char* InputName(int which) {
  return which == 0   ? "IcecrownWrathGate"
         : which == 1 ? "synthetic-1M-vertices"
                      : "synthetic-records";
}

// Names the input; false, with the reason given, when there is none or it
// does not load whole (the figures would then be of a partial load).
bool Prepare(benchmark::State& state, const Bytes& file) {
  state.SetLabel(InputName(static_cast<int>(state.range(0))));
  if (file.empty()) {
    state.SkipWithError("no IcecrownWrathGate sample in " QUARVEL_SAMPLES_DIR);
    return false;
  }
  static std::string damage[3];
  static bool checked[3] = {false, false, false};
  const auto which = static_cast<std::size_t>(state.range(0));
  if (!checked[which]) {
    Model model;
    NoTree tree;
    model.Load(file.data(), file.size(), tree);
    damage[which] = model.LoadMessage();
    checked[which] = true;
  }
  if (!damage[which].empty()) {
    state.SkipWithError(damage[which].c_str());
    return false;
  }
  return true;
}

// The records alone: no tree is built and no text is formatted.
void BM_LoadWithoutTree(benchmark::State& state) {
  const Bytes& file = Input(static_cast<int>(state.range(0)));
  if (!Prepare(state, file)) return;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<Model>();
    state.ResumeTiming();
    model->Load(file.data(), file.size(), nullptr);
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// Every record and every tree text, into a tree that keeps nothing: the
// cost of the texts without that of storing them.
void BM_LoadIntoNoTree(benchmark::State& state) {
  const Bytes& file = Input(static_cast<int>(state.range(0)));
  if (!Prepare(state, file)) return;
  TreeItem items = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<Model>();
    NoTree tree;
    state.ResumeTiming();
    model->Load(file.data(), file.size(), tree);
    state.PauseTiming();
    items = tree.items;
    model.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["items"] = static_cast<double>(items);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_LoadIntoTreeStore(benchmark::State& state) {
  const Bytes& file = Input(static_cast<int>(state.range(0)));
  if (!Prepare(state, file)) return;
  std::size_t items = 0, memory = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<Model>();
    auto tree = std::make_unique<TreeStore>();
    state.ResumeTiming();
    model->Load(file.data(), file.size(), *tree);
    state.PauseTiming();
    items = tree->Count();
    memory = tree->MemoryBytes();
    model.reset();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["items"] = static_cast<double>(items);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.counters["bytes_per_item"] = static_cast<double>(memory) / static_cast<double>(items);
}

// The loaded tree printed as `tree` prints it, in 64 KiB blocks handed to a
// writer that keeps nothing: the cost of the print beyond the load.
void BM_PrintTree(benchmark::State& state) {
  const Bytes& file = Input(static_cast<int>(state.range(0)));
  if (!Prepare(state, file)) return;
  Model model;
  TreeStore tree;
  model.Load(file.data(), file.size(), tree);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    tree.Print(64 << 10, [&](std::string_view block) {
      bytes += block.size();
      benchmark::DoNotOptimize(block.data());
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["items"] = static_cast<double>(tree.Count());
  state.counters["per_item"] = benchmark::Counter(
      static_cast<double>(tree.Count()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The GEOS chunk's Read alone, without the scan and without any tree: the
// reading that a load does before its records show themselves.
void BM_ReadGeosChunk(benchmark::State& state) {
  const Bytes& file = Input(static_cast<int>(state.range(0)));
  if (!Prepare(state, file)) return;
  // The geosets' layout follows the header's format version.
  std::int32_t version = 0;
  if (file.size() >= 16) std::memcpy(&version, file.data() + 12, 4);
  std::size_t at = 16, chunk = 0;
  while (at + 8 <= file.size()) {
    std::int32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (std::memcmp(file.data() + at, "GEOS", 4) == 0) {
      chunk = static_cast<std::size_t>(size) + 8;
      break;
    }
    at += 8 + static_cast<std::size_t>(size);
  }
  if (!chunk) {
    state.SkipWithError("no GEOS chunk");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto geos = std::make_unique<GeosChunk>();
    ByteReader r(file.data(), file.size());
    r.Seek(at + 4);
    state.ResumeTiming();
    geos->Read(r, version);
    state.PauseTiming();
    geos.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk));
}

void BM_Save(benchmark::State& state) {
  const Bytes& file = Input(static_cast<int>(state.range(0)));
  if (!Prepare(state, file)) return;
  Model model;
  NoTree tree;
  model.Load(file.data(), file.size(), tree);
  std::size_t saved = 0;
  for (auto _ : state) {
    const Bytes bytes = model.SaveBytes();
    saved = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  if (saved != file.size()) state.SkipWithError("the save is not as long as the file");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * saved));
}

void BM_UpdateSizes(benchmark::State& state) {
  const Bytes& file = Input(static_cast<int>(state.range(0)));
  if (!Prepare(state, file)) return;
  Model model;
  NoTree tree;
  model.Load(file.data(), file.size(), tree);
  SilentNotifier notifier;
  for (auto _ : state) benchmark::DoNotOptimize(model.UpdateSizes(notifier));
  state.counters["geosets"] = static_cast<double>(model.geos.geosets.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// The Read of one chunk record kind alone, over the synthetic records: no
// scan, no tree.
template <typename Chunk>
void BM_ReadChunk(benchmark::State& state) {
  const Bytes& file = Input(2);
  std::size_t at = 16, end = 0;
  while (at + 8 <= file.size()) {
    std::int32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (std::memcmp(file.data() + at, Chunk::kTag, 4) == 0) {
      end = at + 8 + static_cast<std::size_t>(size);
      break;
    }
    at += 8 + static_cast<std::size_t>(size);
  }
  auto chunk = std::make_unique<Chunk>();
  for (auto _ : state) {
    ByteReader r(file.data(), file.size());
    r.Seek(at + 4);
    r.NarrowTo(end);
    chunk->Read(r);
    benchmark::DoNotOptimize(chunk.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (end - at)));
}

BENCHMARK(BM_LoadWithoutTree)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIntoNoTree)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIntoTreeStore)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintTree)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGeosChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadChunk<SeqsChunk>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChunk<GlbsChunk>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChunk<TexsChunk>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChunk<GeoaChunk>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChunk<PivtChunk>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateSizes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
