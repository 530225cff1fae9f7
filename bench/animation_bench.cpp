// The pose of a synthetic model per frame: 100 nodes (a chain of 20 and
// branches off it), each with animated translation, rotation and scaling
// (linear, Hermite and Bezier keys), and 50,000 vertices in four geosets of
// 12,500, skinned by vertex groups of 1 to 4 bones, or by SKIN.
//
//   build/release/bench/quarvel_bench --benchmark_filter=Pose
//
// Each iteration is one frame at a new time: every node's world matrix, then
// every vertex and normal. Counters: vertices posed, blends (distinct
// matrix groups or SKIN entries computed per frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "model.h"
#include "model_pose.h"
#include "skeleton.h"
#include "skinning.h"
#include "track_eval.h"

namespace quarvel {
namespace {

// Times skeletal posing, skinning and material animation with Google Benchmark, on generated data
// and on sample files. SyntheticModel builds tracks, nodes and geosets from a fixed seed; a
// Skeleton made from its nodes turns a Clock into world matrices, and the SkinBindings made from
// its geosets turn those matrices into positions and normals. BM_PoseSample and BM_PoseLook go
// through ModelPose instead, which is built from a filled Model and evaluated once per iteration.
// In each benchmark the data is prepared before the timed loop, so only the per-frame work is
// measured.
constexpr int kNodes = 100;
constexpr int kGeosets = 4;
constexpr int kVerticesPerGeoset = 12500;
constexpr std::int32_t kSequenceEnd = 3333;

// BM_PoseFrame casts its benchmark argument straight to this type, so the order here must match
// the Arg values registered for it: 0, 1 and 2.
enum class Skinning { kGroups, kSkinDistinct, kSkinPalette };

// The nodes hold raw pointers into this object's own track vectors. A copy's nodes would still
// point at the tracks of the original, so each benchmark builds one model and keeps it in place
// for the whole run.
struct SyntheticModel {
  std::vector<Vec3Track> translations, scalings;
  std::vector<QuatTrack> rotations;
  std::vector<PoseNode> nodes;
  struct Geoset {
    std::vector<float> x, y, z, nx, ny, nz;
    std::vector<std::int8_t> groups;
    std::vector<std::int32_t> sizes, mats;
    std::vector<std::uint8_t> skin;
  };
  std::vector<Geoset> geosets;
  std::vector<std::int32_t> globals = {1000};

  explicit SyntheticModel(Skinning skinning) {
    // The fixed seed repeats the same data from run to run. All draws share this one generator, so
    // adding or moving a draw changes everything generated after it. Nodes are drawn before
    // anything that depends on the skinning kind, so all kinds get the same skeleton.
    std::mt19937 random(99);
    const auto uniform = [&](float lo, float hi) {
      return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    const auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    // Sized in full before the loop, because nodes keep the addresses of these elements; growing a
    // vector later would leave those pointers dangling.
    translations.resize(kNodes);
    scalings.resize(kNodes);
    rotations.resize(kNodes);
    for (int i = 0; i < kNodes; ++i) {
      const std::int32_t lineType = i % 3 + 1;  // linear, Hermite, Bezier
      Vec3Track& t = translations[i];
      QuatTrack& r = rotations[i];
      Vec3Track& s = scalings[i];
      t.lineType = r.lineType = s.lineType = lineType;
      t.globalSeqId = r.globalSeqId = s.globalSeqId = -1;
      // Nodes 9, 19 and so on up to 99 rotate on global sequence 0, the single entry of globals
      // with the value 1000, while their translation and scaling stay on the sequence's own time.
      if (i % 10 == 9) r.globalSeqId = 0;
      // Keys fall on 0, 111, 222 and so on up to 3330, which makes 31 per track. Times 3331 to
      // 3333 lie past the last key.
      for (std::int32_t frame = 0; frame <= kSequenceEnd; frame += 111) {
        const float a = uniform(-0.5f, 0.5f);
        const Quat q = AxisAngle(Normalized({uniform(-1, 1), uniform(-1, 1), 1}), a);
        const std::array<float, 3> move = {uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)};
        const std::array<float, 4> turn = {q.x, q.y, q.z, q.w};
        const std::array<float, 3> scale = {uniform(0.9f, 1.1f), uniform(0.9f, 1.1f), 1};
        // The key's value also fills both tangent slots, so Hermite and Bezier tracks have data to
        // work on without separate draws.
        t.keys.push_back({frame, move, move, move});
        r.keys.push_back({frame, turn, turn, turn});
        s.keys.push_back({frame, scale, scale, scale});
      }
      t.keyCount = r.keyCount = s.keyCount = static_cast<std::int32_t>(t.keys.size());
      PoseNode n;
      n.objectId = i;
      // Node 0 is the root, nodes 1 to 19 each hang from the one before, and later nodes pick a
      // random earlier one. A parent therefore has a lower index than its child, which rules out
      // cycles.
      n.parentId = i == 0 ? -1 : i < 20 ? i - 1 : pick(0, i - 1);
      n.pivot = {uniform(-50, 50), uniform(-50, 50), uniform(0, 100)};
      n.translation = &t;
      n.rotation = &r;
      n.scaling = &s;
      nodes.push_back(n);
    }

    geosets.resize(kGeosets);
    for (Geoset& g : geosets) {
      for (int v = 0; v < kVerticesPerGeoset; ++v) {
        g.x.push_back(uniform(-50, 50));
        g.y.push_back(uniform(-50, 50));
        g.z.push_back(uniform(0, 100));
        const Vec3 n = Normalized({uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)});
        g.nx.push_back(n.x);
        g.ny.push_back(n.y);
        g.nz.push_back(n.z);
      }
      if (skinning == Skinning::kGroups) {
        // 64 groups of 1 to 4 bones; each vertex in one of them.
        for (int k = 0; k < 64; ++k) {
          const int size = pick(1, 4);
          g.sizes.push_back(size);
          for (int b = 0; b < size; ++b) g.mats.push_back(pick(0, kNodes - 1));
        }
        for (int v = 0; v < kVerticesPerGeoset; ++v) {
          g.groups.push_back(static_cast<std::int8_t>(pick(0, 63)));
        }
        // Leaves skin empty, and View takes that emptiness as the sign that the geoset uses vertex
        // groups.
        continue;
      }
      // SKIN: MATS lists every node; four bones per vertex, weights adding
      // up to 255. Distinct: every vertex its own entry (the worst case);
      // palette: 256 entries shared by all.
      for (int b = 0; b < kNodes; ++b) g.mats.push_back(b);
      std::vector<std::array<std::uint8_t, 8>> palette;
      const auto entry = [&] {
        // Each upper bound leaves at least 1 for the last weight and keeps the next range from
        // being empty. With w0 = 252, w1 is 1 or 2; if it is 2, w2 can only be 0 and w3 is 1,
        // adding up to 255. Only w2 can be zero.
        const int w0 = pick(1, 252), w1 = pick(1, 254 - w0), w2 = pick(0, 254 - w0 - w1);
        const int w3 = 255 - w0 - w1 - w2;
        return std::array<std::uint8_t, 8>{static_cast<std::uint8_t>(pick(0, kNodes - 1)),
                                           static_cast<std::uint8_t>(pick(0, kNodes - 1)),
                                           static_cast<std::uint8_t>(pick(0, kNodes - 1)),
                                           static_cast<std::uint8_t>(pick(0, kNodes - 1)),
                                           static_cast<std::uint8_t>(w0),
                                           static_cast<std::uint8_t>(w1),
                                           static_cast<std::uint8_t>(w2),
                                           static_cast<std::uint8_t>(w3)};
      };
      // Each geoset draws its own palette, so the four together hold up to 1,024 different
      // entries. The palette is drawn in the distinct case too, though no vertex takes from it
      // there.
      for (int k = 0; k < 256; ++k) palette.push_back(entry());
      for (int v = 0; v < kVerticesPerGeoset; ++v) {
        const auto e = skinning == Skinning::kSkinPalette ? palette[pick(0, 255)] : entry();
        // Eight bytes per vertex, four bone indices and then their four weights, so a geoset ends
        // up with 100,000 bytes.
        g.skin.insert(g.skin.end(), e.begin(), e.end());
      }
    }
  }

  GeosetSkin View(const Geoset& g) const {
    GeosetSkin s;
    s.x = g.x;
    s.y = g.y;
    s.z = g.z;
    s.nx = g.nx;
    s.ny = g.ny;
    s.nz = g.nz;
    s.groups = g.groups;
    s.groupSizes = g.sizes;
    s.matrices = g.mats;
    s.hasSkin = !g.skin.empty();
    s.skin = g.skin;
    return s;
  }
};

Clock FrameClock(std::int64_t frame, std::span<const std::int32_t> globals) {
  // Steps 17 per frame and wraps within 0 to 3333: frame 196 gives 3332 and frame 197 gives 15. As
  // 17 and 3334 share no factor, every offset comes up once before any repeats. The product is
  // taken in 64 bits and narrowed only after the remainder.
  const std::int32_t offset = static_cast<std::int32_t>((frame * 17) % (kSequenceEnd + 1));
  return SequenceClock(0, kSequenceEnd, offset, globals);
}

void BM_PoseNodes(benchmark::State& state) {
  // The skinning kind has no effect on this figure, since only the nodes and globals are used.
  const SyntheticModel model(Skinning::kGroups);
  const Skeleton skeleton(model.nodes);
  std::vector<Mat4> world;
  std::int64_t frame = 0;
  for (auto _ : state) {
    skeleton.Pose(FrameClock(frame++, model.globals), nullptr, world);
    benchmark::DoNotOptimize(world.data());
  }
  state.counters["nodes"] = kNodes;
}

void BM_PoseFrame(benchmark::State& state) {
  const auto skinning = static_cast<Skinning>(state.range(0));
  const SyntheticModel model(skinning);
  const Skeleton skeleton(model.nodes);
  std::vector<SkinBinding> bindings;
  std::size_t blends = 0;
  for (const auto& g : model.geosets) {
    // Bindings are built once, outside the timed loop, so the cost of preparing them is not in the
    // frame time.
    bindings.emplace_back(model.View(g), skeleton);
    blends += bindings.back().blendCount();
  }
  std::vector<Mat4> world;
  std::vector<std::vector<Vec3>> positions(kGeosets), normals(kGeosets);
  const CameraInfo camera = CameraInfo::LookingAt({300, 200, 150}, {0, 0, 50}, {0, 0, 1});
  std::int64_t frame = 0;
  for (auto _ : state) {
    // Must come before the Apply calls, which all read the world matrices filled here.
    skeleton.Pose(FrameClock(frame++, model.globals), &camera, world);
    for (int g = 0; g < kGeosets; ++g) bindings[g].Apply(world, positions[g], normals[g]);
    benchmark::DoNotOptimize(positions[0].data());
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = kGeosets * kVerticesPerGeoset;
  state.counters["blends"] = static_cast<double>(blends);
  state.SetLabel(skinning == Skinning::kGroups         ? "vertex groups of 1 to 4 bones"
                 : skinning == Skinning::kSkinDistinct ? "SKIN, every vertex its own entry"
                                                       : "SKIN, 256 entries shared");
}

// The pose of a shared sample through the model: every sequence in turn,
// a frame 16 ms further on each time, as the view plays it.
void BM_PoseSample(benchmark::State& state) {
  const char* name = state.range(0) == 0 ? "IcecrownWrathGate" : "HarvestGolem";
  std::vector<std::uint8_t> bytes;
  // With the error code, a folder that cannot be opened yields an empty range instead of an
  // exception, and the empty bytes then lead to the skip below.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(QUARVEL_SAMPLES_DIR, ec)) {
    if (entry.path().filename().string().find(name) == std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The loop goes on after a match, so if several file names contain the name, the last one
    // visited is used.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (bytes.empty()) {
    state.SkipWithError("the sample is not there");
    return;
  }
  quarvel::Model model;
  model.Load(bytes.data(), bytes.size(), nullptr);
  quarvel::ModelPose pose(model);
  const int sequences = static_cast<int>(model.seqs.sequences.size());
  std::size_t vertices = 0;
  for (const auto& g : model.geos.geosets) vertices += g.vrtx.x.size();
  std::int32_t frame = 0;
  int sequence = 0;
  for (auto _ : state) {
    pose.Evaluate(sequence, frame, frame);
    benchmark::DoNotOptimize(pose.Positions(0).data());
    frame += 16;
    const auto& s = model.seqs.sequences[static_cast<std::size_t>(sequence)];
    // frame counts from the sequence's start, hence the comparison with its length. A sequence of
    // length 1000 plays 0, 16 and so on up to 992; 1008 is past the end, so the next sequence
    // begins at 0, and after the last one the first comes round again.
    if (frame > s.end - s.start) {
      frame = 0;
      sequence = (sequence + 1) % sequences;
    }
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["nodes"] = static_cast<double>(pose.GetSkeleton().size());
  state.SetLabel(name);
}

// The look alone, per frame: 100 materials of 8 layers, each layer with a
// texture animation of its own (translation, rotation and scaling), an
// alpha track and a texture id track, 30 keys each, linear, Hermite and
// Bezier in turn.
void BM_PoseLook(benchmark::State& state) {
  constexpr int kMaterials = 100, kLayers = 8;
  quarvel::Model model;
  model.seqs.sequences.resize(1);
  model.seqs.sequences[0].start = 0;
  model.seqs.sequences[0].end = kSequenceEnd;
  model.texs.textures.resize(4);
  std::mt19937 random(7);
  const auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  for (int m = 0; m < kMaterials; ++m) {
    Material& material = model.mtls.materials.emplace_back();
    for (int l = 0; l < kLayers; ++l) {
      // Counts layers across materials, so the kinds keep rotating: the last layer of material 0
      // gives 7 % 3 + 1 = 2, and the first of material 1 gives 8 % 3 + 1 = 3.
      const std::int32_t lineType = (m * kLayers + l) % 3 + 1;
      Layer& layer = material.layers.emplace_back();
      // Read before the emplace_back below, so the size is the index the new animation is about to
      // get. Each of the 800 layers has its own.
      layer.textureAnimationId = static_cast<std::int32_t>(model.txan.animations.size());
      layer.hasAlphaTrack = layer.hasTextureIdTrack = true;
      layer.alphaTrack.lineType = lineType;
      layer.alphaTrack.globalSeqId = layer.textureIdTrack.globalSeqId = -1;
      TextureAnimation& a = model.txan.animations.emplace_back();
      a.hasTranslation = a.hasRotation = a.hasScaling = true;
      a.translation.lineType = a.rotation.lineType = a.scaling.lineType = lineType;
      a.translation.globalSeqId = a.rotation.globalSeqId = a.scaling.globalSeqId = -1;
      for (std::int32_t frame = 0; frame <= kSequenceEnd; frame += 111) {
        const float v = uniform(0, 1);
        const Quat q = AxisAngle({0, 0, 1}, uniform(-3, 3));
        const std::array<float, 4> turn = {q.x, q.y, q.z, q.w};
        const std::array<float, 3> move = {v, -v, 0};
        layer.alphaTrack.keys.push_back({frame, {v}, {v}, {v}});
        // Every key names texture 0, so the track is evaluated each frame but its value stays
        // within the four textures.
        layer.textureIdTrack.keys.push_back({frame, {0}, {}, {}});
        a.translation.keys.push_back({frame, move, move, move});
        a.rotation.keys.push_back({frame, turn, turn, turn});
        a.scaling.keys.push_back({frame, {1 + v, 1 + v, 1}, move, move});
      }
    }
  }
  // Built only once the model is complete, as the model's vectors no longer grow from here on.
  quarvel::ModelPose pose(model);
  std::int32_t frame = 0;
  for (auto _ : state) {
    pose.Evaluate(0, frame, frame);
    benchmark::DoNotOptimize(pose.Layer(0, 0).textureMatrix.m);
    frame = (frame + 17) % (kSequenceEnd + 1);
  }
  state.counters["layers"] = kMaterials * kLayers;
}

BENCHMARK(BM_PoseSample)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoseNodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoseLook)->Unit(benchmark::kMicrosecond);
// One run per Skinning value. A new kind needs its own Arg here and its own label, as the label's
// last branch takes whatever is not matched before it.
BENCHMARK(BM_PoseFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarvel
