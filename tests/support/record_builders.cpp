/*
 * Writes single records of a model, describes what a load found, and assembles two small models.
 * Records nest from the inside out: tracks go into a node or layer, layers into a material, a node
 * to the front of its object. A size is taken when a record is closed, so its contents must be
 * appended before that. Where a version is passed, it decides which fields exist, and nothing
 * checks that nested parts used the same one.
 */
#include "record_builders.h"

namespace quarvel::test {

MdxBuilder TrackRecord(std::string_view tag, std::int32_t lineType, int keys, int width,
                       float first) {
  MdxBuilder b;
  b.Tag(tag).I32(keys).I32(lineType).I32(-1);
  // Past linear, each key holds its value and two tangents, so a width of 3 writes 9 words.
  const int words = lineType > 1 ? 3 * width : width;
  for (int k = 0; k < keys; ++k) {
    b.I32(100 * k);
    // With `first` 2, word 3 of key 1 is 2 + 1 + 3/8 = 3.375. Small multiples of an eighth are
    // exact in a float, so tests can compare for equality. Word 8 of a key repeats word 0 of the
    // next.
    for (int c = 0; c < words; ++c)
      b.F32(first + static_cast<float>(k) + static_cast<float>(c) / 8);
  }
  return b;
}

MdxBuilder NodeRecord(std::string_view name, std::int32_t objectId, std::int32_t parent,
                      std::int32_t flags, const MdxBuilder& tracks) {
  MdxBuilder body;
  body.Text(name, 80).I32(objectId).I32(parent).I32(flags).Append(tracks);
  return Inclusive(body);
}

// Each threshold adds to the ones before: the fixed fields take 24 bytes at 800, 28 at 900, 48 at
// 1000, and 56 plus the texture entries from 1100.
MdxBuilder LayerRecord(std::int32_t version, const LayerFields& f) {
  MdxBuilder b;
  b.I32(static_cast<std::int32_t>(f.filterMode)).I32(static_cast<std::int32_t>(f.shadingFlags));
  b.I32(f.textureId)
      .I32(f.textureAnimationId)
      .I32(static_cast<std::int32_t>(f.coordId))
      .F32(f.alpha);
  if (version >= 900) b.F32(f.emissiveGain);
  if (version >= 1000) {
    b.F32s({f.fresnelColor[0], f.fresnelColor[1], f.fresnelColor[2]});
    b.F32(f.fresnelOpacity).F32(f.fresnelTeamColor);
  }
  if (version >= 1100) {
    b.I32(static_cast<std::int32_t>(f.shaderTypeId))
        .I32(static_cast<std::int32_t>(f.textures.size()));
    for (const TextureEntry& t : f.textures)
      b.I32(t.textureId).I32(static_cast<std::int32_t>(t.storedSlot)).Append(t.track);
  }
  b.Append(f.tracks);
  return Inclusive(b);
}

MdxBuilder MaterialRecord(std::int32_t version, std::int32_t priorityPlane, std::uint32_t flags,
                          const std::vector<MdxBuilder>& layers, std::string_view shaderName) {
  MdxBuilder b;
  b.I32(priorityPlane).I32(static_cast<std::int32_t>(flags));
  // From 1100 the material has no name field; LayerRecord writes a shader type in each layer.
  if (version >= 900 && version < 1100) b.Text(shaderName, 80);
  b.Tag("LAYS").I32(static_cast<std::int32_t>(layers.size()));
  for (const MdxBuilder& layer : layers) b.Append(layer);
  return Inclusive(b);
}

MdxBuilder LightRecord(std::int32_t version, const MdxBuilder& node, const LightFields& f,
                       const MdxBuilder& tracks) {
  MdxBuilder b;
  b.Append(node).I32(static_cast<std::int32_t>(f.lightType));
  b.F32(f.attenuationStart).F32(f.attenuationEnd);
  b.F32s({f.colour[0], f.colour[1], f.colour[2]}).F32(f.intensity);
  b.F32s({f.ambientColour[0], f.ambientColour[1], f.ambientColour[2]}).F32(f.ambientIntensity);
  // Sits ahead of the tracks: 44 fixed bytes follow the node before 1200, 48 from then on.
  if (version >= 1200) b.F32(f.shadowIntensity);
  return Inclusive(b.Append(tracks));
}

MdxBuilder Pre2Fields() {
  MdxBuilder b;
  // speed, variation, latitude, gravity, lifeSpan, emissionRate, width, length
  b.F32s({10, 0.25f, 45, 9.5f, 1.5f, 30, 12, 24});
  b.I32s({1, 4, 8, 2});                                 // filterMode, rows, columns, headOrTail
  b.F32s({0.75f, 0.5f});                                // tailLength, middleTime
  b.F32s({1, 0, 0, 0, 1, 0, 0, 0, 1});                  // segment colours
  // I8 is signed, so the byte 255 is written as -1.
  b.I8(-1).I8(127).I8(0);                               // segment alpha 255, 127, 0
  b.F32s({1, 2, 3});                                    // segment scaling
  b.I32s({0, 15, 1, 16, 31, 2, 32, 47, 3, 48, 63, 4});  // the four intervals
  b.I32(3).I32(1).I32(-2).I32(0);  // textureId, squirt, priorityPlane, replaceableId
  return b;
}

// The node keeps its own size word inside the record. `fixed` must be the full 171 bytes, or the
// tracks start at the wrong place.
MdxBuilder Pre2Record(const MdxBuilder& node, const MdxBuilder& fixed, const MdxBuilder& tracks) {
  return Inclusive(MdxBuilder().Append(node).Append(fixed).Append(tracks));
}

MdxBuilder PremRecord(const MdxBuilder& node, const MdxBuilder& tracks) {
  MdxBuilder b;
  b.Append(node).F32s({5, -9.75f, 0.5f, 1.25f}).Text("Abilities\\Spells\\Fire.mdl", 260);
  b.F32(2.5f).F32(100);
  return Inclusive(b.Append(tracks));
}

MdxBuilder RibbRecord(const MdxBuilder& node, const MdxBuilder& tracks) {
  MdxBuilder b;
  b.Append(node).F32s({20, 10, 0.5f, 1, 0.25f, 0, 0.75f});
  // In RibbonModel's order: texture slot 2, rate 40, 4 rows, 2 columns, material 1, gravity -3.
  b.I32s({2, 40, 4, 2, 1}).F32(-3);
  return Inclusive(b.Append(tracks));
}

MdxBuilder CornRecord(const MdxBuilder& node, const MdxBuilder& tracks) {
  MdxBuilder b;
  b.Append(node).F32s({1, 1, 50, 1, 0.5f, 0, 1}).I32(0);
  b.Text("Effects\\Candle.pkfx", 260).Text("Always=on, Death=off", 260);
  return Inclusive(b.Append(tracks));
}

MdxBuilder CameraRecord(std::string_view name, const MdxBuilder& tracks) {
  MdxBuilder b;
  // A camera has no node: its name opens the record, and the far clip, 1000, comes before the near
  // clip, 8.
  b.Text(name, 80).F32s({100, -50, 200}).F32(0.75f).F32(1000).F32(8).F32s({0, 0, 60});
  return Inclusive(b.Append(tracks));
}

MdxBuilder ShapeRecord(const MdxBuilder& node, std::uint32_t type,
                       std::initializer_list<float> data) {
  // Not passed through Inclusive, so the node's size word leaves out the type and data. The caller
  // must give as many floats as the type takes.
  return MdxBuilder().Append(node).I32(static_cast<std::int32_t>(type)).F32s(data);
}

}  // namespace quarvel::test

namespace quarvel::test {

std::string DescribeFindings(const Model& model) {
  std::string out;
  for (const Finding& f : model.LoadFindings())
    out += std::string(f.damage ? "D " : "N ") + f.tag + "@" + std::to_string(f.chunkOffset) +
           " +" + std::to_string(f.offset) + ": " + f.what + "\n";
  return out.empty() ? "no findings\n" : out;
}

bool DamageAt(const Model& model, std::string_view tag, std::size_t chunkOffset,
              std::size_t offset) {
  // Findings that aren't damage don't count here, even at the same place; AnyFindingIn takes both
  // kinds.
  for (const Finding& f : model.LoadFindings())
    if (f.damage && tag == f.tag && f.chunkOffset == chunkOffset && f.offset == offset) return true;
  return false;
}

bool AnyFindingIn(const Model& model, std::string_view tag) {
  for (const Finding& f : model.LoadFindings())
    if (tag == f.tag) return true;
  return false;
}

Bytes TeamColouredSquare() {
  LayerFields layer;
  layer.textureId = 0;
  layer.filterMode = 0;
  layer.shadingFlags = 1 | 16;  // unshaded, two-sided
  MdxBuilder texs;
  // Replaceable id 1 is the team colour; the record is 4 + 256 + 8 = 268 bytes.
  texs.I32(1).Text("", 256).I32s({0, 0});
  const std::vector<float> square = {0, -30, -30, 0, 30, -30, 0, -30, 30, 0, 30, 30};
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("team"))
      .Chunk("MTLS", MaterialRecord(800, 0, 0, {LayerRecord(800, layer)}))
      .Chunk("TEXS", texs)
      .Chunk("GEOS", MdxBuilder().Sized(GeosetBody(square, {0, 1, 2, 2, 1, 3})))
      .Build();
}

Bytes SpriteModel(std::uint32_t nodeFlags) {
  MdxBuilder seqs;
  // Some of these integer zeros fill float fields; four zero bytes read as 0.0 as well.
  seqs.Text("Stand", 80).I32s({0, 1000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0}).F32s({0, 0, 0});
  MdxBuilder node;
  // 256 is the 0x100 of a bone's node; the caller's flags are added to it, so 8 gives 264.
  node.Text("Glow", 80).I32s({0, -1, static_cast<std::int32_t>(256 | nodeFlags)});
  MdxBuilder bone;
  bone.Sized(node).I32s({-1, -1});
  MdxBuilder g;
  g.Tag("VRTX").I32(4).F32s({0, -30, -30, 0, 30, -30, 0, -30, 30, 0, 30, 30});
  g.Tag("NRMS").I32(4).F32s({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
  g.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 6});
  g.Tag("PVTX").I32(6).U16(0).U16(1).U16(2).U16(2).U16(1).U16(3);
  g.Tag("GNDX").I32(4).I8(0).I8(0).I8(0).I8(0);
  // One group of one matrix, node 0, for all four vertices: the whole square follows the bone, and
  // with the pivot at the origin it turns about its centre.
  g.Tag("MTGC").I32(1).I32(1);
  g.Tag("MATS").I32(1).I32(0).I32s({0, 0, 0});
  g.F32(45).F32s({0, -30, -30}).F32s({0, 30, 30}).I32(0);
  g.Tag("UVAS").I32(1).Tag("UVBS").I32(4).F32s({0, 1, 1, 1, 0, 0, 1, 0});
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("sprite"))
      .Chunk("SEQS", seqs)
      .Chunk("GEOS", MdxBuilder().Sized(g))
      .Chunk("BONE", bone)
      .Chunk("PIVT", MdxBuilder().F32s({0, 0, 0}))
      .Build();
}

}  // namespace quarvel::test
