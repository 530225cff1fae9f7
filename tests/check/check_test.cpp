// The model check over small models built in code: a clean model gives no
// finding, and each fault gives exactly its own (level, place and sentence),
// whatever else the model holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check_fixtures.h"
#include "model.h"
#include "model_check.h"
#include "tree/tree_store.h"

namespace quarvel::test {
namespace {

// FindingLine joins level, place and sentence, so comparing the returned vectors checks the
// wording, the number and the order of the findings at once. The chunk tag and the locator of a
// finding are not part of the line; the tests near the end compare those by themselves.
std::vector<std::string> Lines(const std::vector<CheckFinding>& findings) {
  std::vector<std::string> lines;
  for (const CheckFinding& f : findings) lines.push_back(FindingLine(f));
  return lines;
}

// The null tree means the check has to work from the model alone, without the items a tree would
// hold. Whatever the load itself reports comes back as the first line, so a spec that builds a
// damaged file shows up in the comparison and does not pass silently.
std::vector<std::string> CheckLines(const Bytes& file) {
  Model model;
  model.Load(file.data(), file.size(), nullptr);
  return Lines(CheckModel(model));
}

// A bone whose translation track has keys at these frames.
MdxBuilder AnimatedRoot(const std::vector<std::int32_t>& frames, std::int32_t lineType = 1,
                        std::int32_t globalSeqId = -1) {
  // The record keeps the name Root, object id 0 and parent -1, so it can replace the default bone
  // and the geoset's matrix 0 still names a node. The track has three values per key; line type 1
  // is linear and global sequence -1 means none, which leaves the frames to be judged against the
  // model's own sequences.
  return ModelSpec::BoneRecord(
      NodeRecord("Root", 0, -1, 0x100, KeysTrack("KGTR", frames, 3, lineType, globalSeqId)));
}

// The change edits a freshly built default spec, so an entry states just its difference from the
// clean model. The name serves the failure message.
struct Variant {
  const char* name;
  std::function<void(ModelSpec&)> change;
};

// Models that hold nothing to find: the clean model of every version, and
// what looks like a fault but is none.
TEST(ModelCheck, CleanModelsGiveNoFinding) {
  // Several entries are the near side of a limit whose far side is a fault in a later test. When a
  // rule changes, look for its pair there, since loosening the check can break one and tightening
  // it the other.
  const Variant variants[] = {
      {"version 800", [](ModelSpec&) {}},
      {"version 900", [](ModelSpec& s) { s.version = 900; }},
      {"version 1000", [](ModelSpec& s) { s.version = 1000; }},
      {"version 1100", [](ModelSpec& s) { s.version = 1100; }},
      {"version 1200", [](ModelSpec& s) { s.version = 1200; }},
      {"sequences sharing only their edge frame",
       [](ModelSpec& s) {
         // Stand ends on the frame where Death starts. One shared edge frame is no overlap,
         // whereas Walk from 900 against Stand's end at 1000 is reported in the sequence faults.
         s.sequences = {{"Stand", 0, 1000}, {"Death", 1000, 3000}};
       }},
      {"overlapping sequences after 800",
       [](ModelSpec& s) {
         // Frames 500 to 1000 belong to both sequences, which would be an error in version 800.
         // The version set here is what turns the overlap rule off.
         s.version = 1000;
         s.sequences = {{"Stand", 0, 1000}, {"Death", 500, 3000}};
       }},
      {"a portrait's sequences",
       [](ModelSpec& s) {
         // Neither name has the word Stand or Death, which would normally bring two warnings. Both
         // have the word Portrait, and a model made up of such sequences is excused from them.
         s.sequences = {{"Portrait", 0, 1000}, {"Portrait Talk", 2000, 3000}};
       }},
      {"no sequences at all", [](ModelSpec& s) { s.sequences.clear(); }},
      {"a .tif path after 800",
       [](ModelSpec& s) {
         // The same extension is an error under the default version 800, so the list of readable
         // extensions depends on the version.
         s.version = 1100;
         s.textures = {{0, "Textures/Clean_Diffuse.tif"}};
       }},
      {"other extensions the game reads, in any case",
       [](ModelSpec& s) {
         s.textures = {{0, "A.BLP"}, {0, "B.tga"}, {0, "C.Dds"}};
         // Each of the three textures needs a layer that names it. With the default material,
         // textures 1 and 2 would be reported as unused and hide what the entry is about.
         s.materials = {s.Material({s.Layer(0), s.Layer(1), s.Layer(2)})};
       }},
      {"a replaceable texture without a path",
       [](ModelSpec& s) {
         // An empty path is fine here because the replaceable id is 1. With id 0 and no path the
         // same texture is an error.
         s.textures = {{1, ""}};
       }},
      {"extents for every sequence", [](ModelSpec& s) { s.geosets[0].extents = 2; }},
      {"a used texture animation",
       [](ModelSpec& s) {
         s.textureAnimations = {Inclusive(KeysTrack("KTAT", kCleanKeyFrames, 3))};
         // The second argument of Layer is the texture animation id. Naming animation 0 is what
         // keeps the record from being reported as unused, as it is in the faults below without
         // this line.
         s.materials = {s.Material({s.Layer(0, 0)})};
       }},
      {"texture and material used by emitters only",
       [](ModelSpec& s) {
         s.textures.push_back({0, "Textures\\Spark.blp"});
         s.materials.push_back(s.Material({s.Layer(0)}));
         s.materials.insert(s.materials.begin(), s.Material({s.Layer(0)}));
         // The emitter's fields are texture id 1, the texture just added, and filter mode 4, the
         // highest one the check accepts for this kind of emitter. No layer names texture 1, so
         // the emitter alone has to count as its user.
         s.emitters2 = {
             Pre2Record(NodeRecord("Sparks", 1, 0, 0x1000), ModelSpec::Emitter2Fields(1, 4))};
         // The ribbon record names material id 1, as the ribbon fault below shows. The material
         // list therefore has to reach that id, and the ribbon has to count as a user of it.
         s.ribbons = {RibbRecord(NodeRecord("Trail", 2, 0, 0x4000))};
       }},
      {"skin weights instead of vertex groups",
       [](ModelSpec& s) {
         s.version = 1000;
         // With skin weights present the vertex groups are skipped. Group 5 in a geoset with one
         // group would otherwise be an error for all three vertices.
         s.geosets[0].skin = true;
         s.geosets[0].tangents = -1;
         s.geosets[0].groups = {5, 5, 5};  // never read with SKIN
       }},
      {"skin weights split among bones",
       [](ModelSpec& s) {
         s.version = 1100;
         s.bones.push_back(ModelSpec::BoneRecord(NodeRecord("Tip", 1, 0, 0x100)));
         // Skin bones are positions in this list, so Tip needs an entry here before a weight can
         // name it. The group size on the next line must grow to 2 as well, because the sizes have
         // to add up to the number of matrices.
         s.geosets[0].matrices = {0, 1};
         s.geosets[0].groupSizes = {2};
         s.geosets[0].skin = true;
         // A vertex takes eight bytes: four bone positions, then their four weights. Vertex 0 has
         // bones 0 and 1 with 128 + 127 = 255, vertex 1 has bone 1 with 255 and vertex 2 has bone
         // 0 with 255. The weights of each vertex must total 255, and the use of position 1 also
         // keeps Tip from counting as unused.
         s.geosets[0].skinBytes = {0,   1, 0, 0, 128, 127, 0, 0, 1,   0, 0, 0,
                                   255, 0, 0, 0, 0,   0,   0, 0, 255, 0, 0, 0};
       }},
      {"a bone that only carries an attachment",
       [](ModelSpec& s) {
         s.bones.push_back(ModelSpec::BoneRecord(NodeRecord("Hand", 1, 0, 0x100)));
         // The attachment has object id 2 and parent 1, so it hangs below Hand. That is enough to
         // keep Hand in use though no vertex moves with it; a helper in the same position would
         // not be, as the node faults show.
         s.attachments = {ModelSpec::AttachmentRecord(NodeRecord("Hand Ref", 2, 1, 0x800),
                                                      "Abilities\\Weapons\\Sword.mdx")};
       }},
      {"a bone whose child bone moves vertices",
       [](ModelSpec& s) {
         s.bones = {ModelSpec::BoneRecord(NodeRecord("Root", 0, -1, 0x100)),
                    ModelSpec::BoneRecord(NodeRecord("Tip", 1, 0, 0x100))};
         // The one matrix names Tip, so no vertex is tied to Root directly. Root stays in use
         // because a bone that does move vertices hangs below it, which means use has to be passed
         // up the chain of parents.
         s.geosets[0].matrices = {1};
       }},
      {"a model emitter with a model path",
       [](ModelSpec& s) {
         // Flag 0x8000 makes the check expect a model path, and .mdl is accepted as well as .mdx.
         // The same flag with a .blp path is a fault further down.
         s.emitters = {ModelSpec::EmitterRecord(NodeRecord("Emitter", 1, 0, 0x1000 | 0x8000),
                                                "Abilities\\Spells\\Fire.mdl")};
       }},
      {"a texture emitter with a texture path",
       [](ModelSpec& s) {
         // Flag 0x10000 in place of 0x8000 makes a .blp path right for the emitter, so the path
         // has to be judged together with the flags.
         s.emitters = {ModelSpec::EmitterRecord(NodeRecord("Emitter", 1, 0, 0x1000 | 0x10000),
                                                "Textures\\Fire.blp")};
       }},
      {"tracks keyed at each sequence's start",
       [](ModelSpec& s) {
         s.bones = {AnimatedRoot(kCleanKeyFrames)};
         // The last argument, 0, means no interpolation. A visibility track with the same keys and
         // Hermite interpolation gets a warning in the track faults.
         s.attachments = {ModelSpec::AttachmentRecord(NodeRecord("Ref", 1, 0, 0x800), "",
                                                      KeysTrack("KATV", kCleanKeyFrames, 1, 0))};
         // Frames 500 and 2100 lie inside Stand and Death but on neither start. Events are single
         // moments, so the rule that a sequence needs a key at its start must not be applied to
         // them.
         s.events = {ModelSpec::EventRecord(NodeRecord("Sound", 2, 0, 0x400), {500, 2100})};
       }},
      {"a track on a global sequence",
       [](ModelSpec& s) {
         s.globals = {800};
         // Both ends of the global sequence count as inside it: the keys at 0 and at 800 are
         // accepted for a length of 800. The key at 0 is also what keeps the warning about a
         // missing start key away.
         s.bones = {AnimatedRoot({0, 400, 800}, 1, 0)};
       }},
  };
  // Each entry gets a new spec, so no change carries over to the next. Comparing with an empty
  // vector, and not just its size, makes a failure print the unexpected lines.
  for (const Variant& v : variants) {
    ModelSpec spec;
    v.change(spec);
    EXPECT_EQ(CheckLines(spec.Build()), std::vector<std::string>{}) << v.name;
  }
}

// The findings are the complete list and not a selection. An entry whose change also upsets
// another rule has to list that result too, or repair it within the change.
struct Fault {
  const char* name;
  std::function<void(ModelSpec&)> change;
  std::vector<std::string> findings;  // FindingLine of each, in order
};

// The comparison is exact in both directions: a missing finding, an extra one or a different order
// fails. Many changes below therefore contain a second edit that merely keeps the rest of the
// model valid.
void ExpectFaults(const std::vector<Fault>& faults) {
  for (const Fault& f : faults) {
    ModelSpec spec;
    f.change(spec);
    EXPECT_EQ(CheckLines(spec.Build()), f.findings) << f.name;
  }
}

// An unknown version gives two lines from two sources: the load's own notice about byte 12 comes
// first, then the check's error under VERS. The other entries load without a message, so their
// lists hold the check's findings alone.
TEST(ModelCheck, HeaderAndSequenceFaults) {
  ExpectFaults({
      {"a version the game does not read",
       [](ModelSpec& s) { s.version = 1300; },
       {"warning: file: at byte 12: the format version 1300 is not one this program knows; the "
        "file is read "
        "as the nearest known version is",
        "error: VERS: The format version is 1300; the game reads versions 800, 900, 1000, 1100 "
        "and 1200 only."}},
      {"an extent inside out",
       [](ModelSpec& s) {
         // Compared axis by axis with the maximum: x has 2 above 1, z has 5 above 1, but y has -1
         // below 1. The sentence must therefore name x and z and leave out y.
         s.minimum = {2, -1, 5};
         s.maximum = {1, 1, 1};
       },
       {"error: MODL: The model's minimum extent lies above its maximum on the x and z axes: the "
        "game takes its bounds from them and may leave it out of view."}},
      {"no Stand",
       [](ModelSpec& s) {
         s.sequences = {{"Walk", 0, 1000}, {"Death", 2000, 3000}};
       },
       {"warning: SEQS: No sequence is named \"Stand\": the game plays Stand whenever a unit or "
        "doodad does nothing else, and without it shows the model frozen."}},
      {"no Death",
       [](ModelSpec& s) {
         // "Stand Ready" satisfies the search for Stand, since the word may stand anywhere in the
         // name. That leaves Death as the one name missing.
         s.sequences = {{"Stand Ready", 0, 1000}, {"Attack - 1", 2000, 3000}};
       },
       {"warning: SEQS: No sequence is named \"Death\": a unit or destructible with this model "
        "vanishes at once when it dies."}},
      {"an interval of length 0",
       [](ModelSpec& s) {
         // An end equal to the start is already refused; the end has to be the greater frame.
         s.sequences[1] = {"Death", 2000, 2000};
       },
       {"error: SEQS 1 \"Death\": The sequence ends at frame 2000, not after its start at 2000: "
        "the game cannot play it."}},
      {"an interval backwards",
       [](ModelSpec& s) {
         // The sentence gives the end first and then the start, so the two numbers appear in the
         // reverse of their order in the spec. The backward interval must not be reported as an
         // overlap as well.
         s.sequences[1] = {"Death", 3000, 2000};
       },
       {"error: SEQS 1 \"Death\": The sequence ends at frame 2000, not after its start at 3000: "
        "the game cannot play it."}},
      {"overlapping intervals",
       [](ModelSpec& s) {
         // Walk shares frames 900 to 1000 with Stand, though Death stands between them in the
         // list, so comparing neighbours would not be enough. The later record carries the finding
         // and the earlier one is named in it.
         s.sequences = {{"Stand", 0, 1000}, {"Death", 2000, 3000}, {"Walk", 900, 1500}};
       },
       {"error: SEQS 2 \"Walk\": Its frames 900 to 1500 overlap those of SEQS 0 \"Stand\" (0 to "
        "1000): the keys of the shared frames play in both."}},
      {"a sequence inside a longer one",
       [](ModelSpec& s) {
         // Walk lies wholly inside Death, with neither of Death's edges in its own range. The
         // overlap test has to catch this as well as the case where one sequence runs over the
         // edge of another.
         s.sequences = {{"Stand", 0, 1000}, {"Death", 2000, 3000}, {"Walk", 2100, 2200}};
       },
       {"error: SEQS 2 \"Walk\": Its frames 2100 to 2200 overlap those of SEQS 1 \"Death\" (2000 "
        "to 3000): the keys of the shared frames play in both."}},
      {"extents for fewer sequences",
       [](ModelSpec& s) { s.geosets[0].extents = 1; },
       {"warning: GEOS 0: It has 1 sequence extent for the model's 2 sequences: the game takes "
        "the geoset's bounds in a sequence from the extent of the same number, so sequences get "
        "another's bounds or none."}},
  });
}

// The words of sequence names, whatever else the names hold.
TEST(ModelCheck, StandAndDeathAreWordsOfTheNames) {
  // These are the opening parts of the two warnings, up to and including the closing quote. The
  // loop below cuts the real lines at the same spot, so the rest of the sentence can change
  // without touching this test.
  const std::string noStand = "warning: SEQS: No sequence is named \"Stand\"";
  const std::string noDeath = "warning: SEQS: No sequence is named \"Death\"";
  // Case does not matter, and a digit, underscore, comma or space ends a word, but a further
  // letter does not: "stand_1" and "Stand1" count while "Standing" and "Deathless" do not. The
  // Portrait pairs show that the excuse needs the word in both names; "Portrait" beside plain
  // "Stand" still misses Death.
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> missing;
  } cases[] = {
      {{"Stand - 2", "Death Alternate"}, {}},
      {{"stand_1", "DEATH"}, {}},
      {{"Attack Stand", "Decay, Death"}, {}},
      {{"Standing", "Deathless"}, {noStand, noDeath}},
      {{"Stand1", "Death2"}, {}},
      {{"Portrait", "Stand"}, {noDeath}},
      {{"Portrait Stand", "Portrait Talk"}, {}},
      {{"Portrait 1", "Portrait Talk 2"}, {}},
  };
  for (const auto& c : cases) {
    ModelSpec spec;
    // The two intervals are apart and run forward, so the names are the one thing that can cause a
    // finding. Each case must supply exactly two names for this line.
    spec.sequences = {{c.names[0], 0, 1000}, {c.names[1], 2000, 3000}};
    std::vector<std::string> missing;
    // The search finds the quote followed by a colon, and the + 1 keeps that quote in the cut
    // text. A line without that pair gives npos, which wraps to 0 and leaves an empty string; it
    // is still pushed, so an unrelated finding makes the comparison fail.
    for (const std::string& line : CheckLines(spec.Build()))
      missing.push_back(line.substr(0, line.find("\":") + 1));
    EXPECT_EQ(missing, c.missing) << c.names[0] << ", " << c.names[1];
  }
}

// The arguments of Layer can be read from the entries: Layer(4) sets the texture id, Layer(0, 2)
// adds a texture animation id and Layer(0, -1, 7) a filter mode, with -1 for no animation. Where
// the faulty part would stop using texture 0, another part has to name it, or a finding about an
// unused texture joins the list.
TEST(ModelCheck, TextureAndMaterialFaults) {
  ExpectFaults({
      {"a path and a replaceable id",
       [](ModelSpec& s) { s.textures[0].replaceableId = 1; },
       {"warning: TEXS 0: It has both a path (\"Textures\\Clean.blp\") and replaceable id 1: the "
        "game draws the replaceable texture and never reads the path."}},
      {"neither a path nor a replaceable id",
       [](ModelSpec& s) { s.textures[0].path.clear(); },
       {"error: TEXS 0: It has neither a path nor a replaceable id: the game has no texture to "
        "draw with."}},
      {"a format the game does not read",
       [](ModelSpec& s) { s.textures[0].path = "Textures\\Clean.png"; },
       {"error: TEXS 0: Its path \"Textures\\Clean.png\" is not a texture the game reads (.blp, "
        ".dds or .tga): the game draws it missing."}},
      {"a .tif path in the classic format",
       [](ModelSpec& s) { s.textures[0].path = "Textures\\Clean.tif"; },
       {"error: TEXS 0: Its path \"Textures\\Clean.tif\" is not a texture the game reads (.blp, "
        ".dds or .tga): the game draws it missing."}},
      {"a path without an extension, after 800",
       [](ModelSpec& s) {
         // The version also changes the sentence, which now lists .tif among the readable formats.
         // A path with no extension gets the same finding as one with a wrong extension.
         s.version = 1000;
         s.textures[0].path = "Textures\\Clean";
       },
       {"error: TEXS 0: Its path \"Textures\\Clean\" is not a texture the game reads (.blp, "
        ".dds, .tga or .tif): the game draws it missing."}},
      {"a layer's texture id",
       [](ModelSpec& s) {
         // Layer 0 is valid and keeps texture 0 in use. With the faulty layer alone, the texture
         // would be reported as unused too.
         s.materials = {s.Material({s.Layer(0), s.Layer(4)})};
       },
       {"error: MTLS 0 layer 1: Its texture id 4 names no texture (the model has 1 texture): the "
        "game draws the layer without one, or crashes."}},
      {"a texture list entry's texture id",
       [](ModelSpec& s) {
         s.version = 1100;
         LayerFields f;
         f.textureId = 0;
         // The first value of an entry is its texture id and the second its role, where 1 is what
         // the sentence calls normal. Entry 0 is sound and uses texture 0; entry 1 shows that a
         // negative id is refused like one past the end.
         f.textures = {{0, 0, {}}, {-3, 1, {}}};
         s.materials = {s.Material({LayerRecord(1100, f)})};
       },
       {"error: MTLS 0 layer 0 texture 1: Its normal texture id -3 names no texture (the model "
        "has 1 texture): the game draws the layer without one, or crashes."}},
      {"a texture id track's values",
       [](ModelSpec& s) {
         s.materials = {
             s.Material({s.Layer(0, -1, 0, IdTrack("KMTF", {{0, 0}, {500, 3}, {2000, 9}}))})};
       },
       {"error: MTLS 0 layer 0 KMTF: 2 keys name no texture (the first: texture id 3; the model "
        "has 1 texture): the game draws the layer without one, or crashes."}},
      {"a texture animation id",
       [](ModelSpec& s) { s.materials = {s.Material({s.Layer(0, 2)})}; },
       {"error: MTLS 0 layer 0: Its texture animation id 2 names no texture animation (the model "
        "has 0 texture animations; -1 is none): the game may crash on it."}},
      {"a filter mode",
       [](ModelSpec& s) { s.materials = {s.Material({s.Layer(0, -1, 7)})}; },
       {"error: MTLS 0 layer 0: Its filter mode 7 is none of the game's 0 to 6 (none, "
        "transparent, blend, additive, add alpha, modulate, modulate 2x): the game draws it in "
        "no defined way."}},
      {"a material without layers",
       [](ModelSpec& s) { s.materials = {s.Material({})}; },
       {"error: MTLS 0: The material has no layers: the game draws nothing of the geosets that "
        "use it.",
        // Its texture is then nobody's.
        "unused: TEXS 0: No layer or emitter uses this texture (\"Textures\\Clean.blp\")."}},
      {"a geoset's material id",
       [](ModelSpec& s) {
         // The fault goes into a second geoset so that geoset 0 goes on using material 0. Changing
         // the first one would leave that material without a user and add a second finding.
         s.geosets.push_back(GeosetSpec{});
         s.geosets[1].material = 3;
       },
       {"error: GEOS 1: Its material id 3 names no material (the model has 1 material): the game "
        "may crash on it."}},
      {"a texture nothing uses",
       [](ModelSpec& s) {
         s.textures.push_back({0, "Textures\\Spare.blp"});
       },
       {"unused: TEXS 1: No layer or emitter uses this texture (\"Textures\\Spare.blp\")."}},
      {"a material nothing uses",
       [](ModelSpec& s) {
         s.materials = {s.Material({s.Layer(0)}), s.Material({s.Layer(0)})};
       },
       {"unused: MTLS 1: No geoset or ribbon emitter uses this material."}},
      {"a texture animation nothing uses",
       [](ModelSpec& s) {
         s.textureAnimations = {Inclusive(KeysTrack("KTAT", kCleanKeyFrames, 3))};
       },
       {"unused: TXAN 0: No layer uses this texture animation."}},
      {"a second emitter's texture id",
       [](ModelSpec& s) {
         s.emitters2 = {
             Pre2Record(NodeRecord("Sparks", 1, 0, 0x1000), ModelSpec::Emitter2Fields(2, 1))};
       },
       {"error: PRE2 0 \"Sparks\": Its texture id 2 names no texture (the model has 1 texture): "
        "the game may crash on it."}},
      {"a second emitter's filter mode",
       [](ModelSpec& s) {
         s.emitters2 = {
             Pre2Record(NodeRecord("Sparks", 1, 0, 0x1000), ModelSpec::Emitter2Fields(0, 5))};
       },
       {"error: PRE2 0 \"Sparks\": Its filter mode 5 is none of the game's 0 to 4 (blend, "
        "additive, modulate, modulate 2x, alpha key): the game draws its particles in no defined "
        "way."}},
      {"a ribbon's material id",
       [](ModelSpec& s) { s.ribbons = {RibbRecord(NodeRecord("Trail", 1, 0, 0x4000))}; },
       {"error: RIBB 0 \"Trail\": Its material id 1 names no material (the model has 1 "
        "material): the game may crash on it."}},
  });
}

// The values are three floats for each vertex and all alike, because the tests that use this look
// at the count. 7434 is the smallest count that breaks the limit of 7,433 given in the expected
// sentence.
std::vector<float> Vertices(std::size_t n) { return std::vector<float>(3 * n, 0.5f); }

// A fault repeated within one geoset is counted in one finding that shows the first place. In {0,
// 3, 4, 1, 2, 3} the corners 1, 2 and 5 are bad, as index 3 is already past three vertices, so the
// count is 3 and the example is corner 1. Singular and plural have their own wording, which is why
// both forms are tested.
TEST(ModelCheck, GeosetFaults) {
  ExpectFaults({
      {"a face corner past the vertices",
       [](ModelSpec& s) {
         s.geosets[0].faces = {0, 1, 5};
       },
       {"error: GEOS 0: 1 face corner names a vertex at or past its 3 vertices (corner 2, vertex "
        "5): the game may crash on it."}},
      {"many face corners past the vertices, told once",
       [](ModelSpec& s) { s.geosets[0].faces = {0, 3, 4, 1, 2, 3}; },
       {"error: GEOS 0: 3 face corners name vertices at or past its 3 vertices (the first: corner "
        "1, vertex 3): the game may crash on them."}},
      {"face corners not a multiple of three",
       [](ModelSpec& s) {
         // All the indices are within the three vertices, so the count is the only fault: 4 leaves
         // a remainder of 1, and the next entry's 5 leaves 2.
         s.geosets[0].faces = {0, 1, 2, 1};
       },
       {"error: GEOS 0: Its 4 face corners are not a multiple of three: the last 1 makes no "
        "triangle, and the game may read past the end."}},
      {"two face corners too many",
       [](ModelSpec& s) {
         s.geosets[0].faces = {0, 1, 2, 1, 0};
       },
       {"error: GEOS 0: Its 5 face corners are not a multiple of three: the last 2 make no "
        "triangle, and the game may read past the end."}},
      {"a vertex group past the groups",
       [](ModelSpec& s) {
         s.geosets[0].groups = {0, 0, 2};
       },
       {"error: GEOS 0: 1 vertex names a matrix group at or past its 1 group (vertex 2, group 2): "
        "the game may crash on it."}},
      {"a vertex group byte above 127",
       [](ModelSpec& s) {
         // The field is signed here, but the byte in the file is unsigned: -56 is stored as 256 -
         // 56 = 200. If the check read it as signed, the value would fall below the group count of
         // 1 and the fault would be missed.
         s.geosets[0].groups = {0, -56, 0};
       },
       {"error: GEOS 0: 1 vertex names a matrix group at or past its 1 group (vertex 1, group "
        "200): the game may crash on it."}},
      {"fewer vertex groups than vertices",
       [](ModelSpec& s) {
         s.geosets[0].groups = {0, 0};
       },
       {"error: GEOS 0: It has 3 vertices but 2 vertex groups (GNDX): the game reads one per "
        "vertex, and runs short or takes them for the wrong vertices."}},
      {"no matrix groups",
       [](ModelSpec& s) {
         // A second geoset takes the fault, while the first keeps its matrix on Root. That way the
         // bone still moves vertices and is not reported as unused.
         s.geosets.push_back(GeosetSpec{});
         s.geosets[1].groupSizes = {};
         s.geosets[1].matrices = {};
         s.geosets[1].noGroups = true;
       },
       {"warning: GEOS 1: It has no matrix groups: no bone moves it, and the game draws it where "
        "it stands in every sequence."}},
      {"group sizes and matrices",
       [](ModelSpec& s) { s.geosets[0].groupSizes = {2}; },
       {"error: GEOS 0: Its matrix group sizes (MTGC) add up to 2, but MATS holds 1 matrix: the "
        "game takes the groups' bones from the wrong places, or past the end."}},
      {"a matrix that names no node",
       [](ModelSpec& s) {
         // The group size is raised to 2 to match the two matrices. Left at its default, the sum
         // would disagree with the length of MATS and bring the finding of the entry above as
         // well.
         s.geosets[0].groupSizes = {2};
         s.geosets[0].matrices = {0, 7};
       },
       {"error: GEOS 0: 1 matrix (MATS) names no node (entry 1, object id 7): the game may crash "
        "on it."}},
      {"a matrix that names a helper",
       [](ModelSpec& s) {
         // Object id 1 does exist, so this must be told apart from a matrix that names no node.
         // The sentence gives the node's kind and name, since here there is one to show.
         s.helpers = {NodeRecord("Helper", 1, -1, 0)};
         s.geosets[0].groupSizes = {2};
         s.geosets[0].matrices = {0, 1};
       },
       {"error: GEOS 0: 1 matrix (MATS) names a node that is no bone (entry 1, HELP 0 "
        "\"Helper\"): the game moves vertices with bones only."}},
      {"no faces",
       [](ModelSpec& s) {
         s.geosets.push_back(GeosetSpec{});
         // Zero corners is a multiple of three, so an empty list gets this warning and not the one
         // about leftover corners.
         s.geosets[1].faces = {};
       },
       {"warning: GEOS 1: It has no faces: the game draws nothing of it."}},
      {"more vertices than the classic renderer draws",
       [](ModelSpec& s) { s.geosets[0].xyz = Vertices(7434); },
       {"error: GEOS 0: It has 7434 vertices, more than the 7,433 the game's SD renderer draws in "
        "one geoset: split it."}},
      {"fewer normals than vertices",
       [](ModelSpec& s) { s.geosets[0].normals = 2; },
       {"error: GEOS 0: It has 3 vertices but 2 normals (NRMS): the game reads one per vertex, "
        "and runs short or takes them for the wrong vertices."}},
      {"more texture coordinates than vertices",
       [](ModelSpec& s) {
         // The -1 in the first set gives no finding, while the 4 in the second is taken as a count
         // and clashes with the three vertices. The sentence names UVBS 1, so sets are numbered
         // from 0.
         s.geosets[0].uvSets = {-1, 4};
       },
       {"error: GEOS 0: It has 3 vertices but 4 texture coordinates (UVBS 1): the game reads one "
        "per vertex, and runs short or takes them for the wrong vertices."}},
      {"fewer tangents than vertices",
       [](ModelSpec& s) {
         s.version = 1000;
         s.geosets[0].tangents = 2;
       },
       {"error: GEOS 0: It has 3 vertices but 2 tangents (TANG): the game reads one per vertex, "
        "and runs short or takes them for the wrong vertices."}},
      {"fewer skin entries than vertices",
       [](ModelSpec& s) {
         s.version = 1000;
         s.geosets[0].skin = true;
         // Sixteen bytes make two whole entries of eight, one short of the three vertices. Both
         // have a single weight of 255, so the sums are right and just the count is reported.
         s.geosets[0].skinBytes = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0};
       },
       {"error: GEOS 0: It has 3 vertices but 2 skin entries (SKIN): the game reads one per "
        "vertex, and runs short or takes them for the wrong vertices."}},
      {"skin bytes not a multiple of 8",
       [](ModelSpec& s) {
         s.version = 1000;
         s.geosets[0].skin = true;
         // Twenty bytes are two entries and four bytes over. The broken length is reported alone:
         // a count of entries would mean little here, so no finding about too few of them follows.
         s.geosets[0].skinBytes = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
       },
       {"error: GEOS 0: Its skin weights (SKIN) hold 20 bytes, not 8 for each vertex: the game "
        "reads them out of step."}},
      {"skin weights not adding up to 255",
       [](ModelSpec& s) {
         s.version = 1000;
         s.geosets[0].skin = true;
         // Vertex 1 has weights 100 + 100 = 200, where 255 is needed; vertices 0 and 2 have a
         // single full weight. The sentence quotes both the vertex and the sum it reached.
         s.geosets[0].skinBytes = {0,   0,   0, 0, 255, 0, 0, 0, 0,   0, 0, 0,
                                   100, 100, 0, 0, 0,   0, 0, 0, 255, 0, 0, 0};
       },
       {"error: GEOS 0: 1 vertex has skin weights that do not add up to 255 (vertex 1, 200): the "
        "game draws them shrunk toward the origin or stretched past their bones."}},
      {"skin weighted to a bone past MATS",
       [](ModelSpec& s) {
         s.version = 1000;
         s.geosets[0].skin = true;
         // Vertex 2 is split between positions 0 and 3 with 200 + 55 = 255. The sum is kept right
         // on purpose of the example, so the fault is position 3 in a list with one matrix.
         s.geosets[0].skinBytes = {0,   0, 0, 0, 255, 0, 0, 0, 0,   0,  0, 0,
                                   255, 0, 0, 0, 0,   3, 0, 0, 200, 55, 0, 0};
       },
       {"error: GEOS 0: 1 vertex is weighted to a bone past the end of its MATS list of 1 matrix "
        "(vertex 2, bone 3): the game may crash on it."}},
      {"two animations of one geoset",
       [](ModelSpec& s) {
         // Both records name geoset 0. The finding goes to the second and points back to the
         // first, so the order of the records decides which one is blamed.
         s.geosetAnimations = {ModelSpec::GeosetAnimationRecord(0),
                               ModelSpec::GeosetAnimationRecord(0)};
       },
       {"warning: GEOA 1: It animates GEOS 0, as GEOA 0 already does: the game uses only one of "
        "them."}},
      {"an animation of no geoset",
       [](ModelSpec& s) { s.geosetAnimations = {ModelSpec::GeosetAnimationRecord(4)}; },
       {"error: GEOA 0: Its geoset id 4 names no geoset (the model has 1 geoset): the game may "
        "crash on it."}},
  });
}

// The numbers after the name in NodeRecord are the object id, the parent id and the flags, with
// parent -1 for a root. Ids are shared by all kinds of node, so a helper can clash with a bone,
// and added nodes below start at id 1 to avoid Root's 0.
TEST(ModelCheck, NodeFaults) {
  ExpectFaults({
      {"a parent that is no node",
       [](ModelSpec& s) { s.bones = {ModelSpec::BoneRecord(NodeRecord("Root", 0, 5, 0x100))}; },
       {"error: BONE 0 \"Root\": Its parent id 5 names no node (-1 is none): the game may crash, "
        "or leave it and its children unmoved."}},
      {"its own parent",
       [](ModelSpec& s) { s.bones = {ModelSpec::BoneRecord(NodeRecord("Root", 0, 0, 0x100))}; },
       {"error: BONE 0 \"Root\": It is its own parent: the game may hang or crash moving it."}},
      {"a loop of parents",
       [](ModelSpec& s) {
         // Following the parents gives 0 to 2, 2 to 1 and 1 back to 0. Each node in the loop gets
         // its own finding, bones before helpers. The walk up the parents has to stop on such a
         // loop, and a node that names itself has a separate, shorter sentence.
         s.bones = {ModelSpec::BoneRecord(NodeRecord("Root", 0, 2, 0x100))};
         s.helpers = {NodeRecord("Middle", 1, 0, 0), NodeRecord("Top", 2, 1, 0)};
       },
       {"error: BONE 0 \"Root\": It is its own ancestor: its parents lead back to it (its parent "
        "id is 2), and the game may hang or crash moving it.",
        "error: HELP 0 \"Middle\": It is its own ancestor: its parents lead back to it (its "
        "parent id is 0), and the game may hang or crash moving it.",
        "error: HELP 1 \"Top\": It is its own ancestor: its parents lead back to it (its parent "
        "id is 1), and the game may hang or crash moving it."}},
      {"two nodes with one object id",
       [](ModelSpec& s) { s.helpers = {NodeRecord("Helper", 0, -1, 0)}; },
       {"error: HELP 0 \"Helper\": It has object id 0, as BONE 0 \"Root\" does: the game takes "
        "one of them for the other's pivot, parent and vertices."}},
      {"fewer pivots than nodes",
       [](ModelSpec& s) { s.pivots = 0; },
       {"error: PIVT: It holds 0 pivot points for 1 node: the game turns the nodes past the last "
        "pivot about the origin, or crashes."}},
      {"more pivots than nodes",
       [](ModelSpec& s) { s.pivots = 3; },
       {"unused: PIVT: It holds 3 pivot points for 1 node: the last 2 belong to no node."}},
      {"a bone nothing needs",
       [](ModelSpec& s) {
         s.bones.push_back(ModelSpec::BoneRecord(NodeRecord("Spare", 1, 0, 0x100)));
         // The helper hangs below Spare but does not keep it in use, unlike the attachment in the
         // clean models. The helper itself gets no finding.
         s.helpers = {NodeRecord("Below Spare", 2, 1, 0)};
       },
       {"unused: BONE 1 \"Spare\": No vertex moves with this bone, and nothing but helpers and "
        "unused bones hangs below it."}},
      {"an attachment of no model",
       [](ModelSpec& s) {
         s.attachments = {ModelSpec::AttachmentRecord(NodeRecord("Origin Ref", 1, 0, 0x800),
                                                      "Abilities\\Weapon.blp")};
       },
       {"error: ATCH 0 \"Origin Ref\": Its path \"Abilities\\Weapon.blp\" is not a model (.mdl or "
        ".mdx): the game cannot attach it."}},
      {"a model emitter without a model",
       [](ModelSpec& s) {
         s.emitters = {ModelSpec::EmitterRecord(NodeRecord("Emitter", 1, 0, 0x1000 | 0x8000),
                                                "Textures\\Fire.blp")};
       },
       {"error: PREM 0 \"Emitter\": It emits a model, but its path \"Textures\\Fire.blp\" is not "
        "one (.mdl or .mdx): the game emits nothing."}},
  });
}

// The frames are judged against the default sequences, Stand from 0 to 1000 and Death from 2000 to
// 3000. Most tracks here keep keys at 0 and 2000 so that the warning about a missing start key
// stays out of the way.
TEST(ModelCheck, TrackFaults) {
  ExpectFaults({
      {"keys out of frame order",
       [](ModelSpec& s) {
         // A place out of order is a step down from one key to the next. There is one, from 500 to
         // 400; the step from 400 to 2000 goes up again and is not counted.
         s.bones = {AnimatedRoot({0, 500, 400, 2000})};
       },
       {"error: BONE 0 \"Root\" KGTR: Its keys are out of frame order in 1 place (frame 400 after "
        "frame 500): the game looks keys up in order and plays these wrong."}},
      {"two keys on one frame",
       [](ModelSpec& s) {
         // Equal neighbours are not out of order, so this is a warning about a shared frame and
         // not an error.
         s.bones = {AnimatedRoot({0, 500, 500, 2000})};
       },
       {"warning: BONE 0 \"Root\" KGTR: 1 key shares its frame with another (at frame 500): the "
        "game shows only one of them."}},
      {"keys on one frame, out of order",
       [](ModelSpec& s) {
         // The single step down is 2000 to 500. The repeated frame 500 must be found though its
         // two keys are not neighbours, so looking for equal neighbours in file order would miss
         // it. The order error comes before the warning.
         s.bones = {AnimatedRoot({0, 500, 2000, 500, 2500})};
       },
       {"error: BONE 0 \"Root\" KGTR: Its keys are out of frame order in 1 place (frame 500 after "
        "frame 2000): the game looks keys up in order and plays these wrong.",
        "warning: BONE 0 \"Root\" KGTR: 1 key shares its frame with another (at frame 500): the "
        "game shows only one of them."}},
      {"a key outside every sequence",
       [](ModelSpec& s) {
         // Frame 1500 falls in the gap between Stand's end at 1000 and Death's start at 2000.
         s.bones = {AnimatedRoot({0, 500, 1500, 2000})};
       },
       {"unused: BONE 0 \"Root\" KGTR: 1 of its 4 keys lies outside every sequence (at frame "
        "1500): it never plays."}},
      {"a global sequence id out of range",
       [](ModelSpec& s) { s.bones = {AnimatedRoot(kCleanKeyFrames, 1, 3)}; },
       {"error: BONE 0 \"Root\" KGTR: Its global sequence id 3 names no global sequence (the "
        "model has 0 global sequences; -1 is none): the game may crash on it."}},
      {"keys outside their global sequence",
       [](ModelSpec& s) {
         s.globals = {1000};
         // The last argument ties the track to global sequence 0, so the keys are measured against
         // 0 to 1000 and not against Stand and Death. 1500 and 1600 fall outside, and the key at 0
         // prevents the start warning.
         s.bones = {AnimatedRoot({0, 500, 1500, 1600}, 1, 0)};
       },
       {"unused: BONE 0 \"Root\" KGTR: 2 of its 4 keys lie outside frames 0 to 1000 of its "
        "global sequence (the first at frame 1500): they never play."}},
      {"no key at a global sequence's start",
       [](ModelSpec& s) {
         s.globals = {1000};
         // Both keys are inside the global sequence, so what is missing is a key at frame 0, where
         // each round begins.
         s.bones = {AnimatedRoot({100, 500}, 1, 0)};
       },
       {"warning: BONE 0 \"Root\" KGTR: It has keys in its global sequence but none at its start "
        "(frame 0): the view holds its first key until then, while the game may begin each "
        "round from another value; add a key at frame 0."}},
      {"no key at a sequence's start",
       [](ModelSpec& s) {
         // Stand has its key at 0. Death has one at 2500 but none at 2000, so the count is 1
         // sequence and Death is the example given.
         s.bones = {AnimatedRoot({0, 500, 2500})};
       },
       {"warning: BONE 0 \"Root\" KGTR: It has keys in 1 sequence but none at its start (SEQS 1 "
        "\"Death\" at frame 2000): the view holds its first key until then, while the game "
        "may take those frames from keys outside the sequence; add a key at the start."}},
      {"an interpolation the game does not know",
       [](ModelSpec& s) { s.bones = {AnimatedRoot(kCleanKeyFrames, 7)}; },
       {"error: BONE 0 \"Root\" KGTR: Its interpolation 7 is none of the game's 0 to 3 (none, "
        "linear, Hermite, Bezier): the game reads its keys in no defined way."}},
      {"a visibility track that interpolates",
       [](ModelSpec& s) {
         s.attachments = {ModelSpec::AttachmentRecord(NodeRecord("Origin Ref", 1, 0, 0x800), "",
                                                      KeysTrack("KATV", kCleanKeyFrames, 1, 2))};
       },
       {"warning: ATCH 0 \"Origin Ref\" KATV: It interpolates visibility (Hermite): the game "
        "shows a thing or hides it, so visibility keys are not meant to interpolate (none)."}},
      {"an event outside every sequence",
       [](ModelSpec& s) {
         // The event at 1500 lies in the gap between the sequences. The one at 500 is not on a
         // sequence start and still gives no warning.
         s.events = {ModelSpec::EventRecord(NodeRecord("Sound", 1, 0, 0x400), {500, 1500})};
       },
       {"unused: EVTS 0 \"Sound\" KEVT: 1 of its 2 keys lies outside every sequence (at frame "
        "1500): it never plays."}},
  });
}

// Every kind of record's tracks are checked, each named by its record and
// tag: one track out of order in each.
TEST(ModelCheck, EveryRecordsTracksAreChecked) {
  // The track has one step down, from 500 to 400, and keys at both sequence starts. It breaks the
  // order rule and no other, which allows one expected sentence for all the cases.
  const std::vector<std::int32_t> bad = {0, 500, 400, 2000};
  // Object id 1 below parent 0 fits beside the default Root. Cases that put the track on Root
  // itself replace the bone and do not use this.
  auto node = [](std::string_view name, std::int32_t flags) {
    return NodeRecord(name, 1, 0, flags);
  };
  // The place is the full text expected in the finding and ends with the track's tag. The separate
  // tag and width build the track: one value per key for a scalar, three for a vector or colour
  // and four for a rotation. A new kind of track needs a row here to be covered.
  const struct {
    std::string place;
    std::function<void(ModelSpec&, const MdxBuilder& track)> add;
    std::string tag;
    int width;
  } cases[] = {
      {"MTLS 0 layer 0 KMTA",
       [](ModelSpec& s, const MdxBuilder& t) {
         s.materials = {s.Material({s.Layer(0, -1, 0, t)})};
       },
       "KMTA", 1},
      {"MTLS 0 layer 0 KMTE",
       [](ModelSpec& s, const MdxBuilder& t) {
         s.version = 900;
         s.materials = {s.Material({s.Layer(0, -1, 0, t)})};
       },
       "KMTE", 1},
      {"MTLS 0 layer 0 KFC3",
       [](ModelSpec& s, const MdxBuilder& t) {
         s.version = 1000;
         s.materials = {s.Material({s.Layer(0, -1, 0, t)})};
       },
       "KFC3", 3},
      {"MTLS 0 layer 0 texture 0 KMTF",
       [](ModelSpec& s, const MdxBuilder&) {
         s.version = 1100;
         LayerFields f;
         // The shared track is ignored, because this kind of key holds texture ids and is built
         // from pairs of frame and id. All the ids are 0, a texture that exists, so the order of
         // the frames is the only fault.
         f.textures = {{0, 0, IdTrack("KMTF", {{0, 0}, {500, 0}, {400, 0}, {2000, 0}})}};
         s.materials = {s.Material({LayerRecord(1100, f)})};
       },
       "KMTF", 1},
      {"TXAN 0 KTAR",
       [](ModelSpec& s, const MdxBuilder& t) {
         s.textureAnimations = {Inclusive(t)};
         // The layer has to name animation 0, or the finding about an unused texture animation
         // would join the one about order.
         s.materials = {s.Material({s.Layer(0, 0)})};
       },
       "KTAR", 4},
      {"GEOA 0 KGAO",
       [](ModelSpec& s, const MdxBuilder& t) {
         s.geosetAnimations = {ModelSpec::GeosetAnimationRecord(0, t)};
       },
       "KGAO", 1},
      {"GEOA 0 KGAC",
       [](ModelSpec& s, const MdxBuilder& t) {
         s.geosetAnimations = {ModelSpec::GeosetAnimationRecord(0, t)};
       },
       "KGAC", 3},
      {"BONE 0 \"Root\" KGRT",
       [](ModelSpec& s, const MdxBuilder& t) {
         s.bones = {ModelSpec::BoneRecord(NodeRecord("Root", 0, -1, 0x100, t))};
       },
       "KGRT", 4},
      {"BONE 0 \"Root\" KGSC",
       [](ModelSpec& s, const MdxBuilder& t) {
         s.bones = {ModelSpec::BoneRecord(NodeRecord("Root", 0, -1, 0x100, t))};
       },
       "KGSC", 3},
      {"HELP 0 \"Helper\" KGTR",
       [&](ModelSpec& s, const MdxBuilder& t) { s.helpers = {NodeRecord("Helper", 1, 0, 0, t)}; },
       "KGTR", 3},
      {"LITE 0 \"Light\" KLAI",
       [&](ModelSpec& s, const MdxBuilder& t) {
         s.lights = {LightRecord(800, node("Light", 0x200), LightFields(), t)};
       },
       "KLAI", 1},
      {"ATCH 0 \"Ref\" KATV",
       [&](ModelSpec& s, const MdxBuilder& t) {
         s.attachments = {ModelSpec::AttachmentRecord(node("Ref", 0x800), "", t)};
       },
       "KATV", 1},
      {"PREM 0 \"Emitter\" KPEE",
       [&](ModelSpec& s, const MdxBuilder& t) {
         s.emitters = {ModelSpec::EmitterRecord(node("Emitter", 0x1000), "", t)};
       },
       "KPEE", 1},
      {"PRE2 0 \"Sparks\" KP2E",
       [&](ModelSpec& s, const MdxBuilder& t) {
         s.emitters2 = {Pre2Record(node("Sparks", 0x1000), ModelSpec::Emitter2Fields(0, 0), t)};
       },
       "KP2E", 1},
      {"RIBB 0 \"Trail\" KRCO",
       [&](ModelSpec& s, const MdxBuilder& t) {
         // The ribbon uses material 1 and the geoset material 0, so two are needed for both ids to
         // be valid and both materials to be in use.
         s.materials = {s.Material({s.Layer(0)}), s.Material({s.Layer(0)})};
         s.ribbons = {RibbRecord(node("Trail", 0x4000), t)};
       },
       "KRCO", 3},
      {"CAMS 0 \"Camera\" KCTR",
       [](ModelSpec& s, const MdxBuilder& t) { s.cameras = {CameraRecord("Camera", t)}; }, "KCTR",
       3},
      {"EVTS 0 \"Sound\" KEVT",
       [&](ModelSpec& s, const MdxBuilder&) {
         // An event's track is a plain list of frames without values, so it is given here and the
         // shared track is ignored; the width of 0 in this row stands for that.
         s.events = {ModelSpec::EventRecord(node("Sound", 0x400), {0, 500, 400, 2000})};
       },
       "KEVT", 0},
  };
  for (const auto& c : cases) {
    ModelSpec spec;
    // Line type 0 switches interpolation off for all the cases. With any other type the visibility
    // tracks would get their own warning on top.
    c.add(spec, KeysTrack(c.tag, bad, c.width, 0));
    EXPECT_EQ(CheckLines(spec.Build()),
              std::vector<std::string>{"error: " + c.place +
                                       ": Its keys are out of frame order in 1 place (frame 400 "
                                       "after frame 500): the game looks keys up in order and "
                                       "plays these wrong."})
        << c.place;
  }
}

// The load's message comes first, in its own words: damage as an error, a
// notice as a warning.
TEST(ModelCheck, TheLoadsMessageIsTheFirstFinding) {
  const Bytes clean = ModelSpec().Build();
  Bytes cut = clean;
  // The chunk's stated size is left as it was, so it now promises more bytes than the file holds.
  cut.resize(cut.size() - 6);  // inside the last chunk, PIVT
  Bytes twice = clean;
  const Bytes glbs = MdxBuilder().Chunk("GLBS", MdxBuilder().I32(100)).Build();
  // The clean model has no global sequences, so a single appended GLBS would be its first.
  // Appending it twice is what makes the repeat.
  twice.insert(twice.end(), glbs.begin(), glbs.end());
  twice.insert(twice.end(), glbs.begin(), glbs.end());
  // The file member is a reference, which is sound because the three byte arrays are locals that
  // outlive the table.
  const struct {
    const char* name;
    const Bytes& file;
    CheckLevel level;
    const char* place;
  } cases[] = {
      {"cut", cut, CheckLevel::kError, "PIVT"},
      {"a chunk twice", twice, CheckLevel::kWarning, "GLBS"},
  };
  for (const auto& c : cases) {
    Model model;
    model.Load(c.file.data(), c.file.size(), nullptr);
    // Without a message the comparison of sentences below would prove nothing, and the check on
    // the findings must stop the test before element 0 is read. Later findings are not compared,
    // since a damaged file may lead to more of them.
    ASSERT_FALSE(model.LoadMessage().empty()) << c.name;
    const std::vector<CheckFinding> findings = CheckModel(model);
    ASSERT_FALSE(findings.empty()) << c.name;
    EXPECT_EQ(findings[0].level, c.level) << c.name;
    EXPECT_EQ(findings[0].place, c.place) << c.name;
    EXPECT_EQ(findings[0].sentence, model.LoadMessage()) << c.name;
    // The chunk is a character array closed by a zero, so it can be read as a C string. For these
    // two cases the place is just the chunk's tag, which is why one expected value serves both.
    EXPECT_EQ(std::string(findings[0].chunk.data()), c.place) << c.name;
  }
}

// Each finding names the tree item that shows its place: the record's own
// item, or the heading of its chunk.
TEST(ModelCheck, FindingsNameTheTreeItemOfTheirPlace) {
  // Each change has to give exactly one finding, and the text is the label of the item that
  // finding leads to. Where the record has an item of its own that is used; a layer leads to the
  // heading of the material list, and faults in a geoset's arrays lead to the heading of the array
  // concerned.
  const struct {
    const char* name;
    std::function<void(ModelSpec&)> change;
    const char* itemText;
  } cases[] = {
      {"a sequence",
       [](ModelSpec& s) {
         s.sequences[1] = {"Death", 2000, 2000};
       },
       "Sequence"},
      {"the sequences", [](ModelSpec& s) { s.sequences[0].name = "Walk"; }, "SEQS - Sequence List"},
      {"a texture", [](ModelSpec& s) { s.textures[0].path = "a.png"; }, "Texture"},
      {"a layer",
       [](ModelSpec& s) {
         s.materials = {s.Material({s.Layer(0), s.Layer(3)})};
       },
       "MTLS - Material List"},
      {"a face corner",
       [](ModelSpec& s) {
         s.geosets[0].faces = {0, 1, 7};
       },
       "PVTX - Plane Normal List"},
      {"a vertex group",
       [](ModelSpec& s) {
         s.geosets[0].groups = {0, 4, 0};
       },
       "GNDX - Vertex Groups"},
      {"a matrix",
       [](ModelSpec& s) {
         s.geosets[0].matrices = {0, 9};
         // The size follows the two matrices, so that the sum stays right and the one finding is
         // about the matrix naming no node.
         s.geosets[0].groupSizes = {2};
       },
       "MATS - Matrices"},
      {"the vertices", [](ModelSpec& s) { s.geosets[0].xyz = Vertices(7500); },
       "VRTX - Vertex List"},
      {"a geoset animation",
       [](ModelSpec& s) { s.geosetAnimations = {ModelSpec::GeosetAnimationRecord(2)}; },
       "Geoset Animation"},
      {"a bone",
       [](ModelSpec& s) { s.bones = {ModelSpec::BoneRecord(NodeRecord("Root", 0, 0, 0x100))}; },
       "OBJ - Generic object"},
      {"a bone's translation",
       [](ModelSpec& s) {
         s.bones = {AnimatedRoot({0, 100, 50, 2000})};
       },
       "KGTR - Bone Translation"},
      {"an attachment",
       [](ModelSpec& s) {
         s.attachments = {ModelSpec::AttachmentRecord(NodeRecord("Ref", 1, 0, 0x800), "a.blp")};
       },
       "ATCH - Attachment"},
      {"the pivots", [](ModelSpec& s) { s.pivots = 4; }, "PIVT - Pivot Point List"},
  };
  for (const auto& c : cases) {
    ModelSpec spec;
    c.change(spec);
    const Bytes file = spec.Build();
    Model model;
    TreeStore tree;
    // Passing the tree makes the load fill it from the same bytes, so the locators in the findings
    // can be looked up there. The other tests pass null and never look at the locator.
    model.Load(file.data(), file.size(), tree);
    const std::vector<CheckFinding> findings = CheckModel(model);
    // The count must be exactly one, since the lookup below takes the first finding for the one
    // under test.
    ASSERT_EQ(findings.size(), 1u) << c.name;
    const TreeItem item = tree.Find(findings[0].where);
    // A locator that leads nowhere must stop the case here, before the text of an invalid item is
    // asked for.
    ASSERT_TRUE(tree.Valid(item)) << c.name;
    EXPECT_EQ(tree.Text(item), c.itemText) << c.name;
  }
}

// Before any load there is no model to find fault with; a file of version
// 0 is one.
TEST(ModelCheck, NothingLoadedIsNoFault) {
  // This model never had a load, so its version cannot be taken for a bad one. The next comparison
  // shows why the version number alone will not do as the sign for that: a file may really state
  // version 0, and then it gets both the load's notice and the check's error.
  Model empty;
  EXPECT_EQ(Lines(CheckModel(empty)), std::vector<std::string>{});
  EXPECT_EQ(CheckLines(MdxBuilder().Header(4, 0).Build()),
            (std::vector<std::string>{
                "warning: file: at byte 12: the format version 0 is not one this program knows; "
                "the file is read as the nearest known version is",
                "error: VERS: The format version is 0; the game reads versions 800, 900, 1000, "
                "1100 and 1200 only."}));
}

TEST(ModelCheck, LinesAndSummary) {
  // The values are level, place, sentence, the chunk's four letters with a closing zero, and an
  // empty locator. The expected line shows that the last two do not appear in the text.
  const CheckFinding f{
      CheckLevel::kUnused, "TEXS 1", "Nothing uses it.", {'T', 'E', 'X', 'S', 0}, Locator()};
  EXPECT_EQ(FindingLine(f), "unused: TEXS 1: Nothing uses it.");
  // Six copies start as unused; two become errors and one a warning, which leaves three. The
  // different counts 2, 1 and 3 would reveal a mix-up between the levels. The summary keeps its
  // plural words even for a count of 1.
  std::vector<CheckFinding> all(6, f);
  all[0].level = all[1].level = CheckLevel::kError;
  all[2].level = CheckLevel::kWarning;
  const CheckCounts counts = CountFindings(all);
  EXPECT_EQ(SummaryLine(counts), "2 errors, 1 warnings, 3 unused");
  EXPECT_EQ(LevelName(CheckLevel::kError), "error");
  EXPECT_EQ(LevelName(CheckLevel::kWarning), "warning");
}

}  // namespace
}  // namespace quarvel::test
