/*
 * Gathers the node objects of a model's chunks into one flat list, and finds nodes by object id.
 * The list holds pointers into the model's own vectors, so it must not outlive them or any change
 * that moves their elements. The index is sorted once, when built, and the binary search in
 * IndexOf depends on that order.
 */
#include "nodes/model_nodes.h"

#include <algorithm>

#include "model.h"

namespace quarvel {

std::vector<NodeRef> ModelNodes(const Model& model) {
  std::vector<NodeRef> out;
  auto add = [&](const char* tag, std::size_t index, const NodeObject& node) {
    out.push_back({tag, index, &node});
  };
  // A bone's further node objects, where a file has them, are its own.
  for (std::size_t i = 0; i < model.bone.bones.size(); ++i)
    for (const NodeObject& n : model.bone.bones[i].nodes) add("BONE", i, n);
  for (std::size_t i = 0; i < model.lite.lights.size(); ++i)
    add("LITE", i, model.lite.lights[i].node);
  for (std::size_t i = 0; i < model.help.nodes.size(); ++i) add("HELP", i, model.help.nodes[i]);
  for (std::size_t i = 0; i < model.atch.attachments.size(); ++i)
    for (const NodeObject& n : model.atch.attachments[i].nodes) add("ATCH", i, n);
  for (std::size_t i = 0; i < model.prem.emitters.size(); ++i)
    add("PREM", i, model.prem.emitters[i].node);
  for (std::size_t i = 0; i < model.pre2.emitters.size(); ++i)
    add("PRE2", i, model.pre2.emitters[i].node);
  for (std::size_t i = 0; i < model.corn.emitters.size(); ++i)
    add("CORN", i, model.corn.emitters[i].node);
  for (std::size_t i = 0; i < model.ribb.emitters.size(); ++i)
    add("RIBB", i, model.ribb.emitters[i].node);
  for (std::size_t i = 0; i < model.evts.events.size(); ++i)
    add("EVTS", i, model.evts.events[i].node);
  for (std::size_t i = 0; i < model.clid.shapes.size(); ++i)
    add("CLID", i, model.clid.shapes[i].node);
  return out;
}

void NodeIdIndex::Sort() { std::sort(ids_.begin(), ids_.end()); }

std::ptrdiff_t NodeIdIndex::IndexOf(std::int32_t objectId) const {
  // Index 0 is the lowest a pair can hold, so the search lands on the first node with the id:
  // among (5, 2), (5, 7), (8, 0), id 5 gives 2, while 6 stops at (8, 0) and gives -1.
  const auto it = std::lower_bound(ids_.begin(), ids_.end(), std::make_pair(objectId, 0u));
  if (it == ids_.end() || it->first != objectId) return -1;
  return static_cast<std::ptrdiff_t>(it->second);
}

}  // namespace quarvel
