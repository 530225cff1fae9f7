// The glTF export read back with tinygltf: its meshes, nodes, skin and
// animations are the model's, and the glTF's own channels skin its
// vertices to where the pose puts the model's, at several times of several
// sequences (a small evaluator of glTF animation and skinning here).
#include "gltf_export.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mdl/mdl_load.h"
#include "mdx_builder.h"
#include "model_pose.h"
#include "temp_folder.h"

namespace quarvel {
namespace {

// ---- Reading the export -----------------------------------------------------

tinygltf::Model ReadGlb(const std::vector<std::uint8_t>& glb) {
  tinygltf::Model g;
  tinygltf::TinyGLTF reader;
  // The images are taken as the bytes they are: nothing here decodes them.
  reader.SetImageLoader([](tinygltf::Image*, int, std::string*, std::string*, int, int,
                           const unsigned char*, int, void*) { return true; },
                        nullptr);
  std::string error, warning;
  EXPECT_TRUE(reader.LoadBinaryFromMemory(&g, &error, &warning, glb.data(),
                                          static_cast<unsigned>(glb.size())))
      << error;
  return g;
}

template <typename T>
std::vector<T> Elements(const tinygltf::Model& g, int accessor) {
  const tinygltf::Accessor& a = g.accessors.at(static_cast<std::size_t>(accessor));
  const tinygltf::BufferView& v = g.bufferViews.at(static_cast<std::size_t>(a.bufferView));
  const std::size_t components = static_cast<std::size_t>(tinygltf::GetNumComponentsInType(a.type));
  std::vector<T> out(a.count * components);
  std::memcpy(out.data(), g.buffers[0].data.data() + v.byteOffset + a.byteOffset,
              out.size() * sizeof(T));
  return out;
}

// ---- A glTF evaluator: node transforms by their channels, then skinning ----

struct Trs {
  Vec3 t{};
  Quat r{};
  Vec3 s{1, 1, 1};
};

Quat Nlerp(Quat a, Quat b, float s) {
  // glTF's linear rotation is a slerp; at 60 samples a second the two agree
  // far inside the tolerance, but slerp is what importers do.
  return Slerp(a, b, s);
}

// The channel's value at `time` (seconds), `n` components.
std::vector<float> Sample(const tinygltf::Model& g, const tinygltf::AnimationSampler& sampler,
                          std::size_t n, float time) {
  const std::vector<float> in = Elements<float>(g, sampler.input);
  const std::vector<float> out = Elements<float>(g, sampler.output);
  const bool cubic = sampler.interpolation == "CUBICSPLINE";
  const std::size_t stride = cubic ? 3 * n : n;
  auto value = [&](std::size_t k) {
    const std::size_t at = k * stride + (cubic ? n : 0);
    return std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>(at),
                              out.begin() + static_cast<std::ptrdiff_t>(at + n));
  };
  if (time <= in.front()) return value(0);
  if (time >= in.back()) return value(in.size() - 1);
  std::size_t k = 0;
  while (k + 1 < in.size() && in[k + 1] <= time) ++k;
  const float dt = in[k + 1] - in[k];
  const float s = (time - in[k]) / dt;
  if (sampler.interpolation == "STEP") return value(k);
  const std::vector<float> a = value(k), b = value(k + 1);
  std::vector<float> r(n);
  if (cubic) {
    const float* outTan = out.data() + k * stride + 2 * n;
    const float* inTan = out.data() + (k + 1) * stride;
    const float s2 = s * s, s3 = s2 * s;
    for (std::size_t c = 0; c < n; ++c)
      r[c] = (2 * s3 - 3 * s2 + 1) * a[c] + dt * (s3 - 2 * s2 + s) * outTan[c] +
             (-2 * s3 + 3 * s2) * b[c] + dt * (s3 - s2) * inTan[c];
    return r;
  }
  if (n == 4) {
    const Quat q = Nlerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, s);
    return {q.x, q.y, q.z, q.w};
  }
  for (std::size_t c = 0; c < n; ++c) r[c] = a[c] + s * (b[c] - a[c]);
  return r;
}

Mat4 MatrixOf(const Trs& trs) {
  return Mat4::Translation(trs.t) * Mat4::Rotation(trs.r) * Mat4::Scaling(trs.s);
}

// Every node's world matrix at `time` of the animation (none: at rest).
std::vector<Mat4> Globals(const tinygltf::Model& g, const tinygltf::Animation* anim, float time) {
  std::vector<Trs> local(g.nodes.size());
  std::vector<int> parent(g.nodes.size(), -1);
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const tinygltf::Node& n = g.nodes[i];
    if (n.translation.size() == 3)
      local[i].t = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
    if (n.rotation.size() == 4)
      local[i].r = {float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]),
                    float(n.rotation[3])};
    if (n.scale.size() == 3) local[i].s = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
    for (int c : n.children) parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
  }
  if (anim)
    for (const tinygltf::AnimationChannel& c : anim->channels) {
      Trs& trs = local[static_cast<std::size_t>(c.target_node)];
      const auto& sampler = anim->samplers[static_cast<std::size_t>(c.sampler)];
      if (c.target_path == "rotation") {
        const std::vector<float> v = Sample(g, sampler, 4, time);
        trs.r = {v[0], v[1], v[2], v[3]};
      } else {
        const std::vector<float> v = Sample(g, sampler, 3, time);
        (c.target_path == "translation" ? trs.t : trs.s) = {v[0], v[1], v[2]};
      }
    }
  std::vector<Mat4> global(g.nodes.size());
  std::vector<bool> done(g.nodes.size(), false);
  std::function<const Mat4&(std::size_t)> world = [&](std::size_t i) -> const Mat4& {
    if (!done[i]) {
      global[i] = parent[i] < 0 ? MatrixOf(local[i])
                                : world(static_cast<std::size_t>(parent[i])) * MatrixOf(local[i]);
      done[i] = true;
    }
    return global[i];
  };
  for (std::size_t i = 0; i < g.nodes.size(); ++i) world(i);
  return global;
}

// The skinned positions of a mesh node's vertices, in the model's own frame
// (the root's turn undone).
std::vector<Vec3> Skinned(const tinygltf::Model& g, int meshNode, const tinygltf::Animation* anim,
                          float time) {
  const std::vector<Mat4> global = Globals(g, anim, time);
  const tinygltf::Node& node = g.nodes[static_cast<std::size_t>(meshNode)];
  const tinygltf::Skin& skin = g.skins[static_cast<std::size_t>(node.skin)];
  const std::vector<float> ibm = Elements<float>(g, skin.inverseBindMatrices);
  std::vector<Mat4> joint(skin.joints.size());
  for (std::size_t j = 0; j < skin.joints.size(); ++j) {
    Mat4 inverse;
    std::memcpy(inverse.m, ibm.data() + 16 * j, 64);
    joint[j] = global[static_cast<std::size_t>(skin.joints[j])] * inverse;
  }
  const tinygltf::Primitive& p = g.meshes[static_cast<std::size_t>(node.mesh)].primitives[0];
  const std::vector<float> pos = Elements<float>(g, p.attributes.at("POSITION"));
  std::vector<std::vector<std::uint16_t>> joints;
  std::vector<std::vector<float>> weights;
  for (const char* set : {"0", "1"})
    if (p.attributes.count(std::string("JOINTS_") + set)) {
      joints.push_back(Elements<std::uint16_t>(g, p.attributes.at(std::string("JOINTS_") + set)));
      weights.push_back(Elements<float>(g, p.attributes.at(std::string("WEIGHTS_") + set)));
    }
  // The root's rotation, undone: the model's frame.
  const tinygltf::Node& root = g.nodes[0];
  const Quat turn{float(root.rotation[0]), float(root.rotation[1]), float(root.rotation[2]),
                  float(root.rotation[3])};
  const Mat4 undo = Mat4::Rotation({-turn.x, -turn.y, -turn.z, turn.w});
  std::vector<Vec3> out;
  for (std::size_t v = 0; v * 3 < pos.size(); ++v) {
    const Vec3 rest{pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]};
    Vec3 sum{};
    for (std::size_t set = 0; set < joints.size(); ++set)
      for (std::size_t e = 0; e < 4; ++e) {
        const float w = weights[set][4 * v + e];
        if (w != 0) sum = sum + TransformPoint(joint[joints[set][4 * v + e]], rest) * w;
      }
    out.push_back(TransformPoint(undo, sum));
  }
  return out;
}

// ---- A fixture -------------------------------------------------------------------

// Two bones, the second a child of the first and turned by a Hermite
// rotation; the first moved by a Hermite translation; a sequence that has
// no key at its end; a texture that is nowhere.
const char kArm[] = R"(Version {
	FormatVersion 800,
}
Model "Arm" {
	BlendTime 150,
}
Sequences 2 {
	Anim "Wave" {
		Interval { 100, 1100 },
	}
	Anim "Still" {
		Interval { 2000, 2500 },
	}
}
Textures 1 {
	Bitmap {
		Image "Textures\Nowhere.blp",
	}
}
Materials 1 {
	Material {
		Layer {
			FilterMode Transparent,
			static TextureID 0,
			TwoSided,
		}
	}
}
Geoset {
	Vertices 4 {
		{ 0, 0, 0 },
		{ 10, 0, 0 },
		{ 10, 0, 40 },
		{ 0, 0, 40 },
	}
	Normals 4 {
		{ 0, -1, 0 },
		{ 0, -1, 0 },
		{ 0, -1, 0 },
		{ 0, -2, 0 },
	}
	TVertices 4 {
		{ 0, 1 },
		{ 1, 1 },
		{ 1, 0 },
		{ 0, 0 },
	}
	VertexGroup {
		0,
		0,
		1,
		2,
	}
	Faces 1 6 {
		Triangles {
			{ 0, 1, 2, 0, 2, 3 },
		}
	}
	Groups 3 4 {
		Matrices { 0 },
		Matrices { 1 },
		Matrices { 0, 1 },
	}
	MaterialID 0,
	SelectionGroup 0,
}
Bone "Upper" {
	ObjectId 0,
	GeosetId 0,
	GeosetAnimId None,
	Translation 3 {
		Hermite,
		100: { 0, 0, 0 },
			InTan { 0, 0, 0 },
			OutTan { 0, 0, 9 },
		600: { 0, 5, 3 },
			InTan { 1, 0, 2 },
			OutTan { -1, 0, 2 },
		1100: { 0, 0, 0 },
			InTan { 0, 0, -4 },
			OutTan { 0, 0, 0 },
	}
}
Bone "Lower" {
	ObjectId 1,
	Parent 0,
	GeosetId 0,
	GeosetAnimId None,
	Rotation 2 {
		Hermite,
		100: { 0, 0, 0, 1 },
			InTan { 0, 0, 0, 1 },
			OutTan { 0, 0, 0, 1 },
		900: { 0.3826834, 0, 0, 0.9238795 },
			InTan { 0.3826834, 0, 0, 0.9238795 },
			OutTan { 0.3826834, 0, 0, 0.9238795 },
	}
	Scaling 2 {
		Linear,
		2100: { 1, 1, 1 },
		2400: { 2, 1, 1 },
	}
}
PivotPoints 2 {
	{ 0, 0, 0 },
	{ 0, 0, 20 },
}
)";

void Load(Model& m, std::string_view text) {
  std::string error;
  EXPECT_TRUE(mdl::LoadModelFile(m, reinterpret_cast<const std::uint8_t*>(text.data()),
                                 text.size(), nullptr, error))
      << error;
}

bool Says(const GltfExport& e, std::string_view part) {
  return std::any_of(e.messages.begin(), e.messages.end(),
                     [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

TEST(GltfExport, TheArmReadsBackAsItsNodesMeshSkinAndSequences) {
  Model model;
  Load(model, kArm);
  const GltfExport out = ExportGltf(model, {});
  const tinygltf::Model g = ReadGlb(out.glb);
  ASSERT_EQ(g.meshes.size(), 1u);
  ASSERT_EQ(g.nodes.size(), 4u);  // Root, two bones, the geoset
  EXPECT_EQ(g.nodes[0].name, "Root");
  EXPECT_EQ(g.nodes[0].rotation, (std::vector<double>{-0.5, -0.5, -0.5, 0.5}));
  EXPECT_EQ(g.nodes[1].name, "Upper");
  EXPECT_EQ(g.nodes[2].name, "Lower");
  EXPECT_EQ(g.nodes[0].children, std::vector<int>{1});
  EXPECT_EQ(g.nodes[1].children, std::vector<int>{2});
  // At rest the child stands at its pivot minus its parent's.
  EXPECT_EQ(g.nodes[2].translation, (std::vector<double>{0, 0, 20}));
  ASSERT_EQ(g.skins.size(), 1u);
  EXPECT_EQ(g.skins[0].joints, (std::vector<int>{0, 1, 2}));
  const std::vector<float> ibm = Elements<float>(g, g.skins[0].inverseBindMatrices);
  EXPECT_EQ(ibm[2 * 16 + 14], -20.0f);  // the translation by minus the pivot
  ASSERT_EQ(g.animations.size(), 2u);
  EXPECT_EQ(g.animations[0].name, "Wave");
  EXPECT_EQ(g.animations[1].name, "Still");

  // The positions as stored, the normals of unit length, three triangles'
  // corners, the vertex of two bones following each by half.
  const tinygltf::Primitive& p = g.meshes[0].primitives[0];
  EXPECT_EQ(Elements<float>(g, p.attributes.at("POSITION")),
            (std::vector<float>{0, 0, 0, 10, 0, 0, 10, 0, 40, 0, 0, 40}));
  EXPECT_EQ(Elements<float>(g, p.attributes.at("NORMAL"))[10], -1.0f);
  EXPECT_EQ(Elements<std::uint32_t>(g, p.indices), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  const std::vector<std::uint16_t> joints = Elements<std::uint16_t>(g, p.attributes.at("JOINTS_0"));
  const std::vector<float> weights = Elements<float>(g, p.attributes.at("WEIGHTS_0"));
  EXPECT_EQ(std::vector<std::uint16_t>(joints.begin() + 12, joints.begin() + 14),
            (std::vector<std::uint16_t>{1, 2}));
  EXPECT_EQ(std::vector<float>(weights.begin() + 12, weights.begin() + 14),
            (std::vector<float>{0.5f, 0.5f}));
  const tinygltf::Material& mat = g.materials.at(static_cast<std::size_t>(p.material));
  EXPECT_EQ(mat.alphaMode, "MASK");
  EXPECT_EQ(mat.alphaCutoff, 0.75);
  EXPECT_TRUE(mat.doubleSided);
  EXPECT_EQ(mat.pbrMetallicRoughness.baseColorTexture.index, -1);
  EXPECT_TRUE(Says(out, "Nowhere.blp"));
  EXPECT_TRUE(Says(out, "normals not of unit length"));
}

// The glTF's own channels move its vertices where the pose moves the
// model's: Hermite translations as cubic splines, Hermite rotations
// sampled, a key added where the sequence ends without one.
void ExpectSkinnedAsPosed(const Model& model, const tinygltf::Model& g, std::size_t sequence,
                          const std::vector<std::int32_t>& frames, float tolerance) {
  ModelPose pose(model);
  // Each geoset's mesh node, by its name "Geoset N".
  std::vector<std::pair<std::size_t, int>> meshes;
  for (std::size_t i = 0; i < g.nodes.size(); ++i)
    if (g.nodes[i].mesh >= 0)
      meshes.push_back({std::stoul(g.nodes[i].name.substr(7)), static_cast<int>(i)});
  ASSERT_FALSE(meshes.empty());
  const std::string name(model.seqs.sequences[sequence].name.data());
  const tinygltf::Animation* anim = nullptr;
  for (const auto& a : g.animations)
    if (a.name == name) anim = &a;
  ASSERT_TRUE(anim) << name;
  for (std::int32_t frame : frames) {
    SCOPED_TRACE(name + " at frame " + std::to_string(frame));
    pose.Evaluate(static_cast<int>(sequence), frame, frame);
    for (const auto& [geoset, meshNode] : meshes) {
      const std::vector<Vec3>& expected = pose.Positions(geoset);
      const std::vector<Vec3> skinned = Skinned(g, meshNode, anim, frame / 1000.0f);
      ASSERT_EQ(skinned.size(), expected.size());
      float worst = 0;
      for (std::size_t v = 0; v < skinned.size(); ++v)
        worst = std::max(worst, Length(skinned[v] - expected[v]));
      EXPECT_LE(worst, tolerance) << "geoset " << geoset;
    }
  }
}

TEST(GltfExport, ChannelsSkinTheArmAsThePosePutsIt) {
  Model model;
  Load(model, kArm);
  const tinygltf::Model g = ReadGlb(ExportGltf(model, {}).glb);
  ExpectSkinnedAsPosed(model, g, 0, {0, 137, 500, 777, 1000}, 1e-3f);
  ExpectSkinnedAsPosed(model, g, 1, {0, 50, 250, 500}, 1e-3f);
}

TEST(GltfExport, AnimatedSamplesSkinAsPosed) {
  for (const char* name : {"questionmark_item", "HarvestGolem_Portrait", "Demoness"}) {
  SCOPED_TRACE(name);
  const std::string path = test::SamplePath(name);
  if (path.empty()) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR;
  const test::Bytes bytes = test::ReadFile(path);
  Model model;
  model.Load(bytes.data(), bytes.size(), nullptr);
  const tinygltf::Model g = ReadGlb(ExportGltf(model, {}).glb);
  ASSERT_GE(model.seqs.sequences.size(), 2u);
  // Every sequence is an animation, those that move nothing too.
  EXPECT_EQ(g.animations.size(), model.seqs.sequences.size());
  float size = 0;
  for (int c = 0; c < 3; ++c)
    size = std::max(size, model.modl.maximumExtent[c] - model.modl.minimumExtent[c]);
  for (std::size_t s : {std::size_t{0}, std::size_t{1}}) {
    const Sequence& seq = model.seqs.sequences[s];
    const std::int32_t length = seq.end - seq.start;
    ExpectSkinnedAsPosed(model, g, s, {length / 5, length / 2, length * 4 / 5}, 1e-3f * size);
  }
  }
}

// A texture found beside the model goes in as PNG; the layer's texture
// animation, one key a track, as the extension's transform.
TEST(GltfExport, ATexturedLayerCarriesItsImageAndItsHeldTransform) {
  const test::TempFolder folder("gltf");
  // A 2x2 TGA, 32 bits, the file the model's path names with another
  // extension.
  test::Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
  for (int i = 0; i < 4; ++i) tga.insert(tga.end(), {10, 20, 30, 255});
  folder.Write("Textures/Nowhere.tga", tga);
  std::string text = kArm;
  text.replace(text.find("Geoset {"), 0, R"(TextureAnims 1 {
	TVertexAnim {
		Translation 1 {
			Linear,
			0: { 0.25, 0.5, 0 },
		}
	}
}
)");
  text.replace(text.find("\t\t\tTwoSided,"), 0, "\t\t\tTVertexAnimId 0,\n");
  Model model;
  Load(model, text);
  GltfOptions options;
  options.textureFolders = {folder.Path().string()};
  const GltfExport out = ExportGltf(model, options);
  EXPECT_FALSE(Says(out, "Nowhere"));
  const tinygltf::Model g = ReadGlb(out.glb);
  ASSERT_EQ(g.images.size(), 1u);
  EXPECT_EQ(g.images[0].mimeType, "image/png");
  const tinygltf::BufferView& view = g.bufferViews.at(static_cast<std::size_t>(g.images[0].bufferView));
  EXPECT_EQ(std::memcmp(g.buffers[0].data.data() + view.byteOffset, "\x89PNG", 4), 0);
  const tinygltf::TextureInfo& base = g.materials.at(0).pbrMetallicRoughness.baseColorTexture;
  ASSERT_GE(base.index, 0);
  ASSERT_TRUE(base.extensions.count("KHR_texture_transform"));
  const tinygltf::Value& offset = base.extensions.at("KHR_texture_transform").Get("offset");
  EXPECT_EQ(offset.Get(0).GetNumberAsDouble(), 0.25);
  EXPECT_EQ(offset.Get(1).GetNumberAsDouble(), 0.5);
  EXPECT_NE(std::find(g.extensionsUsed.begin(), g.extensionsUsed.end(), "KHR_texture_transform"),
            g.extensionsUsed.end());
}

// A cycle of parents, a parent no node has, a vertex group that names no
// node: the export still reads back and says what it changed.
TEST(GltfExport, BrokenNodesStillExportAndAreSaid) {
  std::string text = kArm;
  text.replace(text.find("\tObjectId 0,\n"), 13, "\tObjectId 0,\n\tParent 1,\n");
  text.replace(text.find("Matrices { 0, 1 }"), 17, "Matrices { 7 }");
  // A key that holds no number, and a sequence of no length.
  text.replace(text.find("600: { 0, 5, 3 }"), 16, "600: { 0, 5, 1e39 }");
  text.replace(text.find("Interval { 2000, 2500 }"), 23, "Interval { 2000, 2000 }");
  Model model;
  Load(model, text);
  const GltfExport out = ExportGltf(model, {});
  const tinygltf::Model g = ReadGlb(out.glb);
  EXPECT_EQ(g.nodes.size(), 4u);
  EXPECT_TRUE(Says(out, "its own ancestor"));
  EXPECT_TRUE(Says(out, "follow no node and stay with the root"));
  EXPECT_TRUE(Says(out, "hold no number"));
  // Every value written is a number, every time the sequence's.
  for (const tinygltf::Animation& a : g.animations)
    for (const tinygltf::AnimationSampler& sampler : a.samplers) {
      for (float v : Elements<float>(g, sampler.output)) EXPECT_TRUE(std::isfinite(v));
      for (float t : Elements<float>(g, sampler.input)) EXPECT_GE(t, 0.0f);
    }
  EXPECT_EQ(Elements<float>(g, g.animations[1].samplers[0].input), std::vector<float>{0});
}

}  // namespace
}  // namespace quarvel
