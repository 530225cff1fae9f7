#include "skinning.h"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace quarvel {
namespace {

constexpr std::size_t kSkinEntry = 8;  // four bone indices, four weights
constexpr std::size_t kGroupLimit = 256;  // a group byte reaches no further

}  // namespace

SkinBinding::SkinBinding(const GeosetSkin& geoset, const Skeleton& skeleton) : geoset_(geoset) {
  vertexCount_ = std::min({geoset.x.size(), geoset.y.size(), geoset.z.size()});
  normalCount_ = std::min({geoset.nx.size(), geoset.ny.size(), geoset.nz.size()});
  vertexBlend_.assign(std::max(vertexCount_, normalCount_), 0);

  const auto node = [&skeleton](std::int32_t objectId) { return skeleton.IndexOf(objectId); };
  const auto close = [this] {
    blendStart_.push_back(static_cast<std::uint32_t>(influences_.size()));
    return static_cast<std::uint32_t>(blendStart_.size() - 2);
  };

  if (geoset.hasSkin) {
    const std::size_t entries = std::min(vertexCount_, geoset.skin.size() / kSkinEntry);
    std::unordered_map<std::uint64_t, std::uint32_t> seen;
    for (std::size_t v = 0; v < entries; ++v) {
      const std::uint8_t* entry = geoset.skin.data() + v * kSkinEntry;
      std::uint64_t key;
      std::memcpy(&key, entry, kSkinEntry);
      const auto [it, fresh] = seen.try_emplace(key, 0);
      if (fresh) {
        const std::size_t mark = influences_.size();
        bool whole = true;
        for (int k = 0; k < 4 && whole; ++k) {
          const std::uint8_t bone = entry[k], weight = entry[4 + k];
          if (weight == 0) continue;
          std::ptrdiff_t index = -1;
          if (geoset.matrices.empty()) {
            index = node(bone);
          } else if (bone < geoset.matrices.size()) {
            index = node(geoset.matrices[bone]);
          }
          if (index < 0) {
            whole = false;
          } else {
            influences_.push_back({static_cast<std::uint32_t>(index), weight / 255.0f});
          }
        }
        if (whole && influences_.size() > mark) {
          it->second = close();
        } else {
          influences_.resize(mark);  // stays where it is: blend 0
        }
      }
      vertexBlend_[v] = it->second;
    }
    return;
  }

  // Each group's blend, or 0 for a group that names no node.
  std::vector<std::uint32_t> groupBlend;
  const std::size_t groups = std::min(geoset.groupSizes.size(), kGroupLimit);
  groupBlend.reserve(groups);
  std::size_t next = 0;  // the group's first entry in MATS
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t size = static_cast<std::size_t>(std::max(geoset.groupSizes[g], 0));
    const std::size_t take = std::min(size, geoset.matrices.size() - next);
    const std::size_t mark = influences_.size();
    for (std::size_t k = 0; k < take; ++k) {
      const std::ptrdiff_t index = node(geoset.matrices[next + k]);
      if (index >= 0) influences_.push_back({static_cast<std::uint32_t>(index), 0});
    }
    next += take;
    const std::size_t found = influences_.size() - mark;
    if (found == 0) {
      groupBlend.push_back(0);
      continue;
    }
    for (std::size_t k = mark; k < influences_.size(); ++k) {
      influences_[k].weight = 1.0f / static_cast<float>(found);
    }
    groupBlend.push_back(close());
  }
  const std::size_t grouped = std::min(vertexCount_, geoset.groups.size());
  for (std::size_t v = 0; v < grouped; ++v) {
    const std::uint8_t g = static_cast<std::uint8_t>(geoset.groups[v]);
    vertexBlend_[v] = g < groupBlend.size() ? groupBlend[g] : 0;
  }
}

void SkinBinding::Apply(std::span<const Mat4> world, std::vector<Vec3>& positions,
                        std::vector<Vec3>& normals) {
  // Every node's matrix in the rows the blends add up, once per frame.
  nodeRows_.resize(world.size());
  for (std::size_t i = 0; i < world.size(); ++i) {
    const float* m = world[i].m;
    float* r = nodeRows_[i].r;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 4; ++column) r[row * 4 + column] = m[column * 4 + row];
    }
  }

  blends_.resize(blendCount());
  constexpr Affine kKeep = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
  if (!blends_.empty()) blends_[0] = kKeep;
  for (std::size_t b = 1; b < blends_.size(); ++b) {
    float sum[12] = {};
    for (std::uint32_t i = blendStart_[b]; i < blendStart_[b + 1]; ++i) {
      const Influence& influence = influences_[i];
      if (influence.node >= nodeRows_.size()) continue;
      const float* r = nodeRows_[influence.node].r;
      for (int k = 0; k < 12; ++k) sum[k] += influence.weight * r[k];
    }
    // A blend that overflowed leaves its vertices in place rather than
    // sending them to infinity: v * 0 is 0 for every finite v, NaN else
    // (summed four ways, not in one chain of twelve).
    float probe[4] = {};
    for (int k = 0; k < 12; ++k) probe[k % 4] += sum[k] * 0.0f;
    if ((probe[0] + probe[1]) + (probe[2] + probe[3]) == 0) {
      std::copy(std::begin(sum), std::end(sum), blends_[b].r);
    } else {
      blends_[b] = kKeep;
    }
  }

  positions.resize(vertexCount_);
  normals.resize(normalCount_);
  const float* x = geoset_.x.data();
  const float* y = geoset_.y.data();
  const float* z = geoset_.z.data();
  const float* nx = geoset_.nx.data();
  const float* ny = geoset_.ny.data();
  const float* nz = geoset_.nz.data();
  const std::uint32_t* vertexBlend = vertexBlend_.data();
  const Affine* blends = blends_.data();
  Vec3* out = positions.data();
  Vec3* outNormal = normals.data();
  for (std::size_t v = 0; v < vertexCount_; ++v) {
    const float* r = blends[vertexBlend[v]].r;
    const float px = x[v], py = y[v], pz = z[v];
    out[v] = {r[0] * px + r[1] * py + r[2] * pz + r[3], r[4] * px + r[5] * py + r[6] * pz + r[7],
              r[8] * px + r[9] * py + r[10] * pz + r[11]};
  }
  // Normals in three passes, so that the square roots, the slow part, run
  // four at a time over one contiguous array: turn each normal and keep its
  // squared length (1 for a normal that is copied as it is), take the
  // inverse roots, then scale.
  lengths_.resize(normalCount_);
  float* lengths = lengths_.data();
  for (std::size_t v = 0; v < normalCount_; ++v) {
    const std::uint32_t b = vertexBlend[v];
    const float qx = nx[v], qy = ny[v], qz = nz[v];
    if (b == 0) {
      outNormal[v] = {qx, qy, qz};
      lengths[v] = 1;
      continue;
    }
    const float* r = blends[b].r;
    const Vec3 t = {r[0] * qx + r[1] * qy + r[2] * qz, r[4] * qx + r[5] * qy + r[6] * qz,
                    r[8] * qx + r[9] * qy + r[10] * qz};
    outNormal[v] = t;
    lengths[v] = t.x * t.x + t.y * t.y + t.z * t.z;
  }
  // Without a condition or a comparison, so that it vectorises: adding
  // FLT_MIN changes no length of a real normal (1 + FLT_MIN is 1) and keeps
  // the factor finite, so a zero normal times it is still zero.
  for (std::size_t v = 0; v < normalCount_; ++v) {
    lengths[v] = 1.0f / std::sqrt(lengths[v] + FLT_MIN);
  }
  for (std::size_t v = 0; v < normalCount_; ++v) outNormal[v] = outNormal[v] * lengths[v];
}

void SkinGeoset(const GeosetSkin& geoset, const Skeleton& skeleton, std::span<const Mat4> world,
                std::vector<Vec3>& positions, std::vector<Vec3>& normals) {
  SkinBinding binding(geoset, skeleton);
  binding.Apply(world, positions, normals);
}

}  // namespace quarvel
