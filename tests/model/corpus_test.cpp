// Every shared sample model: it loads, it saves back chunk for chunk and
// byte for byte, and no truncation of it and no stray tail makes a load or
// a save go wrong. Each file is its own test, so they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// The layout this program reads; files of later versions add fields it
// keeps as bytes without reading them.

std::vector<std::string> SamplesOrNone() {
  std::vector<std::string> files = SampleFiles();
  if (files.empty()) files.push_back("");  // one test that says why it skipped
  return files;
}

class Corpus : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam().empty()) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR;
    file_ = ReadFile(GetParam());
    ASSERT_GE(file_.size(), 16u);
  }

  // Loads bytes into a fresh model and tree and returns the save.
  static Bytes LoadAndSave(Model& model, const Bytes& bytes) {
    TreeStore tree;
    model.Load(bytes.data(), bytes.size(), tree);
    return model.SaveBytes();
  }

  Bytes file_;
};

std::string Describe(const ChunkSpan& c) {
  return c.tag + " (" + std::to_string(c.bytes.size()) + " bytes)";
}

TEST_P(Corpus, LoadsWhole) {
  Model model;
  TreeStore tree;
  model.Load(file_.data(), file_.size(), tree);
  // Not even a notice: every version of the game's own tools reads whole.
  EXPECT_TRUE(model.LoadFindings().empty()) << model.LoadMessage();
}

// The save holds the header and every chunk of the file exactly once,
// byte for byte; only the order may change, to the order of a save.
TEST_P(Corpus, SaveGivesBackEveryChunk) {
  const std::vector<ChunkSpan> in = TopLevelChunks(file_);
  std::size_t framed = 16;
  for (const auto& c : in) framed += c.bytes.size();
  ASSERT_EQ(framed, file_.size()) << "the sample is not a run of whole chunks";

  Model model;
  const Bytes saved = LoadAndSave(model, file_);
  EXPECT_TRUE(std::equal(file_.begin(), file_.begin() + 16, saved.begin()));
  std::vector<ChunkSpan> out = TopLevelChunks(saved);
  for (const auto& c : in) {
    auto match = std::find_if(out.begin(), out.end(), [&](const ChunkSpan& o) {
      return o.tag == c.tag && o.bytes == c.bytes;
    });
    if (match == out.end()) {
      ADD_FAILURE() << "the save lacks or changed " << Describe(c);
      continue;
    }
    out.erase(match);
  }
  for (const auto& extra : out) ADD_FAILURE() << "the save has an extra " << Describe(extra);
  EXPECT_EQ(saved.size(), file_.size());
}

TEST_P(Corpus, SecondRoundGivesTheSameBytes) {
  Model first;
  const Bytes saved = LoadAndSave(first, file_);
  Model second;
  const Bytes savedAgain = LoadAndSave(second, saved);
  EXPECT_EQ(second.LoadDamage().found, first.LoadDamage().found) << second.LoadMessage();
  EXPECT_TRUE(saved == savedAgain) << saved.size() << " bytes saved, then " << savedAgain.size();
}

// A sample's sizes are already right, so an update changes nothing but the
// header's model size, which becomes the file's length.
TEST_P(Corpus, UpdateKeepsTheSizesOfAWholeFile) {
  Model model;
  const Bytes saved = LoadAndSave(model, file_);
  RecordingNotifier notifier;
  const std::int32_t modelSize = model.UpdateSizes(notifier);
  const Bytes updated = model.SaveBytes();
  EXPECT_EQ(modelSize, static_cast<std::int64_t>(file_.size()));
  ASSERT_EQ(updated.size(), saved.size());
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 8, updated.begin()));
  EXPECT_TRUE(std::equal(saved.begin() + 12, saved.end(), updated.begin() + 12));
  for (const auto& box : notifier.boxes) {
    // "old->new": the same number twice
    const auto arrow = box.text.find("->");
    ASSERT_NE(arrow, std::string::npos) << box.text;
    EXPECT_EQ(box.text.substr(0, arrow), box.text.substr(arrow + 2));
    EXPECT_EQ(box.caption, "Geos");
  }
}

// Cut lengths: every length up to 4 KiB; around every chunk boundary the
// cut at it, one byte before it, inside the next tag's size field and just
// after it; and a stride that meets every remainder of 4, about 64 cuts but
// at most 32 MiB of cut files, so that the largest sample stays within
// seconds under the sanitizers.
std::set<std::size_t> CutLengths(std::size_t whole, const std::set<std::size_t>& boundaries) {
  std::set<std::size_t> cuts;
  for (std::size_t n = 0; n < std::min<std::size_t>(whole, 4097); ++n) cuts.insert(n);
  for (std::size_t b : boundaries)
    for (std::size_t n : {b - 1, b, b + 4, b + 6})
      if (n < whole) cuts.insert(n);
  const std::size_t stride = std::max<std::size_t>(4097, whole / 64) | 1;
  std::size_t budget = std::size_t{32} << 20;
  for (std::size_t n = 4097; n < whole && n <= budget; n += stride) {
    cuts.insert(n);
    budget -= n;
  }
  return cuts;
}

// A cut file loads and saves without a fault, and the saved bytes load
// again. The load says the file was read in part unless the cut falls
// between two chunks, or leaves only 1 to 3 bytes of the next one, which
// match no tag and are stepped over.
TEST_P(Corpus, EveryTruncationLoadsAndSaves) {
  Model whole;
  LoadAndSave(whole, file_);
  std::set<std::size_t> boundaries = {16};
  std::size_t at = 16;
  for (const auto& c : TopLevelChunks(file_)) boundaries.insert(at += c.bytes.size());
  // Whole chunks, then nothing or too little of the next to be a tag.
  auto endsBetweenChunks = [&](std::size_t n) {
    auto b = boundaries.upper_bound(n);
    return b != boundaries.begin() && n - *std::prev(b) < 4;
  };

  // One tree takes many short loads, as a window does when file after file
  // is opened into it; it starts afresh once it grows large.
  auto tree = std::make_unique<TreeStore>();
  std::vector<std::size_t> silent, flagged;
  for (std::size_t n : CutLengths(file_.size(), boundaries)) {
    if (tree->Count() > 200000) tree = std::make_unique<TreeStore>();
    Model model;
    model.Load(file_.data(), n, *tree);
    const Bytes saved = model.SaveBytes();
    Model again;
    again.Load(saved.data(), saved.size(), *tree);
    if (whole.LoadDamage().found) continue;  // the whole file is already read in part
    const bool betweenChunks = endsBetweenChunks(n);
    if (model.LoadDamage().found == betweenChunks) (betweenChunks ? flagged : silent).push_back(n);
  }
  auto firstFew = [](const std::vector<std::size_t>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size() && i < 8; ++i) s.append(" ").append(std::to_string(v[i]));
    return s;
  };
  EXPECT_TRUE(silent.empty()) << silent.size() << " cuts inside a chunk load without a word, at"
                              << firstFew(silent);
  EXPECT_TRUE(flagged.empty()) << flagged.size() << " cuts between chunks report damage, at"
                               << firstFew(flagged);
}

// Bytes after the last chunk are all kept: stray bytes, a whole unrecognised
// chunk, and a recognised tag whose size runs past the end (which is damage).
TEST_P(Corpus, StrayTailsAfterTheLastChunk) {
  Model plain;
  const Bytes saved = LoadAndSave(plain, file_);
  const bool wholeFile = !plain.LoadDamage().found;
  struct Tail {
    const char* what;
    Bytes bytes;
    bool damage;
  };
  const Tail tails[] = {
      {"one zero byte", {0}, false},
      {"three bytes", {1, 2, 3}, false},
      {"four zero bytes of padding", {0, 0, 0, 0}, false},
      {"a word of ones", {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"a lowercase tag and a size", {'a', 'b', 'c', 'd', 4, 0, 0, 0, 'w', 'x', 'y', 'z'}, false},
      {"a whole unrecognised chunk", {'T', 'X', 'A', 'N', 4, 0, 0, 0, 1, 2, 3, 4}, false},
      {"a MTLS tag with a huge size", {'M', 'T', 'L', 'S', 0xFF, 0xFF, 0xFF, 0x7F}, true},
      {"a GEOS tag and no size", {'G', 'E', 'O', 'S'}, true},
  };
  for (const Tail& tail : tails) {
    SCOPED_TRACE(tail.what);
    Bytes file = file_;
    file.insert(file.end(), tail.bytes.begin(), tail.bytes.end());
    Model model;
    const Bytes withTail = LoadAndSave(model, file);
    EXPECT_EQ(withTail.size(), saved.size() + tail.bytes.size());
    EXPECT_NE(std::search(withTail.begin(), withTail.end(), tail.bytes.begin(), tail.bytes.end()),
              withTail.end());
    if (wholeFile) {
      EXPECT_EQ(model.LoadDamage().found, tail.damage) << model.LoadMessage();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, Corpus, ::testing::ValuesIn(SamplesOrNone()),
                         [](const auto& info) {
                           std::string name =
                               info.param.empty()
                                   ? "none"
                                   : std::filesystem::path(info.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quarvel::test
