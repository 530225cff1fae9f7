// The model check: what in a loaded model the game would draw wrong or
// crash on, what is likely a mistake, and what is dead weight, each with
// where it is and why it matters.
//
//   for (const CheckFinding& f : CheckModel(model)) puts(FindingLine(f).c_str());
//
// It reads the records only and changes nothing. Findings come in the order
// of the model's parts (the load's message first), at most one for each
// record and kind of fault: a fault of many vertices or keys is one finding
// with their count and the first of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tree/locator.h"

namespace quarvel {

class Model;

enum class CheckLevel : std::uint8_t {
  kError,    // the game draws it wrong or may crash on it
  kWarning,  // likely a mistake
  kUnused,   // dead weight: nothing uses it
};

struct CheckFinding {
  CheckLevel level = CheckLevel::kError;
  // The chunk, record index and name where there is one, and the part of
  // the record: `GEOS 3`, `BONE 12 "Bone_Head"`, `MTLS 2 layer 0 KMTA`.
  std::string place;
  std::string sentence;
  // The chunk the place lies in ("GEOS"; "" for the file as a whole).
  std::array<char, 5> chunk{};
  // The place as the tree that shows the model finds it (TreeStore::Find):
  // the record, its part and block where the finding is more precise.
  Locator where;
};

std::vector<CheckFinding> CheckModel(const Model& model);

// "error", "warning" or "unused".
std::string_view LevelName(CheckLevel level);

struct CheckCounts {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t unused = 0;
};
CheckCounts CountFindings(std::span<const CheckFinding> findings);

// "LEVEL: PLACE: sentence", as the command line prints a finding.
std::string FindingLine(const CheckFinding& finding);
// "N errors, N warnings, N unused": always these words, so that a script
// reads the line with one pattern.
std::string SummaryLine(const CheckCounts& counts);

}  // namespace quarvel
