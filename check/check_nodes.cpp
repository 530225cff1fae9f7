// The nodes: parents, object ids, pivots, bones nothing needs, the models
// attachments and emitters name, and what the emitters draw with.
#include <algorithm>
#include <string>
#include <vector>

#include "check_parts.h"
#include "model.h"
#include "skeleton.h"

namespace quarvel::check_detail {

namespace {

// Checks the node hierarchy of a model and the things its attachments and emitters refer to. Nodes
// are handled by their index in the node table, and the table's lookup turns object ids into such
// indexes. Broken parent chains, shared ids and the pivot count are judged first. Then the bones
// that vertices use and the nodes that are neither bones nor helpers are taken as needed, the need
// is carried up through the parents, and bones left unmarked are reported. The last loops check
// model paths, texture ids, filter modes and material ids, record by record.
bool IsModelPath(std::string_view path) { return HasExtension(path, {".mdl", ".mdx"}); }

// Bones that vertices move with: those their vertex groups name, or their
// weighted SKIN entries.
std::vector<bool> BonesInUse(const Model& model, const NodeTable& nodes) {
  // Runs parallel to nodes.refs. An object id that names no node is ignored, and one shared by
  // several nodes marks just the first, as that is what IndexOf returns.
  std::vector<bool> used(nodes.refs.size());
  auto use = [&](std::int32_t objectId) {
    if (const std::ptrdiff_t n = nodes.IndexOf(objectId); n >= 0)
      used[static_cast<std::size_t>(n)] = true;
  };
  for (const Geoset& g : model.geos.geosets) {
    const auto& matrices = g.mats.matrices;
    // Skin data takes precedence: a geoset that has it never reaches the vertex groups below.
    if (g.hasSkin) {
      for (std::size_t v = 0; v < g.skin.Vertices(); ++v) {
        // Each vertex takes 8 bytes, four bone entries and then their four weights. Vertex 3
        // starts at byte 24 and its weights are bytes 28 to 31.
        const std::uint8_t* e = g.skin.bytes.data() + 8 * v;
        for (int b = 0; b < 4; ++b) {
          // An entry of no weight does not move the vertex, so whatever bone it names must not
          // count as used.
          if (e[4 + b] == 0) continue;
          // Without matrices the byte itself is taken as the object id. Otherwise it is an index
          // into them, and one past the end is ignored.
          if (matrices.empty())
            use(e[b]);
          else if (e[b] < matrices.size())
            use(matrices[e[b]]);
        }
      }
      continue;
    }
    // The groups some vertex is in, and the matrices of those groups.
    std::vector<bool> groupUsed(g.mtgc.values.size());
    // Groups are stored signed, so the cast brings back numbers above 127: a stored -56 is group
    // 200. Groups past the count are ignored.
    for (std::int8_t group : g.gndx.groups)
      if (static_cast<std::uint8_t>(group) < groupUsed.size())
        groupUsed[static_cast<std::uint8_t>(group)] = true;
    // The groups' matrices lie one after another, and at is where the next group begins. Sizes 2
    // and 3 give the first group matrices 0 and 1, and the second 2 to 4.
    std::size_t at = 0;
    for (std::size_t k = 0; k < g.mtgc.values.size() && at < matrices.size(); ++k) {
      // A negative size counts as 0, since the cast alone would make it enormous.
      const std::size_t size =
          g.mtgc.values[k] > 0 ? static_cast<std::size_t>(g.mtgc.values[k]) : 0;
      const std::size_t end = std::min(matrices.size(), at + size);
      if (groupUsed[k])
        for (std::size_t m = at; m < end; ++m) use(matrices[m]);
      // Moves on for unused groups too, or the groups after them would read the wrong matrices.
      at = end;
    }
  }
  return used;
}

}  // namespace

void CheckNodes(const Model& model, const NodeTable& nodes, FindingList& out) {
  const std::size_t n = nodes.refs.size();
  // Filled in the order of nodes.refs, so the index of a detached node can be handed straight to
  // nodes.At.
  std::vector<PoseNode> pose(n);
  for (std::size_t i = 0; i < n; ++i) {
    pose[i].objectId = nodes.refs[i].node->objectId;
    pose[i].parentId = nodes.refs[i].node->parent;
  }
  const Skeleton skeleton(pose);
  for (const DetachedNode& d : skeleton.Detached()) {
    std::string sentence;
    switch (d.reason) {
      case DetachedNode::kMissingParent:
        sentence = "Its parent id " + std::to_string(d.parentId) +
                   " names no node (-1 is none): the game may crash, or leave it and its "
                   "children unmoved.";
        break;
      case DetachedNode::kOwnParent:
        sentence = "It is its own parent: the game may hang or crash moving it.";
        break;
      case DetachedNode::kParentCycle:
        sentence = "It is its own ancestor: its parents lead back to it (its parent id is " +
                   std::to_string(d.parentId) + "), and the game may hang or crash moving it.";
        break;
    }
    out.Add(CheckLevel::kError, nodes.At(d.index), sentence);
  }

  // Told once per node after the first of its id, naming that first.
  std::size_t first = 0;
  // This relies on equal ids standing next to each other in nodes.ids. For ids 4, 4, 4, 7 the
  // second and third entries are reported against the first, and the 7 starts a new run.
  for (std::size_t k = 1; k < nodes.ids.size(); ++k) {
    const auto& [id, index] = nodes.ids[k];
    if (id != nodes.ids[k - 1].first) {
      first = k;
      continue;
    }
    out.Add(CheckLevel::kError, nodes.At(index),
            "It has object id " + std::to_string(id) + ", as " +
                nodes.At(nodes.ids[first].second).place +
                " does: the game takes one of them for the other's pivot, parent and vertices.");
  }

  const std::size_t pivots = model.pivt.points.size();
  const Where pivt{"PIVT", "PIVT", Locator::Chunk("PIVT")};
  if (pivots < n)
    out.Add(CheckLevel::kError, pivt,
            "It holds " + Count(pivots, "pivot point", "pivot points") + " for " +
                Count(n, "node", "nodes") +
                ": the game turns the nodes past the last pivot about the origin, or crashes.");
  else if (pivots > n)
    out.Add(CheckLevel::kUnused, pivt,
            "It holds " + Count(pivots, "pivot point", "pivot points") + " for " +
                Count(n, "node", "nodes") + ": the last " + std::to_string(pivots - n) +
                " belong to no node.");

  // A bone is needed when vertices move with it or anything but a helper
  // hangs below it (attachments, emitters, lights, ...): a bone that only
  // carries other bones is still needed when those are.
  std::vector<bool> needed = BonesInUse(model, nodes);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view tag = nodes.refs[i].tag;
    if (tag != "BONE" && tag != "HELP") needed[i] = true;
  }
  std::vector<bool> marked(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!needed[i]) continue;
    // Up the parents until one already marked; a loop ends there too.
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i);
         j >= 0 && !marked[static_cast<std::size_t>(j)];) {
      // Marking before climbing is what ends a parent loop, and it also means that a chain shared
      // by many nodes is climbed once.
      marked[static_cast<std::size_t>(j)] = true;
      const std::int32_t parent = nodes.refs[static_cast<std::size_t>(j)].node->parent;
      // A node that is its own parent stops here. Looking its id up instead could lead to an
      // earlier node with the same id and mark that one as needed.
      j = parent == nodes.refs[static_cast<std::size_t>(j)].node->objectId ? -1
                                                                           : nodes.IndexOf(parent);
    }
  }
  // Unmarked helpers get no finding; only bones do.
  for (std::size_t i = 0; i < n; ++i) {
    if (marked[i] || std::string_view(nodes.refs[i].tag) != "BONE") continue;
    // A bone of several node objects is one bone: told once.
    if (i > 0 && std::string_view(nodes.refs[i - 1].tag) == "BONE" &&
        nodes.refs[i - 1].index == nodes.refs[i].index)
      continue;
    out.Add(CheckLevel::kUnused, nodes.At(i),
            "No vertex moves with this bone, and nothing but helpers and unused bones hangs "
            "below it.");
  }

  for (std::size_t i = 0; i < model.atch.attachments.size(); ++i) {
    const Attachment& a = model.atch.attachments[i];
    const std::string_view path = FieldText(a.text.data(), a.text.size());
    // An attachment without a path is accepted.
    if (path.empty() || IsModelPath(path)) continue;
    Where where{RecordPlace("ATCH", i), "ATCH", Locator::Chunk("ATCH")};
    if (!a.nodes.empty()) where.place = NamedPlace("ATCH", i, a.nodes.front().name);
    out.Add(CheckLevel::kError, where,
            "Its path " + Quoted(a.text.data(), a.text.size()) +
                " is not a model (.mdl or .mdx): the game cannot attach it.");
  }
  for (std::size_t i = 0; i < model.prem.emitters.size(); ++i) {
    const ParticleEmitter& e = model.prem.emitters[i];
    if (!(e.node.type & ParticleEmitter::kEmitsModel)) continue;
    const std::string_view path = FieldText(e.spawnPath.data(), e.spawnPath.size());
    // An empty path is not let through here as it is for attachments, because this emitter is set
    // to emit a model.
    if (IsModelPath(path)) continue;
    out.Add(CheckLevel::kError,
            {NamedPlace("PREM", i, e.node.name), "PREM", Locator::Chunk("PREM").Record(i)},
            "It emits a model, but its path " + Quoted(e.spawnPath.data(), e.spawnPath.size()) +
                " is not one (.mdl or .mdx): the game emits nothing.");
  }

  const std::size_t textures = model.texs.textures.size();
  for (std::size_t i = 0; i < model.pre2.emitters.size(); ++i) {
    const ParticleEmitter2& e = model.pre2.emitters[i];
    const Where where{NamedPlace("PRE2", i, e.node.name), "PRE2", Locator::Chunk("PRE2")};
    // The sign is tested before the cast. No value stands for "none", so -1 is reported, and in a
    // model without textures every id is.
    if (e.textureId < 0 || static_cast<std::size_t>(e.textureId) >= textures)
      out.Add(CheckLevel::kError, where,
              "Its texture id " + std::to_string(e.textureId) +
                  " names no texture (the model has " + Count(textures, "texture", "textures") +
                  "): the game may crash on it.");
    if (e.filterMode > ParticleEmitter2::kAlphaKey)
      out.Add(CheckLevel::kError, where,
              "Its filter mode " + std::to_string(e.filterMode) +
                  " is none of the game's 0 to 4 (blend, additive, modulate, modulate 2x, alpha "
                  "key): the game draws its particles in no defined way.");
  }
  const std::size_t materials = model.mtls.materials.size();
  for (std::size_t i = 0; i < model.ribb.emitters.size(); ++i) {
    const RibbonEmitter& e = model.ribb.emitters[i];
    // Valid ids are skipped; the rest, -1 included, are reported.
    if (e.materialId >= 0 && static_cast<std::size_t>(e.materialId) < materials) continue;
    out.Add(CheckLevel::kError,
            {NamedPlace("RIBB", i, e.node.name), "RIBB", Locator::Chunk("RIBB").Record(i)},
            "Its material id " + std::to_string(e.materialId) +
                " names no material (the model has " + Count(materials, "material", "materials") +
                "): the game may crash on it.");
  }
}

}  // namespace quarvel::check_detail
