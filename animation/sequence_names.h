// Sequences found by a word of their names, as the game's tools name them:
// "Stand", "Stand Ready", "Stand - 2" and "stand_1" are all Stand.
#pragma once

#include <string_view>

namespace quarvel {

class Model;

// Whether `word` is one of the words of `name`, words being runs of ASCII
// letters compared without case ("Standing" holds no "Stand").
bool NameHasWord(std::string_view name, std::string_view word);

// The index of the first sequence with `word` in its name, or -1 (the bind
// pose) when none has it.
int FirstSequenceNamed(const Model& model, std::string_view word);

}  // namespace quarvel
