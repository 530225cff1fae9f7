// Models of one effect each, for the particle and ribbon tests: a sequence
// "Stand" of 0 to 10000, the emitter on node 0 (its pivot given), and the
// emitter's fields spelt out, so each test changes only what it shows.
//
//   Pre2Settings p;
//   p.emissionRate = 20;
//   Bytes model = Pre2Model(p);
#pragma once

#include <array>
#include <cstdint>

#include "mdx_builder.h"

namespace quarvel::test {

struct Pre2Settings {
  std::int32_t flags = 0x1000;  // node flags: 0x20000 line, 0x80000 model space, 0x100000 XY
  std::array<float, 3> pivot{0, 0, 0};
  MdxBuilder nodeTracks;  // KGTR, KGRT, KGSC of the emitter's node
  float speed = 0;
  float variation = 0;
  float latitude = 0;
  float gravity = 0;
  float lifeSpan = 1;
  float emissionRate = 10;
  float width = 0;
  float length = 0;
  std::uint32_t filterMode = 1;
  std::uint32_t rows = 1;
  std::uint32_t columns = 1;
  std::uint32_t headOrTail = 0;
  float tailLength = 1;
  float middleTime = 0.5f;
  std::array<std::array<float, 3>, 3> colour{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::array<std::uint8_t, 3> alpha{255, 128, 0};
  std::array<float, 3> scaling{10, 20, 30};
  std::array<std::uint32_t, 3> headInterval{0, 0, 1};
  std::array<std::uint32_t, 3> headDecayInterval{0, 0, 1};
  std::array<std::uint32_t, 3> tailInterval{0, 0, 1};
  std::array<std::uint32_t, 3> tailDecayInterval{0, 0, 1};
  std::int32_t textureId = 0;
  std::uint32_t squirt = 0;
  std::int32_t priorityPlane = 0;
  MdxBuilder tracks;  // KP2E, KP2V, ... after the fields
};

// The 171 fixed bytes.
MdxBuilder Pre2FieldsOf(const Pre2Settings& p);
Bytes Pre2Model(const Pre2Settings& p);

struct RibbonSettings {
  std::array<float, 3> pivot{0, 0, 0};
  MdxBuilder nodeTracks;
  float heightAbove = 5;
  float heightBelow = 3;
  float alpha = 0.5f;
  std::array<float, 3> colour{1, 0.5f, 0.25f};
  float lifeSpan = 1;
  std::uint32_t textureSlot = 0;
  std::uint32_t emissionRate = 30;
  std::uint32_t rows = 1;
  std::uint32_t columns = 1;
  std::int32_t materialId = 0;
  float gravity = 0;
  MdxBuilder tracks;
};
Bytes RibbonModel(const RibbonSettings& r);

// A track of one value word a key, kind `lineType` (no tangents written
// past linear: use 0 or 1), keys (time, value).
MdxBuilder FloatKeys(std::string_view tag, std::int32_t lineType,
                     std::initializer_list<std::pair<std::int32_t, float>> keys);

}  // namespace quarvel::test
