/*
 * Simulates the particles and ribbons of a model's emitters by stepping through time, since what
 * is alive now depends on what was emitted before. PlayTo carries on from the last frame where it
 * can and otherwise has Simulate start afresh; both end in Step, which poses the skeleton and then
 * ages, moves and emits for each emitter. Every emitter draws from its own random stream, derived
 * from one seed, so a restart repeats the same numbers. The live count, the cap and the serial
 * numbers are shared by all emitters, which makes the order in which they are stepped part of the
 * result. The remaining functions turn particle ages and emitter data into colours, texture cells
 * and text.
 */
#include "particles.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "look_state.h"
#include "model.h"
#include "nodes/model_nodes.h"

namespace quarvel {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// A visibility must be above this to count as shown; exactly 0.75 is hidden.
constexpr float kVisible = 0.75f;

// The SplitMix64 generator. It advances the caller's variable as well as returning a mixed value,
// so repeated calls on one variable give a sequence.
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}


// Takes the sampler's width from the track's type, so one call serves float and colour tracks
// alike. A track not present gives a sampler without one, and evaluation falls back to the stored
// value.
template <typename Track>
TrackSampler<Track::kValueWidth> SamplerOf(const Track& track, bool present) {
  return TrackSampler<Track::kValueWidth>(present ? &track : nullptr);
}

float ValueAt(const FloatSampler& track, const Clock& clock, bool bindPose, float stored) {
  return bindPose ? stored : Evaluate(track, clock, stored);
}

Vec3 Lerp(Vec3 a, Vec3 b, float s) { return a + (b - a) * s; }
float Lerp(float a, float b, float s) { return a + (b - a) * s; }
Vec3 ToVec3(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The share of the life at which the middle segment holds; a value that is
// no number at all is taken as the middle.
float MiddleOf(float middleTime) {
  // Negative times become 0, which leaves only the second blend. Values of 1 and more pass through
  // for PhaseAt to deal with.
  if (std::isnan(middleTime)) return 0.5f;
  return std::max(middleTime, 0.0f);
}

// Which blend an age is in: the first (from segment 0 to 1) or the second,
// and how far along it.
struct Phase {
  bool first;
  float s;
};
// With a life of 2 and a middle of 0.25, age 0.25 is share 0.125, halfway through the first blend;
// age 1 is share 0.5, which is (0.5 - 0.25) / 0.75, a third of the way through the second.
Phase PhaseAt(float life, float middleTime, float age) {
  float t = life > 0 ? age / life : 0;
  // Written as a negation so that a share that is no number also becomes 0.
  if (!(t >= 0)) t = 0;
  t = std::min(t, 1.0f);
  const float middle = MiddleOf(middleTime);
  // Being below the middle means the middle is above 0, so the division is sound. A middle of 2
  // never leaves this branch and ends the life at 0.5.
  if (t < middle) return {true, t / middle};
  // Reached only when share and middle are both 1, where the division below would be by zero.
  if (middle >= 1) return {true, 1};
  return {false, (t - middle) / (1 - middle)};
}

// A world direction taken into a frame whose 3x3 part is `m`: the solution
// of m x = d, or d itself where m cannot be undone.
Vec3 IntoFrame(const Mat4& m, Vec3 d) {
  const Vec3 a = m.Column(0), b = m.Column(1), c = m.Column(2);
  const float det = Dot(a, Cross(b, c));
  // The determinant is the volume the columns span. Near zero the frame is flat and has no
  // inverse; the negated comparison catches a NaN too. For columns twice unit length it is 8, and
  // a d of 0, 0, -10 comes out as 0, 0, -5, which the frame stretches back to -10.
  if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return d;
  // Cramer's rule, column by column.
  return {Dot(d, Cross(b, c)) / det, Dot(a, Cross(d, c)) / det, Dot(a, Cross(b, d)) / det};
}

// The keys of a track that a step from `before` (exclusive; none at the
// start) to `now` passes, in the windows their clocks give; `f(key)` for
// each.
template <typename F>
void ForKeysPassed(const FloatSampler& sampler, const Clock* before, const Clock& now, F&& f) {
  const FloatTrack* track = sampler.track();
  if (track == nullptr) return;
  const track_detail::Window w = track_detail::WindowFor(track->globalSeqId, now);
  if (w.first > w.last) return;
  // One before the window's start, so that without an earlier clock a key on the very first frame
  // still counts. The 64 bits keep the subtraction from overflowing.
  std::int64_t from = std::int64_t{w.first} - 1;
  if (before != nullptr) {
    const track_detail::Window b = track_detail::WindowFor(track->globalSeqId, *before);
    from = b.time;
  }
  const std::int64_t to = w.time;
  const auto passed = [&](std::int32_t t) {
    if (t < w.first || t > w.last) return false;
    // The start is left out and the end included, so a key on the border of two steps fires once:
    // a key at 100 is passed by the step from 80 to 100 and not by the one from 100 to 120.
    if (from <= to) return t > from && t <= to;
    // After a wrap in a window of 0 to 1000, a step from 950 to 30 passes keys at 980 and 10 but
    // not one at 500.
    return t > from || t <= to;  // a global sequence came round again
  };
  for (const auto& key : track->keys)
    if (passed(key.time)) f(key);
}

}  // namespace

EffectRandom::EffectRandom(std::uint64_t seed) : state_(seed) {
  // A zero state would stay zero.
  std::uint64_t mix = seed;
  // Mixing first keeps neighbouring seeds from starting in similar states.
  state_ = SplitMix(mix) | 1;
}

std::uint32_t EffectRandom::Next() {
  // xorshift64*, its high half.
  state_ ^= state_ >> 12;
  // Only the shifts change the state; the multiplication below affects just the number returned.
  // Changing the order or the amounts would change every effect made from a given seed.
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

// Seed, kind and index are folded in one after the other with a mix between them, so emitters of
// different kinds with the same index get different streams. Draws made by one emitter therefore
// do not shift the numbers of another.
EffectRandom EmitterRandom(std::uint32_t seed, const char* kind, std::size_t index) {
  std::uint64_t x = seed;
  std::uint64_t k = 0;
  // Packs up to four letters into one number, the first highest: "PRE2" becomes 0x50524532.
  for (int i = 0; i < 4 && kind[i] != '\0'; ++i) k = k << 8 | static_cast<std::uint8_t>(kind[i]);
  x = SplitMix(x) ^ (k * 0x100000001B3ull);
  x = SplitMix(x) ^ static_cast<std::uint64_t>(index);
  return EffectRandom(SplitMix(x));
}

ParticleLook Pre2LookAt(const ParticleEmitter2& e, float age) {
  const Phase p = PhaseAt(e.lifeSpan, e.middleTime, age);
  // The first blend runs from segment 0 to 1 and the second from 1 to 2. With a life of 2, a
  // middle of 0.5 and an age of 1.5, the look is halfway between segments 1 and 2.
  const int from = p.first ? 0 : 1;
  const Vec3 c0 = ToVec3(e.segmentColour[static_cast<std::size_t>(from)]);
  const Vec3 c1 = ToVec3(e.segmentColour[static_cast<std::size_t>(from + 1)]);
  // Segment alphas are stored as 0 to 255 and are brought to 0 to 1 here.
  const float a0 = e.segmentAlpha[static_cast<std::size_t>(from)] / 255.0f;
  const float a1 = e.segmentAlpha[static_cast<std::size_t>(from + 1)] / 255.0f;
  const float scales[3] = {e.segmentScaling[0], e.segmentScaling[1], e.segmentScaling[2]};
  return {Lerp(c0, c1, p.s), Lerp(a0, a1, p.s), Lerp(scales[from], scales[from + 1], p.s)};
}

std::uint32_t Pre2CellAt(const ParticleEmitter2& e, float age, bool tail) {
  // No rows or no columns: the texture is one cell.
  const std::uint64_t cells =
      e.rows == 0 || e.columns == 0
          ? 1
          : std::min<std::uint64_t>(std::uint64_t{e.rows} * e.columns, UINT32_MAX);
  const Phase p = PhaseAt(e.lifeSpan, e.middleTime, age);
  // Head and tail each have one interval for the first blend and a decay interval for the second.
  const ParticleEmitter2::Interval& interval =
      tail ? (p.first ? e.tailInterval : e.tailDecayInterval)
           : (p.first ? e.headInterval : e.headDecayInterval);
  const std::uint32_t first = interval[0], last = interval[1];
  // A repeat count of 0 is taken as one run through the interval.
  const float repeat = static_cast<float>(std::max<std::uint32_t>(interval[2], 1));
  std::uint64_t cell = first;
  if (last > first) {
    // For cells 4 to 7 repeated twice, s = 0.625 gives 1.25, of which 0.25 is kept; times the span
    // of 4 that is 1, so cell 5. Dropping the whole part is what starts the next run.
    float share = p.s * repeat;
    share -= std::floor(share);
    if (p.s >= 1) share = 1;  // the very end shows the last cell
    const std::uint64_t span = std::uint64_t{last} - first + 1;
    // The bound is needed when the share is 1, where the product would be one cell past the
    // interval.
    cell = first + std::min<std::uint64_t>(static_cast<std::uint64_t>(share * span), span - 1);
  }
  // An interval that goes past the texture stops at its last cell: in a 4 by 4 grid, cell 20
  // becomes 15.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(cell, cells - 1));
}

ParticleSystem::ParticleSystem(const Model& model, std::uint32_t seed, std::size_t cap)
    : model_(model), seed_(seed), cap_(cap) {
  // Nodes are gathered in ModelNodes order, so an index into refs, skeleton_, nodeVisibility_ and
  // world_ means the same node throughout the class. The emitter states point into the model,
  // which must outlive the system.
  const std::vector<NodeRef> refs = ModelNodes(model);
  std::vector<PoseNode> nodes;
  nodes.reserve(refs.size());
  nodeVisibility_.reserve(refs.size());
  for (const NodeRef& ref : refs) {
    const NodeObject& n = *ref.node;
    PoseNode p;
    p.objectId = n.objectId;
    p.parentId = n.parent;
    p.flags = static_cast<std::uint32_t>(n.type);
    p.pivot = PivotFor(model.pivt.points, n.objectId);
    if (n.hasTranslation) p.translation = &n.translation;
    if (n.hasRotation) p.rotation = &n.rotation;
    if (n.hasScaling) p.scaling = &n.scaling;
    nodes.push_back(p);
    // Added for every node, with or without a track, to keep the indices in step with the
    // skeleton.
    nodeVisibility_.emplace_back(VisibilityTrack(model, ref));
  }
  skeleton_ = Skeleton(nodes);
  // Each emitter's node: the first node object of its record.
  const auto nodeOf = [&](std::string_view tag, std::size_t index) -> std::ptrdiff_t {
    // A record with several node objects gives several references with the same tag and index; the
    // first found is taken. With none, the result is -1, and such an emitter never emits.
    for (std::size_t i = 0; i < refs.size(); ++i)
      if (tag == refs[i].tag && refs[i].index == index) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };

  pre2_.resize(model.pre2.emitters.size());
  for (std::size_t i = 0; i < pre2_.size(); ++i) {
    const ParticleEmitter2& r = model.pre2.emitters[i];
    Pre2State& e = pre2_[i];
    e.emitter = &r;
    e.node = nodeOf("PRE2", i);
    e.speed = SamplerOf(r.speedTrack, r.hasSpeedTrack);
    e.variation = SamplerOf(r.variationTrack, r.hasVariationTrack);
    e.latitude = SamplerOf(r.latitudeTrack, r.hasLatitudeTrack);
    e.gravity = SamplerOf(r.gravityTrack, r.hasGravityTrack);
    e.rate = SamplerOf(r.emissionRateTrack, r.hasEmissionRateTrack);
    e.length = SamplerOf(r.lengthTrack, r.hasLengthTrack);
    e.width = SamplerOf(r.widthTrack, r.hasWidthTrack);
    e.visibility = SamplerOf(r.visibilityTrack, r.hasVisibilityTrack);
    // Decides the frame the particles are kept in: with this bit they hold positions relative to
    // the node and follow it, without it they are placed in the world and left behind.
    e.modelSpace = (static_cast<std::uint32_t>(r.node.type) & 0x80000u) != 0;
  }
  prem_.resize(model.prem.emitters.size());
  for (std::size_t i = 0; i < prem_.size(); ++i) {
    const ParticleEmitter& r = model.prem.emitters[i];
    PremState& e = prem_[i];
    e.emitter = &r;
    e.node = nodeOf("PREM", i);
    e.rate = SamplerOf(r.emissionRateTrack, r.hasEmissionRateTrack);
    e.gravity = SamplerOf(r.gravityTrack, r.hasGravityTrack);
    e.longitude = SamplerOf(r.longitudeTrack, r.hasLongitudeTrack);
    e.latitude = SamplerOf(r.latitudeTrack, r.hasLatitudeTrack);
    e.life = SamplerOf(r.lifeSpanTrack, r.hasLifeSpanTrack);
    e.speed = SamplerOf(r.initialSpeedTrack, r.hasInitialSpeedTrack);
    e.visibility = SamplerOf(r.visibilityTrack, r.hasVisibilityTrack);
  }
  ribbons_.resize(model.ribb.emitters.size());
  for (std::size_t i = 0; i < ribbons_.size(); ++i) {
    const RibbonEmitter& r = model.ribb.emitters[i];
    RibbonState& e = ribbons_[i];
    e.emitter = &r;
    e.node = nodeOf("RIBB", i);
    e.above = SamplerOf(r.heightAboveTrack, r.hasHeightAboveTrack);
    e.below = SamplerOf(r.heightBelowTrack, r.hasHeightBelowTrack);
    e.alpha = SamplerOf(r.alphaTrack, r.hasAlphaTrack);
    e.slot = SamplerOf(r.textureSlotTrack, r.hasTextureSlotTrack);
    e.visibility = SamplerOf(r.visibilityTrack, r.hasVisibilityTrack);
    e.colour = SamplerOf(r.colourTrack, r.hasColourTrack);
  }
  // Comes last because it seeds and clears the emitter states, whose number is settled by now.
  Restart();
}

ParticleSystem::~ParticleSystem() = default;

// Takes everything back to the state after construction. Samplers and node indices stay, since
// they depend on the model alone.
void ParticleSystem::Restart() {
  for (std::size_t i = 0; i < pre2_.size(); ++i) {
    Pre2State& e = pre2_[i];
    e.random = EmitterRandom(seed_, "PRE2", i);
    e.owed = 0;
    e.squirted = false;
    e.world = Mat4::Identity();
    e.particles.clear();
  }
  for (std::size_t i = 0; i < prem_.size(); ++i) {
    PremState& e = prem_[i];
    e.random = EmitterRandom(seed_, "PREM", i);
    e.owed = 0;
    e.world = Mat4::Identity();
    e.particles.clear();
  }
  for (std::size_t i = 0; i < ribbons_.size(); ++i) {
    RibbonState& e = ribbons_[i];
    e.random = EmitterRandom(seed_, "RIBB", i);
    e.owed = 0;
    // Makes the very first pair open a strip.
    e.wasHidden = true;
    e.world = Mat4::Identity();
    e.pairs.clear();
  }
  live_ = 0;
  heldBack_ = 0;
  serial_ = 0;
  // Tells the first step that there is no earlier clock to compare with.
  started_ = false;
  // Neither a sequence index nor the -1 of the bind pose, so the next PlayTo always takes the
  // route through Simulate.
  playing_ = -2;
  played_ = 0;
}

// An emitter without a node, or a call before the first step has filled world_, gets the identity.
Mat4 ParticleSystem::WorldOf(std::ptrdiff_t node) const {
  return node >= 0 && static_cast<std::size_t>(node) < world_.size()
             ? world_[static_cast<std::size_t>(node)]
             : Mat4::Identity();
}

// The emitter's own track is tested first, then the track of its node and of each ancestor; a
// single hidden one hides the emitter. The bind pose shows everything.
bool ParticleSystem::Visible(std::size_t node, const FloatSampler& own, const Clock& clock,
                             bool bindPose) const {
  if (bindPose) return true;
  if (EvaluateVisibility(own, clock) <= kVisible) return false;
  // Up the parents; the skeleton has cut every loop, but a bound keeps the
  // walk finite whatever the ids say.
  std::size_t j = node;
  for (std::size_t steps = 0; steps <= skeleton_.size(); ++steps) {
    if (EvaluateVisibility(nodeVisibility_[j], clock) <= kVisible) return false;
    const PoseNode& n = skeleton_.node(j);
    // A node is a root when it has no parent or names itself; a parent id that is not found also
    // ends the walk as visible.
    if (n.parentId == -1 || n.parentId == n.objectId) return true;
    const std::ptrdiff_t p = skeleton_.IndexOf(n.parentId);
    if (p < 0) return true;
    j = static_cast<std::size_t>(p);
  }
  return true;
}

// Tells how many of the wanted points still fit under the cap and adds the rest to heldBack_. With
// a cap of 1000, 990 live and 25 wanted, it returns 10 and counts 15. It leaves live_ alone: the
// callers raise it for each point they really make.
std::size_t ParticleSystem::Allow(double wanted) {
  // Negative counts and NaN both fail this test and give 0.
  if (!(wanted > 0)) return 0;
  // Compared before subtracting, as the unsigned difference would wrap if more were live than the
  // cap allows.
  const std::size_t room = cap_ > live_ ? cap_ - live_ : 0;
  if (wanted <= static_cast<double>(room)) return static_cast<std::size_t>(wanted);
  // Counted up to a bound, so that no rate makes the count wrap.
  constexpr std::uint64_t kMost = std::uint64_t{1} << 62;
  const double over = wanted - static_cast<double>(room);
  const std::uint64_t more =
      over >= static_cast<double>(kMost) ? kMost : static_cast<std::uint64_t>(over);
  // Both terms are at most 2^62, so their sum fits before it is cut.
  heldBack_ = std::min(kMost, heldBack_ + more);
  return room;
}

void ParticleSystem::PlayTo(int sequence, std::int32_t frame, const CameraInfo* camera) {
  const auto& sequences = model_.seqs.sequences;
  const bool bindPose = sequence < 0 || static_cast<std::size_t>(sequence) >= sequences.size();
  // All sequences out of range become one value, the one Simulate records, so going from one to
  // another does not restart the effects.
  if (bindPose) sequence = -1;
  frame = std::max<std::int32_t>(frame, 0);
  const auto longest = static_cast<std::int64_t>(kLongestSpan * 1000);
  // Going back cannot be stepped, and a long gap costs less from a fresh start, which simulates
  // kLongestSpan at most. The difference is taken in 64 bits.
  if (sequence != playing_ || frame < played_ || std::int64_t{frame} - played_ > longest) {
    Simulate(sequence, frame, camera);
    return;
  }
  std::int32_t start = 0, end = 0;
  if (!bindPose) {
    start = sequences[static_cast<std::size_t>(sequence)].start;
    end = sequences[static_cast<std::size_t>(sequence)].end;
  }
  const double span = static_cast<double>(frame - played_);
  // The small subtraction absorbs rounding, so a span of exactly three steps does not become four.
  // A span of 0 gives no steps and leaves everything as it is.
  const auto steps = static_cast<std::int64_t>(std::ceil(span / (1000.0 * kStep) - 1e-9));
  for (std::int64_t k = 1; k <= steps; ++k) {
    // Each offset is worked out from the whole span, not added up, so rounding does not build up
    // and the last step lands on the frame itself: 100 frames in three steps from 200 stop at 233,
    // 267 and 300.
    const auto offset = static_cast<std::int32_t>(
        played_ + std::llround(span * static_cast<double>(k) / static_cast<double>(steps)));
    Step(SequenceClock(start, end, offset, model_.glbs.globals),
         static_cast<float>(span / 1000.0 / static_cast<double>(steps)), bindPose, camera);
  }
  played_ = frame;
}

void ParticleSystem::Simulate(int sequence, std::int32_t frame, const CameraInfo* camera) {
  Restart();
  const auto& sequences = model_.seqs.sequences;
  const bool bindPose = sequence < 0 || static_cast<std::size_t>(sequence) >= sequences.size();
  std::int32_t start = 0, end = 0;
  if (!bindPose) {
    start = sequences[static_cast<std::size_t>(sequence)].start;
    end = sequences[static_cast<std::size_t>(sequence)].end;
  }
  frame = std::max<std::int32_t>(frame, 0);
  const auto longest = static_cast<std::int32_t>(kLongestSpan * 1000);
  // Only the last kLongestSpan before the frame is simulated; anything emitted earlier is absent
  // from the result.
  const std::int32_t first = frame > longest ? frame - longest : 0;
  const double span = static_cast<double>(frame - first);  // frames, ms
  const auto steps = static_cast<std::int64_t>(std::ceil(span / (1000.0 * kStep) - 1e-9));
  // Guards the division: frame 0 has no steps, so nothing is emitted there.
  const float seconds =
      steps > 0 ? static_cast<float>(span / 1000.0 / static_cast<double>(steps)) : 0.0f;
  for (std::int64_t k = 1; k <= steps; ++k) {
    const auto offset = static_cast<std::int32_t>(
        first + std::llround(span * static_cast<double>(k) / static_cast<double>(steps)));
    const Clock clock = SequenceClock(start, end, offset, model_.glbs.globals);
    Step(clock, seconds, bindPose, camera);
  }
  // Set after the steps because Restart cleared both; PlayTo carries on from these values.
  playing_ = bindPose ? -1 : sequence;
  played_ = frame;
}

void ParticleSystem::Step(const Clock& clock, float seconds, bool bindPose,
                          const CameraInfo* camera) {
  // A step length that is negative or not finite counts as no time, which keeps ages and positions
  // usable.
  if (!(seconds >= 0) || !std::isfinite(seconds)) seconds = 0;
  if (bindPose) {
    if (camera != nullptr && skeleton_.FacesCamera()) {
      skeleton_.PoseAtRest(*camera, world_);
    } else {
      // At rest the nodes do not move anything, so each matrix is the identity and emitters sit at
      // their pivots.
      world_.assign(skeleton_.size(), Mat4::Identity());
    }
  } else {
    skeleton_.Pose(clock, camera, world_);
  }
  const Clock before = last_;
  // The kinds are stepped in a fixed order and share the cap, so when room is short the earlier
  // emitters get it first. The first step after a restart passes no earlier clock.
  for (Pre2State& e : pre2_) StepPre2(e, clock, seconds, bindPose, started_ ? &before : nullptr);
  for (PremState& e : prem_) StepPrem(e, clock, seconds, bindPose);
  for (RibbonState& e : ribbons_) StepRibbon(e, clock, seconds, bindPose);
  // Stored only after the emitters have run, as they need the clock of the step before.
  last_ = clock;
  started_ = true;
}

void ParticleSystem::StepPre2(Pre2State& e, const Clock& clock, float seconds, bool bindPose,
                              const Clock* before) {
  const ParticleEmitter2& r = *e.emitter;
  e.world = WorldOf(e.node);
  float gravity = ValueAt(e.gravity, clock, bindPose, r.gravity);
  if (!std::isfinite(gravity)) gravity = 0;
  // Gravity pulls down the world's z, in whatever frame the particles live.
  const Vec3 down = e.modelSpace ? IntoFrame(e.world, {0, 0, -gravity}) : Vec3{0, 0, -gravity};
  const Vec3 pull = down * seconds;

  // Older particles first: they age, fall and move; the dead go, the rest
  // keep their order.
  std::size_t kept = 0;
  for (EffectParticle& p : e.particles) {
    p.age += seconds;
    // Negated so that an age or a life that is NaN also ends the particle.
    if (!(p.age < p.life)) continue;
    // The velocity changes before the position uses it: with gravity 10 and a step of 0.1 s, a
    // particle at rest gets a velocity of -1 and sinks 0.1 in the same step. Swapping the lines
    // would change every path.
    p.velocity = p.velocity + pull;
    p.position = p.position + p.velocity * seconds;
    // Survivors move forward within the same vector; kept never passes the particle being read, so
    // nothing unread is overwritten.
    e.particles[kept++] = p;
  }
  // Must come before the resize, while the old size is still known.
  live_ -= e.particles.size() - kept;
  e.particles.resize(kept);

  // Leaves only after the ageing above, so particles already in flight live on when the emitter
  // has no node or is hidden.
  if (e.node < 0) return;
  const bool visible = Visible(static_cast<std::size_t>(e.node), e.visibility, clock, bindPose);
  double wanted = 0;
  if (r.squirt != 0) {
    // Keys passed while hidden are lost, but a single burst is not: squirted is still false, so it
    // comes once the emitter is visible.
    if (!visible) return;
    if (e.rate.track() == nullptr || bindPose) {
      // Without a rate track, or in the bind pose, the stored rate is the size of one burst, given
      // once per restart.
      if (!e.squirted) wanted = r.emissionRate;
      e.squirted = true;
    } else {
      // With a track, each key passed in this step is a burst of its own, and its value is the
      // number of particles.
      ForKeysPassed(e.rate, before, clock, [&](const auto& key) { wanted += key.value[0]; });
    }
  } else {
    if (!visible) return;
    const float rate = ValueAt(e.rate, clock, bindPose, r.emissionRate);
    if (rate > 0 && std::isfinite(rate)) {
      // Fractions are carried over: 25 a second in steps of 0.05 s adds 1.25 each time, so three
      // steps emit one particle and the fourth emits two. The bound keeps a huge rate from piling
      // up a debt far beyond the cap.
      e.owed =
          std::min(e.owed + static_cast<double>(rate) * seconds, static_cast<double>(cap_) + 1);
      wanted = std::floor(e.owed);
      e.owed -= wanted;
    }
  }
  if (!(wanted >= 1) || !(r.lifeSpan > 0)) return;
  // Rounded down here because the values of burst keys may add up to a fraction.
  const std::size_t count = Allow(std::floor(wanted));
  if (count == 0) return;

  const float speed = ValueAt(e.speed, clock, bindPose, r.speed);
  const float variation = ValueAt(e.variation, clock, bindPose, r.variation);
  const float latitude = ValueAt(e.latitude, clock, bindPose, r.latitude) * kPi / 180;
  const float width = ValueAt(e.width, clock, bindPose, r.width);
  const float length = ValueAt(e.length, clock, bindPose, r.length);
  const Vec3 pivot = skeleton_.node(static_cast<std::size_t>(e.node)).pivot;
  const bool line = (static_cast<std::uint32_t>(r.node.type) & 0x20000u) != 0;
  e.particles.reserve(e.particles.size() + count);
  for (std::size_t n = 0; n < count; ++n) {
    // The start is spread by width along x and length along y, in the node's own frame. Braced
    // initialisers are evaluated left to right, so the draw for x comes first and the result can
    // be repeated.
    const Vec3 local =
        pivot + Vec3{e.random.Signed() * width / 2, e.random.Signed() * length / 2, 0};
    Vec3 direction;
    if (line) {
      // Tilts within the x-z plane only, which takes one random draw, while the branch below takes
      // two.
      const float tilt = e.random.Signed() * latitude;
      direction = {std::sin(tilt), 0, std::cos(tilt)};
    } else {
      // A tilt away from the z axis and a turn around it, which spreads the directions over a
      // cone.
      const float tilt = e.random.Unit() * latitude;
      const float around = e.random.Unit() * 2 * kPi;
      direction = {std::sin(tilt) * std::cos(around), std::sin(tilt) * std::sin(around),
                   std::cos(tilt)};
    }
    const float velocity = speed * (1 + e.random.Unit() * variation);
    EffectParticle p;
    if (e.modelSpace) {
      p.position = local;
      p.velocity = direction * velocity;
    } else {
      p.position = TransformPoint(e.world, local);
      // Normalised after the transform, so a scaled node turns the direction without changing the
      // speed.
      p.velocity = Normalized(TransformDirection(e.world, direction)) * velocity;
    }
    // A particle dropped here has used its random draws but takes no serial number and no room.
    if (!Finite(p.position) || !Finite(p.velocity)) continue;
    p.life = r.lifeSpan;
    // Shared by all emitters, this records the order of creation, which the text dump sorts by.
    p.serial = serial_++;
    e.particles.push_back(p);
    ++live_;
  }
}

// Works like StepPre2 without bursts, and its particles are in world space throughout, so gravity
// needs no change of frame.
void ParticleSystem::StepPrem(PremState& e, const Clock& clock, float seconds, bool bindPose) {
  const ParticleEmitter& r = *e.emitter;
  e.world = WorldOf(e.node);
  float gravity = ValueAt(e.gravity, clock, bindPose, r.gravity);
  if (!std::isfinite(gravity)) gravity = 0;
  const Vec3 pull{0, 0, -gravity * seconds};
  std::size_t kept = 0;
  for (EffectParticle& p : e.particles) {
    p.age += seconds;
    if (!(p.age < p.life)) continue;
    p.velocity = p.velocity + pull;
    p.position = p.position + p.velocity * seconds;
    e.particles[kept++] = p;
  }
  live_ -= e.particles.size() - kept;
  e.particles.resize(kept);

  if (e.node < 0 || !Visible(static_cast<std::size_t>(e.node), e.visibility, clock, bindPose))
    return;
  const float rate = ValueAt(e.rate, clock, bindPose, r.emissionRate);
  if (!(rate > 0) || !std::isfinite(rate)) return;
  e.owed = std::min(e.owed + static_cast<double>(rate) * seconds, static_cast<double>(cap_) + 1);
  const double wanted = std::floor(e.owed);
  // The whole particles are taken off before the life is checked, so those due while the life is 0
  // are dropped, not saved up.
  e.owed -= wanted;
  // Evaluated at birth and stored in each particle; later keys of the life track do not affect
  // particles already made.
  const float life = ValueAt(e.life, clock, bindPose, r.lifeSpan);
  if (!(life > 0)) return;
  const std::size_t count = Allow(wanted);
  const float speed = ValueAt(e.speed, clock, bindPose, r.initialSpeed);
  const float latitude = ValueAt(e.latitude, clock, bindPose, r.latitude) * kPi / 180;
  const float longitude = ValueAt(e.longitude, clock, bindPose, r.longitude) * kPi / 180;
  const Vec3 pivot = skeleton_.node(static_cast<std::size_t>(e.node)).pivot;
  for (std::size_t n = 0; n < count; ++n) {
    const float tilt = e.random.Unit() * latitude;
    const float around = e.random.Signed() * longitude;
    const Vec3 direction{std::sin(tilt) * std::cos(around), std::sin(tilt) * std::sin(around),
                         std::cos(tilt)};
    EffectParticle p;
    // Every particle starts at the pivot itself; only the directions differ.
    p.position = TransformPoint(e.world, pivot);
    p.velocity = Normalized(TransformDirection(e.world, direction)) * speed;
    if (!Finite(p.position) || !Finite(p.velocity)) continue;
    p.life = life;
    p.serial = serial_++;
    e.particles.push_back(p);
    ++live_;
  }
}

void ParticleSystem::StepRibbon(RibbonState& e, const Clock& clock, float seconds, bool bindPose) {
  const RibbonEmitter& r = *e.emitter;
  e.world = WorldOf(e.node);
  const float gravity = std::isfinite(r.gravity) ? r.gravity : 0;
  const Vec3 pull{0, 0, -gravity * seconds};
  std::size_t kept = 0;
  for (RibbonPair& p : e.pairs) {
    p.age += seconds;
    // The life is read from the emitter's record, as pairs do not carry one of their own.
    if (!(p.age < r.lifeSpan)) continue;
    p.velocity = p.velocity + pull;
    // Both ends move by the same amount, so a pair keeps its width and direction as it falls.
    p.above = p.above + p.velocity * seconds;
    p.below = p.below + p.velocity * seconds;
    e.pairs[kept++] = p;
  }
  // A pair counts as two points against the cap, here and where it is added.
  live_ -= 2 * (e.pairs.size() - kept);
  e.pairs.resize(kept);

  if (e.node < 0 || !Visible(static_cast<std::size_t>(e.node), e.visibility, clock, bindPose)) {
    // Makes the next pair open a new strip, so that no band is drawn across the time spent hidden.
    e.wasHidden = true;
    return;
  }
  e.owed = std::min(e.owed + static_cast<double>(r.emissionRate) * seconds,
                    static_cast<double>(cap_) + 1);
  const double wanted = std::floor(e.owed);
  e.owed -= wanted;
  if (!(wanted >= 1) || !(r.lifeSpan > 0)) return;
  // Two points a pair.
  const std::size_t count = Allow(wanted * 2) / 2;
  // With 3 pairs wanted and room for 5 points, Allow(6) gives 5, which halves to 2 pairs; with
  // room for a single point none is made.
  if (count == 0) return;
  const float above = ValueAt(e.above, clock, bindPose, r.heightAbove);
  const float below = ValueAt(e.below, clock, bindPose, r.heightBelow);
  const Vec3 stored = ToVec3(r.colour);
  const Vec3 colour = bindPose ? stored : Evaluate(e.colour, clock, stored);
  const float alpha = ValueAt(e.alpha, clock, bindPose, r.alpha);
  // The key's word is taken as an integer and holds until the next key; without one, the stored
  // slot stands.
  std::uint32_t slot = r.textureSlot;
  if (!bindPose)
    if (const auto span = e.slot.Locate(clock); span.from != nullptr) slot = span.from->Word();
  const Vec3 pivot = skeleton_.node(static_cast<std::size_t>(e.node)).pivot;
  for (std::size_t n = 0; n < count; ++n) {
    RibbonPair p;
    // The edges lie along the node's own y axis, on either side of the pivot. Pairs made in the
    // same step share one position, since the node is posed once a step.
    p.above = TransformPoint(e.world, pivot + Vec3{0, above, 0});
    p.below = TransformPoint(e.world, pivot - Vec3{0, below, 0});
    if (!Finite(p.above) || !Finite(p.below)) continue;
    p.colour = colour;
    p.alpha = alpha;
    p.slot = slot;
    p.startsStrip = e.wasHidden;
    // Cleared only when a pair has passed the check above, so a dropped pair does not use up the
    // start of the strip.
    e.wasHidden = false;
    p.serial = serial_++;
    e.pairs.push_back(p);
    live_ += 2;
  }
}

// Two emitters of the first kind and one of the second give "3 emitters not drawn: other models,
// effect files"; a model with neither gives an empty text.
std::string UndrawnEmittersText(const Model& model) {
  const std::size_t models = model.prem.emitters.size(), effects = model.corn.emitters.size();
  if (models + effects == 0) return {};
  std::string text = std::to_string(models + effects) +
                     (models + effects == 1 ? " emitter not drawn: " : " emitters not drawn: ");
  if (models > 0) text += "other models";
  if (models > 0 && effects > 0) text += ", ";
  if (effects > 0) text += "effect files";
  return text;
}

// Gathers the lines kind by kind, then sorts them into order of creation across all emitters.
std::string ParticleDumpText(const ParticleSystem& effects) {
  struct Line {
    std::uint64_t serial;
    std::string text;
  };
  std::vector<Line> lines;
  lines.reserve(effects.LiveCount());
  char buffer[256];
  const auto spans = effects.Pre2();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const ParticleSystem::Pre2State& e = spans[i];
    for (const EffectParticle& p : e.particles) {
      // Particles may be kept in their node's frame, so the position is brought into the world
      // first; those of the next kind are there already.
      const Vec3 at = ParticleSystem::WorldPosition(e, p);
      const ParticleLook look = Pre2LookAt(*e.emitter, p.age);
      std::snprintf(buffer, sizeof buffer,
                    "pre2 %zu %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g\n", i, at.x, at.y, at.z,
                    p.age, look.colour.x, look.colour.y, look.colour.z, look.alpha, look.scale);
      lines.push_back({p.serial, buffer});
    }
  }
  const auto prem = effects.Prem();
  for (std::size_t i = 0; i < prem.size(); ++i) {
    for (const EffectParticle& p : prem[i].particles) {
      std::snprintf(buffer, sizeof buffer, "prem %zu %.6g %.6g %.6g %.6g\n", i, p.position.x,
                    p.position.y, p.position.z, p.age);
      lines.push_back({p.serial, buffer});
    }
  }
  const auto ribbons = effects.Ribbons();
  for (std::size_t i = 0; i < ribbons.size(); ++i) {
    for (const RibbonPair& p : ribbons[i].pairs) {
      std::string text;
      // Both ends of a pair go into one entry, so sorting cannot part them and the upper end is
      // always printed first.
      for (const Vec3& at : {p.above, p.below}) {
        std::snprintf(buffer, sizeof buffer, "ribb %zu %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g\n",
                      i, at.x, at.y, at.z, p.age, p.colour.x, p.colour.y, p.colour.z, p.alpha);
        text += buffer;
      }
      lines.push_back({p.serial, std::move(text)});
    }
  }
  // No serial number is given twice, so the order is fully settled even though std::sort does not
  // keep equal entries in place.
  std::sort(lines.begin(), lines.end(),
            [](const Line& a, const Line& b) { return a.serial < b.serial; });
  std::string out;
  for (const Line& l : lines) out += l.text;
  return out;
}

}  // namespace quarvel
