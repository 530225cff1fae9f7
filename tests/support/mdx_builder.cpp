/*
 * Supplies bodies for tests to put into chunks, and helpers that read results back. ModlBody and
 * GeosetBody return unframed bytes, to which the caller adds the size through Chunk or Sized.
 * LoadAndPrint turns the tree a load filled into text, SamplePath picks from what SampleFiles
 * finds, and TopLevelChunks cuts a file at its chunk borders.
 */
#include "mdx_builder.h"

#include <algorithm>
#include <filesystem>

namespace quarvel::test {

MdxBuilder ModlBody(std::string_view name, std::int32_t unknown1, std::int32_t unknown2,
                    std::initializer_list<float> minimum, std::initializer_list<float> maximum,
                    std::int32_t blendTime) {
  MdxBuilder b;
  // 336 + 4 + 4 + 12 + 12 + 4 = 372 bytes, provided both bounds have three values.
  b.Text(name, 336).I32(unknown1).I32(unknown2).F32s(minimum).F32s(maximum).I32(blendTime);
  return b;
}

MdxBuilder GeosetBody(const std::vector<float>& xyz, const std::vector<std::uint16_t>& indices) {
  // Nine floats make 3 vertices; a length that isn't a multiple of three would write floats the
  // count leaves out.
  const auto vertices = static_cast<std::int32_t>(xyz.size() / 3);
  MdxBuilder b;
  b.Tag("VRTX").I32(vertices);
  for (float f : xyz) b.F32(f);
  b.Tag("NRMS").I32(vertices);
  for (int i = 0; i < vertices; ++i) b.F32s({0, 0, 1});
  b.Tag("PTYP").I32(1).I32(4);
  b.Tag("PCNT").I32(1).I32(static_cast<std::int32_t>(indices.size()));
  b.Tag("PVTX").I32(static_cast<std::int32_t>(indices.size()));
  for (auto i : indices) b.U16(i);
  b.Tag("GNDX").I32(vertices);
  for (int i = 0; i < vertices; ++i) b.I8(0);
  b.Tag("MTGC").I32(1).I32(vertices);
  b.Tag("MATS").I32(1).I32(0).I32s({0, 0, 0});
  b.F32(1.0f).F32s({-1, -1, -1}).F32s({1, 1, 1});
  b.I32(0);  // no extents
  b.Tag("UVAS").I32(1);
  b.Tag("UVBS").I32(vertices);
  for (int i = 0; i < vertices; ++i) b.F32s({0.25f, 0.75f});
  return b;
}

std::string Print(const TreeStore& tree) {
  std::string out;
  tree.Print(out);
  return out;
}

std::string LoadAndPrint(Model& model, const Bytes& bytes, TreeStore* tree) {
  TreeStore local;
  TreeStore& t = tree ? *tree : local;
  model.Load(bytes.data(), bytes.size(), t);
  return Print(t);
}

std::vector<std::string> SampleFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  // The error code makes a missing folder an empty loop rather than an exception.
  for (const auto& entry : std::filesystem::directory_iterator(QUARVEL_SAMPLES_DIR, ec))
    if (entry.path().extension() == ".mdx") files.push_back(entry.path().string());
  // Directory order is unspecified; sorting makes SamplePath's first match repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string SamplePath(std::string_view nameContains) {
  for (const auto& f : SampleFiles())
    if (std::filesystem::path(f).filename().string().find(nameContains) != std::string::npos)
      return f;
  return {};
}

std::vector<ChunkSpan> TopLevelChunks(const Bytes& file) {
  std::vector<ChunkSpan> chunks;
  std::size_t at = 16;
  while (at + 8 <= file.size()) {
    std::int32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    // The loop condition keeps this subtraction from wrapping. A negative size, or one past the
    // end, stops the walk and keeps the chunks found so far.
    if (size < 0 || static_cast<std::size_t>(size) > file.size() - at - 8) break;
    // A first chunk of 372 content bytes ends at 16 + 8 + 372 = 396.
    const std::size_t end = at + 8 + static_cast<std::size_t>(size);
    chunks.push_back({std::string(reinterpret_cast<const char*>(file.data() + at), 4),
                      Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(end))});
    at = end;
  }
  return chunks;
}

}  // namespace quarvel::test
