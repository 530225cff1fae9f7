// Images that stand in for textures the view cannot show from a file: the
// missing-texture checker, and the replaceable textures (team colour, team
// glow, and the others) that the game fills in itself.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "texture_image.h"

namespace quarvel {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The game's 24 player colours, by name: team colour and team glow, in the
// view's Team colour menu, `team N` and the glTF export.
struct NamedColour {
  std::string_view name;
  Rgb colour;
};

inline constexpr std::array<NamedColour, 24> kPlayerColours = {{
    {"Red", {255, 3, 3}},         {"Blue", {0, 66, 255}},
    {"Teal", {28, 230, 185}},     {"Purple", {84, 0, 129}},
    {"Yellow", {255, 252, 0}},    {"Orange", {254, 138, 14}},
    {"Green", {32, 192, 0}},      {"Pink", {229, 91, 176}},
    {"Gray", {149, 150, 151}},    {"Light blue", {126, 191, 241}},
    {"Dark green", {16, 98, 70}}, {"Brown", {78, 42, 4}},
    {"Maroon", {155, 0, 0}},      {"Navy", {0, 0, 195}},
    {"Turquoise", {0, 234, 255}}, {"Violet", {190, 0, 254}},
    {"Wheat", {235, 205, 135}},   {"Peach", {248, 164, 139}},
    {"Mint", {191, 255, 128}},    {"Lavender", {220, 185, 235}},
    {"Coal", {40, 40, 40}},       {"Snow", {235, 240, 255}},
    {"Emerald", {0, 120, 30}},    {"Peanut", {164, 111, 51}},
}};

// The colour of player `index` (0 is player 1, red 255, 3, 3, ... 23
// peanut); red for any other index.
inline Rgb PlayerColour(int index) {
  return index >= 0 && index < static_cast<int>(kPlayerColours.size())
             ? kPlayerColours[static_cast<std::size_t>(index)].colour
             : kPlayerColours[0].colour;
}

// 64 x 64, magenta and black squares of 8 x 8: a texture that is missing
// or could not be decoded, plainly visible on any model.
Image MissingTextureImage();

// Solid team colour (replaceable id 1), 8 x 8, opaque.
Image TeamColourImage(Rgb colour);

// Team glow (replaceable id 2): 64 x 64 of the colour, alpha 255 at the
// centre falling smoothly to 0 at the edge circle and beyond.
Image TeamGlowImage(Rgb colour);

// Neutral grey, 8 x 8, opaque: other replaceable textures (cliffs, trees,
// ...), which only the game's own files hold.
Image NeutralPlaceholderImage();

// The stand-in for a texture with this replaceable id: 1 team colour,
// 2 team glow, any other neutral grey (0, which names a file, gets the
// missing-texture checker).
Image ReplaceableTextureImage(int replaceableId, Rgb teamColour);

}  // namespace quarvel
