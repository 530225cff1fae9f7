// Every node object of a model, chunk after chunk in the order the game
// numbers them (BONE, LITE, HELP, ATCH, PREM, PRE2, CORN, RIBB, EVTS, CLID)
// and in record order inside a chunk, with where each stands: what the
// pose and the model check walk.
#pragma once

#include <cstddef>
#include <vector>

#include "node_object.h"

namespace quarvel {

class Model;

struct NodeRef {
  const char* tag;         // the chunk, "BONE" ...
  std::size_t index;       // the record's index in its chunk
  const NodeObject* node;  // inside the model: valid while it is not loaded again
};

std::vector<NodeRef> ModelNodes(const Model& model);

}  // namespace quarvel
