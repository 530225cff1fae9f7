// One step of the effects with 10,000 particles alive: ten emitters of a
// synthetic model, each emitting 500 a second for 2 seconds, moving, with
// gravity, on a node that turns (so every step poses it); half of them in
// model space. Run to a steady state first, then each iteration is one
// step of 1/60 s: every particle aged, moved and kept or dropped, and the
// new ones emitted.
//
//   build/release/bench/quarvel_bench --benchmark_filter=Particle
#include <benchmark/benchmark.h>

#include <cstdint>

#include "model.h"
#include "particles.h"
#include "track_eval.h"

namespace quarvel {
namespace {

constexpr int kEmitters = 10;
constexpr std::int32_t kSequenceEnd = 100000;

void BuildEffectModel(Model& model) {
  Sequence stand;
  stand.start = 0;
  stand.end = kSequenceEnd;
  model.seqs.sequences.push_back(stand);
  for (int i = 0; i < kEmitters; ++i) {
    ParticleEmitter2 e;
    e.node.objectId = i;
    e.node.parent = -1;
    e.node.type = 0x1000 | (i % 2 ? 0x80000 : 0);
    // A quarter turn about z every second, keyed.
    e.node.hasRotation = true;
    e.node.rotation.lineType = 1;
    e.node.rotation.globalSeqId = -1;
    for (int k = 0; k <= 4; ++k) {
      const float angle = 0.785398f * static_cast<float>(k);
      e.node.rotation.keys.push_back({k * 1000, {0, 0, std::sin(angle), std::cos(angle)}, {}, {}});
    }
    e.node.rotation.keyCount = 5;
    e.speed = 50;
    e.variation = 0.25f;
    e.latitude = 30;
    e.gravity = 20;
    e.lifeSpan = 2;
    e.emissionRate = 500;
    e.width = 10;
    e.length = 10;
    e.middleTime = 0.5f;
    model.pre2.emitters.push_back(e);
    model.pivt.points.push_back({static_cast<float>(10 * i), 0, 0});
  }
}

void BM_ParticleStep(benchmark::State& state) {
  static Model model;
  if (model.pre2.emitters.empty()) BuildEffectModel(model);
  ParticleSystem effects(model);
  std::int32_t frame = 3000;
  effects.Simulate(0, frame);
  std::size_t live = 0;
  for (auto _ : state) {
    frame = frame >= kSequenceEnd - 20 ? 3000 : frame + 17;
    effects.Step(SequenceClock(0, kSequenceEnd, frame), ParticleSystem::kStep, false);
    live = effects.LiveCount();
    benchmark::DoNotOptimize(live);
  }
  state.counters["live"] = static_cast<double>(live);
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

// The command line's `particles` on the same model: 3 seconds simulated
// from the start in 180 steps, then the dump written as text.
void BM_ParticleSimulateAndDump(benchmark::State& state) {
  static Model model;
  if (model.pre2.emitters.empty()) BuildEffectModel(model);
  ParticleSystem effects(model);
  for (auto _ : state) {
    effects.Simulate(0, 3000);
    benchmark::DoNotOptimize(ParticleDumpText(effects));
  }
  state.counters["live"] = static_cast<double>(effects.LiveCount());
}
BENCHMARK(BM_ParticleSimulateAndDump)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel
