// What the fuzz target runs over each input, shared with the plain test that
// replays the seeds and every input the fuzzer ever found fault with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarvel::fuzz {

// Loads the bytes as a model file (MDL text read into the MDX it stands
// for) and runs every operation of the model on it: the tree and its
// printed form, a save, the MDL text of the model, which must read back to
// the saved bytes, the size update, a second save, OBJ export and import,
// drawing. Where the load found no damage, the saved bytes must load again
// and save to the very same bytes. Returns what went
// wrong in plain words, or an empty text; memory faults are left to the
// sanitizers.
std::string CheckModelBytes(const std::uint8_t* data, std::size_t size);

}  // namespace quarvel::fuzz
