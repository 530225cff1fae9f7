#include "fuzz_checks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mdl/mdl_load.h"
#include "mdl/mdl_save.h"
#include "model.h"
#include "model_check.h"
#include "model_pose.h"
#include "particles.h"
#include "tree/tree_store.h"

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

// Whether the record of a node chunk writes some node's tracks in another
// order than the file had them.
bool ReordersTracks(const Model& model, int kind) {
  auto any = [](const std::vector<NodeObject>& nodes) {
    return std::any_of(nodes.begin(), nodes.end(), [](const NodeObject& n) { return n.reordered; });
  };
  switch (kind) {
    case kBone:
      return std::any_of(model.bone.bones.begin(), model.bone.bones.end(),
                         [&](const Bone& b) { return any(b.nodes); });
    case kHelp:
      return any(model.help.nodes);
    case kAtch:
      return std::any_of(model.atch.attachments.begin(), model.atch.attachments.end(),
                         [&](const Attachment& a) { return any(a.nodes); });
    case kEvts:
      return std::any_of(model.evts.events.begin(), model.evts.events.end(),
                         [](const EventObject& e) { return e.node.reordered; });
    default:
      return false;
  }
}

// A load that found no damage must save the file's own bytes: the header,
// then every chunk and every stray run byte for byte, only their order
// changed to the member order. Node tracks in another order than the fixed
// one change places inside their chunk, so such a chunk holds the same
// bytes in another order.
std::string CheckNothingLost(const Model& model, const std::uint8_t* data, std::size_t size,
                             const std::vector<std::uint8_t>& saved) {
  if (saved.size() != size)
    return "an undamaged load of " + std::to_string(size) + " bytes saves " +
           std::to_string(saved.size());
  if (size < 16 || std::memcmp(saved.data(), data, 16) != 0)
    return "the header is not saved as read";
  std::size_t at = 16;
  for (const Model::Piece& piece : model.SavePieces()) {
    const std::string what = piece.kind == Model::Stray::kNone
                                 ? "the stray bytes from byte " + std::to_string(piece.offset)
                                 : "the chunk read from byte " + std::to_string(piece.offset);
    if (piece.offset == Model::Piece::kOtherFile || piece.offset + piece.length > size ||
        at + piece.length > saved.size())
      return what + " lie outside the file";
    const std::uint8_t* in = data + piece.offset;
    const std::uint8_t* out = saved.data() + at;
    if (std::memcmp(in, out, piece.length) != 0) {
      std::vector<std::uint8_t> a(in, in + piece.length), b(out, out + piece.length);
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      if (!ReordersTracks(model, piece.kind) || a != b)
        return what + " are saved changed, at byte " +
               std::to_string(at +
                              FirstDifference(std::vector<std::uint8_t>(in, in + piece.length),
                                              std::vector<std::uint8_t>(out, out + piece.length)));
    }
    at += piece.length;
  }
  if (at != saved.size()) return "the saved pieces do not add up to the save";
  return {};
}

}  // namespace

std::string CheckModelBytes(const std::uint8_t* data, std::size_t size) {
  // MDL text is read into the MDX bytes it stands for, and those go
  // through everything below; a text that cannot be read must say where.
  std::vector<std::uint8_t> fromText;
  if (mdl::IsMdlText(data, size)) {
    std::vector<Finding> findings;
    std::string error;
    if (!mdl::MdlToMdx(std::string_view(reinterpret_cast<const char*>(data), size), fromText,
                       findings, error)) {
      if (error.rfind("line ", 0) != 0) return "a text read failed without its place: " + error;
      return {};
    }
    data = fromText.data();
    size = fromText.size();
  }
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
    const std::string lost = CheckNothingLost(model, data, size, saved);
    if (!lost.empty()) return lost;
    // What a whole load saves must come back the same through a second
    // round; this runs before the size update, which changes sizes.
    Model again;
    TreeStore againTree;
    again.Load(saved.data(), saved.size(), againTree);
    if (again.LoadDamage().found)
      return "the save of an undamaged load loads with damage: " + again.LoadMessage();
    const std::vector<std::uint8_t> savedAgain = again.SaveBytes();
    if (savedAgain != saved)
      return "a second load and save changed the bytes: " + std::to_string(saved.size()) +
             " bytes became " + std::to_string(savedAgain.size()) + ", first difference at byte " +
             std::to_string(FirstDifference(saved, savedAgain));
  }

  // The MDL text of any load, damaged or not, reads back to its save.
  {
    const std::string text = mdl::SaveMdl(model);
    std::vector<std::uint8_t> back;
    std::vector<Finding> findings;
    std::string error;
    if (!mdl::MdlToMdx(text, back, findings, error)) return "the MDL text does not read: " + error;
    if (!findings.empty()) return "the MDL text reads with a finding: " + findings[0].what;
    if (back != saved)
      return "the MDL text reads back to other bytes than the save: " +
             std::to_string(saved.size()) + " bytes became " + std::to_string(back.size()) +
             ", first difference at byte " + std::to_string(FirstDifference(saved, back));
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
  const std::string drawing = sink.Finish();
  if (!drawing.empty()) return drawing;

  // The check and the pose read what the load built: every finding has a
  // place and a sentence, and a few frames of the first sequences pose
  // without a fault (the sanitizers watch).
  for (const CheckFinding& f : CheckModel(model))
    if (f.place.empty() || f.sentence.empty()) return "a check finding without a place or sentence";
  ModelPose pose(model);
  const int sequences = static_cast<int>(std::min<std::size_t>(model.seqs.sequences.size(), 3));
  for (int s = -1; s < sequences; ++s)
    for (std::int32_t frame : {0, 333, 100000}) pose.Evaluate(s, frame, frame);
  // The effects of whatever values the file holds: within their cap, and
  // printed.
  ParticleSystem effects(model, 1, 2000);
  for (int s = -1; s < std::min(sequences, 2); ++s) {
    effects.Simulate(s, 500);
    if (effects.LiveCount() > effects.Cap()) return "the effects passed their cap";
    ParticleDumpText(effects);
  }
  return {};
}

}  // namespace quarvel::fuzz
