/*
 * Splits each sequence name into runs of ASCII letters and scans the model's sequences in order,
 * so the lowest index whose name holds the wanted word wins.
 */
#include "sequence_names.h"

#include "base/ascii.h"
#include "model.h"
#include "tree/text_format.h"

namespace quarvel {

bool NameHasWord(std::string_view name, std::string_view word) {
  std::size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && !IsAsciiLetter(name[i])) ++i;
    std::size_t j = i;
    while (j < name.size() && IsAsciiLetter(name[j])) ++j;
    // The run is empty only when the skip above reached the end, as after the "2" of "Stand - 2".
    if (j > i && EqualsIgnoringAsciiCase(name.substr(i, j - i), word)) return true;
    i = j;
  }
  return false;
}

int FirstSequenceNamed(const Model& model, std::string_view word) {
  const auto& sequences = model.seqs.sequences;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const Sequence& s = sequences[i];
    if (NameHasWord(FixedText(s.name.data(), s.name.size()), word)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quarvel
