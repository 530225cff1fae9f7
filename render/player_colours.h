// The game's 24 player colours, by name, for team colour and team glow: the
// view's Team colour menu and the command line's `team N` take them from
// here.
#pragma once

#include <array>
#include <string_view>

#include "texture_placeholders.h"

namespace quarvel {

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

// Player `index`'s colour (0 red, 1 blue, ... 23 peanut); red outside.
inline Rgb TeamColour(int index) {
  return index >= 0 && index < static_cast<int>(kPlayerColours.size())
             ? kPlayerColours[static_cast<std::size_t>(index)].colour
             : kPlayerColours[0].colour;
}

}  // namespace quarvel
