#include "texture_image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "base/safe_file.h"

namespace quarvel {

std::optional<std::uint64_t> ImageBytes(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
    return std::nullopt;
  }
  return width * height * 4;  // at most 2^28: no overflow
}

bool AllocateImage(std::uint64_t width, std::uint64_t height, Image& out, std::string& error) {
  out = Image{};
  if (!ImageBytes(width, height)) {
    error = "the size " + std::to_string(width) + " x " + std::to_string(height) +
            " is outside 1 to " + std::to_string(kMaxTextureSide) + " pixels a side";
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.rgba.assign(*ImageBytes(width, height), 0);
  return true;
}

namespace {

bool CheckImage(const Image& image, std::string& error) {
  const auto bytes = ImageBytes(image.width > 0 ? static_cast<std::uint64_t>(image.width) : 0,
                                image.height > 0 ? static_cast<std::uint64_t>(image.height) : 0);
  if (!bytes || image.rgba.size() != *bytes) {
    error = "the image to write holds no pixels or not as many as its size says";
    return false;
  }
  return true;
}

// Where libpng's bytes go: a file, or the end of a vector.
struct PngWriting {
  std::FILE* file;
  std::vector<std::uint8_t>* bytes;
  bool failed;
};

void OnWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void OnWriteWarning(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep data, std::size_t n) {
  auto* writing = static_cast<PngWriting*>(png_get_io_ptr(png));
  if (writing->file) {
    writing->failed = std::fwrite(data, 1, n, writing->file) != n;
  } else {
    try {
      writing->bytes->insert(writing->bytes->end(), data, data + n);
    } catch (const std::bad_alloc&) {
      writing->failed = true;
    }
  }
  if (writing->failed) png_error(png, "the PNG could not be written");
}

void FlushBytes(png_structp) {}

// The rows, encoded; false when libpng or the output failed. libpng reports
// errors with longjmp: nothing here has a destructor.
bool EncodeRows(png_structp png, png_infop info, const Image& image, PngWriting& writing) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &writing, WriteBytes, FlushBytes);
  // A fast deflate level: at the default level (6) zlib took most of a
  // decode's time, for files a few per cent smaller.
  png_set_compression_level(png, kPngDeflateLevel);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t line = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    // libpng reads the rows it is given; the cast is its interface's.
    png_write_row(png, const_cast<png_bytep>(image.rgba.data() + y * line));
  }
  png_write_end(png, info);
  return true;
}

bool Encode(const Image& image, PngWriting& writing) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnWriteError, OnWriteWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool written = info && EncodeRows(png, info, image, writing);
  png_destroy_write_struct(&png, &info);
  return written;
}

}  // namespace

bool EncodePng(const Image& image, std::vector<std::uint8_t>& png, std::string& error) {
  png.clear();
  if (!CheckImage(image, error)) return false;
  PngWriting writing{nullptr, &png, false};
  if (!Encode(image, writing)) {
    png.clear();
    error = "the PNG encoder failed";
    return false;
  }
  return true;
}

bool WritePng(const Image& image, const std::string& path, std::string& error) {
  if (!CheckImage(image, error)) return false;
  // Encoded straight into the file, so that no copy of the PNG is held.
  return WriteFileSafely(
      path,
      [&](std::FILE* f) {
        PngWriting writing{f, nullptr, false};
        return Encode(image, writing) && std::ferror(f) == 0;
      },
      error);
}

}  // namespace quarvel
