#include "fuzz_checks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model.h"
#include "tree_store.h"

namespace quarvel::fuzz {

namespace {

class SilentNotifier final : public Notifier {
 public:
  void Notify(std::string_view, std::string_view) override {}
};

// Counts what Draw sends and notes the first break of the sink's protocol:
// every batch is one triangle, and each of its three vertices comes after
// its own normal.
class CountingSink final : public GeometrySink {
 public:
  void BeginTriangles() override {
    if (open_) Fault("a batch began inside another");
    open_ = true;
    corners_ = 0;
    normalPending_ = false;
  }
  void Normal(float, float, float) override {
    if (!open_) Fault("a normal outside a batch");
    if (normalPending_) Fault("two normals without a vertex between them");
    normalPending_ = true;
  }
  void Vertex(float, float, float) override {
    if (!open_) Fault("a vertex outside a batch");
    if (!normalPending_) Fault("a vertex without a normal before it");
    normalPending_ = false;
    ++corners_;
    ++vertices;
  }
  void End() override {
    if (!open_) Fault("a batch ended that had not begun");
    if (corners_ != 3) Fault("a batch of " + std::to_string(corners_) + " vertices");
    open_ = false;
    ++triangles;
  }
  // What was wrong with the drawing as a whole, or empty.
  std::string Finish() {
    if (open_) Fault("the last batch never ended");
    return fault_;
  }

  std::size_t triangles = 0;
  std::size_t vertices = 0;

 private:
  void Fault(const std::string& what) {
    if (fault_.empty()) fault_ = "drawing: " + what;
  }
  bool open_ = false;
  bool normalPending_ = false;
  int corners_ = 0;
  std::string fault_;
};

// The first offset at which two byte strings differ, for the message.
std::size_t FirstDifference(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
  const auto n = std::min(a.size(), b.size());
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first -
                                  a.begin());
}

}  // namespace

std::string CheckModelBytes(const std::uint8_t* data, std::size_t size) {
  Model model;
  TreeStore tree;
  model.Load(data, size, tree);

  std::string printed;
  tree.Print(printed);
  // Print escapes every line feed inside a text, so each item is one line.
  if (static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n')) != tree.Count())
    return "the printed tree has " +
           std::to_string(std::count(printed.begin(), printed.end(), '\n')) + " lines for " +
           std::to_string(tree.Count()) + " items";

  const std::vector<std::uint8_t> saved = model.SaveBytes();
  if (!model.LoadDamage().found) {
    // What a whole load saves must come back the same through a second
    // round; this runs before the size update, which changes sizes.
    Model again;
    TreeStore againTree;
    again.Load(saved.data(), saved.size(), againTree);
    if (again.LoadDamage().found)
      return "the save of an undamaged load loads with damage: " + again.DamageMessage();
    const std::vector<std::uint8_t> savedAgain = again.SaveBytes();
    if (savedAgain != saved)
      return "a second load and save changed the bytes: " + std::to_string(saved.size()) +
             " bytes became " + std::to_string(savedAgain.size()) + ", first difference at byte " +
             std::to_string(FirstDifference(saved, savedAgain));
  }

  SilentNotifier notifier;
  const std::int32_t newSize = model.UpdateSizes(notifier);
  const std::vector<std::uint8_t> updated = model.SaveBytes();
  std::int32_t savedSize;
  std::memcpy(&savedSize, updated.data() + 8, 4);
  if (savedSize != newSize)
    return "the save after an update holds the model size " + std::to_string(savedSize) +
           ", the update gave " + std::to_string(newSize);

  // An export read back in holds the exported positions to six decimals,
  // so exporting again prints the same lines.
  const std::string exported = model.ExportObjText();
  model.ImportObjText(std::vector<char>(exported.begin(), exported.end()));
  if (model.ExportObjText() != exported) return "an OBJ export read back in exports differently";

  CountingSink sink;
  model.Draw(sink);
  return sink.Finish();
}

}  // namespace quarvel::fuzz
