// Geosets (faces, vertex groups, matrices, per-vertex blocks, skin weights,
// extents, material) and geoset animations. A fault of many vertices or
// face corners is one finding per geoset and kind, with the count and the
// first of them.
#include <string>
#include <unordered_map>
#include <vector>

#include "check_parts.h"
#include "model.h"

namespace quarvel::check_detail {

namespace {

// The most vertices one geoset of the classic format may have: the game's
// SD renderer draws no more.
constexpr std::size_t kClassicVertexLimit = 7433;

bool IsBone(const NodeRef& ref) { return std::string_view(ref.tag) == "BONE"; }

// Checks the corner list in three steps: empty, not a multiple of three, and indices out of range.
// Only the empty list ends the check early, so one geoset can get both of the other findings.
void CheckFaces(const Geoset& g, const Where& where, FindingList& out) {
  const std::size_t vertices = g.vrtx.x.size();
  const std::size_t corners = g.pvtx.indices.size();
  // Keeps the caller's place and chunk but moves the locator from the vertices to the face list,
  // where these faults lie.
  const Where at{where.place, where.chunk, where.at.Block("PVTX")};
  if (corners == 0) {
    out.Add(CheckLevel::kWarning, at, "It has no faces: the game draws nothing of it.");
    return;
  }
  if (corners % 3)
    out.Add(CheckLevel::kError, at,
            "Its " + Count(corners, "face corner", "face corners") +
                " are not a multiple of three: the last " + std::to_string(corners % 3) +
                (corners % 3 == 1 ? " makes" : " make") +
                " no triangle, and the game may read past the end.");
  // The count and the first offender are gathered in one pass. Because && stops early, bad++ runs
  // only for an index out of range, and it is 0 only at the first one. With 4 vertices and corners
  // 0, 1, 2, 2, 4, 9, bad ends at 2 and first at 4, the corner that names vertex 4.
  std::size_t bad = 0, first = 0;
  for (std::size_t c = 0; c < corners; ++c)
    if (g.pvtx.indices[c] >= vertices && bad++ == 0) first = c;
  if (bad)
    out.Add(CheckLevel::kError, at,
            Count(bad, "face corner names a vertex", "face corners name vertices") +
                " at or past its " + Count(vertices, "vertex", "vertices") + " (" +
                std::string(TheFirst(bad)) + "corner " + std::to_string(first) + ", vertex " +
                std::to_string(g.pvtx.indices[first]) + "): the game may crash on " +
                std::string(Them(bad)) + ".");
}

// Compares the length of each per-vertex list with the number of vertices. TANG and SKIN are
// compared only when present, and GNDX only without SKIN and with at least one matrix group; a
// geoset without groups gets its finding from CheckGroups instead.
void CheckCounts(const Geoset& g, const Where& where, FindingList& out) {
  const std::size_t vertices = g.vrtx.x.size();
  // Shared by the comparisons below. The locator is a parameter because each list has its own
  // block, and a texture coordinate set also its own part.
  auto mismatch = [&](std::size_t n, std::string_view one, std::string_view many,
                      const std::string& block, const Locator& at) {
    // Lists must match exactly, so both a short and a long one are reported: 100 vertices with 0
    // normals or with 101 is an error, while an empty list beside no vertices is not.
    if (n == vertices) return;
    out.Add(CheckLevel::kError, {where.place, where.chunk, at},
            "It has " + Count(vertices, "vertex", "vertices") + " but " + Count(n, one, many) +
                " (" + block +
                "): the game reads one per vertex, and runs short or takes "
                "them for the wrong vertices.");
  };
  mismatch(g.nrms.x.size(), "normal", "normals", "NRMS", where.at.Block("NRMS"));
  // Each set of texture coordinates is a part of the geoset.
  for (std::size_t s = 0; s < g.uvbs.size(); ++s)
    mismatch(g.uvbs[s].u.size(), "texture coordinate", "texture coordinates",
             "UVBS " + std::to_string(s), where.at.Part(s).Block("UVBS"));
  if (g.hasTang) mismatch(g.tang.x.size(), "tangent", "tangents", "TANG", where.at.Block("TANG"));
  if (g.hasSkin) {
    // When the bytes do not divide into entries of 8, only that is reported; a comparison of
    // entries with vertices would add a second finding for the same fault.
    if (g.skin.bytes.size() % 8)
      out.Add(CheckLevel::kError, {where.place, where.chunk, where.at.Block("SKIN")},
              "Its skin weights (SKIN) hold " + Count(g.skin.bytes.size(), "byte", "bytes") +
                  ", not 8 for each vertex: the game reads them out of step.");
    else
      mismatch(g.skin.Vertices(), "skin entry", "skin entries", "SKIN", where.at.Block("SKIN"));
  }
  // With SKIN the game never reads the vertex groups.
  if (!g.hasSkin && !g.mtgc.values.empty())
    mismatch(g.gndx.groups.size(), "vertex group", "vertex groups", "GNDX", where.at.Block("GNDX"));
}

// Vertex groups and the matrices they name. With SKIN the game moves the
// vertices by its weights and never reads GNDX.
void CheckGroups(const Geoset& g, const Where& where, const NodeTable& nodes, FindingList& out) {
  const std::size_t vertices = g.vrtx.x.size();
  const std::size_t groups = g.mtgc.values.size();
  // SKIN switches off only the checks of GNDX and of absent groups. The group sizes and the MATS
  // entries further down are checked in either case.
  if (!g.hasSkin) {
    const Where at{where.place, where.chunk, where.at.Block("GNDX")};
    // A geoset with neither groups nor vertices falls through both branches without a finding, as
    // there is nothing to move.
    if (groups == 0 && vertices > 0) {
      out.Add(CheckLevel::kWarning, {where.place, where.chunk, where.at.Block("MTGC")},
              "It has no matrix groups: no bone moves it, and the game draws it where it stands "
              "in every sequence.");
    } else if (groups > 0) {
      std::size_t bad = 0, first = 0;
      // The cast reads the group as 0 to 255 whatever the signedness of the stored byte. Held in a
      // signed byte, group 200 would be -56 and turn into a huge number when compared with the
      // unsigned count, so it would be reported even where 256 groups exist.
      for (std::size_t v = 0; v < g.gndx.groups.size(); ++v)
        if (static_cast<std::uint8_t>(g.gndx.groups[v]) >= groups && bad++ == 0) first = v;
      if (bad)
        out.Add(CheckLevel::kError, at,
                Count(bad, "vertex names a matrix group", "vertices name matrix groups") +
                    " at or past its " + Count(groups, "group", "groups") + " (" +
                    std::string(TheFirst(bad)) + "vertex " + std::to_string(first) + ", group " +
                    std::to_string(static_cast<std::uint8_t>(g.gndx.groups[first])) +
                    "): the game may crash on " + std::string(Them(bad)) + ".");
    }
  }

  // Each MTGC value is the number of MATS entries its group takes, so sizes 1, 2 and 1 need
  // exactly 4 matrices. The sum is 64-bit because 32-bit sizes from a damaged file could overflow
  // a 32-bit one; a negative size simply lowers it.
  std::int64_t sum = 0;
  for (std::int32_t size : g.mtgc.values) sum += size;
  const std::size_t matrices = g.mats.matrices.size();
  if (sum != static_cast<std::int64_t>(matrices))
    out.Add(CheckLevel::kError, {where.place, where.chunk, where.at.Block("MTGC")},
            "Its matrix group sizes (MTGC) add up to " + std::to_string(sum) + ", but MATS holds " +
                Count(matrices, "matrix", "matrices") +
                ": the game takes the groups' bones from the wrong places, or past the end.");

  const Where mats{where.place, where.chunk, where.at.Block("MATS")};
  // Entries without a node and entries whose node is not a bone are counted apart, each with its
  // first position, giving at most two findings for the list. An entry falls under one kind only.
  std::size_t missing = 0, notBone = 0, firstMissing = 0, firstNotBone = 0;
  // Stays -1 until the first entry that names a node other than a bone. It is turned into an index
  // only when notBone is above zero, by which time it has been set.
  std::ptrdiff_t notBoneNode = -1;
  for (std::size_t k = 0; k < matrices; ++k) {
    // MATS entries are object ids, not positions in the node table, so they must be looked up; a
    // negative result means that no node has the id.
    const std::ptrdiff_t n = nodes.IndexOf(g.mats.matrices[k]);
    if (n < 0) {
      if (missing++ == 0) firstMissing = k;
    } else if (!IsBone(nodes.refs[static_cast<std::size_t>(n)])) {
      if (notBone++ == 0) {
        firstNotBone = k;
        notBoneNode = n;
      }
    }
  }
  if (missing)
    out.Add(CheckLevel::kError, mats,
            Count(missing, "matrix (MATS) names", "matrices (MATS) name") + " no node (" +
                std::string(TheFirst(missing)) + "entry " + std::to_string(firstMissing) +
                ", object id " + std::to_string(g.mats.matrices[firstMissing]) +
                "): the game may crash on " + std::string(Them(missing)) + ".");
  if (notBone)
    out.Add(CheckLevel::kError, mats,
            Count(notBone, "matrix (MATS) names a node", "matrices (MATS) name nodes") + " that " +
                (notBone == 1 ? "is" : "are") + " no bone (" + std::string(TheFirst(notBone)) +
                "entry " + std::to_string(firstNotBone) + ", " +
                nodes.At(static_cast<std::size_t>(notBoneNode)).place +
                "): the game moves vertices with bones only.");
}

// Checks two things per vertex: that its weights add up to 255, and that each bone with a weight
// exists. They are counted separately, so one vertex can appear in both findings.
void CheckSkin(const Geoset& g, const Where& where, const NodeTable& nodes, FindingList& out) {
  if (!g.hasSkin) return;
  const Where at{where.place, where.chunk, where.at.Block("SKIN")};
  const std::size_t entries = g.skin.Vertices();
  const std::size_t matrices = g.mats.matrices.size();
  std::size_t badSum = 0, firstSum = 0, sumOfFirst = 0, badBone = 0, firstBone = 0, boneOfFirst = 0;
  for (std::size_t v = 0; v < entries; ++v) {
    // An entry is 8 bytes: four bone indices, then the four weights in the same order. With 0, 3,
    // 0, 0, 200, 55, 0, 0 the weights add up to 255, and only bones 0 and 3 are looked up.
    const std::uint8_t* e = g.skin.bytes.data() + 8 * v;
    const unsigned sum = e[4] + e[5] + e[6] + e[7];
    if (sum != 255 && badSum++ == 0) {
      firstSum = v;
      sumOfFirst = sum;
    }
    for (int b = 0; b < 4; ++b) {
      // A slot of weight 0 has no effect on the vertex, so whatever index it holds is ignored.
      if (e[4 + b] == 0) continue;
      // An index goes through MATS; with MATS empty it is the object id.
      const bool named = matrices ? e[b] < matrices : nodes.IndexOf(e[b]) >= 0;
      // Remembers both the vertex and the bone index of the first fault, since the message names
      // the two together.
      if (!named && badBone++ == 0) {
        firstBone = v;
        boneOfFirst = e[b];
      }
      // Stops at the first bad bone so that badBone counts vertices, as the message says, and not
      // slots: a vertex with three bad bones adds 1.
      if (!named) break;
    }
  }
  if (badSum)
    out.Add(CheckLevel::kError, at,
            Count(badSum, "vertex has skin weights", "vertices have skin weights") +
                " that do not add up to 255 (" + std::string(TheFirst(badSum)) + "vertex " +
                std::to_string(firstSum) + ", " + std::to_string(sumOfFirst) +
                "): the game draws them shrunk toward the origin or stretched past their bones.");
  if (badBone)
    out.Add(
        CheckLevel::kError, at,
        Count(badBone, "vertex is weighted to a bone", "vertices are weighted to bones") +
            (matrices ? " past the end of its MATS list of " + Count(matrices, "matrix", "matrices")
                      : std::string(" that no node has for its object id")) +
            " (" + std::string(TheFirst(badBone)) + "vertex " + std::to_string(firstBone) +
            ", bone " + std::to_string(boneOfFirst) + "): the game may crash on " +
            std::string(Them(badBone)) + ".");
}

}  // namespace

// Runs the per-geoset checks in file order, then compares the geoset with the rest of the model:
// its vertex limit, its extents against the sequences, and its material id against the materials.
void CheckGeosets(const Model& model, const NodeTable& nodes, FindingList& out) {
  const auto& geosets = model.geos.geosets;
  const std::size_t sequences = model.seqs.sequences.size();
  const std::size_t materials = model.mtls.materials.size();
  for (std::size_t i = 0; i < geosets.size(); ++i) {
    const Geoset& g = geosets[i];
    // Faults of a block point at it, the others at the vertices.
    const Where where{RecordPlace("GEOS", i), "GEOS",
                      Locator::Chunk("GEOS").Record(i).Block("VRTX")};
    const std::size_t vertices = g.vrtx.x.size();
    CheckFaces(g, where, out);
    CheckCounts(g, where, out);
    CheckGroups(g, where, nodes, out);
    CheckSkin(g, where, nodes, out);
    // The limit holds for format version 800 alone. 7,433 vertices pass and 7,434 are an error.
    if (model.version == 800 && vertices > kClassicVertexLimit)
      out.Add(CheckLevel::kError, where,
              "It has " + std::to_string(vertices) +
                  " vertices, more than the 7,433 the game's SD renderer draws in one geoset: "
                  "split it.");
    // Geosets without any extent are common in the game's own files: the
    // game then takes the geoset's own bounds. A list of another length is
    // one whose entries no longer match the sequences they were made for.
    if (!g.extents.empty() && g.extents.size() != sequences)
      out.Add(CheckLevel::kWarning, where,
              "It has " + Count(g.extents.size(), "sequence extent", "sequence extents") +
                  " for the model's " + Count(sequences, "sequence", "sequences") +
                  ": the game takes the geoset's bounds in a sequence from the extent of the "
                  "same number, so sequences get another's bounds or none.");
    // The first value of the MATS trailer is used as the material id. The sign is tested before
    // the cast, which would otherwise turn a negative id into a huge number. In a model without
    // materials no id is valid, so each geoset is reported.
    const std::int32_t material = g.mats.trailer[0];
    if (material < 0 || static_cast<std::size_t>(material) >= materials)
      out.Add(CheckLevel::kError, {where.place, where.chunk, where.at.Block("MATS")},
              "Its material id " + std::to_string(material) + " names no material (the model has " +
                  Count(materials, "material", "materials") + "): the game may crash on it.");
  }
}

void CheckGeosetAnimations(const Model& model, FindingList& out) {
  const auto& animations = model.geoa.animations;
  const std::size_t geosets = model.geos.geosets.size();
  // Maps each geoset id to the index of the first animation that names it, so a repeat is found in
  // one pass.
  std::unordered_map<std::int32_t, std::size_t> firstOf;
  for (std::size_t a = 0; a < animations.size(); ++a) {
    const GeosetAnimation& ga = animations[a];
    const Where where{RecordPlace("GEOA", a), "GEOA", Locator::Chunk("GEOA").Record(a)};
    if (ga.geosetId < 0 || static_cast<std::size_t>(ga.geosetId) >= geosets) {
      out.Add(CheckLevel::kError, where,
              "Its geoset id " + std::to_string(ga.geosetId) + " names no geoset (the model has " +
                  Count(geosets, "geoset", "geosets") + "): the game may crash on it.");
      // Invalid ids never enter the map, so two animations that both hold -1 get one error each
      // and no warning about sharing a geoset.
      continue;
    }
    // emplace leaves an existing entry as it is, so later repeats all refer to the first
    // animation: if GEOA 0, 2 and 5 name the same geoset, both 2 and 5 are reported against GEOA
    // 0.
    const auto [it, first] = firstOf.emplace(ga.geosetId, a);
    if (!first)
      out.Add(CheckLevel::kWarning, where,
              "It animates GEOS " + std::to_string(ga.geosetId) + ", as GEOA " +
                  std::to_string(it->second) + " already does: the game uses only one of them.");
  }
}

}  // namespace quarvel::check_detail
