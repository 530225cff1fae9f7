#include "texture_decode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "texture_formats.h"

namespace quarvel {

namespace texture_detail {

int MipLevels(std::uint32_t width, std::uint32_t height) {
  std::uint32_t side = width > height ? width : height;
  int levels = 1;
  while (side > 1 && levels < 16) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

std::string MipFault(const char* format, std::uint64_t offset, std::uint64_t size,
                     std::uint64_t needed, std::uint64_t fileSize) {
  std::string where = std::string(format) + ": the largest mip (offset " + std::to_string(offset) +
                      ", " + std::to_string(size) + " bytes) ";
  if (size == 0) return where + "is empty";
  if (offset >= fileSize) {
    return where + "starts past the end of the file (" + std::to_string(fileSize) + " bytes)";
  }
  if (size > fileSize - offset) {
    return where + "runs past the end of the file (" + std::to_string(fileSize) + " bytes)";
  }
  return where + "holds fewer than the " + std::to_string(needed) + " bytes its pixels need";
}

}  // namespace texture_detail

namespace {

using namespace texture_detail;

bool HasExtension(std::string_view name, std::string_view ext) {
  if (name.size() < ext.size()) return false;
  const std::string_view tail = name.substr(name.size() - ext.size());
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// Files that name themselves in their first bytes go to Qt's readers
// whatever their name: PNG, TIFF, JPEG, BMP, GIF.
bool QtSignature(const std::uint8_t* data, std::size_t size) {
  auto starts = [&](std::string_view s) {
    return size >= s.size() && std::memcmp(data, s.data(), s.size()) == 0;
  };
  return starts("\x89PNG\r\n\x1a\n") || starts(std::string_view("II*\0", 4)) ||
         starts(std::string_view("MM\0*", 4)) || starts("\xFF\xD8\xFF") || starts("BM") ||
         starts("GIF8");
}

}  // namespace

bool DecodeTexture(const std::uint8_t* data, std::size_t size, std::string_view nameOrExtension,
                   Image& out, TextureInfo& info, std::string& error) {
  out = Image{};
  info = TextureInfo{};
  error.clear();
  if (!data) size = 0;
  bool ok;
  auto magic = [&](const char* m) { return size >= 4 && std::memcmp(data, m, 4) == 0; };
  if (magic("BLP1")) {
    ok = DecodeBlp1(data, size, out, info, error);
  } else if (magic("BLP2")) {
    ok = DecodeBlp2(data, size, out, info, error);
  } else if (magic("BLP0")) {
    info.format = "BLP0";
    ok = Fail(error, "BLP0 (mips in separate files) is not supported");
  } else if (magic("DDS ")) {
    ok = DecodeDds(data, size, out, info, error);
  } else if (HasExtension(nameOrExtension, ".tga") && !QtSignature(data, size)) {
    // TGA has no signature; Qt's reader would miss run-length encoded files.
    ok = DecodeTga(data, size, out, info, error);
  } else if (size == 0) {
    ok = Fail(error, "the file is empty");
  } else {
    ok = DecodeWithQt(data, size, out, info, error);
  }
  if (!ok) {
    out = Image{};
    if (error.empty()) error = "the texture could not be decoded";
  }
  return ok;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Read in pieces, so that a pipe or a file that grows is read as far as
  // the limit and no further.
  constexpr std::size_t kPiece = 1 << 20;
  for (;;) {
    const std::size_t old = bytes.size();
    if (old > kMaxTextureFileBytes) {
      error = path + " is larger than " + std::to_string(kMaxTextureFileBytes >> 20) +
              " MiB, more than any texture holds";
      return false;
    }
    bytes.resize(old + kPiece);
    const std::size_t got = std::fread(bytes.data() + old, 1, kPiece, f.get());
    bytes.resize(old + got);
    if (got < kPiece) break;
  }
  if (std::ferror(f.get())) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool DecodeTextureFile(const std::string& path, Image& out, TextureInfo& info, std::string& error) {
  out = Image{};
  info = TextureInfo{};
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  if (!DecodeTexture(bytes.data(), bytes.size(), path, out, info, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool DecodeTextureToPng(const std::string& in, const std::string& out, TextureInfo& info,
                        std::string& error) {
  Image image;
  if (!DecodeTextureFile(in, image, info, error)) return false;
  return WritePng(image, out, error);
}

}  // namespace quarvel
