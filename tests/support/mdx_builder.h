// Builds MDX bytes in code, piece by piece, for small fixtures:
//
//   Bytes b = MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("name")).Build();
//
// Chunk() frames a body with its tag and size field; Sized() frames a body
// with an inclusive size word in front (geosets, node objects, ...).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "temp_folder.h"
#include "tree/tree_store.h"

namespace quarvel::test {

class MdxBuilder {
 public:
  MdxBuilder& Header(std::int32_t modelSize, std::int32_t version = 800) {
    return Tag("MDLX").Tag("VERS").I32(modelSize).I32(version);
  }
  MdxBuilder& Tag(std::string_view tag) { return Raw(tag.data(), 4); }
  MdxBuilder& I32(std::int32_t v) { return Raw(&v, 4); }
  MdxBuilder& I16(std::int16_t v) { return Raw(&v, 2); }
  MdxBuilder& U16(std::uint16_t v) { return Raw(&v, 2); }
  MdxBuilder& I8(std::int8_t v) { return Raw(&v, 1); }
  MdxBuilder& F32(float v) { return Raw(&v, 4); }
  MdxBuilder& I32s(std::initializer_list<std::int32_t> vs) {
    for (auto v : vs) I32(v);
    return *this;
  }
  MdxBuilder& F32s(std::initializer_list<float> vs) {
    for (auto v : vs) F32(v);
    return *this;
  }
  // A fixed-width text field, zero-padded (or cut) to `width` bytes.
  MdxBuilder& Text(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, '\0');
    return Raw(field.data(), width);
  }
  MdxBuilder& Zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  MdxBuilder& Raw(const void* p, std::size_t n) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + n);
    if (n) std::memcpy(bytes_.data() + at, p, n);
    return *this;
  }
  MdxBuilder& Append(const Bytes& b) { return Raw(b.data(), b.size()); }
  MdxBuilder& Append(const MdxBuilder& b) { return Append(b.bytes_); }
  // tag, size of the body, body
  MdxBuilder& Chunk(std::string_view tag, const MdxBuilder& body) {
    return Tag(tag).I32(static_cast<std::int32_t>(body.Size())).Append(body);
  }
  // inclusive size word (its own 4 bytes counted), then the body
  MdxBuilder& Sized(const MdxBuilder& body) {
    return I32(static_cast<std::int32_t>(body.Size() + 4)).Append(body);
  }

  std::size_t Size() const { return bytes_.size(); }
  const Bytes& Build() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The 372 content bytes of a MODL chunk.
MdxBuilder ModlBody(std::string_view name, std::int32_t unknown1 = 0, std::int32_t unknown2 = 0,
                    std::initializer_list<float> minimum = {0, 0, 0},
                    std::initializer_list<float> maximum = {0, 0, 0}, std::int32_t blendTime = 150);

// One geoset's body (everything after its size word), with the given
// vertices (x, y, z each), one normal (0, 0, 1) per vertex, the triangle
// indices, and as many texture coordinates as vertices.
MdxBuilder GeosetBody(const std::vector<float>& xyz, const std::vector<std::uint16_t>& indices);

// Loads bytes into a fresh tree: the model, its tree and the printed tree.
std::string LoadAndPrint(Model& model, const Bytes& bytes, TreeStore* tree = nullptr);
std::string Print(const TreeStore& tree);

// A Notifier that remembers every box.
class RecordingNotifier final : public Notifier {
 public:
  struct Box {
    std::string text, caption;
  };
  void Notify(std::string_view text, std::string_view caption) override {
    boxes.push_back({std::string(text), std::string(caption)});
  }
  std::vector<Box> boxes;
};

// The shared sample models, or none when the folder is absent.
std::vector<std::string> SampleFiles();
std::string SamplePath(std::string_view nameContains);  // empty when absent

// The offsets of the top-level chunks of well-framed MDX bytes, with their
// bytes, for comparing a save with its input chunk by chunk.
struct ChunkSpan {
  std::string tag;
  Bytes bytes;
};
std::vector<ChunkSpan> TopLevelChunks(const Bytes& file);

}  // namespace quarvel::test
