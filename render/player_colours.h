// The player colours of team colour and team glow (the table is the texture
// library's, where the placeholders are drawn): the view's Team colour menu
// and the command line's `team N` take them from here.
#pragma once

#include "texture_placeholders.h"

namespace quarvel {

// Player `index`'s colour (0 red, 1 blue, ... 23 peanut); red outside.
inline Rgb TeamColour(int index) { return PlayerColour(index); }

}  // namespace quarvel
