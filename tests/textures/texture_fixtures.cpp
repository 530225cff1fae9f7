/*
 * Builds texture and image files as byte vectors in memory, and decodes them for comparison. The
 * texture builders lay down a zeroed header, patch fields in at fixed offsets, then append the
 * payload; a mip's offset is simply the vector's size just before that mip is appended. JPEG
 * payloads come from libjpeg and PNG ones from Qt, while DecodeOk and ExpectDecodeError pass
 * finished bytes to DecodeTexture and check the outcome. ReferenceDxtBlock works out block colours
 * independently, and PixelsNear compares two pixels within a tolerance. Builders write what a spec
 * says without checking that it is consistent, so a test can describe a damaged file.
 */
#include "texture_fixtures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace quarvel::test {

// Overwrites four bytes in little-endian order: 0x01020304 is stored as 04 03 02 01. The vector
// must already reach at + 4, since at() throws instead of growing it.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

void AppendU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

static void Append(Bytes& b, const Bytes& more) {
  const std::size_t old = b.size();
  b.resize(old + more.size());
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  // `more` must not be `b` itself, because the resize above would change its size.
  if (!more.empty()) std::memcpy(b.data() + old, more.data(), more.size());
}

Bytes BuildBlp1(const Blp1Spec& spec) {
  // 28 bytes of fields, then 16 offsets from 28 and 16 sizes from 92, come to 156. The zero fill
  // leaves the entries of absent mips at 0.
  Bytes b(156);
  std::memcpy(b.data(), "BLP1", 4);
  PutU32(b, 4, spec.content);
  PutU32(b, 8, spec.alphaBits);
  PutU32(b, kBlp1Width, spec.width);
  PutU32(b, kBlp1Height, spec.height);
  PutU32(b, 20, spec.type);
  PutU32(b, 24, spec.hasMips);
  if (spec.content == 0) {
    AppendU32(b, static_cast<std::uint32_t>(spec.jpegHeader.size()));
    Append(b, spec.jpegHeader);
  } else {
    Append(b, spec.palette);
  }
  // The tables have 16 slots, so further mips are dropped. The offset must be taken before the
  // append: with the default palette the first mip starts at 156 + 1024 = 1180, and after 16 bytes
  // of it the second starts at 1196.
  for (std::size_t i = 0; i < spec.mips.size() && i < 16; ++i) {
    PutU32(b, kBlp1Offsets + 4 * i, static_cast<std::uint32_t>(b.size()));
    PutU32(b, kBlp1Sizes + 4 * i, static_cast<std::uint32_t>(spec.mips[i].size()));
    Append(b, spec.mips[i]);
  }
  return b;
}

Bytes BuildBlp2(const Blp2Spec& spec) {
  // 20 bytes of fields and two tables of 16 u32 values, at 20 and 84, make 148.
  Bytes b(148);
  std::memcpy(b.data(), "BLP2", 4);
  PutU32(b, 4, spec.type);
  b[8] = spec.encoding;
  b[9] = spec.alphaDepth;
  b[10] = spec.alphaEncoding;
  b[11] = spec.hasMips;
  PutU32(b, kBlp2Width, spec.width);
  PutU32(b, kBlp2Height, spec.height);
  // Appended whatever the encoding, so with the default 1024 bytes the first mip starts at 1172
  // even for block-compressed data.
  Append(b, spec.palette);
  for (std::size_t i = 0; i < spec.mips.size() && i < 16; ++i) {
    PutU32(b, kBlp2Offsets + 4 * i, static_cast<std::uint32_t>(b.size()));
    PutU32(b, kBlp2Sizes + 4 * i, static_cast<std::uint32_t>(spec.mips[i].size()));
    Append(b, spec.mips[i]);
  }
  return b;
}

// GIF89a, 8192 x 8192, a global table of two colours, one image of the
// whole size and 2 bytes of LZW data: 35 bytes.
Bytes TinyGif() {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  AppendU16(b, 8192);
  AppendU16(b, 8192);
  // 0x80 announces a global colour table with size field 0, which means 2 entries. Background
  // index and aspect ratio follow, then black, white and the 0x2C that opens the image descriptor.
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
  AppendU16(b, 0);
  AppendU16(b, 0);
  AppendU16(b, 8192);
  AppendU16(b, 8192);
  // No local colour table, LZW minimum code size 2, one sub-block of 2 bytes, the empty block that
  // ends the data, and the trailer.
  b.insert(b.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3B});
  return b;
}

// BITMAPFILEHEADER and BITMAPINFOHEADER of an 8192 x 8192 24-bit image,
// then 16 bytes of its 201 MB of pixels: 70 bytes.
Bytes TinyBmp() {
  Bytes b{'B', 'M'};
  // The declared file size equals the real length, and the pixel offset 54 is the 14-byte file
  // header plus the 40-byte info header. Only the pixel data falls short of the declared
  // dimensions.
  AppendU32(b, 70);
  AppendU32(b, 0);
  AppendU32(b, 54);
  AppendU32(b, 40);
  AppendU32(b, 8192);
  AppendU32(b, 8192);
  AppendU16(b, 1);
  AppendU16(b, 24);
  for (int i = 0; i < 6; ++i) AppendU32(b, 0);
  b.resize(70, 0x7F);
  return b;
}

namespace {

// The CRC that PNG chunks use, computed bit by bit with the reflected polynomial: it starts from
// all ones and is inverted at the end. Zero bytes of input give 0.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

}  // namespace

Bytes QtEncoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return Bytes(bytes.begin(), bytes.end());
}

// Only the header is changed; the compressed data still holds a single pixel, so the declared size
// and the content disagree unless 1 x 1 is asked for.
Bytes PngDeclaring(std::uint32_t width, std::uint32_t height) {
  QImage one(1, 1, QImage::Format_Grayscale8);
  one.fill(7);
  Bytes png = QtEncoded(one, "PNG");
  // IHDR: length at 8, "IHDR" at 12, width at 16, height at 20, CRC at 29
  // over the type and data.
  EXPECT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
  // PNG integers are big-endian, unlike those PutU32 writes: 8192 becomes 00 00 20 00.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // Computed after the size is patched, over 4 type bytes and 13 data bytes (12 to 28). A stale
  // CRC would let a reader reject the chunk before looking at its size.
  const std::uint32_t crc = Crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

std::vector<OtherImage> ImagesNotRead() {
  // The RIFF size leaves out the first 8 bytes, hence 30 for a file of 38. In the ICO below, width
  // and height bytes of 0 stand for 256.
  Bytes webp{'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
  webp.resize(38);
  Bytes ico{0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
  ico.resize(40);
  Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  jpeg.resize(64);
  return {{TinyGif(), "GIF"}, {TinyBmp(), "BMP"}, {webp, "WebP"}, {ico, "ICO"}, {jpeg, "JPEG"}};
}

Bytes BuildDds(const DdsSpec& spec) {
  Bytes b(128);
  std::memcpy(b.data(), "DDS ", 4);
  PutU32(b, 4, 124);
  // Caps, height, width and pixel format are flagged as present; the mip count flag is added only
  // for more than one level, though the count itself is written either way.
  PutU32(b, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (spec.mipCount > 1 ? 0x20000 : 0));
  PutU32(b, kDdsHeight, spec.height);
  PutU32(b, kDdsWidth, spec.width);
  PutU32(b, 28, spec.mipCount);
  PutU32(b, 76, 32);
  // `fourCc` must point to at least four characters, as exactly four are copied. Without it the
  // format is described by bit count and masks, and the alpha flag is set only if the fourth mask
  // is not zero.
  if (spec.fourCc) {
    PutU32(b, 80, 0x4);
    std::memcpy(b.data() + 84, spec.fourCc, 4);
  } else {
    PutU32(b, 80, 0x40 | (spec.masks[3] ? 0x1 : 0));
    PutU32(b, 88, spec.bitCount);
    for (int i = 0; i < 4; ++i) PutU32(b, 92 + 4 * i, spec.masks[i]);
  }
  PutU32(b, 108, 0x1000);
  Append(b, spec.data);
  return b;
}

namespace {

// Fixtures are valid JPEGs: libjpeg's own error handler (which exits) is
// never reached.
Bytes Compress(const JpegSpec& spec, const Bytes& channels, Bytes* tables) {
  // With `tables` null the result is a complete JPEG. Otherwise one compressor writes the tables
  // to a first buffer and then the image, without them, to a second.
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  c.image_width = static_cast<JDIMENSION>(spec.width);
  c.image_height = static_cast<JDIMENSION>(spec.height);
  c.input_components = spec.components;
  c.in_color_space = spec.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  // This call, like jpeg_set_defaults, sets the marker flags itself and turns the Adobe marker on
  // for CMYK, so they can only be cleared afterwards. Three-component input keeps libjpeg's
  // default for RGB, which is YCbCr.
  if (spec.components == 4) jpeg_set_colorspace(&c, JCS_CMYK);
  // Like the BLP writers: no JFIF or Adobe marker.
  c.write_JFIF_header = FALSE;
  c.write_Adobe_marker = FALSE;
  jpeg_set_quality(&c, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&c);
  c.arith_code = spec.arithmetic ? TRUE : FALSE;
  std::vector<jpeg_scan_info> script;
  // One DC scan for all components, then 2 passes x 4 components x 63 coefficients = 504 AC scans,
  // 505 in total. The component indices are fixed, so this needs 4 components. libjpeg keeps only
  // a pointer to the script, so the vector must live until compression finishes.
  if (spec.manyScans) {
    jpeg_scan_info dc{};
    dc.comps_in_scan = 4;
    for (int i = 0; i < 4; ++i) dc.component_index[i] = i;
    script.push_back(dc);
    for (int pass = 0; pass < 2; ++pass) {
      for (int comp = 0; comp < 4; ++comp) {
        for (int k = 1; k < 64; ++k) {
          jpeg_scan_info ac{};
          ac.comps_in_scan = 1;
          ac.component_index[0] = comp;
          ac.Ss = ac.Se = k;
          // Pass 0 (Ah 0, Al 1) sends the coefficient without its lowest bit and pass 1 (Ah 1, Al
          // 0) adds that bit. A refinement must follow its first scan, so the pass loop is
          // outermost.
          ac.Ah = pass;
          ac.Al = 1 - pass;
          script.push_back(ac);
        }
      }
    }
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (tables) {
    // libjpeg allocates the buffer and leaves freeing it to the caller. Pointer and size are reset
    // afterwards so that the second jpeg_mem_dest allocates afresh and does not write into freed
    // memory.
    jpeg_mem_dest(&c, &buffer, &size);
    jpeg_write_tables(&c);
    tables->assign(buffer, buffer + size);
    std::free(buffer);
    buffer = nullptr;
    size = 0;
  }
  jpeg_mem_dest(&c, &buffer, &size);
  // FALSE omits tables already marked as sent, which jpeg_write_tables has just done; TRUE writes
  // a full set.
  jpeg_start_compress(&c, tables ? FALSE : TRUE);
  const std::size_t stride = static_cast<std::size_t>(spec.width) * spec.components;
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(channels.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // Pointer and size are final only once jpeg_finish_compress has flushed the destination.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&c);
  return out;
}

}  // namespace

Bytes EncodeJpeg(const JpegSpec& spec, const Bytes& channels) {
  return Compress(spec, channels, nullptr);
}

void EncodeAbbreviatedJpeg(const JpegSpec& spec, const Bytes& channels, Bytes& tables,
                           Bytes& image) {
  image = Compress(spec, channels, &tables);
}

Bytes DecodeJpegChannels(const Bytes& jpeg, int& width, int& height) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr errors{};
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&d, TRUE);
  // Set after the header is read, which fills in defaults, and before decompression starts. Equal
  // spaces on both sides mean no conversion, even if an Adobe marker announces YCCK.
  d.jpeg_color_space = JCS_CMYK;
  d.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&d);
  width = static_cast<int>(d.output_width);
  height = static_cast<int>(d.output_height);
  Bytes out(static_cast<std::size_t>(width) * height * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.data() + static_cast<std::size_t>(d.output_scanline) * width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// Width and height must be at least 2, as both are divided by their value less one. At width 16,
// channel 0 runs 0, 17, ... 255 and channel 3 falls from 255 to 55.
Bytes TestChannels(int width, int height, int components) {
  Bytes px;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v[4] = {x * 255 / (width - 1), y * 255 / (height - 1),
                        (x + y) * 255 / (width + height - 2), 255 - x * 200 / (width - 1)};
      for (int c = 0; c < components; ++c) px.push_back(static_cast<std::uint8_t>(v[c]));
    }
  }
  return px;
}

// The checks are non-fatal because the function returns a value, so after a failed decode the
// caller still receives the image and must check its size before reading pixels.
Image DecodeOk(const Bytes& file, const std::string& name, TextureInfo* infoOut) {
  Image image;
  TextureInfo info;
  std::string error;
  EXPECT_TRUE(DecodeTexture(file.data(), file.size(), name, image, info, error)) << error;
  EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width) * image.height * 4);
  if (infoOut) *infoOut = info;
  return image;
}

void ExpectDecodeError(const Bytes& file, const std::string& words, const std::string& name) {
  Image image;
  TextureInfo info;
  std::string error;
  EXPECT_FALSE(DecodeTexture(file.data(), file.size(), name, image, info, error));
  EXPECT_NE(error.find(words), std::string::npos) << "error: " << error;
  // A refusal must also leave the output untouched, with no half-decoded pixels or size.
  EXPECT_TRUE(image.rgba.empty());
  EXPECT_EQ(image.width, 0);
}

std::filesystem::path TextureSamples() { return QUARVEL_TEXTURE_SAMPLES_DIR; }
std::filesystem::path MapSamples() { return QUARVEL_MAP_SAMPLES_DIR; }

std::string PixelText(const Image& image, int x, int y) {
  const std::uint8_t* p = image.Pixel(x, y);
  char text[48];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", p[0], p[1], p[2], p[3]);
  return text;
}

// Kind 1 reads 8 bytes; kinds 3 and 5 read 16, alpha first and colour after. Values stay in
// floating point until the final rounding, so a decoder using integer steps can differ slightly.
void ReferenceDxtBlock(const std::uint8_t* block, int kind, std::uint8_t texels[64]) {
  const std::uint8_t* colour = kind == 1 ? block : block + 8;
  const int c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
  double p[4][4];
  auto unpack = [](int v, double* out) {
    out[0] = (v >> 11) * 255.0 / 31;
    out[1] = ((v >> 5) & 63) * 255.0 / 63;
    out[2] = (v & 31) * 255.0 / 31;
    out[3] = 255;
  };
  unpack(c0, p[0]);
  unpack(c1, p[1]);
  // The order of the two endpoints selects the mode only in kind 1: there c0 <= c1 gives a
  // midpoint and a transparent black entry. Kinds 3 and 5 use four opaque colours in either order.
  const bool threeColours = kind == 1 && c0 <= c1;
  for (int c = 0; c < 3; ++c) {
    if (threeColours) {
      p[2][c] = (p[0][c] + p[1][c]) / 2;
      p[3][c] = 0;
    } else {
      p[2][c] = (2 * p[0][c] + p[1][c]) / 3;
      p[3][c] = (p[0][c] + 2 * p[1][c]) / 3;
    }
  }
  p[2][3] = 255;
  p[3][3] = threeColours ? 0 : 255;
  const std::uint32_t indices =
      colour[4] | colour[5] << 8 | colour[6] << 16 | static_cast<std::uint32_t>(colour[7]) << 24;
  std::uint64_t alphaBits = 0;
  for (int i = 0; i < 8; ++i) alphaBits |= static_cast<std::uint64_t>(block[i]) << (8 * i);
  double alpha5[8];
  if (kind == 5) {
    const double a0 = block[0], a1 = block[1];
    alpha5[0] = a0;
    alpha5[1] = a1;
    if (a0 > a1) {
      // With a0 = 80 and a1 = 10 the six steps are 70, 60, 50, 40, 30, 20. In the other branch 10
      // and 60 give 20, 30, 40, 50, followed by fixed 0 and 255.
      for (int i = 1; i <= 6; ++i) alpha5[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
      for (int i = 1; i <= 4; ++i) alpha5[i + 1] = ((5 - i) * a0 + i * a1) / 5;
      alpha5[6] = 0;
      alpha5[7] = 255;
    }
  }
  for (int t = 0; t < 16; ++t) {
    const int index = (indices >> (2 * t)) & 3;
    for (int c = 0; c < 4; ++c) {
      texels[t * 4 + c] = static_cast<std::uint8_t>(p[index][c] + 0.5);
    }
    // Four bits a texel, scaled by 17 so that 15 becomes 255.
    if (kind == 3)
      texels[t * 4 + 3] = static_cast<std::uint8_t>(((alphaBits >> (4 * t)) & 15) * 17);
    if (kind == 5) {
      // Shifting by 16 skips the two endpoints; the other 48 bits hold 3 for each of the 16
      // texels, the first texel lowest.
      const int a = static_cast<int>((alphaBits >> 16 >> (3 * t)) & 7);
      texels[t * 4 + 3] = static_cast<std::uint8_t>(alpha5[a] + 0.5);
    }
  }
}

::testing::AssertionResult PixelsNear(const std::uint8_t* a, const std::uint8_t* b, int tolerance) {
  // A difference equal to the tolerance passes. The first channel beyond it ends the comparison,
  // and the message prints both pixels whole.
  for (int c = 0; c < 4; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) {
      return ::testing::AssertionFailure()
             << "channel " << c << ": " << int(a[c]) << " vs " << int(b[c]) << " (pixels "
             << int(a[0]) << "," << int(a[1]) << "," << int(a[2]) << "," << int(a[3]) << " and "
             << int(b[0]) << "," << int(b[1]) << "," << int(b[2]) << "," << int(b[3]) << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quarvel::test
