// What the parts of the model check share: where a finding is, the list
// they add to, the texts of places, and one function per part of the model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "model_check.h"
#include "nodes/model_nodes.h"
#include "tree/locator.h"
#include "tree/text_format.h"

namespace quarvel {

class Model;

namespace check_detail {

struct Where {
  std::string place;
  std::string_view chunk;  // four letters, or "" for the file
  Locator at;              // the place, for the tree that shows it
};

class FindingList {
 public:
  void Add(CheckLevel level, const Where& where, std::string sentence);
  std::vector<CheckFinding> Take() { return std::move(findings_); }

 private:
  std::vector<CheckFinding> findings_;
};

// A fixed text field up to its first zero, quoted, with control bytes and
// backslashes escaped as the printed tree shows them.
std::string Quoted(const char* text, std::size_t size);
template <std::size_t n>
std::string Quoted(const std::array<char, n>& text) {
  return Quoted(text.data(), n);
}
// The text of a fixed field up to its first zero.
inline std::string_view FieldText(const char* text, std::size_t size) {
  return FixedText(text, size);
}
template <std::size_t n>
std::string_view FieldText(const std::array<char, n>& text) {
  return FieldText(text.data(), n);
}

// `TAG index`, and with a name `TAG index "name"` (no name when it is empty).
std::string RecordPlace(std::string_view tag, std::size_t index);
template <std::size_t n>
std::string NamedPlace(std::string_view tag, std::size_t index, const std::array<char, n>& name) {
  std::string place = RecordPlace(tag, index);
  if (!FieldText(name).empty()) place += " " + Quoted(name);
  return place;
}

// Whether the path ends in one of the extensions (with the dot), compared
// without case.
inline bool HasExtension(std::string_view path,
                         std::initializer_list<std::string_view> extensions) {
  for (std::string_view e : extensions) {
    if (quarvel::HasExtension(path, e)) return true;
  }
  return false;
}

// "1 vertex" / "3 vertices": a count with its noun.
std::string Count(std::size_t n, std::string_view one, std::string_view many);
// What leads the example of a fault counted `n` times: "the first: ", or
// nothing when it is the only one.
inline std::string_view TheFirst(std::size_t n) { return n == 1 ? "" : "the first: "; }
// "it" or "them", for what `n` counts.
inline std::string_view Them(std::size_t n) { return n == 1 ? "it" : "them"; }

// The node records of the model, their object ids resolved.
struct NodeTable {
  explicit NodeTable(const Model& model);
  // The index in `refs` of the first node with this id, or -1.
  std::ptrdiff_t IndexOf(std::int32_t objectId) const;
  Where At(std::size_t index) const;

  const Model& model;
  std::vector<NodeRef> refs;
  NodeIdIndex ids;
};

// The parts of the check, in the order their findings are listed.
void CheckLoad(const Model& model, FindingList& out);
void CheckHeader(const Model& model, FindingList& out);
void CheckSequences(const Model& model, FindingList& out);
void CheckTexturesAndMaterials(const Model& model, FindingList& out);
void CheckGeosets(const Model& model, const NodeTable& nodes, FindingList& out);
void CheckGeosetAnimations(const Model& model, FindingList& out);
void CheckNodes(const Model& model, const NodeTable& nodes, FindingList& out);
void CheckTracks(const Model& model, const NodeTable& nodes, FindingList& out);
void CheckEffects(const Model& model, FindingList& out);

}  // namespace check_detail
}  // namespace quarvel
