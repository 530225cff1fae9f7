// The check's findings on effects: a lifespan that shows nothing, a
// texture of no cells, and more live particles than the view keeps, on the
// clean model with one emitter changed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "check_fixtures.h"
#include "model.h"
#include "model_check.h"

namespace quarvel::test {
namespace {

// Builds small models in memory, each with one or two emitters altered, and compares the text of
// the check's findings with the expected lines. A table pairs a change to a fresh spec with the
// findings it must give; the spec is then built to bytes, loaded into a model, checked and turned
// into lines. Bytes are patched at fixed offsets in otherwise valid records, so a finding comes
// from the patched field alone. Whole lists are compared, so an extra, lacking or reordered
// finding fails too.
std::vector<std::string> CheckLines(const Bytes& file) {
  Model model;
  // The outcome of the load is not looked at here: a load message comes back as a finding, so a
  // fixture that fails to load shows up in the lines.
  model.Load(file.data(), file.size(), nullptr);
  std::vector<std::string> lines;
  for (const CheckFinding& f : CheckModel(model)) lines.push_back(FindingLine(f));
  return lines;
}

// The emitter fields of the clean model's fixture with some words set:
// (offset in the fixed part, value).
MdxBuilder Emitter2With(std::initializer_list<std::pair<std::size_t, float>> floats,
                        std::initializer_list<std::pair<std::size_t, std::uint32_t>> words = {}) {
  // Offsets count from the start of these fields, without the node, and are not bounds-checked:
  // each must leave 4 bytes before the end. Words are written after floats and win where both name
  // one offset.
  Bytes fields = ModelSpec::Emitter2Fields(0, 1).Build();
  for (const auto& [at, v] : floats) std::memcpy(fields.data() + at, &v, 4);
  for (const auto& [at, v] : words) std::memcpy(fields.data() + at, &v, 4);
  return MdxBuilder().Append(fields);
}

// A ribbon of the fixture on material 0, with some words set (offsets in
// its fixed part).
MdxBuilder RibbonWith(std::int32_t objectId,
                      std::initializer_list<std::pair<std::size_t, float>> floats,
                      std::initializer_list<std::pair<std::size_t, std::uint32_t>> words = {}) {
  Bytes record = RibbRecord(NodeRecord("Trail", objectId, 0, 0x4000)).Build();
  // The fixed part starts 100 bytes into the record, so offset 24 lands on byte 124. This holds
  // only while the node record keeps its 96 bytes; a node with tracks would shift it.
  constexpr std::size_t kFixed = 4 + 96;
  const std::int32_t material = 0;
  // Written before the overrides, so a caller can still replace the material through offset 44.
  std::memcpy(record.data() + kFixed + 44, &material, 4);
  for (const auto& [at, v] : floats) std::memcpy(record.data() + kFixed + at, &v, 4);
  for (const auto& [at, v] : words) std::memcpy(record.data() + kFixed + at, &v, 4);
  return MdxBuilder().Append(record);
}

constexpr std::size_t kLife = 16, kRate = 20, kRows = 36, kColumns = 40;
// Counted from the ribbon's own fixed part, so these offsets fit RibbonWith only. The rate is a
// whole number here and goes in the words list, while an emitter's is a float.
constexpr std::size_t kRibbonLife = 24, kRibbonRate = 32, kRibbonRows = 36, kRibbonColumns = 40;

struct Fault {
  const char* name;
  std::function<void(ModelSpec&)> change;
  // In the order the check reports them; empty means that nothing may be found.
  std::vector<std::string> findings;
};

TEST(EffectsCheck, FindsEmittersThatShowNothingOrTooMuch) {
  const auto emitter = [](const MdxBuilder& fields, const MdxBuilder& tracks = {}) {
    return Pre2Record(NodeRecord("Sparks", 1, 0, 0x1000), fields, tracks);
  };
  const std::vector<Fault> faults = {
      {"a clean emitter and ribbon",
       [&](ModelSpec& s) {
         s.emitters2 = {emitter(Emitter2With({}))};
         s.ribbons = {RibbonWith(2, {})};
       },
       {}},
      {"a lifespan of 0",
       [&](ModelSpec& s) {
         s.emitters2 = {emitter(Emitter2With({{kLife, 0}}))};
       },
       {"warning: PRE2 0 \"Sparks\": Its lifespan is 0 s: its particles die as they are left, so "
        "nothing of it shows."}},
      {"a negative lifespan",
       [&](ModelSpec& s) {
         s.emitters2 = {emitter(Emitter2With({{kLife, -2}}))};
       },
       {"warning: PRE2 0 \"Sparks\": Its lifespan is -2 s: its particles die as they are left, so "
        "nothing of it shows."}},
      {"no rows",
       [&](ModelSpec& s) {
         s.emitters2 = {emitter(Emitter2With({}, {{kRows, 0}}))};
       },
       {"warning: PRE2 0 \"Sparks\": Its texture is cut into 0 rows and 8 columns: there is no "
        "cell to draw with (this program draws the whole texture)."}},
      {"no columns",
       [&](ModelSpec& s) {
         s.emitters2 = {emitter(Emitter2With({}, {{kColumns, 0}}))};
       },
       {"warning: PRE2 0 \"Sparks\": Its texture is cut into 4 rows and 0 columns: there is no "
        "cell to draw with (this program draws the whole texture)."}},
      {"a rate and lifespan past the cap",
       [&](ModelSpec& s) {
         // The lifespan stays the fixture's: 1e9 a second for 1.5 s gives the 1.5e+09 expected.
         s.emitters2 = {emitter(Emitter2With({{kRate, 1e9f}}))};
       },
       {"warning: PRE2 0 \"Sparks\": At its highest emission rate and its lifespan about 1.5e+09 "
        "particles live at once, more than the 100000 this program keeps for a model: the rest "
        "are not drawn."}},
      {"a rate key past the cap",
       [&](ModelSpec& s) {
         // The highest key counts, not the first or the fixed rate: 100000 at time 100, times 2 s,
         // is 200000.
         MdxBuilder rate;
         rate.Tag("KP2E").I32s({2, 0, -1}).I32(0).F32(10).I32(100).F32(100000);
         s.emitters2 = {emitter(Emitter2With({{kLife, 2}}), rate)};
       },
       {"warning: PRE2 0 \"Sparks\": At its highest emission rate and its lifespan about 200000 "
        "particles live at once, more than the 100000 this program keeps for a model: the rest "
        "are not drawn."}},
      {"just below the cap",
       [&](ModelSpec& s) {
         // 50000 times 2 s is exactly 100000, so the limit itself must pass without a finding.
         s.emitters2 = {emitter(Emitter2With({{kRate, 50000}, {kLife, 2}}))};
       },
       {}},
      {"a ribbon's lifespan, cells and crowd",
       [&](ModelSpec& s) {
         // The number after RIBB is the place in this list, not the object id: ids 1 and 2 are
         // reported as 0 and 1. The second ribbon's expected 200000 is twice 1000 s times 100.
         s.ribbons = {
             RibbonWith(1, {{kRibbonLife, 0}}, {{kRibbonRows, 0}}),
             RibbonWith(2, {{kRibbonLife, 1000}}, {{kRibbonRate, 100}, {kRibbonColumns, 0}})};
       },
       {"warning: RIBB 0 \"Trail\": Its lifespan is 0 s: its ribbon points die as they are left, "
        "so nothing of it shows.",
        "warning: RIBB 0 \"Trail\": Its texture is cut into 0 rows and 2 columns: there is no cell "
        "to draw with (this program draws the whole texture).",
        "warning: RIBB 1 \"Trail\": Its texture is cut into 4 rows and 0 columns: there is no cell "
        "to draw with (this program draws the whole texture).",
        "warning: RIBB 1 \"Trail\": At its highest emission rate and its lifespan about 200000 "
        "particles live at once, more than the 100000 this program keeps for a model: the rest "
        "are not drawn."}},
  };
  for (const Fault& f : faults) {
    ModelSpec spec;
    f.change(spec);
    EXPECT_EQ(CheckLines(spec.Build()), f.findings) << f.name;
  }
}

// NaN compares false with every number, so a plain test for a lifespan of 0 or less would let it
// through. Exactly one finding is wanted, so the particle count must not add another.
TEST(EffectsCheck, ANaNLifespanIsToldAsNoNumber) {
  ModelSpec spec;
  spec.emitters2 = {Pre2Record(NodeRecord("Sparks", 1, 0, 0x1000),
                               Emitter2With({{kLife, std::numeric_limits<float>::quiet_NaN()}}))};
  const auto lines = CheckLines(spec.Build());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Its lifespan is nan s"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace quarvel::test
