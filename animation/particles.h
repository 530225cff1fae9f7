// The effects of a model in motion: the particles of its emitters (PRE2,
// and the points where PREM emitters leave their models) and the point
// pairs its ribbon emitters leave, simulated from a sequence's start.
//
//   ParticleSystem effects(model, seed);
//   effects.Simulate(sequence, frame);   // from the start, in steps of 1/60 s
//   effects.Pre2(e).particles ...        // or ParticleDumpText(effects)
//   effects.PlayTo(sequence, frame);     // a view playing in real time
//
// The rules:
//   - an emitter emits while its visibility (KP2V, KPEV, KRVS: held from key
//     to key) is above 0.75 and so is every node above it;
//   - PRE2 emits its rate (KP2E, particles a second) accumulated over time,
//     from the simulation's start; a squirt emitter emits a key's whole
//     value at the step that passes each key of its rate track instead (one
//     without a rate track emits its stored rate once, at the start);
//   - a PRE2 particle is born at a random point of the emitter's rectangle,
//     width (KP2W) along the node's x by length (KP2N) along its y, centred
//     on the node's pivot, in the node's frame; it moves along the node's +z
//     turned away from it by a random angle of up to the latitude (KP2L,
//     degrees) about a random axis in the node's xy plane (the x axis alone
//     for a line emitter, so it stays in the node's xz plane), at speed KP2S
//     times (1 + u KP2R), u uniform in [0, 1): the variation is a fraction
//     of the speed; gravity (KP2G) pulls it down the world's -z at that
//     many units a second squared;
//   - a model-space emitter keeps its particles in the node's frame, so they
//     move with the node (gravity still down the world's -z, taken into the
//     frame), the others leave them in the world where they were born;
//   - a PRE2 particle lives the emitter's lifespan; its colour, alpha and
//     scale blend from segment 1 to 2 over the first `middleTime` share of
//     its life and from 2 to 3 over the rest (only the first blend when
//     middleTime is 1 or more);
//   - a PREM emitter emits at its rate (KPEE) from its pivot, along +z turned
//     by up to its latitude (KPLT), the axis turned about z by up to its
//     longitude (KPLN) either way, at its speed (KPES), with its gravity
//     (KPEG) and its lifespan (KPEL) at emission;
//   - a ribbon emitter leaves, at its rate, a pair of points: its height
//     above (KRHA) along the node's +y and below (KRHB) along its -y, from
//     its pivot; they live the lifespan and fall by the gravity, and take
//     the colour (KRCO, red, green, blue), alpha (KRAL) and texture slot
//     (KRTX) in force when they were left; a pair left after the emitter was
//     hidden starts a new strip.
//
// Bad values never hang or grow without bound: a lifespan of 0, negative or
// NaN emits nothing; rates and counts that are not finite emit nothing; the
// model's live particles and ribbon points together are capped (`cap`), and
// what the cap keeps from being emitted is counted; a simulation covers at
// most the last kLongestSpan seconds before the time asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pose_math.h"
#include "skeleton.h"
#include "track_eval.h"

namespace quarvel {

class Model;
struct ParticleEmitter2;
struct ParticleEmitter;
struct RibbonEmitter;

// A small generator of its own, so that a seed gives the same numbers with
// every standard library.
class EffectRandom {
 public:
  explicit EffectRandom(std::uint64_t seed = 1);
  std::uint32_t Next();
  // Uniform in [0, 1).
  float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
  // Uniform in [-1, 1).
  float Signed() { return Unit() * 2 - 1; }

 private:
  std::uint64_t state_;
};

// The generator of one emitter: from the seed, the emitter's kind ("PRE2",
// "PREM", "RIBB") and its index in its chunk.
EffectRandom EmitterRandom(std::uint32_t seed, const char* kind, std::size_t index);

struct EffectParticle {
  Vec3 position;  // in the world, or in the node's frame for model space
  Vec3 velocity;  // units a second, in the same frame
  float age = 0;  // seconds
  float life = 0;
  std::uint64_t serial = 0;  // emission order over the whole model
};

// A ribbon's point pair.
struct RibbonPair {
  Vec3 above, below;
  Vec3 velocity;
  float age = 0;
  Vec3 colour{1, 1, 1};
  float alpha = 1;
  std::uint32_t slot = 0;
  bool startsStrip = false;  // does not join the pair before it
  std::uint64_t serial = 0;
};

// What a PRE2 particle looks like at an age.
struct ParticleLook {
  Vec3 colour;  // red, green, blue, 0 to 1
  float alpha = 1;
  float scale = 0;  // the quad's width, model units
};
ParticleLook Pre2LookAt(const ParticleEmitter2& emitter, float age);

// The texture cell of a PRE2 particle at an age (head or tail cells), in
// rows x columns cells counted across, then down (one cell when either is
// 0), and always one of them:
// the life-span interval over the first `middleTime` share of the life,
// the decay interval over the rest; each runs from its first to its last
// cell `repeat` times.
std::uint32_t Pre2CellAt(const ParticleEmitter2& emitter, float age, bool tail);

class ParticleSystem {
 public:
  static constexpr std::size_t kDefaultCap = 100000;
  static constexpr float kStep = 1.0f / 60;  // the longest step, seconds
  static constexpr float kLongestSpan = 60;  // seconds simulated at most

  struct Pre2State {
    const ParticleEmitter2* emitter = nullptr;
    std::ptrdiff_t node = -1;  // in the skeleton
    FloatSampler speed, variation, latitude, gravity, rate, length, width, visibility;
    EffectRandom random;
    double owed = 0;  // particles accumulated, not yet emitted
    bool squirted = false;
    bool modelSpace = false;
    Mat4 world;                             // the node's, at the last step
    std::vector<EffectParticle> particles;  // in emission order
  };
  struct PremState {
    const ParticleEmitter* emitter = nullptr;
    std::ptrdiff_t node = -1;
    FloatSampler rate, gravity, longitude, latitude, life, speed, visibility;
    EffectRandom random;
    double owed = 0;
    Mat4 world;
    std::vector<EffectParticle> particles;
  };
  struct RibbonState {
    const RibbonEmitter* emitter = nullptr;
    std::ptrdiff_t node = -1;
    FloatSampler above, below, alpha, slot, visibility;
    Vec3Sampler colour;
    EffectRandom random;
    double owed = 0;
    bool wasHidden = true;  // the next pair starts a strip
    Mat4 world;
    std::vector<RibbonPair> pairs;
  };

  // The model must outlive the system and stay as it is.
  ParticleSystem(const Model& model, std::uint32_t seed = 1, std::size_t cap = kDefaultCap);
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // Nothing alive, every emitter as at the start, its generator reseeded.
  void Restart();
  // From the start of sequence `sequence` (or 0 in the bind pose: an index
  // out of range) to `frame` frames (ms) after it, global sequences running
  // as long, in steps of at most kStep; the earlier state is dropped. With
  // a camera, billboarded emitters face it.
  void Simulate(int sequence, std::int32_t frame, const CameraInfo* camera = nullptr);
  // On from where the last PlayTo left the effects to `frame` of
  // `sequence`, in steps of at most kStep, as a view playing in real time
  // calls it on every frame it shows. Another sequence than the last, or a
  // frame before the last one (the sequence looped, or was chosen again),
  // starts the effects again from the sequence's start first; so does a
  // jump of more than kLongestSpan.
  void PlayTo(int sequence, std::int32_t frame, const CameraInfo* camera = nullptr);
  // One step of `seconds` (at most kStep is meant) ending at the clock's
  // time; `bindPose`: every track at its stored value, the nodes as
  // modelled.
  void Step(const Clock& clock, float seconds, bool bindPose, const CameraInfo* camera = nullptr);

  std::span<const Pre2State> Pre2() const { return pre2_; }
  std::span<const PremState> Prem() const { return prem_; }
  std::span<const RibbonState> Ribbons() const { return ribbons_; }
  // PRE2 and PREM particles and ribbon points alive.
  std::size_t LiveCount() const { return live_; }
  std::size_t Cap() const { return cap_; }
  // Particles and pairs the cap kept from being emitted since the start.
  std::uint64_t HeldBack() const { return heldBack_; }

  // Where a particle of an emitter is in the world now.
  static Vec3 WorldPosition(const Pre2State& e, const EffectParticle& p) {
    return e.modelSpace ? TransformPoint(e.world, p.position) : p.position;
  }
  static Vec3 WorldVelocity(const Pre2State& e, const EffectParticle& p) {
    return e.modelSpace ? TransformDirection(e.world, p.velocity) : p.velocity;
  }

 private:
  bool Visible(std::size_t node, const FloatSampler& own, const Clock& clock, bool bindPose) const;
  void StepPre2(Pre2State& e, const Clock& clock, float seconds, bool bindPose,
                const Clock* before);
  void StepPrem(PremState& e, const Clock& clock, float seconds, bool bindPose);
  void StepRibbon(RibbonState& e, const Clock& clock, float seconds, bool bindPose);
  // How many of `wanted` the cap lets through, counting the rest.
  std::size_t Allow(double wanted);
  Mat4 WorldOf(std::ptrdiff_t node) const;

  const Model& model_;
  std::uint32_t seed_;
  std::size_t cap_;
  Skeleton skeleton_;
  std::vector<FloatSampler> nodeVisibility_;  // per skeleton node
  std::vector<Mat4> world_;
  std::vector<Pre2State> pre2_;
  std::vector<PremState> prem_;
  std::vector<RibbonState> ribbons_;
  std::size_t live_ = 0;
  std::uint64_t heldBack_ = 0;
  std::uint64_t serial_ = 0;
  Clock last_;               // of the last step
  int playing_ = -2;         // the sequence PlayTo plays; -2 none yet
  std::int32_t played_ = 0;  // the frame it reached
  bool started_ = false;     // a step has run since the restart
};

// What the view says of the emitters it does not draw: PREM emitters emit
// other models, CORN emitters run effect files of another engine. "3
// emitters not drawn: other models, effect files"; empty when there are
// none.
std::string UndrawnEmittersText(const Model& model);

// The command line's `particles` text: a line per live PRE2 particle
// ("pre2 E x y z age r g b a size"), PREM particle ("prem E x y z age") and
// ribbon point ("ribb E x y z age r g b a", above then below), E the
// emitter's index in its chunk, positions in the world, numbers as %.6g,
// lines in emission order.
std::string ParticleDumpText(const ParticleSystem& effects);

}  // namespace quarvel
