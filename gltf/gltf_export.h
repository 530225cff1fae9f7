// The model as binary glTF 2.0 (.glb), everything embedded: one mesh per
// geoset, its material's first drawn layer with the decoded texture, every
// node object a node of one skeleton with the geosets skinned to it, and
// one animation per sequence.
//
// Frames. The model is Z-up with +X the front a unit faces; glTF is Y-up
// with +Z the front. The vertices and every node are written in the model's
// own coordinates, under one root node "Root" whose rotation, the
// quaternion (-0.5, -0.5, -0.5, 0.5), carries model +X to glTF +Z, +Z to
// +Y and +Y to +X: an importer that wants the model's frame back drops that
// one rotation.
//
// Nodes. A node's translation at rest is its pivot minus its parent's, so
// that its own rotation and scaling turn about its pivot as the game's do;
// a track's translation adds to it. Each joint's inverse bind matrix is the
// translation by minus its pivot; "Root" is a joint too (identity), for the
// vertices no bone moves. The skinned meshes hang at the scene's top
// without a transform of their own, as glTF asks.
//
// What cannot be carried (a missing texture, a billboarded node, fractional
// geoset alpha, particles, ...) is said in one message line each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model.h"

namespace quarvel {

struct GltfOptions {
  std::string modelPath;  // where the model's textures are looked for beside it
  std::vector<std::string> textureFolders;
  int team = 0;  // the player colour of team colour and team glow
};

struct GltfExport {
  std::vector<std::uint8_t> glb;
  // One line for each thing the file does not carry as the model has it.
  std::vector<std::string> messages;
};

GltfExport ExportGltf(const Model& model, const GltfOptions& options);

}  // namespace quarvel
