// PNG through Debian's libpng, in two stages like every container here:
// the chunks before the pixels (read where they lie, so a probe of an open
// file reads no pixels), then the pixels straight into our RGBA buffer.
// The pixels come out as Qt's reader gave them before: palettes and grey
// expanded, a transparent colour as alpha, 16-bit samples rounded to 8
// bits, no gamma applied.
//
// libpng reports errors with longjmp: the functions that call it hold no
// object with a destructor, and what they need is made by their callers.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "texture_formats.h"

namespace quarvel::texture_detail {

namespace {

constexpr std::uint64_t kMaxPixelsPerFileByte = 8 * 1032;
// Text and profile chunks are not used: each is refused past this size
// rather than decompressed into memory.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;

// What libpng reads from, and the first thing it said when it gave up.
struct PngReading {
  const TextureSource* source;
  std::uint64_t at;
  char message[256];
};

void OnError(png_structp png, png_const_charp message) {
  auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
  if (!reading->message[0]) {
    std::strncpy(reading->message, message, sizeof reading->message - 1);
  }
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep to, std::size_t n) {
  auto* reading = static_cast<PngReading*>(png_get_io_ptr(png));
  if (!reading->source->Read(reading->at, to, n)) png_error(png, "the file ends early");
  reading->at += n;
}

// The header stage's findings.
struct PngHead {
  png_uint_32 width;
  png_uint_32 height;
  bool alpha;
};

// Whether the decoded image holds transparency, as Qt said it: an alpha
// channel, a transparent colour of a true-colour image, a transparent grey
// that is one of the image's own values, a palette entry below 255.
bool HasAlpha(png_structp png, png_infop info) {
  const int type = png_get_color_type(png, info);
  if (type & PNG_COLOR_MASK_ALPHA) return true;
  if (!png_get_valid(png, info, PNG_INFO_tRNS)) return false;
  png_bytep entries = nullptr;
  int count = 0;
  png_color_16p colour = nullptr;
  png_get_tRNS(png, info, &entries, &count, &colour);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int paletteSize = 0;
    png_get_PLTE(png, info, &palette, &paletteSize);
    const int n = std::min({count, paletteSize, 256});
    return entries && std::any_of(entries, entries + n, [](png_byte v) { return v < 255; });
  }
  const int depth = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 16) return colour && colour->gray < (1 << depth);
  return true;
}

// Everything before the pixels; false with the message set.
bool ReadHead(png_structp png, png_infop info, PngHead& head) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);
  head.width = png_get_image_width(png, info);
  head.height = png_get_image_height(png, info);
  head.alpha = HasAlpha(png, info);
  return true;
}

// The pixels as 8-bit RGBA into `rows`, one pointer a row of our buffer.
bool ReadPixels(png_structp png, png_infop info, png_bytepp rows, png_uint_32 width) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);  // palette to RGB, grey to 8 bits, tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4) {
    png_error(png, "the pixels could not be converted to RGBA");
  }
  png_read_image(png, rows);
  return true;
}

// libpng's structures, freed however the reading ends.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader(PngReading* reading) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reading, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
    if (info) png_set_read_fn(png, reading, ReadBytes);
  }
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

}  // namespace

bool ReadPng(const TextureSource& source, Image* out, TextureInfo& info, std::string& error) {
  const std::string name = "PNG";
  info.format = name;
  PngReading reading{&source, 0, {}};
  PngReader reader(&reading);
  if (!reader.info) return Fail(error, name + ": out of memory");
  PngHead head{};
  if (!ReadHead(reader.png, reader.info, head)) {
    return Fail(error, name + ": the header cannot be read (" + reading.message + ")");
  }
  TextureInfo sized;
  if (!CheckTextureSize(name, head.width, head.height, sized, error)) return false;
  // Deflate packs at most 1032 bytes into one, and no pixel takes less than
  // a bit: a size beyond that is damage, not a texture (checked before the
  // pixels are allocated).
  const std::uint64_t pixels64 = static_cast<std::uint64_t>(head.width) * head.height;
  if (pixels64 > kMaxPixelsPerFileByte * source.Size()) {
    return Fail(error, name + ": the size " + std::to_string(head.width) + " x " +
                           std::to_string(head.height) + " is more than its " +
                           std::to_string(source.Size()) + " bytes can hold");
  }
  info.width = sized.width;
  info.height = sized.height;
  info.mipCount = 1;
  info.alphaBits = head.alpha ? 8 : 0;
  if (!out) return true;
  if (!AllocateImage(head.width, head.height, *out, error)) {
    error = name + ": " + error;
    return false;
  }
  std::vector<png_bytep> rows(head.height);
  for (png_uint_32 y = 0; y < head.height; ++y) {
    rows[y] = out->rgba.data() + static_cast<std::size_t>(y) * head.width * 4;
  }
  if (!ReadPixels(reader.png, reader.info, rows.data(), head.width)) {
    *out = Image{};
    return Fail(error, name + ": " + reading.message);
  }
  return true;
}

}  // namespace quarvel::texture_detail
