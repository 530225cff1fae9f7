/*
 * Turns a loaded model into one binary glTF file and a list of messages on what could not be
 * carried over as it was. Run takes the steps in a fixed order: the node tree, the skin, the
 * meshes with their materials and textures, then one animation per sequence. Later steps build on
 * numbers set by earlier ones: glTF node 0 is an added root, and the model node at place i is glTF
 * node i + 1 and also skin joint i + 1. Binary data goes through Buffers into a single buffer and
 * is referred to by index. Vertices and keys stay in the model's own axes, since the root's
 * rotation turns the whole model into glTF's.
 */
#include "gltf_export.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "model_textures.h"
#include "nodes/model_nodes.h"
#include "skeleton.h"
#include "texture_image.h"
#include "track_eval.h"

namespace quarvel {

namespace {

constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
// Samples a second where a curve glTF has no form for is written as
// straight pieces.
constexpr double kSamplesPerSecond = 60;
// The most samples one channel takes, ten minutes of them: a sequence
// longer than that (a file can say 24 days) is sampled more sparsely.
constexpr std::size_t kMostSamples = 36000;
// The most joints a vertex follows: two sets of four.
constexpr std::size_t kMostInfluences = 8;

// A name for the JSON: printable ASCII as it is, anything else `_`.
std::string NameOf(const char* data, std::size_t size) {
  // The name ends at the first zero byte or at `size`, so a fixed-width field filled to its last
  // byte needs no terminator: the bytes of "Arm", a zero and leftovers give "Arm".
  std::string out;
  for (std::size_t i = 0; i < size && data[i]; ++i) {
    // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then be
    // negative. A character of two UTF-8 bytes becomes two underscores.
    const unsigned char c = static_cast<unsigned char>(data[i]);
    out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '_';
  }
  return out;
}

// The binary buffer and the views and accessors over it.
class Buffers {
 public:
  // The one buffer is made here, and View writes to it as number 0, so nothing else may put a
  // buffer in front of it.
  explicit Buffers(tinygltf::Model& g) : g_(g) {
    g_.buffers.emplace_back();
  }

  // Appends a copy of the bytes as a new view and returns its index; the caller's data may go
  // afterwards. A `target` of 0 leaves the view's use unsaid, as for an image.
  int View(const void* data, std::size_t bytes, int target = 0) {
    std::vector<unsigned char>& bin = g_.buffers[0].data;
    while (bin.size() % 4) bin.push_back(0);
    // The zeros just added come before the offset is taken, so each view starts at a multiple of
    // four, as glTF asks of float and 32-bit accessors. After a PNG of 10 bytes the next view
    // starts at 12, and the padding counts in neither view's length.
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = bin.size();
    v.byteLength = bytes;
    v.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    bin.insert(bin.end(), p, p + bytes);
    g_.bufferViews.push_back(v);
    return static_cast<int>(g_.bufferViews.size() - 1);
  }

  // Floats, `components` a element; with their bounds when `bounds`.
  int Floats(const std::vector<float>& data, int type, int components, bool bounds,
             int target = 0) {
    // `type` and `components` must agree, since the count comes from the second: 12 floats of 3
    // components are 4 elements.
    tinygltf::Accessor a;
    a.bufferView = View(data.data(), data.size() * 4, target);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = data.size() / static_cast<std::size_t>(components);
    a.type = type;
    if (bounds && a.count) {
      // Bounds are kept per component, starting from the infinities so that the first element
      // replaces both. An empty accessor gets none, as infinities cannot be written in JSON.
      a.minValues.assign(components, std::numeric_limits<double>::infinity());
      a.maxValues.assign(components, -std::numeric_limits<double>::infinity());
      for (std::size_t i = 0; i < data.size(); ++i) {
        const std::size_t c = i % static_cast<std::size_t>(components);
        a.minValues[c] = std::min<double>(a.minValues[c], data[i]);
        a.maxValues[c] = std::max<double>(a.maxValues[c], data[i]);
      }
    }
    g_.accessors.push_back(a);
    return static_cast<int>(g_.accessors.size() - 1);
  }

  template <typename T>
  int Integers(const std::vector<T>& data, int componentType, int type, int components,
               int target) {
    // The size of T must match `componentType`, which the caller sees to: the byte length comes
    // from T, while a reader goes by the component type.
    tinygltf::Accessor a;
    a.bufferView = View(data.data(), data.size() * sizeof(T), target);
    a.componentType = componentType;
    a.count = data.size() / static_cast<std::size_t>(components);
    a.type = type;
    g_.accessors.push_back(a);
    return static_cast<int>(g_.accessors.size() - 1);
  }

 private:
  tinygltf::Model& g_;
};

bool Finite(float v) { return std::isfinite(v); }

// Holds the state of one export, so Run is meant to be called once per object. The model, the
// options and the output are held by reference and must outlive it.
class Exporter {
 public:
  Exporter(const Model& m, const GltfOptions& o, GltfExport& out)
      : m_(m), o_(o), out_(out), buffers_(g_) {}

  void Run();

 private:
  // Adds a message unless the same text is there already. Callers can therefore report from inside
  // loops over nodes, keys and sequences without counting; a text that names a node or geoset
  // stays one message for each.
  void Say(std::string line) {
    if (std::find(out_.messages.begin(), out_.messages.end(), line) == out_.messages.end())
      out_.messages.push_back(std::move(line));
  }

  void Nodes();
  void Skin();
  void Meshes();
  int Material(std::size_t materialId);
  void TextureTransform(tinygltf::Material& mat, const Layer& layer);
  int Texture(std::size_t textureId, bool& teamColour);
  void Animations();
  template <std::size_t kWidth>
  void Channel(tinygltf::Animation& anim, int node, const char* path,
               const KeyedTrack<kWidth>& track, std::int32_t start, std::int32_t end,
               const std::array<float, kWidth>& rest, bool& rotationsOff);

  const Model& m_;
  const GltfOptions& o_;
  GltfExport& out_;
  // Must be declared before `buffers_`, whose constructor already adds a buffer to it; members are
  // built in the order of declaration.
  tinygltf::Model g_;
  Buffers buffers_;

  // The model's nodes in the order that decides their glTF numbers; `pivots_` runs parallel to it.
  std::vector<NodeRef> refs_;
  NodeIdIndex ids_;
  std::vector<std::array<float, 3>> pivots_;
  std::vector<int> meshNodes_;  // glTF node of each geoset, -1 where none
  std::vector<ModelTexture> textures_;
  // Textures are loaded at the first call of Texture, so a model whose drawn geosets need none
  // reads no texture files.
  bool texturesLoaded_ = false;
  // The next two maps lead from the model's ids to glTF indexes, so that a material or image
  // shared by several geosets is written once.
  std::map<std::size_t, int> materials_;
  std::map<std::size_t, int> gltfTextures_;
  float worstRotation_ = 0;  // the largest distance of a rotation key from unit length
};

// ---- Nodes ------------------------------------------------------------------

void Exporter::Nodes() {
  // The rotation (x, y, z, w) is a turn of -120 degrees about the diagonal (1, 1, 1), which only
  // swaps axes: the model's z becomes glTF's y, its up axis, x becomes z, and y becomes x. The
  // point (1, 2, 3) comes out as (2, 3, 1).
  tinygltf::Node root;
  root.name = "Root";
  root.rotation = {-0.5, -0.5, -0.5, 0.5};
  g_.nodes.push_back(root);

  refs_ = ModelNodes(m_);
  ids_ = NodeIdIndex(refs_, [](const NodeRef& r) { return r.node->objectId; });
  const std::span<const std::array<float, 3>> pivots(m_.pivt.points);
  if (m_.pivt.points.size() < refs_.size())
    Say("the pivot list holds " + std::to_string(m_.pivt.points.size()) + " points for " +
        std::to_string(refs_.size()) + " nodes: the nodes without one turn about the origin");
  const std::size_t n = refs_.size();
  std::vector<std::ptrdiff_t> parent(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const NodeObject& node = *refs_[i].node;
    // The pivot is looked up by object id, not by the node's place in the list.
    const Vec3 p = PivotFor(pivots, node.objectId);
    pivots_.push_back({p.x, p.y, p.z});
    if (ids_.IndexOf(node.objectId) != static_cast<std::ptrdiff_t>(i))
      Say("node " + NameOf(node.name.data(), node.name.size()) + " shares its object id " +
          std::to_string(node.objectId) + " with an earlier node: vertices follow the earlier");
    if (node.parent != -1) {
      // IndexOf gives a negative number for an id that no node has. The loops below take any
      // negative parent as a child of the added root.
      parent[i] = ids_.IndexOf(node.parent);
      if (parent[i] < 0)
        Say("node " + NameOf(node.name.data(), node.name.size()) + " names a parent " +
            std::to_string(node.parent) + " that no node has: it is a root");
    }
    const std::uint32_t flags = static_cast<std::uint32_t>(node.type);
    if (flags & (kBillboarded | kBillboardedLockX | kBillboardedLockY | kBillboardedLockZ))
      Say("billboarded nodes are exported as plain nodes: they do not turn to the camera");
    if (flags & kCameraAnchored) Say("camera-anchored nodes are exported as plain nodes");
    if (flags & (kDontInheritTranslation | kDontInheritRotation | kDontInheritScaling))
      Say("nodes that do not inherit their parent's translation, rotation or scaling inherit "
          "all of it in glTF");
  }
  // A parent chain that comes back to the node: the node becomes a root.
  for (std::size_t i = 0; i < n; ++i) {
    // Climbs from the node towards the root. The limit on steps matters where the chain runs into
    // a loop that does not contain this node, as it would never end there. Cutting the link at
    // once keeps the rest of a loop whole: with A under B, B under C and C under A, only A becomes
    // a root, and the climbs from B and C then end at A.
    std::ptrdiff_t at = parent[i];
    for (std::size_t steps = 0; at >= 0 && steps <= n; ++steps) {
      if (at == static_cast<std::ptrdiff_t>(i)) {
        Say("node " + NameOf(refs_[i].node->name.data(), refs_[i].node->name.size()) +
            " is its own ancestor: it is a root");
        parent[i] = -1;
        break;
      }
      at = parent[static_cast<std::size_t>(at)];
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    tinygltf::Node node;
    node.name = NameOf(refs_[i].node->name.data(), refs_[i].node->name.size());
    const std::array<float, 3>& p = pivots_[i];
    // Pivots are absolute points, while a glTF translation is relative to the parent. A node at
    // (0, 0, 50) under one at (0, 0, 30) gets (0, 0, 20). Animations reads this translation back
    // as the rest position, so it must be set before any channel is made.
    std::array<float, 3> base{0, 0, 0};
    if (parent[i] >= 0) base = pivots_[static_cast<std::size_t>(parent[i])];
    node.translation = {p[0] - base[0], p[1] - base[1], p[2] - base[2]};
    g_.nodes.push_back(node);
  }
  // A parent may come after its child.
  for (std::size_t i = 0; i < n; ++i) {
    // A separate pass, since the parent's glTF node must exist before a child can be added to it.
    // Nodes without a parent go under node 0.
    const std::size_t at = parent[i] >= 0 ? static_cast<std::size_t>(parent[i]) + 1 : 0;
    g_.nodes[at].children.push_back(static_cast<int>(i + 1));
  }
}

void Exporter::Skin() {
  // Needs `refs_` and `pivots_`, so it runs after Nodes. Joint numbers equal node numbers, which
  // lets Meshes use one as the other.
  tinygltf::Skin skin;
  skin.name = "Skeleton";
  skin.skeleton = 0;
  std::vector<float> matrices;
  for (std::size_t j = 0; j <= refs_.size(); ++j) {
    Mat4 inverse;
    if (j > 0) {
      const std::array<float, 3>& p = pivots_[j - 1];
      // At rest a joint stands at its pivot under the root's rotation. This matrix takes away the
      // pivot but not the rotation, so a vertex at rest gets the root's change of axes and nothing
      // else. Undoing the rotation here as well would leave the mesh in the model's axes.
      inverse = Mat4::Translation({-p[0], -p[1], -p[2]});
    }
    skin.joints.push_back(static_cast<int>(j));
    matrices.insert(matrices.end(), inverse.m, inverse.m + 16);
  }
  skin.inverseBindMatrices = buffers_.Floats(matrices, TINYGLTF_TYPE_MAT4, 16, false);
  g_.skins.push_back(skin);
}

// ---- Meshes -----------------------------------------------------------------

void Exporter::Meshes() {
  // Geosets that are left out keep -1, which Animations and Run test for before they use the
  // number.
  meshNodes_.assign(m_.geos.geosets.size(), -1);
  for (std::size_t k = 0; k < m_.geos.geosets.size(); ++k) {
    const Geoset& geoset = m_.geos.geosets[k];
    const std::string name = "Geoset " + std::to_string(k);
    const std::size_t n = geoset.vrtx.x.size();
    std::vector<std::uint32_t> indices;
    geoset.ForEachDrawnTriangle([&](const std::uint16_t* corner) {
      indices.insert(indices.end(), corner, corner + 3);
    });
    // Left out before anything is put in the buffer, because a glTF accessor must have at least
    // one element.
    if (indices.empty()) {
      Say(name + " has no triangle to draw: it is left out");
      continue;
    }
    tinygltf::Primitive prim;
    prim.mode = TINYGLTF_MODE_TRIANGLES;

    // The model holds x, y and z in separate arrays and glTF wants them together, vertex by
    // vertex. No axis is swapped here; the root joint does that.
    std::vector<float> positions(3 * n);
    for (std::size_t v = 0; v < n; ++v) {
      positions[3 * v] = geoset.vrtx.x[v];
      positions[3 * v + 1] = geoset.vrtx.y[v];
      positions[3 * v + 2] = geoset.vrtx.z[v];
    }
    // Positions carry their bounds because glTF requires minimum and maximum on this attribute;
    // the other vertex attributes go without.
    prim.attributes["POSITION"] =
        buffers_.Floats(positions, TINYGLTF_TYPE_VEC3, 3, true, kArrayBuffer);

    // Normals of unit length, as glTF wants them; a zero one points up.
    if (geoset.nrms.x.size() >= n) {
      std::vector<float> normals(3 * n);
      std::size_t changed = 0;
      for (std::size_t v = 0; v < n; ++v) {
        Vec3 d{geoset.nrms.x[v], geoset.nrms.y[v], geoset.nrms.z[v]};
        const float length = Length(d);
        // Written as a negation so that a length that is NaN also lands here, since every
        // comparison with NaN is false. An infinite length would scale the normal to zero or NaN,
        // hence the second test.
        if (!(length > 1e-6f) || !std::isfinite(length)) {
          d = {0, 0, 1};
          ++changed;
        } else {
          // Each normal is scaled, but only one off by more than a thousandth counts for the
          // message: (0, 0, 2) counts, one of length 1.0005 does not.
          if (std::fabs(length - 1) > 1e-3f) ++changed;
          d = d * (1 / length);
        }
        normals[3 * v] = d.x;
        normals[3 * v + 1] = d.y;
        normals[3 * v + 2] = d.z;
      }
      if (changed)
        Say(name + ": " + std::to_string(changed) + " normals not of unit length are made so");
      prim.attributes["NORMAL"] =
          buffers_.Floats(normals, TINYGLTF_TYPE_VEC3, 3, false, kArrayBuffer);
    } else {
      Say(name + " has fewer normals than vertices: it is exported without normals");
    }

    for (std::size_t set = 0; set < geoset.uvbs.size(); ++set) {
      const UvbsBlock& uv = geoset.uvbs[set];
      // Filled with zeros first, since glTF wants as many coordinates as there are vertices. The
      // loop checks the length of `u` alone, so `v` must be as long.
      std::vector<float> coords(2 * n, 0.0f);
      for (std::size_t v = 0; v < n && v < uv.u.size(); ++v) {
        coords[2 * v] = Finite(uv.u[v]) ? uv.u[v] : 0;
        coords[2 * v + 1] = Finite(uv.v[v]) ? uv.v[v] : 0;
      }
      if (uv.u.size() < n)
        Say(name + ": texture coordinate set " + std::to_string(set) +
            " is shorter than the vertices; the rest are 0");
      prim.attributes["TEXCOORD_" + std::to_string(set)] =
          buffers_.Floats(coords, TINYGLTF_TYPE_VEC2, 2, false, kArrayBuffer);
    }

    // Tangents, as stored, where each has a unit direction and a sign.
    if (geoset.hasTang && geoset.tang.x.size() >= n) {
      std::vector<float> tangents(4 * n);
      bool sound = true;
      for (std::size_t v = 0; v < n; ++v) {
        const float t[4] = {geoset.tang.x[v], geoset.tang.y[v], geoset.tang.z[v],
                            geoset.tang.w[v]};
        const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        // One bad tangent drops the whole attribute, as glTF has no way to leave out single
        // vertices. A NaN length fails the comparison too. The data enters the buffer only after
        // all have passed.
        sound = sound && std::fabs(length - 1) < 1e-3f && (t[3] == 1 || t[3] == -1);
        std::copy(t, t + 4, tangents.begin() + static_cast<std::ptrdiff_t>(4 * v));
      }
      if (sound)
        prim.attributes["TANGENT"] =
            buffers_.Floats(tangents, TINYGLTF_TYPE_VEC4, 4, false, kArrayBuffer);
      else
        Say(name + ": its tangents are not unit vectors with a sign of 1 or -1; they are left out");
    }

    // The joints each vertex follows, with their weights: a vertex group's
    // nodes in equal shares, or the SKIN bones by their weights.
    std::vector<std::vector<std::pair<std::uint16_t, float>>> influence(n);
    // Gives the joint number for an object id, one above the node's place because joint 0 is the
    // root, or -1 where no node has the id.
    auto jointOf = [&](std::int32_t objectId) -> int {
      const std::ptrdiff_t i = ids_.IndexOf(objectId);
      return i < 0 ? -1 : static_cast<int>(i + 1);
    };
    std::size_t unbound = 0, renormalised = 0, cut = 0;
    // Eight bytes a vertex: four bone indexes, then their four weights. Vertices past the end of
    // the bytes keep an empty list and go to the root further down.
    if (geoset.hasSkin) {
      for (std::size_t v = 0; v < n; ++v) {
        if (8 * v + 8 > geoset.skin.bytes.size()) break;
        const std::uint8_t* s = geoset.skin.bytes.data() + 8 * v;
        int total = 0;
        for (int b = 0; b < 4; ++b) {
          // A slot of weight 0 is skipped before its index is looked at, so an unused slot may
          // hold any index.
          if (!s[4 + b]) continue;
          const std::size_t index = s[b];
          std::int32_t id = static_cast<std::int32_t>(index);
          // With a matrix list the byte is a place in that list, and without one it is the object
          // id itself. A place past the list loses just this slot; the weights left are scaled up
          // later.
          if (!geoset.mats.matrices.empty()) {
            if (index >= geoset.mats.matrices.size()) continue;
            id = geoset.mats.matrices[index];
          }
          const int joint = jointOf(id);
          if (joint < 0) {
            // A bone that no node has discards the whole vertex's list, including slots already
            // read, so the vertex follows the root and not a part of its bones.
            influence[v].clear();
            break;
          }
          influence[v].push_back({static_cast<std::uint16_t>(joint), s[4 + b] / 255.0f});
          total += s[4 + b];
        }
        // Weights of 128 and 126 add up to 254 and are counted here; the division by the total
        // further down corrects them.
        if (!influence[v].empty() && total != 255) ++renormalised;
      }
    } else {
      // Where each group's nodes begin in the matrix list, as a running sum of the group sizes:
      // sizes 2, 1, 3 give 0, 2, 3. A negative size adds nothing.
      std::vector<std::size_t> starts;
      std::size_t at = 0;
      for (std::int32_t size : geoset.mtgc.values) {
        starts.push_back(at);
        at += size > 0 ? static_cast<std::size_t>(size) : 0;
      }
      for (std::size_t v = 0; v < n && v < geoset.gndx.groups.size(); ++v) {
        // The cast to an unsigned byte makes groups from 128 up reachable: a stored -56 is group
        // 200.
        const std::size_t group = static_cast<std::uint8_t>(geoset.gndx.groups[v]);
        if (group >= starts.size()) continue;
        const std::int32_t size = geoset.mtgc.values[group];
        std::vector<int> joints;
        // Stops at the group's size or the end of the matrix list, whichever comes first. Ids
        // without a node are passed over before the shares are worked out, so a group of three
        // with one unknown id gives each of the other two a half.
        for (std::size_t i = starts[group];
             size > 0 && i < starts[group] + static_cast<std::size_t>(size) &&
             i < geoset.mats.matrices.size();
             ++i)
          if (const int joint = jointOf(geoset.mats.matrices[i]); joint >= 0) joints.push_back(joint);
        for (int joint : joints)
          influence[v].push_back({static_cast<std::uint16_t>(joint), 1.0f / joints.size()});
      }
    }
    std::vector<std::uint16_t> joints0(4 * n, 0), joints1(4 * n, 0);
    std::vector<float> weights0(4 * n, 0.0f), weights1(4 * n, 0.0f);
    bool second = false;
    for (std::size_t v = 0; v < n; ++v) {
      auto& list = influence[v];
      // One entry per joint: a node named twice counts twice.
      std::sort(list.begin(), list.end());
      // Merging compares neighbours only and so relies on the sort above. Entries (3, 0.25), (3,
      // 0.25), (5, 0.5) become (3, 0.5), (5, 0.5). glTF does not allow one joint twice with weight
      // on the same vertex.
      std::vector<std::pair<std::uint16_t, float>> merged;
      for (const auto& [joint, weight] : list) {
        if (!merged.empty() && merged.back().first == joint)
          merged.back().second += weight;
        else
          merged.push_back({joint, weight});
      }
      // Keeps the heaviest eight; the stable sort lets the lower joint number win a tie. Ten equal
      // shares of 0.1 become eight, which the division by their total of 0.8 makes 0.125 each.
      if (merged.size() > kMostInfluences) {
        std::stable_sort(merged.begin(), merged.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        merged.resize(kMostInfluences);
        ++cut;
      }
      float total = 0;
      for (const auto& e : merged) total += e.second;
      // A vertex bound to nothing gets joint 0 at full weight, because glTF wants weights that add
      // up to 1. It then takes the root's change of axes like the others but follows no node.
      if (merged.empty() || !(total > 0)) {
        merged = {{0, 1.0f}};
        total = 1;
        ++unbound;
      }
      for (std::size_t e = 0; e < merged.size(); ++e) {
        auto& joints = e < 4 ? joints0 : joints1;
        auto& weights = e < 4 ? weights0 : weights1;
        // The first four entries fill set 0 and the next four set 1: entry 5 lands in slot 1 of
        // the second set. Unused slots keep joint 0 and weight 0.
        joints[4 * v + e % 4] = merged[e].first;
        weights[4 * v + e % 4] = merged[e].second / total;
        second = second || e >= 4;
      }
    }
    if (unbound)
      Say(name + ": " + std::to_string(unbound) + " vertices follow no node and stay with the root");
    if (renormalised)
      Say(name + ": " + std::to_string(renormalised) +
          " vertices' skin weights do not add up to 255; they are scaled to add up to 1");
    if (cut)
      Say(name + ": " + std::to_string(cut) + " vertices follow more than " +
          std::to_string(kMostInfluences) + " nodes; the first " +
          std::to_string(kMostInfluences) + " are kept");
    prim.attributes["JOINTS_0"] = buffers_.Integers(
        joints0, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, 4, kArrayBuffer);
    prim.attributes["WEIGHTS_0"] =
        buffers_.Floats(weights0, TINYGLTF_TYPE_VEC4, 4, false, kArrayBuffer);
    // One vertex with more than four joints is enough to write the second set for the whole
    // geoset, since an attribute must cover all its vertices.
    if (second) {
      prim.attributes["JOINTS_1"] = buffers_.Integers(
          joints1, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, 4, kArrayBuffer);
      prim.attributes["WEIGHTS_1"] =
          buffers_.Floats(weights1, TINYGLTF_TYPE_VEC4, 4, false, kArrayBuffer);
    }

    prim.indices = buffers_.Integers(indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                     TINYGLTF_TYPE_SCALAR, 1, kElementArrayBuffer);
    // The first number of the trailer is the material id. It is tested for being negative before
    // the cast, which would turn -1 into a huge index.
    const std::int32_t materialId = geoset.mats.trailer[0];
    if (materialId >= 0 && static_cast<std::size_t>(materialId) < m_.mtls.materials.size())
      prim.material = Material(static_cast<std::size_t>(materialId));
    else
      Say(name + " names a material " + std::to_string(materialId) +
          " the model does not have: it has none");

    tinygltf::Mesh mesh;
    mesh.name = name;
    mesh.primitives.push_back(prim);
    g_.meshes.push_back(mesh);
    // Mesh nodes come after the skeleton's, so the numbering of joints stays as it is. They are
    // not children of the root; Run lists them in the scene by way of `meshNodes_`.
    tinygltf::Node node;
    node.name = name;
    node.mesh = static_cast<int>(g_.meshes.size() - 1);
    node.skin = 0;
    g_.nodes.push_back(node);
    meshNodes_[k] = static_cast<int>(g_.nodes.size() - 1);
  }
}

// ---- Materials ----------------------------------------------------------------

int Exporter::Texture(std::size_t textureId, bool& teamColour) {
  // Returns the glTF texture index, or -1 for none. With -1, `teamColour` tells the caller whether
  // a plain player colour should stand in for the image.
  teamColour = false;
  if (!texturesLoaded_) {
    textures_ = LoadModelTextures(m_, o_.modelPath, o_.textureFolders, PlayerColour(o_.team));
    texturesLoaded_ = true;
  }
  if (textureId >= textures_.size()) {
    Say("a layer names a texture " + std::to_string(textureId) +
        " the model does not have: it is untextured");
    return -1;
  }
  const ModelTexture& t = textures_[textureId];
  if (t.source == ModelTexture::Source::kReplaceable) {
    if (t.replaceableId == 1 || t.replaceableId == 2) {
      teamColour = true;
      return -1;
    }
    Say("replaceable texture " + std::to_string(t.replaceableId) +
        " is filled in by the game: its materials are untextured");
    return -1;
  }
  if (t.source != ModelTexture::Source::kFile) {
    Say("texture " + std::to_string(textureId) + " \"" + NameOf(t.path.data(), t.path.size()) +
        "\": " + t.problem + "; its materials are untextured");
    return -1;
  }
  // Only successes are remembered. A texture that could not be encoded is tried again by the next
  // material, and Say keeps its message single.
  if (const auto it = gltfTextures_.find(textureId); it != gltfTextures_.end()) return it->second;
  std::vector<std::uint8_t> png;
  std::string error;
  if (!EncodePng(t.image.get(), png, error)) {
    Say("texture " + std::to_string(textureId) + " could not be encoded: " + error);
    return -1;
  }
  tinygltf::Image image;
  image.name = NameOf(t.path.data(), t.path.size());
  image.mimeType = "image/png";
  image.bufferView = buffers_.View(png.data(), png.size());
  g_.images.push_back(image);
  tinygltf::Sampler sampler;
  // Bit 0 repeats the texture along u and bit 1 along v: a value of 1 repeats sideways and clamps
  // the other way, 3 repeats both. Without a record for the id both are clamped.
  const std::uint32_t flags =
      textureId < m_.texs.textures.size()
          ? static_cast<std::uint32_t>(m_.texs.textures[textureId].unknown2)
          : 0;
  sampler.wrapS = flags & 1 ? TINYGLTF_TEXTURE_WRAP_REPEAT : TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  sampler.wrapT = flags & 2 ? TINYGLTF_TEXTURE_WRAP_REPEAT : TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  g_.samplers.push_back(sampler);
  tinygltf::Texture texture;
  texture.source = static_cast<int>(g_.images.size() - 1);
  texture.sampler = static_cast<int>(g_.samplers.size() - 1);
  g_.textures.push_back(texture);
  const int index = static_cast<int>(g_.textures.size() - 1);
  gltfTextures_[textureId] = index;
  return index;
}

// The first key of a track, and whether every key holds it.
template <std::size_t kWidth>
bool Held(const KeyedTrack<kWidth>& track, std::array<float, kWidth>& value) {
  // An empty track counts as held and leaves `value` at the default the caller put there.
  if (track.keys.empty()) return true;
  value = track.keys.front().value;
  for (const auto& key : track.keys)
    if (key.value != value) return false;
  return true;
}

// The layer's texture animation, where it holds one transform throughout,
// as KHR_texture_transform; the first keys of a moving one, said so.
void Exporter::TextureTransform(tinygltf::Material& mat, const Layer& layer) {
  const std::size_t id = static_cast<std::size_t>(layer.textureAnimationId);
  if (id >= m_.txan.animations.size()) return;
  const TextureAnimation& a = m_.txan.animations[id];
  std::array<float, 3> t{0, 0, 0}, sc{1, 1, 1};
  std::array<float, 4> q{0, 0, 0, 1};
  bool held = true;
  // Held stands before `held` in each of these lines on purpose: it also fills in the first key,
  // and the short circuit would skip it once an earlier track had turned out to move.
  if (a.hasTranslation) held = Held(a.translation, t) && held;
  if (a.hasRotation) held = Held(a.rotation, q) && held;
  if (a.hasScaling) held = Held(a.scaling, sc) && held;
  if (!held) Say("moving texture animations are exported as their first keys");
  // The extension can only turn within the plane, so any x or y part of the quaternion drops the
  // whole transform, its offset and scale included.
  if (q[0] != 0 || q[1] != 0) {
    Say("texture animations turning out of the texture's plane are left out");
    return;
  }
  // Ours turns (u, v) by the angle of the quaternion about z; the
  // extension's rotation turns the other way.
  const double angle = 2 * std::atan2(q[2], q[3]);
  // A transform that changes nothing is not written, which keeps the extension out of files that
  // do not need it.
  if (t == std::array<float, 3>{0, 0, 0} && sc == std::array<float, 3>{1, 1, 1} && angle == 0)
    return;
  tinygltf::Value::Object transform;
  transform["offset"] = tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(double(t[0])),
                                                               tinygltf::Value(double(t[1]))});
  // A quaternion of about (0, 0, 0.7071, 0.7071) is an angle of pi / 2 and is written as -pi / 2.
  transform["rotation"] = tinygltf::Value(-angle);
  transform["scale"] = tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(double(sc[0])),
                                                              tinygltf::Value(double(sc[1]))});
  mat.pbrMetallicRoughness.baseColorTexture.extensions["KHR_texture_transform"] =
      tinygltf::Value(transform);
  if (std::find(g_.extensionsUsed.begin(), g_.extensionsUsed.end(), "KHR_texture_transform") ==
      g_.extensionsUsed.end())
    g_.extensionsUsed.push_back("KHR_texture_transform");
}

int Exporter::Material(std::size_t materialId) {
  // Materials are built on demand from Meshes, so those no exported geoset uses are not written.
  // The caller has checked that the id is in range.
  if (const auto it = materials_.find(materialId); it != materials_.end()) return it->second;
  const quarvel::Material& source = m_.mtls.materials[materialId];
  tinygltf::Material mat;
  mat.name = "Material " + std::to_string(materialId);
  // Set outright because glTF takes a missing metallic factor as 1, which would make plain
  // textures look like metal.
  mat.pbrMetallicRoughness.metallicFactor = 0;
  mat.pbrMetallicRoughness.roughnessFactor = 1;
  // The first layer that draws: not wholly transparent.
  const Layer* layer = nullptr;
  for (const Layer& l : source.layers)
    if (l.hasAlphaTrack || l.alpha > 0) {
      layer = &l;
      break;
    }
  // Where all layers are wholly transparent the first one is taken; a material without layers
  // keeps the plain defaults.
  if (!layer && !source.layers.empty()) layer = &source.layers[0];
  if (layer) {
    if (source.layers.size() > 1)
      Say("materials of more than one layer are exported as their first drawn layer");
    // From version 1100 a layer names its textures in a list, with the colour texture first;
    // otherwise the single texture id counts.
    const bool hd = m_.version >= 1100 && !layer->textures.empty();
    const std::size_t textureId = hd ? layer->textures[0].textureId : layer->textureId;
    bool team = false;
    const int texture = Texture(textureId, team);
    if (texture >= 0) mat.pbrMetallicRoughness.baseColorTexture.index = texture;
    if (team) {
      const Rgb c = PlayerColour(o_.team);
      mat.pbrMetallicRoughness.baseColorFactor = {c.r / 255.0, c.g / 255.0, c.b / 255.0, 1};
    }
    if (hd && layer->textures.size() >= 3) {
      bool unused = false;
      const int normal = Texture(layer->textures[1].textureId, unused);
      if (normal >= 0) mat.normalTexture.index = normal;
      const int orm = Texture(layer->textures[2].textureId, unused);
      if (orm >= 0) {
        // One image serves both uses: glTF reads occlusion from red, roughness from green and
        // metalness from blue. The metallic factor goes back to 1 because it multiplies the
        // texture, and 0 would cancel its blue channel.
        mat.occlusionTexture.index = orm;
        mat.pbrMetallicRoughness.metallicRoughnessTexture.index = orm;
        mat.pbrMetallicRoughness.metallicFactor = 1;
      }
    }
    switch (layer->filterMode) {
      case Layer::kNone:
        mat.alphaMode = "OPAQUE";
        break;
      case Layer::kTransparent:
        mat.alphaMode = "MASK";
        // Texels with an alpha below the cutoff are not drawn and the others are drawn solid.
        mat.alphaCutoff = 0.75;
        break;
      default:
        mat.alphaMode = "BLEND";
        if (layer->filterMode != Layer::kBlend)
          Say("additive and modulating layers are exported as blended ones");
    }
    mat.doubleSided = (layer->shadingFlags & 0x10) != 0;
    if (layer->shadingFlags & Layer::kUnshaded) {
      // The extension has no settings; the empty object by itself marks the material as unlit.
      mat.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
      if (std::find(g_.extensionsUsed.begin(), g_.extensionsUsed.end(), "KHR_materials_unlit") ==
          g_.extensionsUsed.end())
        g_.extensionsUsed.push_back("KHR_materials_unlit");
    }
    // The transform hangs on the base colour texture, so it is passed over when there is none, as
    // with a team colour.
    if (layer->textureAnimationId >= 0 && texture >= 0) TextureTransform(mat, *layer);
    if (layer->hasAlphaTrack || layer->hasTextureIdTrack) Say("material tracks are left out");
  }
  g_.materials.push_back(mat);
  const int index = static_cast<int>(g_.materials.size() - 1);
  materials_[materialId] = index;
  return index;
}

// ---- Animations ---------------------------------------------------------------

// The track's value at the clock, `unit` the fallback of scalings.
template <std::size_t kWidth>
std::array<float, kWidth> Value(const KeyedTrack<kWidth>& track, const Clock& clock, bool unit) {
  // A new sampler for each call, so a value depends on the clock alone and not on what was asked
  // before.
  TrackSampler<kWidth> sampler(&track);
  std::array<float, kWidth> out{};
  if constexpr (kWidth == 4) {
    const Quat q = Evaluate(sampler, clock, Quat{});
    out = {q.x, q.y, q.z, q.w};
  } else {
    const Vec3 v = Evaluate(sampler, clock, unit ? Vec3{1, 1, 1} : Vec3{});
    out = {v.x, v.y, v.z};
  }
  return out;
}

// Writes one track over one sequence as a sampler and a channel. It picks the keys in the
// interval, chooses a form glTF can hold, fills `times` and `values`, then repairs values glTF
// does not allow. `rest` is added to values of three components, so translations pass the node's
// offset and scalings pass zeros.
template <std::size_t kWidth>
void Exporter::Channel(tinygltf::Animation& anim, int node, const char* path,
                       const KeyedTrack<kWidth>& track, std::int32_t start, std::int32_t end,
                       const std::array<float, kWidth>& rest, bool& rotationsOff) {
  // Keys holding a number that is none are left out, here and in what is
  // sampled.
  const auto finiteKey = [](const auto& key) {
    for (std::size_t c = 0; c < kWidth; ++c)
      if (!Finite(key.value[c]) || !Finite(key.inTan[c]) || !Finite(key.outTan[c])) return false;
    return true;
  };
  if (!std::all_of(track.keys.begin(), track.keys.end(), finiteKey)) {
    Say("track keys that hold no number (NaN or infinite) are left out");
    // Works on a cleaned copy, since the model is not to be changed, and calls itself once more:
    // the copy passes the test above, so it goes no deeper.
    KeyedTrack<kWidth> finite = track;
    finite.keys.erase(std::remove_if(finite.keys.begin(), finite.keys.end(),
                                     [&](const auto& key) { return !finiteKey(key); }),
                      finite.keys.end());
    finite.keyCount = static_cast<std::int32_t>(finite.keys.size());
    Channel(anim, node, path, finite, start, end, rest, rotationsOff);
    return;
  }
  const std::span<const std::int32_t> globals(m_.glbs.globals);
  const bool unit = std::strcmp(path, "scale") == 0;
  auto clockAt = [&](std::int32_t frame) {
    return SequenceClock(start, end, frame - start, globals);
  };
  // The keys inside the interval, one a frame (the later in the file).
  std::vector<const typename KeyedTrack<kWidth>::Key*> keys;
  bool ordered = true;
  // Both ends of the interval belong to it. Only neighbouring keys are compared, which finds equal
  // times as long as the keys are in order; once they are not, `ordered` sends the track to
  // sampling, which does not use this list.
  for (const auto& key : track.keys) {
    if (key.time < start || key.time > end) continue;
    if (!keys.empty() && key.time < keys.back()->time) ordered = false;
    if (!keys.empty() && key.time == keys.back()->time)
      keys.back() = &key;
    else
      keys.push_back(&key);
  }
  const bool global = track.globalSeqId >= 0;
  const bool cubic = track.lineType == 2 || track.lineType == 3;
  // A curve without a key at both ends is cut by the interval in mid-segment, and its remaining
  // piece has no key there to carry value and tangents.
  const bool keysAtEnds = !keys.empty() && keys.front()->time == start && keys.back()->time == end;
  enum { kStep, kLinear, kCubic, kSampled } mode;
  // Sampling is for what glTF cannot state: a track on a global sequence's own clock, keys out of
  // order, curved rotations, and curves cut by the interval.
  if (global || !ordered || (cubic && (kWidth == 4 || !keysAtEnds)))
    mode = kSampled;
  else if (cubic)
    mode = kCubic;
  else if (track.lineType == 0)
    mode = kStep;
  else
    mode = kLinear;

  std::vector<float> times, values;
  auto put = [&](const std::array<float, kWidth>& v) {
    // A glTF channel replaces the node's translation, while the model's track is an offset from
    // the pivot. With a rest of (0, 0, 20) a key of (0, 0, 5) is written as (0, 0, 25). Rotations
    // are written as they are.
    for (std::size_t c = 0; c < kWidth; ++c) values.push_back(v[c] + (kWidth == 3 ? rest[c] : 0));
  };
  auto seconds = [&](std::int32_t frame) {
    // Frames are milliseconds on one timeline shared by all sequences, and each animation starts
    // at 0: frame 1500 of a sequence from 1000 is 0.5 s. The subtraction is done in doubles so
    // that distant frames do not overflow.
    return static_cast<float>((static_cast<double>(frame) - start) / 1000.0);
  };
  if (mode == kSampled) {
    const double length = static_cast<double>(end) - start;
    const double wanted = std::ceil(length / 1000.0 * kSamplesPerSecond);
    if (wanted > kMostSamples)
      Say("sequences longer than ten minutes are sampled at fewer than 60 points a second");
    // At least one step, since the loop divides by it. A second gives 60 steps and so 61 samples;
    // a sequence of no length gives one step whose two samples fall on the same frame.
    const std::size_t steps =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::min<double>(wanted, kMostSamples)), 1,
                                kMostSamples);
    for (std::size_t i = 0; i <= steps; ++i) {
      const std::int32_t frame =
          static_cast<std::int32_t>(std::llround(start + length * static_cast<double>(i) / steps));
      // glTF wants times that strictly rise. Rounding to whole frames, or to a float late in a
      // long sequence, can make two samples equal, and the second is dropped.
      if (!times.empty() && seconds(frame) <= times.back()) continue;
      times.push_back(seconds(frame));
      put(Value(track, clockAt(frame), unit));
    }
  } else if (mode == kCubic) {
    // Per key: in-tangent, value, out-tangent, each per second.
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const auto& key = *keys[k];
      times.push_back(seconds(key.time));
      // Length of the segment before the key, in seconds. The first key has none and uses 1 to
      // avoid a division by zero; glTF does not use that tangent. The same goes for the last key's
      // `after`.
      const double before = k > 0 ? (key.time - keys[k - 1]->time) / 1000.0 : 1;
      const double after = k + 1 < keys.size() ? (keys[k + 1]->time - key.time) / 1000.0 : 1;
      std::array<float, kWidth> in{}, out{};
      for (std::size_t c = 0; c < kWidth; ++c) {
        if (track.lineType == 2) {
          // glTF multiplies tangents by the length of the segment, so they are divided by it here:
          // an out-tangent of 3 over 500 ms becomes 6 a second.
          in[c] = static_cast<float>(key.inTan[c] / before);
          out[c] = static_cast<float>(key.outTan[c] / after);
        } else {
          // Here the tangents are control points, and a Bezier curve's slope at its end is three
          // times the distance to the control point. A value of 10 with an outgoing point of 12
          // over 500 ms gives 3 * 2 / 0.5 = 12 a second.
          in[c] = static_cast<float>(3 * (key.value[c] - key.inTan[c]) / before);
          out[c] = static_cast<float>(3 * (key.outTan[c] - key.value[c]) / after);
        }
      }
      // Tangents go in without the rest position, which is constant and adds nothing to a slope.
      for (std::size_t c = 0; c < kWidth; ++c) values.push_back(in[c]);
      put(key.value);
      for (std::size_t c = 0; c < kWidth; ++c) values.push_back(out[c]);
    }
  } else {
    // The track's value at the start is added when no key stands there, and likewise at the end
    // below. Keys at 200 and 800 in a sequence from 0 to 1000 give the times 0, 0.2, 0.8 and 1.
    if (keys.empty() || keys.front()->time > start) {
      times.push_back(0);
      put(Value(track, clockAt(start), unit));
    }
    for (const auto* key : keys) {
      times.push_back(seconds(key->time));
      put(key->value);
    }
    // Without keys the start has been written already, so the end is added only if it is a later
    // frame; two equal times would break the rising order.
    if (!keys.empty() ? keys.back()->time < end : end > start) {
      times.push_back(seconds(end));
      put(Value(track, clockAt(end), unit));
    }
  }
  if (kWidth == 4) {
    // Unit quaternions, as glTF requires.
    for (std::size_t i = 0; i + 4 <= values.size(); i += 4) {
      const double length = std::sqrt(values[i] * values[i] + values[i + 1] * values[i + 1] +
                                      values[i + 2] * values[i + 2] + values[i + 3] * values[i + 3]);
      // A quaternion of length zero has no direction to scale, so it becomes no rotation. The
      // negated test catches a NaN length as well.
      if (!(length > 1e-6)) {
        values[i] = values[i + 1] = values[i + 2] = 0;
        values[i + 3] = 1;
        rotationsOff = true;
        continue;
      }
      worstRotation_ = std::max(worstRotation_, static_cast<float>(std::fabs(length - 1)));
      for (std::size_t c = 0; c < 4; ++c) values[i + c] = static_cast<float>(values[i + c] / length);
    }
  }
  // A curve can still run out of range between sound keys (a Hermite
  // tangent of 1e38): such a value is the rest one.
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!Finite(values[i])) {
      Say("track values out of range are written as the node's rest");
      // The remainder tells the component: w of a rotation becomes 1 and its other parts 0.
      // Scalings need a case of their own, as their `rest` holds zeros and would shrink the node
      // to nothing.
      values[i] = kWidth == 4 ? (i % 4 == 3 ? 1.0f : 0.0f) : unit ? 1.0f : rest[i % kWidth];
    }
  tinygltf::AnimationSampler sampler;
  // The times carry bounds because glTF requires minimum and maximum on an animation's input.
  sampler.input = buffers_.Floats(times, TINYGLTF_TYPE_SCALAR, 1, true);
  sampler.output = buffers_.Floats(values, kWidth == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                                   static_cast<int>(kWidth), false);
  sampler.interpolation = mode == kStep ? "STEP" : mode == kCubic ? "CUBICSPLINE" : "LINEAR";
  anim.samplers.push_back(sampler);
  tinygltf::AnimationChannel channel;
  channel.sampler = static_cast<int>(anim.samplers.size() - 1);
  channel.target_node = node;
  channel.target_path = path;
  anim.channels.push_back(channel);
}

void Exporter::Animations() {
  bool rotationsOff = false;
  for (std::size_t s = 0; s < m_.seqs.sequences.size(); ++s) {
    const Sequence& seq = m_.seqs.sequences[s];
    tinygltf::Animation anim;
    anim.name = NameOf(seq.name.data(), seq.name.size());
    if (anim.name.empty()) anim.name = "Sequence " + std::to_string(s);
    const std::int32_t start = seq.start;
    // Keeps the interval from being negative: a sequence from 500 to 200 becomes frame 500 alone.
    const std::int32_t end = std::max(seq.start, seq.end);
    if (seq.end < seq.start)
      Say("sequence " + anim.name + " ends before it starts: it is exported as its first frame");
    for (std::size_t i = 0; i < refs_.size(); ++i) {
      const NodeObject& n = *refs_[i].node;
      const int node = static_cast<int>(i + 1);
      // The translation set in Nodes, which translation tracks build on; Channel must not change
      // it, since each further sequence reads it again.
      const auto& t = g_.nodes[static_cast<std::size_t>(node)].translation;
      const std::array<float, 3> rest{static_cast<float>(t[0]), static_cast<float>(t[1]),
                                      static_cast<float>(t[2])};
      if (n.hasTranslation)
        Channel(anim, node, "translation", n.translation, start, end, rest, rotationsOff);
      if (n.hasRotation)
        Channel(anim, node, "rotation", n.rotation, start, end, std::array<float, 4>{},
                rotationsOff);
      if (n.hasScaling)
        Channel(anim, node, "scale", n.scaling, start, end, std::array<float, 3>{}, rotationsOff);
    }
    // A geoset shown and hidden: a stepped scale of its mesh node.
    for (const GeosetAnimation& a : m_.geoa.animations) {
      // Passes over animations without an alpha track and those whose geoset does not exist or was
      // not exported.
      if (!a.hasAlphaTrack || a.geosetId < 0 ||
          static_cast<std::size_t>(a.geosetId) >= meshNodes_.size() ||
          meshNodes_[static_cast<std::size_t>(a.geosetId)] < 0)
        continue;
      // All keys of the track are looked at, not just those in this sequence, so one fractional
      // key leaves the track out of every animation.
      bool switches = true;
      for (const auto& key : a.alphaTrack.keys)
        switches = switches && (key.value[0] == 0 || key.value[0] == 1);
      if (!switches) {
        Say("fractional geoset alpha is left out");
        continue;
      }
      // The alpha keys are rebuilt as a stepped scaling track, each alpha copied to all three
      // axes, so that Channel can treat it like a node's own. The global sequence id goes along,
      // as it decides which clock the keys follow.
      Vec3Track scale;
      std::memcpy(scale.tag.data(), "KGSC", 4);
      scale.lineType = 0;
      scale.globalSeqId = a.alphaTrack.globalSeqId;
      for (const auto& key : a.alphaTrack.keys) {
        Vec3Track::Key k;
        k.time = key.time;
        k.value = {key.value[0], key.value[0], key.value[0]};
        scale.keys.push_back(k);
      }
      scale.keyCount = static_cast<std::int32_t>(scale.keys.size());
      Channel(anim, meshNodes_[static_cast<std::size_t>(a.geosetId)], "scale", scale, start, end,
              std::array<float, 3>{}, rotationsOff);
    }
    // An animation holds a channel at least: one that moves nothing keeps
    // the root as it stands over the sequence, so that every sequence is
    // there, of its length.
    if (anim.channels.empty()) {
      const std::vector<float> times{0, static_cast<float>((static_cast<double>(end) - start) / 1000)};
      // The root's own rotation twice; it must match the one set in Nodes, or the model would tip
      // over in such a sequence.
      const std::vector<float> values{-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, -0.5f, 0.5f};
      tinygltf::AnimationSampler sampler;
      sampler.input = buffers_.Floats(
          end > start ? times : std::vector<float>{0}, TINYGLTF_TYPE_SCALAR, 1, true);
      sampler.output = buffers_.Floats(
          end > start ? values : std::vector<float>(values.begin(), values.begin() + 4),
          TINYGLTF_TYPE_VEC4, 4, false);
      sampler.interpolation = "STEP";
      anim.samplers.push_back(sampler);
      tinygltf::AnimationChannel channel;
      // No channel has been added, so no sampler has either, and the one just pushed is number 0.
      channel.sampler = 0;
      channel.target_node = 0;
      channel.target_path = "rotation";
      anim.channels.push_back(channel);
    }
    g_.animations.push_back(anim);
  }
  // Reported once after all sequences, with the largest deviation met; anything up to 0.01% passes
  // as rounding. A key of length 1.02 gives 2%.
  if (worstRotation_ > 1e-4f) {
    std::ostringstream s;
    s.precision(3);
    s << "rotation keys are written as unit quaternions; the furthest from unit length was off by "
      << worstRotation_ * 100 << "%";
    Say(s.str());
  }
  if (rotationsOff) Say("rotation keys of length 0 are written as no rotation");
  for (const GeosetAnimation& a : m_.geoa.animations)
    if (a.hasColourTrack) Say("geoset colour tracks are left out");
}

void Exporter::Run() {
  // The order of the four steps matters: Skin needs the pivots, Meshes the id index and the skin,
  // and Animations the nodes' translations and the mesh node numbers.
  g_.asset.version = "2.0";
  g_.asset.generator = "Quarvel";
  Nodes();
  Skin();
  Meshes();
  Animations();
  if (!m_.pre2.emitters.empty() || !m_.prem.emitters.empty() || !m_.ribb.emitters.empty() ||
      !m_.corn.emitters.empty())
    Say("particle and ribbon emitters are exported as nodes; their effects are left out");
  if (!m_.lite.lights.empty()) Say("lights are exported as nodes; their light is left out");
  if (!m_.cams.cameras.empty()) Say("cameras are left out");
  tinygltf::Scene scene;
  scene.name = NameOf(m_.modl.name.data(), 80);
  // The skeleton's root and each mesh node stand side by side at the top of the scene.
  scene.nodes.push_back(0);
  for (int node : meshNodes_)
    if (node >= 0) scene.nodes.push_back(node);
  g_.scenes.push_back(scene);
  g_.defaultScene = 0;

  tinygltf::TinyGLTF writer;
  std::ostringstream stream;
  // The last two arguments turn off indented JSON and choose the binary form, in which the JSON
  // and the buffer travel in one file.
  writer.WriteGltfSceneToStream(&g_, stream, false, true);
  const std::string bytes = stream.str();
  out_.glb.assign(bytes.begin(), bytes.end());
}

}  // namespace

GltfExport ExportGltf(const Model& model, const GltfOptions& options) {
  // Made before the exporter, which writes messages and bytes straight into it. Each call has its
  // own exporter, so no texture or material is kept from one model to the next.
  GltfExport out;
  Exporter exporter(model, options, out);
  exporter.Run();
  return out;
}

}  // namespace quarvel
