// The words of the MDL text that stand for bits of a flags field or for the
// values of a field, in one place for the writer and the reader. Where
// other writers have words ours does not write (MDL.md), the reader's list
// is the writer's and those.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quarvel::mdl {

struct FlagWord {
  std::uint32_t bit;
  std::string_view word;
};

// Node object flags, every node block.
inline constexpr FlagWord kNodeWords[] = {{0x8, "Billboarded"},
                                          {0x10, "BillboardedLockX"},
                                          {0x20, "BillboardedLockY"},
                                          {0x40, "BillboardedLockZ"},
                                          {0x80, "CameraAnchored"}};
// Node flags of the emitters, words of their blocks.
inline constexpr FlagWord kPre2Words[] = {{0x10000, "SortPrimsFarZ"}, {0x20000, "LineEmitter"},
                                          {0x80000, "ModelSpace"},    {0x8000, "Unshaded"},
                                          {0x40000, "Unfogged"},      {0x100000, "XYQuad"}};
inline constexpr FlagWord kPremWords[] = {{0x8000, "EmitterUsesMDL"}, {0x10000, "EmitterUsesTGA"}};
inline constexpr FlagWord kCornWords[] = {
    {0x8000, "Unshaded"}, {0x10000, "SortPrimsFarZ"}, {0x40000, "Unfogged"}};

inline constexpr FlagWord kTextureWords[] = {{0x1, "WrapWidth"}, {0x2, "WrapHeight"}};

// Material flags: the words written, then also another writer's.
inline constexpr FlagWord kMaterialWords[] = {
    {0x1, "ConstantColor"}, {0x10, "SortPrimsFarZ"}, {0x20, "FullResolution"}};
inline constexpr FlagWord kMaterialWordsRead[] = {{0x1, "ConstantColor"},
                                                  {0x2, "TwoSided"},
                                                  {0x8, "SortPrimsNearZ"},
                                                  {0x10, "SortPrimsFarZ"},
                                                  {0x20, "FullResolution"}};
// Layer shading flags: the words written, then also another writer's.
inline constexpr FlagWord kShadingWords[] = {{0x1, "Unshaded"},   {0x2, "SphereEnvMap"},
                                             {0x10, "TwoSided"},  {0x20, "Unfogged"},
                                             {0x40, "NoDepthTest"}, {0x80, "NoDepthSet"}};
inline constexpr FlagWord kShadingWordsRead[] = {
    {0x1, "Unshaded"},    {0x2, "SphereEnvMap"}, {0x10, "TwoSided"}, {0x20, "Unfogged"},
    {0x40, "NoDepthTest"}, {0x80, "NoDepthSet"}, {0x100, "Unlit"}};

// Values of a field, each the word at its index.
inline constexpr std::string_view kInterpolationWords[] = {"DontInterp", "Linear", "Hermite",
                                                           "Bezier"};
inline constexpr std::string_view kLayerFilterWords[] = {
    "None", "Transparent", "Blend", "Additive", "AddAlpha", "Modulate", "Modulate2x"};
inline constexpr std::string_view kPre2FilterWords[] = {"Blend", "Additive", "Modulate",
                                                        "Modulate2x", "AlphaKey"};
inline constexpr std::string_view kLightTypeWords[] = {"Omnidirectional", "Directional",
                                                       "Ambient"};
inline constexpr std::string_view kHeadOrTailWords[] = {"Head", "Tail", "Both"};
inline constexpr std::string_view kShapeWords[] = {"Box", "Plane", "Sphere", "Cylinder"};

// The bits all words of a list stand for.
constexpr std::uint32_t BitsOf(std::span<const FlagWord> words) {
  std::uint32_t bits = 0;
  for (const FlagWord& w : words) bits |= w.bit;
  return bits;
}

}  // namespace quarvel::mdl
