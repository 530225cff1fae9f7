// The JPEG data of BLP1 through libjpeg-turbo. Its four channels are blue,
// green, red and alpha stored as "CMYK" with no colour transform, so they
// are decoded CMYK in and CMYK out, with the accurate integer DCT.
//
// libjpeg reports errors through a callback that must not return; it
// longjmps back here. Only C frames and callbacks with trivial locals lie
// between the setjmp and the longjmp, and everything with a destructor
// lives in JpegJob, outside the frame that calls setjmp.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "texture_formats.h"

namespace quarvel::texture_detail {

namespace {

// Progressive JPEGs may hold any number of scans; real ones have a dozen.
// Past this the data is damage meant to keep the decoder busy.
constexpr int kMaxScans = 256;
// Every 8 x 8 block of the most finely sampled component costs a Huffman
// DC code of at least one bit, so a valid JPEG of N bytes holds at most
// 512 N pixels; twice that leaves room for headers and rounding.
constexpr std::uint64_t kMaxPixelsPerByte = 1024;
// Progressive decoding keeps the whole image's coefficients (8 bytes a
// pixel for four channels); the largest texture fits.
constexpr long kMaxJpegMemory = 640L << 20;

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so that the library's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

struct JpegJob {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  bool tablesFirst = false;          // the header is a JPEG of its own, tables only
  std::vector<std::uint8_t> joined;  // otherwise header + mip form one JPEG
  std::vector<std::uint8_t> row;     // a scanline wider than the image
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (damaged data that decodes anyway) go nowhere: the texture is
// shown as far as it decodes.
void EmitMessage(j_common_ptr, int) {}

[[noreturn]] void Throw(j_common_ptr cinfo, const char* text) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  std::snprintf(errors->message, sizeof errors->message, "%s", text);
  std::longjmp(errors->jump, 1);
}

void CheckScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number > kMaxScans) {
    Throw(common, "the JPEG data holds more scans than any real texture");
  }
}

bool EndsWithEoi(const std::uint8_t* p, std::size_t n) {
  return n >= 2 && p[n - 2] == 0xFF && p[n - 1] == 0xD9;
}

// Everything that can longjmp; `job`, `out` and `error` live in the caller.
bool Run(JpegJob& job, const std::uint8_t* header, std::size_t headerSize, const std::uint8_t* mip,
         std::size_t mipSize, std::uint32_t width, std::uint32_t height, bool alpha, Image& out,
         std::string& error) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  cinfo.err = jpeg_std_error(&job.errors.manager);
  job.errors.manager.error_exit = ErrorExit;
  job.errors.manager.emit_message = EmitMessage;
  if (setjmp(job.errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = std::string("JPEG data: ") + job.errors.message;
    out = Image{};
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxJpegMemory;
  job.progress.progress_monitor = CheckScans;
  cinfo.progress = &job.progress;

  const std::uint8_t* jpeg = job.joined.data();
  std::size_t jpegSize = job.joined.size();
  if (job.tablesFirst) {
    // A tables-only JPEG as the header: its tables stay in the decoder for
    // the mip's own JPEG.
    jpeg_mem_src(&cinfo, header, static_cast<unsigned long>(headerSize));
    jpeg_read_header(&cinfo, FALSE);
    jpeg_abort_decompress(&cinfo);
    jpeg = mip;
    jpegSize = mipSize;
  }
  jpeg_mem_src(&cinfo, jpeg, static_cast<unsigned long>(jpegSize));
  jpeg_read_header(&cinfo, TRUE);
  const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
  if (cinfo.arith_code) Throw(common, "arithmetic coding is not supported");
  if (cinfo.num_components != 4) {
    Throw(common, "the JPEG has not the four channels (blue, green, red, alpha) of a BLP");
  }
  if (cinfo.image_width < width || cinfo.image_height < height) {
    Throw(common, "the JPEG is smaller than the texture");
  }
  if (cinfo.image_width > static_cast<unsigned>(kMaxTextureSide) ||
      cinfo.image_height > static_cast<unsigned>(kMaxTextureSide) ||
      static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height >
          kMaxPixelsPerByte * (headerSize + mipSize)) {
    Throw(common, "the JPEG claims more pixels than its bytes can hold");
  }
  cinfo.jpeg_color_space = JCS_CMYK;
  cinfo.out_color_space = JCS_CMYK;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);

  if (!AllocateImage(width, height, out, error)) {
    Throw(common, "the texture size is out of range");
  }
  const bool direct = cinfo.output_width == width;
  if (!direct) job.row.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
  while (cinfo.output_scanline < height) {
    std::uint8_t* line =
        out.rgba.data() + static_cast<std::size_t>(cinfo.output_scanline) * width * 4;
    JSAMPROW rows[1] = {direct ? line : job.row.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) {
      Throw(common, "the JPEG decoder stopped early");
    }
    if (!direct) std::memcpy(line, job.row.data(), static_cast<std::size_t>(width) * 4);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = line + static_cast<std::size_t>(x) * 4;
      // Stored blue, green, red, alpha however the JPEG is coded: nothing
      // in a baseline or a progressive frame says otherwise.
      const std::uint8_t blue = p[0];
      p[0] = p[2];
      p[2] = blue;
      if (!alpha) p[3] = 255;
    }
  }
  // Rows below the texture and the markers after the image are not read.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeBlpJpeg(const std::uint8_t* header, std::size_t headerSize, const std::uint8_t* mip,
                   std::size_t mipSize, std::uint32_t width, std::uint32_t height, bool alpha,
                   Image& out, std::string& error) {
  out = Image{};
  if (!ImageBytes(width, height)) return Fail(error, "the texture size is out of range");
  JpegJob job;
  job.tablesFirst = EndsWithEoi(header, headerSize);
  if (!job.tablesFirst) {
    job.joined.reserve(headerSize + mipSize);
    job.joined.insert(job.joined.end(), header, header + headerSize);
    job.joined.insert(job.joined.end(), mip, mip + mipSize);
  }
  return Run(job, header, headerSize, mip, mipSize, width, height, alpha, out, error);
}

}  // namespace quarvel::texture_detail
