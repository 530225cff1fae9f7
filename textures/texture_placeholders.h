// Images that stand in for textures the view cannot show from a file: the
// missing-texture checker, and the replaceable textures (team colour, team
// glow, and the others) that the game fills in itself.
#pragma once

#include <cstdint>

#include "texture_image.h"

namespace quarvel {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The colour of player `index` (0 is player 1, red 255, 3, 3) for the 12
// classic players; red for any other index.
Rgb PlayerColour(int index);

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
