// The effects: emitters whose particles or ribbon points cannot show, or
// that would keep more alive than the view draws.
#include <cmath>
#include <cstdio>

#include "check_parts.h"
#include "model.h"
#include "particles.h"

namespace quarvel::check_detail {

namespace {

// Formats with %g, six significant digits and no trailing zeros: 2.0 becomes "2", 0.25 stays
// "0.25" and 1234567 becomes "1.23457e+06". The longest such text fits well within the 32 bytes.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The highest rate the emitter reaches: its stored one or a key's.
double HighestRate(float stored, const FloatTrack* track) {
  // A stored rate that is NaN or infinite counts as 0, and such keys are passed over, so the
  // result is finite. A stored 100 with keys of 50 and 400 gives 400; with a null track it gives
  // 100.
  double highest = std::isfinite(stored) ? stored : 0;
  if (track != nullptr)
    for (const auto& key : track->keys)
      if (std::isfinite(key.value[0])) highest = std::max(highest, double{key.value[0]});
  return highest;
}

void CheckLifespan(float life, const Where& where, std::string_view what, FindingList& out) {
  // Written as "greater than zero" so that NaN, for which the comparison is false, is reported
  // along with zero and negative lifespans. An infinite lifespan passes.
  if (life > 0) return;
  out.Add(CheckLevel::kWarning, where,
          "Its lifespan is " + Number(life) + " s: its " + std::string(what) +
              " die as they are left, so nothing of it shows.");
}

void CheckCells(std::uint32_t rows, std::uint32_t columns, const Where& where, FindingList& out) {
  // One zero is enough for a finding, since the number of cells is rows times columns: 4 rows and
  // 0 columns leave none.
  if (rows != 0 && columns != 0) return;
  out.Add(CheckLevel::kWarning, where,
          "Its texture is cut into " + std::to_string(rows) + " rows and " +
              std::to_string(columns) +
              " columns: there is no cell to draw with (this program draws the whole texture).");
}

void CheckCrowd(double alive, const Where& where, FindingList& out) {
  const auto cap = static_cast<double>(ParticleSystem::kDefaultCap);
  // The negated comparison also returns for NaN, and a count exactly at the cap is no finding.
  if (!(alive > cap)) return;
  out.Add(CheckLevel::kWarning, where,
          "At its highest emission rate and its lifespan about " + Number(alive) +
              " particles live at once, more than the " + Number(cap) +
              " this program keeps for a model: the rest are not drawn.");
}

}  // namespace

void CheckEffects(const Model& model, FindingList& out) {
  for (std::size_t i = 0; i < model.pre2.emitters.size(); ++i) {
    const ParticleEmitter2& e = model.pre2.emitters[i];
    // The tree shows PRE2 as its bytes: the chunk is the place to find.
    const Where where{NamedPlace("PRE2", i, e.node.name), "PRE2", Locator::Chunk("PRE2")};
    CheckLifespan(e.lifeSpan, where, "particles", out);
    CheckCells(e.rows, e.columns, where, out);
    // A lifespan of zero or less already has its finding. The estimate is rate times lifespan: 500
    // a second for 2 s is 1000 alive. An infinite lifespan is replaced by 1e300, which still puts
    // any positive rate over the cap but makes a rate of 0 give 0, where infinity would give NaN.
    if (e.lifeSpan > 0)
      CheckCrowd(
          HighestRate(e.emissionRate, e.hasEmissionRateTrack ? &e.emissionRateTrack : nullptr) *
              (std::isfinite(e.lifeSpan) ? double{e.lifeSpan} : 1e300),
          where, out);
  }
  for (std::size_t i = 0; i < model.ribb.emitters.size(); ++i) {
    const RibbonEmitter& e = model.ribb.emitters[i];
    // Unlike PRE2 above, a ribbon finding can point at the emitter's own record and not just at
    // the chunk.
    const Where where{NamedPlace("RIBB", i, e.node.name), "RIBB", Locator::Chunk("RIBB").Record(i)};
    CheckLifespan(e.lifeSpan, where, "ribbon points", out);
    CheckCells(e.rows, e.columns, where, out);
    // Two points a pair.
    if (e.lifeSpan > 0)
      CheckCrowd(2.0 * e.emissionRate * (std::isfinite(e.lifeSpan) ? double{e.lifeSpan} : 1e300),
                 where, out);
  }
}

}  // namespace quarvel::check_detail
