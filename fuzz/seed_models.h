// Small models built in code that start the fuzzer off: every chunk kind
// with its blocks and tracks, and the odd layouts real files carry (partial
// trailing records, a short MODL, a PVTX count that is not a multiple of
// three, unrecognised chunks, a scan limit that ends early).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::fuzz {

struct SeedModel {
  std::string name;  // also the file name in a seed folder
  std::vector<std::uint8_t> bytes;
  bool damaged = false;  // whether a load should report damage
};

std::vector<SeedModel> SeedModels();

// The smallest inputs found to break a promise of the loader (a byte lost
// on save, a sound file called damaged), built in code; each stays fixed
// because a plain test replays it.
std::vector<SeedModel> FoundFaults();

}  // namespace quarvel::fuzz
