// The effects simulated on models of one emitter each, built in code: how
// many particles live, what they look like at an age, where they can be,
// what squirt, model space and the line emitter change, the seed, and
// hostile values that must neither hang nor grow without bound.
#include "particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animation_fixtures.h"
#include "effect_builders.h"
#include "model.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

// kStand is an index into the model's sequences; kBindPose is passed in the same place to mean
// that none plays.
constexpr int kStand = 0;
constexpr int kBindPose = -1;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each test declares this before the ParticleSystem made from its model, so the model is destroyed
// after the system.
struct Loaded {
  explicit Loaded(const Bytes& bytes) { model.Load(bytes.data(), bytes.size(), nullptr); }
  Model model;
};

// The world positions of the live particles of PRE2 emitter 0.
std::vector<Vec3> Positions(const ParticleSystem& effects) {
  std::vector<Vec3> out;
  const auto& e = effects.Pre2()[0];
  // Where a particle is depends on its emitter too, since model-space ones follow the node;
  // WorldPosition therefore takes both.
  for (const EffectParticle& p : e.particles) out.push_back(ParticleSystem::WorldPosition(e, p));
  return out;
}

// Frames are milliseconds and lifespans seconds. Each case runs for longer than one lifespan, so
// births and deaths have come to balance: 50 a second living 0.4 s leave 20. The tolerance of 2
// covers particles just being born or dying at the last frame.
TEST(Particles, LiveCountIsRateTimesLifespan) {
  struct Case {
    float rate, life;
    std::int32_t frame;
  };
  for (const Case c :
       {Case{10, 1, 3000}, Case{50, 0.4f, 2000}, Case{7.5f, 2, 9000}, Case{200, 0.25f, 1000}}) {
    Pre2Settings p;
    p.emissionRate = c.rate;
    p.lifeSpan = c.life;
    Loaded m(Pre2Model(p));
    ParticleSystem effects(m.model);
    effects.Simulate(kStand, c.frame);
    const double expected = static_cast<double>(c.rate) * c.life;
    EXPECT_NEAR(static_cast<double>(effects.LiveCount()), expected, 2.0)
        << "rate " << c.rate << " lifespan " << c.life;
    EXPECT_EQ(effects.LiveCount(), effects.Pre2()[0].particles.size());
    for (const EffectParticle& q : effects.Pre2()[0].particles) {
      EXPECT_GE(q.age, 0);
      // The upper bound is strict: a particle is gone once its age reaches the lifespan.
      EXPECT_LT(q.age, c.life);
    }
  }
}

TEST(Particles, NothingLivesAtTheSequenceStart) {
  Pre2Settings p;
  p.emissionRate = 100;
  Loaded m(Pre2Model(p));
  ParticleSystem effects(m.model);
  effects.Simulate(kStand, 0);
  EXPECT_EQ(effects.LiveCount(), 0u);
  effects.Simulate(kStand, 100);  // a tenth of a second: ten particles
  EXPECT_NEAR(static_cast<double>(effects.LiveCount()), 10, 1);
}

// Calls Pre2LookAt on an emitter filled in by hand, so nothing is simulated. With t as age over
// lifespan, the first two segments blend by t / middle, and after the middle the last two by (t -
// middle) / (1 - middle). For middle 0.25 at age 1 of 2, t is 0.5 and the second blend stands at
// 1/3: scale 20 + 20 / 3.
TEST(Particles, SegmentsBlendOverTheLife) {
  ParticleEmitter2 e;
  e.lifeSpan = 2;
  e.segmentColour = {Float3{1, 0, 0}, Float3{0, 1, 0}, Float3{0, 0, 1}};
  // Alphas are stored as bytes but looked up as shares of 255, so 51 comes out as 0.2.
  e.segmentAlpha = {255, 51, 0};
  e.segmentScaling = {10, 20, 40};
  struct Case {
    float middle, age;
    Vec3 colour;
    float alpha, scale;
  };
  const Case cases[] = {
      {0.5f, 0, {1, 0, 0}, 1, 10},
      {0.5f, 0.5f, {0.5f, 0.5f, 0}, 0.6f, 15},  // half the first blend
      {0.5f, 1, {0, 1, 0}, 0.2f, 20},           // the middle holds
      {0.5f, 1.5f, {0, 0.5f, 0.5f}, 0.1f, 30},  // half the second
      {0.25f, 0.25f, {0.5f, 0.5f, 0}, 0.6f, 15},
      {0.25f, 1, {0, 2 / 3.0f, 1 / 3.0f}, 0.4f / 3, 20 + 20 / 3.0f},
      // `time` past 1: only the first blend is ever reached
      {2, 1, {0.75f, 0.25f, 0}, 0.8f, 12.5f},
      {2, 1.9f, {0.525f, 0.475f, 0}, 0.62f, 14.75f},
  };
  for (const Case& c : cases) {
    e.middleTime = c.middle;
    const ParticleLook look = Pre2LookAt(e, c.age);
    SCOPED_TRACE(testing::Message() << "time " << c.middle << " age " << c.age);
    EXPECT_NEAR(look.colour.x, c.colour.x, 1e-5f);
    EXPECT_NEAR(look.colour.y, c.colour.y, 1e-5f);
    EXPECT_NEAR(look.colour.z, c.colour.z, 1e-5f);
    EXPECT_NEAR(look.alpha, c.alpha, 1e-5f);
    EXPECT_NEAR(look.scale, c.scale, 1e-4f);
  }
}

TEST(Particles, SegmentsOfASimulatedParticleFollowItsAge) {
  // The dump's colour, alpha and size are those of each particle's age.
  Pre2Settings p;
  p.emissionRate = 5;
  p.lifeSpan = 2;
  Loaded m(Pre2Model(p));
  ParticleSystem effects(m.model);
  // At 1.5 s with a lifespan of 2 s nothing has died yet, and the ages reach far enough to enter
  // both branches below.
  effects.Simulate(kStand, 1500);
  // Without a particle the loop would check nothing and the test would still pass.
  ASSERT_FALSE(effects.Pre2()[0].particles.empty());
  for (const EffectParticle& q : effects.Pre2()[0].particles) {
    const float t = q.age / 2;
    const ParticleLook look = Pre2LookAt(m.model.pre2.emitters[0], q.age);
    // The formulas follow from the settings' own segments with the middle at half the life. At t
    // 0.25 the scale is 15; at t 0.75 the blue is 0.5 and the alpha 64 / 255.
    if (t < 0.5f) {
      EXPECT_NEAR(look.colour.x, 1 - 2 * t, 1e-5f);
      EXPECT_NEAR(look.scale, 10 + 20 * t, 1e-4f);
    } else {
      EXPECT_NEAR(look.colour.z, 2 * t - 1, 1e-5f);
      EXPECT_NEAR(look.alpha, (128 - 128 * (2 * t - 1)) / 255, 1e-5f);
    }
  }
}

TEST(Particles, TextureCellsFollowTheIntervals) {
  ParticleEmitter2 e;
  e.lifeSpan = 1;
  e.middleTime = 0.5f;
  e.rows = 4;
  e.columns = 4;
  e.headInterval = {0, 7, 1};
  e.headDecayInterval = {8, 15, 2};
  e.tailInterval = {3, 3, 1};
  e.tailDecayInterval = {20, 40, 1};  // past the 16 cells
  struct Case {
    float age;
    bool tail;
    std::uint32_t cell;
  };
  const Case cases[] = {
      {0, false, 0},     {0.25f, false, 4},   {0.49f, false, 7},
      {0.5f, false, 8},  {0.625f, false, 12}, {0.75f, false, 8},
      {0.9f, false, 12}, {0.3f, true, 3},     {0.7f, true, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Pre2CellAt(e, c.age, c.tail), c.cell) << "age " << c.age << " tail " << c.tail;
  e.rows = 0;  // no cells at all: the whole texture
  EXPECT_EQ(Pre2CellAt(e, 0.3f, false), 0u);
}

// Bounds each particle from its age alone, without knowing the random numbers drawn. The cases are
// a straight jet, a cone from a rectangle, throws in all directions under gravity, and no speed
// with negative gravity, which lifts.
TEST(Particles, ParticlesStayWithinReachOfTheirEmitter) {
  struct Case {
    float speed, variation, gravity, width, length, latitude;
  };
  for (const Case c : {Case{100, 0, 0, 0, 0, 0}, Case{50, 0.5f, 0, 40, 10, 90},
                       Case{20, 0, 200, 10, 60, 180}, Case{0, 0, -30, 100, 100, 45}}) {
    Pre2Settings p;
    p.pivot = {10, -20, 30};
    p.speed = c.speed;
    p.variation = c.variation;
    p.gravity = c.gravity;
    p.width = c.width;
    p.length = c.length;
    p.latitude = c.latitude;
    p.lifeSpan = 1.5f;
    p.emissionRate = 40;
    Loaded m(Pre2Model(p));
    ParticleSystem effects(m.model);
    effects.Simulate(kStand, 4000);
    const Vec3 pivot{10, -20, 30};
    float farthest = 0;
    const auto& e = effects.Pre2()[0];
    // A rate of 40 over 1.5 s keeps about 60 alive, so more than 40 shows that the emitter runs
    // steadily.
    ASSERT_GT(e.particles.size(), 40u);
    for (const EffectParticle& q : e.particles) {
      const Vec3 at = ParticleSystem::WorldPosition(e, q);
      // Where it would be without gravity, then how far gravity took it.
      const float fall = c.gravity * q.age * q.age / 2;
      // Adding the fall back leaves only the birth place and the straight flight, which the reach
      // below can bound.
      const Vec3 unfallen = at + Vec3{0, 0, fall};
      // The farthest birth place is a corner of the rectangle: width 40 and length 10 give
      // hypot(20, 5), about 20.6.
      const float area = std::hypot(c.width / 2, c.length / 2);
      const float reach = area + c.speed * (1 + c.variation) * q.age;
      // Gravity is applied in steps, so the simulated fall strays from g * age * age / 2 by an
      // amount that grows with gravity, step and age.
      const float slack = 1e-3f + std::fabs(c.gravity) * ParticleSystem::kStep * q.age;
      EXPECT_LE(Length(unfallen - pivot), reach + slack) << "speed " << c.speed;
      // Gravity does not act along x, so this bound takes the position as it is; the width is the
      // side that lies along x.
      EXPECT_LE(std::fabs(at.x - pivot.x),
                c.width / 2 + c.speed * (1 + c.variation) * q.age + slack);
      // With no latitude the launch is straight up, so the height gained is at least the full
      // speed times the age.
      if (c.latitude == 0) {
        EXPECT_GE(unfallen.z - pivot.z, c.speed * q.age - slack);
      }
      farthest = std::max(farthest, Length(at - pivot));
    }
    // They do go somewhere: some particle is well out.
    const float oldest = e.particles.front().age;
    // The front particle is taken as the oldest. In the first case it has flown for nearly 1.5 s
    // at 100, so some particle must be more than about 75 away; a system that left them all at the
    // pivot would meet the upper bounds alone.
    const float expected = std::max(c.speed * oldest, std::fabs(c.gravity) * oldest * oldest / 2);
    EXPECT_GT(farthest, 0.5f * std::max(expected, c.width / 4));
  }
}

// With squirt on, a key's value is a number of particles released at once, not a rate. The
// lifespan of 100 s lets none die, so the counts add up: 5, then 5 + 7, then 5 + 7 + 3.
TEST(Particles, SquirtEmitsTheWholeRateAtEachKey) {
  Pre2Settings p;
  p.lifeSpan = 100;
  p.squirt = 1;
  p.tracks = FloatKeys("KP2E", 0, {{0, 5}, {500, 7}, {2000, 3}});
  Loaded squirt(Pre2Model(p));
  ParticleSystem effects(squirt.model);
  struct Case {
    std::int32_t frame;
    std::size_t live;
  };
  // Frames 499 and 1999 come just before or well after a key, where a key released more than once
  // would show as a higher count.
  for (const Case c : {Case{10, 5}, Case{499, 5}, Case{600, 12}, Case{1999, 12}, Case{2500, 15}}) {
    effects.Simulate(kStand, c.frame);
    EXPECT_EQ(effects.LiveCount(), c.live) << "frame " << c.frame;
  }
  // The same track on an emitter that does not squirt: a rate per second.
  p.squirt = 0;
  Loaded steady(Pre2Model(p));
  ParticleSystem flowing(steady.model);
  flowing.Simulate(kStand, 1000);
  // Line type 0 holds each key until the next: half a second at 5 and half at 7 make about 6
  // particles.
  EXPECT_NEAR(static_cast<double>(flowing.LiveCount()), 0.5 * 5 + 0.5 * 7, 1.5);
}

TEST(Particles, ModelSpaceParticlesMoveWithTheirNode) {
  // The node slides from x 0 to x 1000 over the first second; the
  // particles stand still where they are born.
  Pre2Settings p;
  p.lifeSpan = 2;
  p.emissionRate = 30;
  p.nodeTracks.Append(MdxBuilder()
                          .Tag("KGTR")
                          .I32s({2, 1, -1})
                          .I32(0)
                          .F32s({0, 0, 0})
                          .I32(1000)
                          .F32s({1000, 0, 0}));
  Loaded world(Pre2Model(p));
  // This flag is the only difference between the two models, and both systems use the default
  // seed, so particle i is the same one in both.
  p.flags |= 0x80000;
  Loaded local(Pre2Model(p));
  ParticleSystem left(world.model), carried(local.model);
  left.Simulate(kStand, 1000);
  carried.Simulate(kStand, 1000);
  // The loop below reads both lists with one index, so their lengths must match before it starts.
  ASSERT_EQ(left.LiveCount(), carried.LiveCount());
  const std::vector<Vec3> a = Positions(left), b = Positions(carried);
  ASSERT_GT(a.size(), 20u);
  float lowest = 1e9f, highest = -1e9f;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Born where the node was: spread along the path it took.
    lowest = std::min(lowest, a[i].x);
    highest = std::max(highest, a[i].x);
    // At 1000 ms a particle of age 0.3 was born at 700 ms, when the node stood at x 700. The
    // tolerance of 20 is 20 ms of the node's travel.
    EXPECT_NEAR(a[i].x, 1000 * (1 - left.Pre2()[0].particles[i].age), 20);
    // Carried along: all where the node is now.
    EXPECT_NEAR(b[i].x, 1000, 1e-2f);
  }
  EXPECT_LT(lowest, 100);
  EXPECT_GT(highest, 900);
}

TEST(Particles, ModelSpaceGravityStillPullsDownTheWorld) {
  // The node is turned upside down (half a turn about x): its own -z is the
  // world's +z, yet its particles fall.
  Pre2Settings p;
  p.flags |= 0x80000;
  p.gravity = 100;
  p.lifeSpan = 1;
  p.emissionRate = 20;
  p.nodeTracks.Append(MdxBuilder().Tag("KGRT").I32s({1, 0, -1}).I32(0).F32s({1, 0, 0, 0}));
  Loaded m(Pre2Model(p));
  ParticleSystem effects(m.model);
  effects.Simulate(kStand, 2000);
  const auto& e = effects.Pre2()[0];
  ASSERT_FALSE(e.particles.empty());
  for (const EffectParticle& q : e.particles) {
    const Vec3 at = ParticleSystem::WorldPosition(e, q);
    // A particle just born may still be at the pivot, so only a rise above it is ruled out here.
    EXPECT_LE(at.z, 1e-3f);
    if (q.age > 0.5f) {
      // After half a second the fall is at least 100 * 0.25 / 2 = 12.5; the factor 0.8 asks for 10
      // and leaves room for the stepped simulation.
      EXPECT_LT(at.z, -100 * 0.25f / 2 * 0.8f);
    }
  }
}

// The same emitter runs with and without the line flag. The cone has to leave the plane for the
// flat result to mean anything, and at latitude 60 and speed 100 it can reach about 86 sideways
// within its life.
TEST(Particles, LineEmitterKeepsItsParticlesInTheNodesXZPlane) {
  Pre2Settings p;
  p.speed = 100;
  p.latitude = 60;
  p.lifeSpan = 1;
  p.emissionRate = 60;
  Loaded cone(Pre2Model(p));
  p.flags |= 0x20000;
  Loaded line(Pre2Model(p));
  ParticleSystem spread(cone.model), flat(line.model);
  spread.Simulate(kStand, 2000);
  flat.Simulate(kStand, 2000);
  float spreadY = 0, flatY = 0, flatX = 0;
  for (const Vec3& v : Positions(spread)) spreadY = std::max(spreadY, std::fabs(v.y));
  for (const Vec3& v : Positions(flat)) {
    flatY = std::max(flatY, std::fabs(v.y));
    flatX = std::max(flatX, std::fabs(v.x));
  }
  EXPECT_LT(flatY, 1e-3f);
  EXPECT_GT(flatX, 30);  // the latitude still tilts them, both ways along x
  EXPECT_GT(spreadY, 30);
}

TEST(Particles, TheSeedDecidesTheDump) {
  Pre2Settings p;
  p.speed = 30;
  p.variation = 0.5f;
  p.latitude = 45;
  p.width = 20;
  p.length = 20;
  p.emissionRate = 25;
  Loaded m(Pre2Model(p));
  // Each call builds a new system, so the random numbers start again from the seed and nothing
  // carries over between dumps.
  const auto dump = [&](std::uint32_t seed) {
    ParticleSystem effects(m.model, seed);
    effects.Simulate(kStand, 1234);
    return ParticleDumpText(effects);
  };
  const std::string first = dump(1);
  // Two empty dumps would be equal as well, so the comparison needs some text first.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, dump(1));
  EXPECT_NE(first, dump(2));
  EXPECT_NE(dump(2), dump(77));
  // A second emitter of another model with the same seed draws other numbers
  // than the first emitter: each has a generator of its own.
  EXPECT_NE(EmitterRandom(1, "PRE2", 0).Next(), EmitterRandom(1, "PRE2", 1).Next());
  // The chunk tag counts as well as the index, so the first emitters of two kinds do not share
  // their numbers.
  EXPECT_NE(EmitterRandom(1, "PRE2", 0).Next(), EmitterRandom(1, "RIBB", 0).Next());
}

// Ten a second for one second, none dying, gives 10 when visible throughout. The third case is
// stored as linear but holds from key to key: it emits until frame 500 and gives 5, where a blend
// would sink to 0.75 by frame 125 and leave about one.
TEST(Particles, VisibilityOfTheEmitterAndItsParentsGatesEmission) {
  struct Case {
    MdxBuilder own, parent;
    std::size_t live;  // at frame 1000 with rate 10, lifespan 10
  };
  Case cases[] = {
      {MdxBuilder(), MdxBuilder(), 10},
      {FloatKeys("KP2V", 0, {{0, 0}}), MdxBuilder(), 0},
      {FloatKeys("KP2V", 1, {{0, 1}, {500, 0}}), MdxBuilder(), 5},
      // 0.75 itself is hidden
      {FloatKeys("KP2V", 0, {{0, 0.75f}}), MdxBuilder(), 0},
  };
  for (Case& c : cases) {
    Pre2Settings p;
    p.lifeSpan = 10;
    p.tracks = c.own;
    Loaded m(Pre2Model(p));
    ParticleSystem effects(m.model);
    effects.Simulate(kStand, 1000);
    EXPECT_NEAR(static_cast<double>(effects.LiveCount()), static_cast<double>(c.live), 1);
  }
  // A hidden parent hides its children: the parent here is a second
  // emitter, hidden by its own track.
  Pre2Settings p;
  p.lifeSpan = 10;
  MdxBuilder hidden;
  hidden.Append(FloatKeys("KP2V", 0, {{0, 0}}));
  MdxBuilder builder;
  builder.Header(4, 800).Chunk("MODL", ModlBody("effect"));
  builder.Chunk(
      "SEQS",
      MdxBuilder().Text("Stand", 80).I32s({0, 10000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0, 0, 0, 0}));
  builder.Chunk("PIVT", MdxBuilder().F32s({0, 0, 0, 0, 0, 0}));
  // The child has id 0 and names node 1 as its parent, so it stands in the file before the parent
  // that hides it. It has no visibility track of its own; the parent's is the only reason for its
  // count of 0.
  builder.Chunk("PRE2", MdxBuilder()
                            .Append(Pre2Record(NodeRecord("Child", 0, 1, 0x1000), Pre2FieldsOf(p)))
                            .Append(Pre2Record(NodeRecord("Parent", 1, -1, 0x1000), Pre2FieldsOf(p),
                                               hidden)));
  Loaded m(builder.Build());
  // Both emitters are read by index below, so a missing one must stop the test here.
  ASSERT_EQ(m.model.pre2.emitters.size(), 2u);
  ParticleSystem effects(m.model);
  effects.Simulate(kStand, 1000);
  EXPECT_EQ(effects.Pre2()[0].particles.size(), 0u);
  EXPECT_EQ(effects.Pre2()[1].particles.size(), 0u);
}

// Bad lifespans and rates must yield no particle at all, while huge but valid ones must fill the
// cap of 500 exactly.
TEST(Particles, HostileValuesNeitherHangNorGrow) {
  struct Case {
    const char* what;
    float life, rate;
    std::size_t atMost;
  };
  const Case cases[] = {
      {"lifespan 0", 0, 100, 0},
      {"negative lifespan", -5, 100, 0},
      {"NaN lifespan", kNaN, 100, 0},
      {"NaN rate", 1, kNaN, 0},
      {"infinite rate", 1, std::numeric_limits<float>::infinity(), 0},
      {"negative rate", 1, -100, 0},
      {"rate 1e9, huge lifespan", 1e30f, 1e9f, 500},
      {"rate 1e9", 1, 1e9f, 500},
  };
  for (const Case& c : cases) {
    Pre2Settings p;
    p.lifeSpan = c.life;
    p.emissionRate = c.rate;
    p.speed = 1e30f;
    p.middleTime = kNaN;
    p.tailLength = kNaN;
    p.rows = 0;
    p.columns = 0;
    p.textureId = 1000;
    Loaded m(Pre2Model(p));
    ParticleSystem effects(m.model, 1, 500);
    const auto start = std::chrono::steady_clock::now();
    // This is about 24.8 days of effect time, so a simulation doing work for every particle ever
    // due would not finish within the limit.
    effects.Simulate(kStand, std::numeric_limits<std::int32_t>::max());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(effects.LiveCount(), c.atMost) << c.what;
    EXPECT_LT(seconds, 30) << c.what;
    if (c.atMost > 0) {
      EXPECT_EQ(effects.LiveCount(), 500u) << c.what << ": the cap is met";
      // HeldBack counts births refused for want of room, so it rises only where the cap was met;
      // in the other cases nothing was due in the first place.
      EXPECT_GT(effects.HeldBack(), 0u) << c.what;
    } else {
      EXPECT_EQ(effects.HeldBack(), 0u) << c.what;
    }
    ParticleDumpText(effects);  // prints, whatever the values
  }
}

// NaN, negative values and fractions below one release nothing. Fractions are not saved up either:
// three keys of 0.5 still leave 0, not 1. Infinite and huge values stop at the cap of 300.
TEST(Particles, SquirtKeysOfNoSizeOrEveryQuantityStayWithinTheCap) {
  struct Case {
    float value;
    std::size_t live;
  };
  for (const Case c : {Case{kNaN, 0}, Case{-5, 0}, Case{0.5f, 0},
                       Case{std::numeric_limits<float>::infinity(), 300}, Case{1e30f, 300}}) {
    Pre2Settings p;
    p.squirt = 1;
    p.lifeSpan = 1000;
    p.tracks = FloatKeys("KP2E", 0, {{0, c.value}, {100, c.value}, {5000, c.value}});
    Loaded m(Pre2Model(p));
    ParticleSystem effects(m.model, 1, 300);
    effects.Simulate(kStand, 6000);
    EXPECT_EQ(effects.LiveCount(), c.live) << "keys of " << c.value;
    // Compares two truths: births are held back exactly in the cases that have live particles.
    EXPECT_EQ(effects.HeldBack() > 0, c.live > 0) << "keys of " << c.value;
  }
}

TEST(Particles, ABindPoseEmitsAtTheStoredValues) {
  Pre2Settings p;
  p.pivot = {5, 6, 7};
  p.emissionRate = 10;
  p.lifeSpan = 1;
  p.tracks = FloatKeys("KP2E", 0, {{0, 1000}});  // a track does not count at rest
  Loaded m(Pre2Model(p));
  ParticleSystem effects(m.model);
  effects.Simulate(kBindPose, 3000);
  // The stored rate of 10 over a life of 1 s leaves 10; had the track counted, there would be
  // about 1000.
  EXPECT_NEAR(static_cast<double>(effects.LiveCount()), 10, 2);
  for (const Vec3& v : Positions(effects)) {
    EXPECT_FLOAT_EQ(v.x, 5);
    EXPECT_FLOAT_EQ(v.y, 6);
    EXPECT_FLOAT_EQ(v.z, 7);
  }
}

// PlayTo carries on from the frame before as long as the sequence is the same and time moves
// forward; otherwise it starts over. The rates of 100 in Stand and 10 at rest tell from the count
// alone which one ran.
TEST(Particles, PlayingOnFrameByFrameKeepsTheEffectsGoing) {
  Pre2Settings p;
  p.emissionRate = 10;  // at rest
  p.lifeSpan = 1;
  p.tracks = FloatKeys("KP2E", 0, {{0, 100}});  // while Stand plays
  Loaded m(Pre2Model(p));
  ParticleSystem effects(m.model);
  // A view's frames, 33 ms apart: the particles live on from frame to frame.
  for (std::int32_t frame = 0; frame <= 2000; frame += 33) effects.PlayTo(kStand, frame);
  // The last frame played is 1980, well past one lifespan, so 100 a second have settled at about
  // 100.
  EXPECT_NEAR(static_cast<double>(effects.LiveCount()), 100, 3);
  for (const EffectParticle& q : effects.Pre2()[0].particles) EXPECT_LT(q.age, 1);
  // The sequence came round again: it starts over.
  effects.PlayTo(kStand, 100);
  // A tenth of a second at 100 gives 10; particles kept from before the jump back would leave far
  // more.
  EXPECT_NEAR(static_cast<double>(effects.LiveCount()), 10, 2);
  // Fills the system again with Stand's particles, so that the next count shows whether they were
  // dropped.
  effects.PlayTo(kStand, 2000);
  // Another sequence (the bind pose here, at its stored rate): over too.
  effects.PlayTo(kBindPose, 2100);
  // Ten particles at a rate of 10 take a full second of emission, so the new sequence is run up to
  // its frame and not begun empty there.
  EXPECT_NEAR(static_cast<double>(effects.LiveCount()), 10, 2);
}

TEST(Particles, EmittersOfOtherModelsAndEffectFilesAreNamedAsNotDrawn) {
  const auto model = [](int prem, int corn) {
    MdxBuilder b;
    b.Header(4, 1000).Chunk("MODL", ModlBody("undrawn"));
    MdxBuilder prems, corns;
    for (int i = 0; i < prem; ++i) prems.Append(PremRecord(NodeRecord("P", i, -1, 0x1000)));
    // The ids go on after those of the PREM nodes, so no two nodes of the model share one.
    for (int i = 0; i < corn; ++i) corns.Append(CornRecord(NodeRecord("C", prem + i, -1, 0x1000)));
    if (prem) b.Chunk("PREM", prems);
    if (corn) b.Chunk("CORN", corns);
    return b.Build();
  };
  struct Case {
    int prem, corn;
    const char* text;
  };
  // The cases cover the empty text, singular and plural, and both reasons joined after a single
  // total, 2 + 1 = 3.
  for (const Case c : {Case{0, 0, ""}, Case{1, 0, "1 emitter not drawn: other models"},
                       Case{0, 2, "2 emitters not drawn: effect files"},
                       Case{2, 1, "3 emitters not drawn: other models, effect files"}}) {
    Loaded m(model(c.prem, c.corn));
    ASSERT_EQ(m.model.prem.emitters.size(), static_cast<std::size_t>(c.prem));
    ASSERT_EQ(m.model.corn.emitters.size(), static_cast<std::size_t>(c.corn));
    EXPECT_EQ(UndrawnEmittersText(m.model), c.text);
  }
}

// A pair is born at the pivot's height along y, from 2 - 3 = -1 to 2 + 5 = 7, and keeps that span
// of 8 while it falls along z: at age 0.5 by 5, from 3 to -2.
TEST(Ribbons, PairsSpanTheHeightsLiveTheLifespanAndFall) {
  RibbonSettings r;
  r.pivot = {1, 2, 3};
  r.heightAbove = 5;
  r.heightBelow = 3;
  r.emissionRate = 30;
  r.lifeSpan = 1;
  r.gravity = 40;
  Loaded m(RibbonModel(r));
  ParticleSystem effects(m.model);
  effects.Simulate(kStand, 2500);
  const auto& e = effects.Ribbons()[0];
  EXPECT_NEAR(static_cast<double>(e.pairs.size()), 30, 2);
  // Each pair counts as two live particles, one for either edge of the ribbon.
  EXPECT_EQ(effects.LiveCount(), 2 * e.pairs.size());
  ASSERT_FALSE(e.pairs.empty());
  for (const RibbonPair& q : e.pairs) {
    const float fall = 40 * q.age * q.age / 2;
    EXPECT_NEAR(q.above.y - q.below.y, 8, 1e-4f);
    EXPECT_NEAR(q.above.y, 2 + 5, 1e-4f);
    EXPECT_NEAR(q.above.x, 1, 1e-4f);
    EXPECT_NEAR(q.above.z, 3 - fall, 40 * ParticleSystem::kStep * q.age + 1e-3f);
    EXPECT_FLOAT_EQ(q.colour.x, 1);
    EXPECT_FLOAT_EQ(q.colour.y, 0.5f);
    EXPECT_FLOAT_EQ(q.colour.z, 0.25f);
    EXPECT_FLOAT_EQ(q.alpha, 0.5f);
  }
}

TEST(Ribbons, TracksAtEmissionStayWithThePair) {
  RibbonSettings r;
  // Longer than the 1.4 s simulated, so every pair emitted is still there to be checked.
  r.lifeSpan = 2;
  r.emissionRate = 20;
  r.tracks.Append(FloatKeys("KRAL", 0, {{0, 0.25f}, {500, 1}}));
  r.tracks.Append(FloatKeys("KRVS", 0, {{0, 1}, {800, 0}, {1000, 1}}));
  Loaded m(RibbonModel(r));
  ParticleSystem effects(m.model);
  effects.Simulate(kStand, 1400);
  const auto& e = effects.Ribbons()[0];
  std::size_t strips = 0;
  for (const RibbonPair& q : e.pairs) {
    const float bornAt = 1.4f - q.age;
    // A pair keeps the alpha of its birth, 0.25 before frame 500 and 1 after, however old it
    // grows. The small margin keeps rounding in the age from putting a pair born at frame 500 on
    // the wrong side.
    EXPECT_FLOAT_EQ(q.alpha, bornAt < 0.5f - 1e-3f ? 0.25f : 1) << "born at " << bornAt;
    // The track hides the ribbon from 800 to 1000; 20 ms are left out at either end for the
    // simulation's step.
    EXPECT_FALSE(bornAt > 0.82f && bornAt < 0.98f) << "left while hidden, at " << bornAt;
    // startsStrip adds as 0 or 1, which counts the breaks: pairs on either side of the hidden
    // stretch must not be joined.
    strips += q.startsStrip;
  }
  EXPECT_EQ(strips, 2u);  // the start, and again after the hidden stretch
}

}  // namespace
}  // namespace quarvel::test
