// Every node object of a model, chunk after chunk in the order the game
// numbers them (BONE, LITE, HELP, ATCH, PREM, PRE2, CORN, RIBB, EVTS, CLID)
// and in record order inside a chunk, with where each stands: what the
// pose and the model check walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "nodes/node_object.h"

namespace quarvel {

class Model;

struct NodeRef {
  const char* tag;         // the chunk, "BONE" ...
  std::size_t index;       // the record's index in its chunk
  const NodeObject* node;  // inside the model: valid while it is not loaded again
};

std::vector<NodeRef> ModelNodes(const Model& model);

// Nodes found by object id: the index, in the list it was built from, of
// the first node holding an id.
class NodeIdIndex {
 public:
  NodeIdIndex() = default;
  // `idOf(node)` gives each node's object id.
  template <typename Nodes, typename IdOf>
  NodeIdIndex(const Nodes& nodes, IdOf idOf) {
    ids_.reserve(std::size(nodes));
    std::uint32_t i = 0;
    for (const auto& node : nodes) ids_.emplace_back(idOf(node), i++);
    Sort();
  }

  // The index of the first node with this id, or -1.
  std::ptrdiff_t IndexOf(std::int32_t objectId) const;
  // The (object id, index) pairs in order of id, then index: nodes that
  // share an id stand together.
  std::size_t size() const { return ids_.size(); }
  const std::pair<std::int32_t, std::uint32_t>& operator[](std::size_t k) const { return ids_[k]; }

 private:
  void Sort();

  std::vector<std::pair<std::int32_t, std::uint32_t>> ids_;  // sorted (object id, index)
};

}  // namespace quarvel
