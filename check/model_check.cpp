/*
 * Checks a loaded model for faults and words what it finds as lines of text. CheckModel passes the
 * model to one check after another, and each appends to a single FindingList, so the order of the
 * calls is the order of the report. A NodeTable built before the first check gives the passes that
 * take it a shared way from an object id to a node and from a node to its place. The callers then
 * level, count and print the returned findings through the small functions at the end.
 */
#include "model_check.h"

#include <algorithm>
#include <cstring>

#include "check_parts.h"
#include "model.h"
#include "sequence_names.h"

namespace quarvel {

namespace check_detail {

void FindingList::Add(CheckLevel level, const Where& where, std::string sentence) {
  CheckFinding& f = findings_.emplace_back();
  f.level = level;
  f.place = where.place;
  f.sentence = std::move(sentence);
  // At most four bytes are copied into the five-byte array, which starts zeroed, so the tag stays
  // null-terminated. An empty tag copies nothing and leaves "".
  std::memcpy(f.chunk.data(), where.chunk.data(), std::min<std::size_t>(where.chunk.size(), 4));
  f.where = where.at;
}

std::string Quoted(const char* text, std::size_t size) {
  // Paths keep their backslashes as they are; only bytes that would break
  // a line or show nothing are written as \xNN.
  std::string out = "\"";
  for (char c : FieldText(text, size)) {
    // Where plain char is signed, bytes from 0x80 up are negative and would pass the test for
    // control bytes; the cast keeps them as they are. A newline, 0x0A, comes out as \x0a.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string RecordPlace(std::string_view tag, std::size_t index) {
  std::string place(tag);
  place += ' ';
  place += std::to_string(index);
  return place;
}

// Only exactly 1 takes the singular, so zero reads as "0 keys".
std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// ids is built from refs, so the class must declare refs first. The refs point at nodes inside the
// model, so its node vectors must not change while the table is in use.
NodeTable::NodeTable(const Model& m)
    : model(m), refs(ModelNodes(m)), ids(refs, [](const NodeRef& r) { return r.node->objectId; }) {}

std::ptrdiff_t NodeTable::IndexOf(std::int32_t objectId) const { return ids.IndexOf(objectId); }

Where NodeTable::At(std::size_t index) const {
  const NodeRef& ref = refs[index];
  const std::string_view tag = ref.tag;
  // A bone's or an attachment's node objects are parts of it.
  Locator at = Locator::Chunk(tag).Record(ref.index);
  auto partOf = [&](const std::vector<NodeObject>& nodes) {
    // Adds a part only when the node lies inside this record's own vector; its distance from the
    // first element is the part's index. Otherwise the place stays the whole record.
    if (!nodes.empty() && ref.node >= nodes.data() && ref.node < nodes.data() + nodes.size())
      at = at.Part(static_cast<std::size_t>(ref.node - nodes.data()));
  };
  if (tag == "BONE") partOf(model.bone.bones[ref.index].nodes);
  if (tag == "ATCH") partOf(model.atch.attachments[ref.index].nodes);
  return {NamedPlace(tag, ref.index, ref.node->name), tag, at};
}

void CheckLoad(const Model& model, FindingList& out) {
  const std::string message = model.LoadMessage();
  if (message.empty()) return;
  Where where{"file", "", Locator()};
  // The finding is placed in a chunk only if the first load finding carries a tag; otherwise it
  // stands for the file as a whole.
  if (!model.LoadFindings().empty() && model.LoadFindings().front().tag[0]) {
    where.chunk = model.LoadFindings().front().tag;
    where.place = std::string(where.chunk);
  }
  out.Add(model.LoadDamage().found ? CheckLevel::kError : CheckLevel::kWarning, where, message);
}

void CheckHeader(const Model& model, FindingList& out) {
  const std::int32_t v = model.version;
  if (v != 800 && v != 900 && v != 1000 && v != 1100 && v != 1200)
    out.Add(CheckLevel::kError, {"VERS", "VERS", Locator()},
            "The format version is " + std::to_string(v) +
                "; the game reads versions 800, 900, 1000, 1100 and 1200 only.");
  if (!model.present[kModl]) return;
  static constexpr const char* kAxes[] = {"x", "y", "z"};
  std::string axes;
  int inverted = 0;
  for (int i = 0; i < 3; ++i) {
    // Equal extents pass, and so does a NaN, since it compares false. With minimum (5, 0, 3) and
    // maximum (1, 2, -3), x and z are inverted and the text reads "x and z axes".
    if (!(model.modl.minimumExtent[i] > model.modl.maximumExtent[i])) continue;
    axes += (inverted ? " and " : "") + std::string(kAxes[i]);
    ++inverted;
  }
  if (inverted)
    out.Add(CheckLevel::kError, {"MODL", "MODL", Locator::Chunk("MODL")},
            "The model's minimum extent lies above its maximum on the " + axes + " " +
                (inverted == 1 ? "axis" : "axes") +
                ": the game takes its bounds from them and may leave it out of view.");
}

void CheckSequences(const Model& model, FindingList& out) {
  const auto& sequences = model.seqs.sequences;
  const Where chunk{"SEQS", "SEQS", Locator::Chunk("SEQS")};
  // The game picks a sequence by the words of its name. A model without
  // sequences is still (a doodad, an attachment); a portrait plays its
  // Portrait sequences and never stands or dies.
  bool stand = false, death = false, portrait = !sequences.empty();
  for (const Sequence& s : sequences) {
    const std::string_view name = FieldText(s.name);
    stand |= NameHasWord(name, "Stand");
    death |= NameHasWord(name, "Death");
    // A single sequence without the word Portrait clears this, and the Stand and Death warnings
    // apply again.
    portrait &= NameHasWord(name, "Portrait");
  }
  if (!sequences.empty() && !portrait) {
    if (!stand)
      out.Add(CheckLevel::kWarning, chunk,
              "No sequence is named \"Stand\": the game plays Stand whenever a unit or doodad "
              "does nothing else, and without it shows the model frozen.");
    if (!death)
      out.Add(CheckLevel::kWarning, chunk,
              "No sequence is named \"Death\": a unit or destructible with this model vanishes "
              "at once when it dies.");
  }

  std::vector<std::size_t> playable;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const Sequence& s = sequences[i];
    // A sequence of zero length fails too: start 100 and end 100 is reported. Those that fail stay
    // out of the overlap test below.
    if (s.end > s.start) {
      playable.push_back(i);
      continue;
    }
    out.Add(CheckLevel::kError,
            {NamedPlace("SEQS", i, s.name), "SEQS", Locator::Chunk("SEQS").Record(i)},
            "The sequence ends at frame " + std::to_string(s.end) + ", not after its start at " +
                std::to_string(s.start) + ": the game cannot play it.");
  }

  // In the classic format the sequences share one time line, and a track
  // finds a sequence's keys by their frames. Sharing the one frame where
  // one ends and the next begins is common and harmless.
  if (model.version != 800) return;
  // Indexes are sorted rather than sequences, so a finding still names the record's position in
  // the model. Being stable, the sort keeps sequences with the same start in record order, and the
  // later record gets the finding.
  std::stable_sort(playable.begin(), playable.end(), [&](std::size_t a, std::size_t b) {
    return sequences[a].start < sequences[b].start;
  });
  std::size_t reaching = 0;  // of those before, the one that ends last
  for (std::size_t k = 0; k < playable.size(); ++k) {
    const Sequence& s = sequences[playable[k]];
    if (k > 0 && s.start < sequences[reaching].end) {
      const Sequence& other = sequences[reaching];
      out.Add(CheckLevel::kError,
              {NamedPlace("SEQS", playable[k], s.name), "SEQS",
               Locator::Chunk("SEQS").Record(playable[k])},
              "Its frames " + std::to_string(s.start) + " to " + std::to_string(s.end) +
                  " overlap those of " + NamedPlace("SEQS", reaching, other.name) + " (" +
                  std::to_string(other.start) + " to " + std::to_string(other.end) +
                  "): the keys of the shared frames play in both.");
    }
    // Updated after the comparison, so a sequence is never held against itself. With 0 to 1000,
    // 100 to 200 and 500 to 600, the first stays the furthest reaching and the third is reported
    // against it; comparing neighbours alone would miss that, as 500 lies past 200.
    if (k == 0 || s.end > sequences[reaching].end) reaching = playable[k];
  }
}

}  // namespace check_detail

std::vector<CheckFinding> CheckModel(const Model& model) {
  using namespace check_detail;
  // A model nothing was loaded into holds nothing to find (no version
  // either); a file that only says version 0 has told of it at its load.
  if (model.version == 0 && model.LoadFindings().empty() && !model.LoadDamage().found &&
      std::none_of(model.present.begin(), model.present.end(), [](bool p) { return p; }))
    return {};
  FindingList out;
  // Built once and shared by the geoset, node and track checks.
  const NodeTable nodes(model);
  CheckLoad(model, out);
  CheckHeader(model, out);
  CheckSequences(model, out);
  CheckTexturesAndMaterials(model, out);
  CheckGeosets(model, nodes, out);
  CheckGeosetAnimations(model, out);
  CheckNodes(model, nodes, out);
  CheckTracks(model, nodes, out);
  CheckEffects(model, out);
  return out.Take();
}

std::string_view LevelName(CheckLevel level) {
  switch (level) {
    case CheckLevel::kError:
      return "error";
    case CheckLevel::kWarning:
      return "warning";
    case CheckLevel::kUnused:
      return "unused";
  }
  // Reached only by a value outside the enumeration, which is then named as the gravest level.
  return "error";
}

CheckCounts CountFindings(std::span<const CheckFinding> findings) {
  CheckCounts counts;
  for (const CheckFinding& f : findings) {
    if (f.level == CheckLevel::kError) ++counts.errors;
    if (f.level == CheckLevel::kWarning) ++counts.warnings;
    if (f.level == CheckLevel::kUnused) ++counts.unused;
  }
  return counts;
}

// The parts are joined by ": ", as in "error: VERS: The format version is 700; ...".
std::string FindingLine(const CheckFinding& f) {
  std::string line(LevelName(f.level));
  line += ": ";
  line += f.place;
  line += ": ";
  line += f.sentence;
  return line;
}

std::string SummaryLine(const CheckCounts& c) {
  return std::to_string(c.errors) + " errors, " + std::to_string(c.warnings) + " warnings, " +
         std::to_string(c.unused) + " unused";
}

}  // namespace quarvel
