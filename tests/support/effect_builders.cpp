/*
 * Turns a settings struct into the bytes of a whole model holding one emitter. The emitter's
 * fields are written in the order the format fixes, joined with its node and tracks into one
 * record, and that record becomes the last chunk, after the name, sequence and pivot. Both models
 * share StandSequence and number the emitter's node 0, so the single pivot in PIVT is its own.
 */
#include "effect_builders.h"

#include "record_builders.h"

namespace quarvel::test {

namespace {

// One 132-byte record: the 80-byte name, 28 bytes of times and settings, 24 of bounds.
MdxBuilder StandSequence() {
  MdxBuilder seqs;
  seqs.Text("Stand", 80).I32s({0, 10000}).F32(0).I32s({0}).F32(0).I32(0).F32(0);
  seqs.F32s({0, 0, 0}).F32s({0, 0, 0});
  return seqs;
}

MdxBuilder Interval(const std::array<std::uint32_t, 3>& i) {
  MdxBuilder b;
  for (std::uint32_t v : i) b.I32(static_cast<std::int32_t>(v));
  return b;
}

}  // namespace

MdxBuilder FloatKeys(std::string_view tag, std::int32_t lineType,
                     std::initializer_list<std::pair<std::int32_t, float>> keys) {
  MdxBuilder b;
  // The count comes from the list, so it can't disagree with the keys below; -1 means no global
  // sequence.
  b.Tag(tag).I32(static_cast<std::int32_t>(keys.size())).I32(lineType).I32(-1);
  for (const auto& [time, value] : keys) b.I32(time).F32(value);
  return b;
}

MdxBuilder Pre2FieldsOf(const Pre2Settings& p) {
  MdxBuilder b;
  b.F32s(
      {p.speed, p.variation, p.latitude, p.gravity, p.lifeSpan, p.emissionRate, p.width, p.length});
  for (std::uint32_t v : {p.filterMode, p.rows, p.columns, p.headOrTail})
    b.I32(static_cast<std::int32_t>(v));
  b.F32(p.tailLength).F32(p.middleTime);
  for (const auto& c : p.colour) b.F32s({c[0], c[1], c[2]});
  // One byte each, not a word, so the scaling starts at offset 95; a wider write would break the
  // 171-byte total.
  for (std::uint8_t a : p.alpha) b.Raw(&a, 1);
  b.F32s({p.scaling[0], p.scaling[1], p.scaling[2]});
  b.Append(Interval(p.headInterval)).Append(Interval(p.headDecayInterval));
  b.Append(Interval(p.tailInterval)).Append(Interval(p.tailDecayInterval));
  b.I32(p.textureId).I32(static_cast<std::int32_t>(p.squirt)).I32(p.priorityPlane).I32(0);
  return b;
}

Bytes Pre2Model(const Pre2Settings& p) {
  MdxBuilder builder;
  builder.Header(4, 800).Chunk("MODL", ModlBody("effect")).Chunk("SEQS", StandSequence());
  builder.Chunk("PIVT", MdxBuilder().F32s({p.pivot[0], p.pivot[1], p.pivot[2]}));
  builder.Chunk("PRE2", Pre2Record(NodeRecord("Emitter", 0, -1, p.flags, p.nodeTracks),
                                   Pre2FieldsOf(p), p.tracks));
  return builder.Build();
}

Bytes RibbonModel(const RibbonSettings& r) {
  MdxBuilder fields;
  fields.Append(NodeRecord("Ribbon", 0, -1, 0x4000, r.nodeTracks));
  fields.F32s(
      {r.heightAbove, r.heightBelow, r.alpha, r.colour[0], r.colour[1], r.colour[2], r.lifeSpan});
  fields.I32s({static_cast<std::int32_t>(r.textureSlot), static_cast<std::int32_t>(r.emissionRate),
               static_cast<std::int32_t>(r.rows), static_cast<std::int32_t>(r.columns),
               r.materialId});
  // Gravity comes after the integers, apart from the other floats.
  fields.F32(r.gravity).Append(r.tracks);
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("ribbon"))
      .Chunk("SEQS", StandSequence())
      .Chunk("PIVT", MdxBuilder().F32s({r.pivot[0], r.pivot[1], r.pivot[2]}))
      .Chunk("RIBB", Inclusive(fields))
      .Build();
}

}  // namespace quarvel::test
