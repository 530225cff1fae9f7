// libFuzzer entry: any byte sequence as a model file, through every
// operation of the model. A failed check aborts, so libFuzzer keeps the
// input as a finding.
#include <cstdio>
#include <cstdlib>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = quarvel::fuzz::CheckModelBytes(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "quarvel fuzz check failed: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
