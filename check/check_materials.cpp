// Textures, materials with their layers, and texture animations: what each
// names, and what nothing uses.
#include <string>
#include <vector>

#include "check_parts.h"
#include "model.h"
#include "texture_format_table.h"

namespace quarvel::check_detail {

namespace {

// Checks that the ids and filter modes in material layers are ones the game knows, and finds
// textures, materials and texture animations that nothing refers to. The work has two stages
// joined by three lists of flags, one flag for each record that can be referred to. The first
// stage walks the references, sets the flag of each valid id and reports the bad ids of layers.
// The second walks the records, judges each texture's path and replaceable id, and reports flags
// still unset. A new kind of reference must therefore set its flag before the second stage begins.
constexpr const char* kSlotNames[] = {"diffuse",  "normal",      "ORM",
                                      "emissive", "team colour", "reflections"};

// A slot past the table falls back to its number: slot 2 gives "ORM", slot 6 gives "slot 6".
std::string SlotName(std::uint32_t slot) {
  if (slot < std::size(kSlotNames)) return kSlotNames[slot];
  return "slot " + std::to_string(slot);
}

// The sign is tested before the cast, so a negative id never turns into a huge unsigned one. With
// a size of 3, ids 0 to 2 pass while -1 and 3 fail; with a size of 0 no id passes.
bool InRange(std::int64_t id, std::size_t size) {
  return id >= 0 && static_cast<std::uint64_t>(id) < size;
}

// The extensions of the texture formats the game reads in a model of the
// version, and their list as a sentence names them: ".blp, .dds or .tga".
bool GameReadsTexture(std::string_view path, std::int32_t version) {
  for (const std::string_view extension : GameTextureExtensions(version))
    if (quarvel::HasExtension(path, extension)) return true;
  return false;
}

std::string GameTextureList(std::int32_t version) {
  const std::vector<std::string_view> extensions = GameTextureExtensions(version);
  std::string list;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    // Of three extensions, i = 1 adds ", " and i = 2 adds " or ", because 2 + 1 is the size. A
    // single extension stands alone.
    if (i) list += i + 1 == extensions.size() ? " or " : ", ";
    list += extensions[i];
  }
  return list;
}

}  // namespace

void CheckTexturesAndMaterials(const Model& model, FindingList& out) {
  const auto& textures = model.texs.textures;
  const auto& materials = model.mtls.materials;
  const std::size_t animations = model.txan.animations.size();
  // The flags start false and share their indexes with the model's own lists.
  std::vector<bool> textureUsed(textures.size()), materialUsed(materials.size()),
      animationUsed(animations);
  const Locator mtlsItem = Locator::Chunk("MTLS");

  for (std::size_t m = 0; m < materials.size(); ++m) {
    const Material& material = materials[m];
    const std::string place = RecordPlace("MTLS", m);
    // A material that holds no layers but has a count other than zero is not reported by this
    // test.
    if (material.layers.empty() && material.layerCount == 0)
      out.Add(CheckLevel::kError, {place, "MTLS", mtlsItem},
              "The material has no layers: the game draws nothing of the geosets that use it.");
    for (std::size_t l = 0; l < material.layers.size(); ++l) {
      const Layer& layer = material.layers[l];
      const Where where{place + " layer " + std::to_string(l), "MTLS", mtlsItem};
      // A valid id marks its texture as used, and any other is reported at the place given. No
      // value stands for "none" here, so -1 is reported too.
      auto textureId = [&](std::int64_t id, const Where& at, const std::string& what) {
        if (InRange(id, textures.size())) {
          textureUsed[static_cast<std::size_t>(id)] = true;
          return;
        }
        out.Add(CheckLevel::kError, at,
                what + " " + std::to_string(id) + " names no texture (the model has " +
                    Count(textures.size(), "texture", "textures") +
                    "): the game draws the layer without one, or crashes.");
      };
      // A texture id track's values are texture ids too: each key that
      // names none is told once for the track.
      auto textureTrack = [&](const FloatTrack& track, const Where& at) {
        std::size_t bad = 0;
        std::int64_t first = 0;
        for (const auto& key : track.keys) {
          // The word is read as signed 32 bits, so one with every bit set becomes -1 and is told
          // as "-1".
          const std::int64_t id = static_cast<std::int32_t>(key.Word());
          if (InRange(id, textures.size())) {
            textureUsed[static_cast<std::size_t>(id)] = true;
          } else if (bad++ == 0) {
            first = id;
          }
        }
        // With 3 textures and keys naming 0, 7 and 9, texture 0 is marked, bad is 2 and first is
        // 7, so the sentence begins "2 keys name no texture (the first: texture id 7".
        if (bad)
          out.Add(CheckLevel::kError, {at.place + " KMTF", "MTLS", at.at},
                  Count(bad, "key names", "keys name") + " no texture (" +
                      std::string(TheFirst(bad)) + "texture id " + std::to_string(first) +
                      "; the model has " + Count(textures.size(), "texture", "textures") +
                      "): the game draws the layer without one, or crashes.");
      };
      // From 1100 a layer names its textures in a list by slot, and its
      // own texture id is not used.
      if (model.version >= 1100 && !layer.textures.empty()) {
        for (const LayerTexture& t : layer.textures) {
          const Where entry{where.place + " texture " + std::to_string(t.slot), "MTLS", mtlsItem};
          textureId(t.textureId, entry, "Its " + SlotName(t.slot) + " texture id");
          if (t.hasTextureIdTrack) textureTrack(t.textureIdTrack, entry);
        }
      } else {
        // Also reached from 1100 on when the list is empty, so the layer's own id is still checked
        // then.
        textureId(layer.textureId, where, "Its texture id");
      }
      // This stands outside the choice above: the layer's own track is checked, and marks
      // textures, even when the layer has a list.
      if (layer.hasTextureIdTrack) textureTrack(layer.textureIdTrack, where);

      // Only -1 means none. Another negative id, such as -2, fails the range test and is reported.
      if (layer.textureAnimationId != -1) {
        if (InRange(layer.textureAnimationId, animations))
          animationUsed[static_cast<std::size_t>(layer.textureAnimationId)] = true;
        else
          out.Add(CheckLevel::kError, where,
                  "Its texture animation id " + std::to_string(layer.textureAnimationId) +
                      " names no texture animation (the model has " +
                      Count(animations, "texture animation", "texture animations") +
                      "; -1 is none): the game may crash on it.");
      }
      if (layer.filterMode > Layer::kModulate2x)
        out.Add(CheckLevel::kError, where,
                "Its filter mode " + std::to_string(layer.filterMode) +
                    " is none of the game's 0 to 6 (none, transparent, blend, additive, add "
                    "alpha, modulate, modulate 2x): the game draws it in no defined way.");
    }
  }

  // Geosets and ribbons draw with materials, second emitters with textures.
  for (const Geoset& g : model.geos.geosets)
    if (InRange(g.mats.trailer[0], materials.size()))
      materialUsed[static_cast<std::size_t>(g.mats.trailer[0])] = true;
  // Ids out of range are passed over here without a finding, since CheckNodes reports those of
  // ribbon and second emitters.
  for (const RibbonEmitter& e : model.ribb.emitters)
    if (InRange(e.materialId, materials.size()))
      materialUsed[static_cast<std::size_t>(e.materialId)] = true;
  for (const ParticleEmitter2& e : model.pre2.emitters)
    if (InRange(e.textureId, textures.size()))
      textureUsed[static_cast<std::size_t>(e.textureId)] = true;

  for (std::size_t t = 0; t < textures.size(); ++t) {
    const Texture& texture = textures[t];
    const Where where{RecordPlace("TEXS", t), "TEXS", Locator::Chunk("TEXS").Record(t)};
    const std::string_view path = FieldText(texture.path.data(), Texture::kPathSize);
    // This test and the next two exclude one another: both a path and an id, neither, or a path
    // alone. A replaceable id without a path passes all three.
    if (!path.empty() && texture.replaceableId != 0)
      out.Add(CheckLevel::kWarning, where,
              "It has both a path (" + Quoted(texture.path.data(), Texture::kPathSize) +
                  ") and replaceable id " + std::to_string(texture.replaceableId) +
                  ": the game draws the replaceable texture and never reads the path.");
    if (path.empty() && texture.replaceableId == 0)
      out.Add(CheckLevel::kError, where,
              "It has neither a path nor a replaceable id: the game has no texture to draw "
              "with.");
    if (!path.empty() && texture.replaceableId == 0 && !GameReadsTexture(path, model.version))
      out.Add(CheckLevel::kError, where,
              "Its path " + Quoted(texture.path.data(), Texture::kPathSize) +
                  " is not a texture the game reads (" + GameTextureList(model.version) +
                  "): the game draws it missing.");
    // Independent of the tests above, so one texture can get two findings. Layers set their marks
    // whether or not their material is used, so a texture named only by an unused material is not
    // listed.
    if (!textureUsed[t])
      out.Add(CheckLevel::kUnused, where,
              path.empty() ? std::string("No layer or emitter uses this texture.")
                           : "No layer or emitter uses this texture (" +
                                 Quoted(texture.path.data(), Texture::kPathSize) + ").");
  }
  for (std::size_t m = 0; m < materials.size(); ++m)
    if (!materialUsed[m])
      out.Add(CheckLevel::kUnused, {RecordPlace("MTLS", m), "MTLS", mtlsItem},
              "No geoset or ribbon emitter uses this material.");
  for (std::size_t a = 0; a < animations; ++a)
    if (!animationUsed[a])
      out.Add(CheckLevel::kUnused,
              {RecordPlace("TXAN", a), "TXAN", Locator::Chunk("TXAN").Record(a)},
              "No layer uses this texture animation.");
}

}  // namespace quarvel::check_detail
