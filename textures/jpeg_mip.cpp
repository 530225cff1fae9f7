// The JPEG data of BLP1 through libjpeg-turbo. Its four channels are blue,
// green, red and alpha stored as "CMYK" with no colour transform, so they
// are decoded CMYK in and CMYK out, with the accurate integer DCT.
//
// Every mip's frame header is read (jpeg_read_header) before anything is
// decoded, so that a frame larger than the texture the BLP header declares
// is refused rather than decoded to its own size.
//
// libjpeg reports errors through a callback that must not return; it
// longjmps back here. Only C frames and callbacks with trivial locals lie
// between the setjmp and the longjmp, and everything with a destructor
// lives in JpegJob, outside the frame that calls setjmp.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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
// pixel for four channels): held to the decode margin, which fits 2896 x
// 2896 (real progressive textures are 256 x 256). A baseline JPEG needs a
// few rows at a time.
constexpr long kMaxJpegMemory = static_cast<long>(kTextureDecodeMargin);

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so that the library's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The shared header and a mip read as one JPEG without joining them: the
// header's bytes, then the mip's, then an end-of-image marker for ever.
struct TwoSpanSource {
  jpeg_source_mgr manager;  // first, so that the library's pointer is ours
  const std::uint8_t* second = nullptr;
  std::size_t secondSize = 0;
  bool onSecond = false;
};

struct JpegJob {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  TwoSpanSource source{};
  bool tablesFirst = false;  // the header is a JPEG of its own, tables only
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (damaged data that decodes anyway) go nowhere: the texture is
// shown as far as it decodes.
void EmitMessage(j_common_ptr, int) {}

// printf-style, so that no object with a destructor is alive when it jumps.
[[noreturn]] __attribute__((format(printf, 2, 3))) void Throw(j_common_ptr cinfo,
                                                              const char* format, ...) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(errors->message, sizeof errors->message, format, args);
  va_end(args);
  std::longjmp(errors->jump, 1);
}

void CheckScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number > kMaxScans) {
    Throw(common, "the JPEG data holds more scans than any real texture");
  }
}

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<TwoSpanSource*>(cinfo->src);
  if (!source->onSecond && source->secondSize > 0) {
    source->onSecond = true;
    source->manager.next_input_byte = source->second;
    source->manager.bytes_in_buffer = source->secondSize;
    return TRUE;
  }
  // The data ended early: the decoder sees an end of image, as libjpeg's
  // own memory source does.
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  source->onSecond = true;
  source->manager.next_input_byte = kEnd;
  source->manager.bytes_in_buffer = 2;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* source = cinfo->src;
  if (count <= 0) return;
  auto left = static_cast<std::size_t>(count);
  while (left > source->bytes_in_buffer) {
    left -= source->bytes_in_buffer;
    FillInput(cinfo);
  }
  source->next_input_byte += left;
  source->bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

void SetSource(JpegJob& job, const std::uint8_t* first, std::size_t firstSize,
               const std::uint8_t* second, std::size_t secondSize) {
  TwoSpanSource& s = job.source;
  s.manager.init_source = InitSource;
  s.manager.fill_input_buffer = FillInput;
  s.manager.skip_input_data = SkipInput;
  s.manager.resync_to_restart = jpeg_resync_to_restart;
  s.manager.term_source = TermSource;
  s.manager.next_input_byte = first;
  s.manager.bytes_in_buffer = firstSize;
  s.second = second;
  s.secondSize = secondSize;
  s.onSecond = false;
  job.cinfo.src = &s.manager;
}

bool EndsWithEoi(const std::uint8_t* p, std::size_t n) {
  return n >= 2 && p[n - 2] == 0xFF && p[n - 1] == 0xD9;
}

// Sets the job up and reads a mip's headers: the tables-only header first
// when the BLP has one. Called after setjmp.
void ReadMipHeader(JpegJob& job, const std::uint8_t* header, std::size_t headerSize,
                   const ByteSpan& mip) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxJpegMemory;
  job.progress.progress_monitor = CheckScans;
  cinfo.progress = &job.progress;
  if (job.tablesFirst) {
    // A tables-only JPEG as the header: its tables stay in the decoder for
    // the mip's own JPEG.
    SetSource(job, header, headerSize, nullptr, 0);
    jpeg_read_header(&cinfo, FALSE);
    jpeg_abort_decompress(&cinfo);
    SetSource(job, mip.data, mip.size, nullptr, 0);
  } else {
    SetSource(job, header, headerSize, mip.data, mip.size);
  }
  jpeg_read_header(&cinfo, TRUE);
}

void InitErrors(JpegJob& job) {
  job.cinfo.err = jpeg_std_error(&job.errors.manager);
  job.errors.manager.error_exit = ErrorExit;
  job.errors.manager.emit_message = EmitMessage;
}

// The frame size of a smaller mip, or false when its headers do not read.
bool MipFrame(JpegJob& job, const std::uint8_t* header, std::size_t headerSize, const ByteSpan& mip,
              std::uint32_t& frameWidth, std::uint32_t& frameHeight) {
  InitErrors(job);
  if (setjmp(job.errors.jump)) {
    jpeg_destroy_decompress(&job.cinfo);
    return false;
  }
  ReadMipHeader(job, header, headerSize, mip);
  frameWidth = job.cinfo.image_width;
  frameHeight = job.cinfo.image_height;
  jpeg_destroy_decompress(&job.cinfo);
  return true;
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Everything that can longjmp; `job`, `out` and `error` live in the caller.
bool Run(JpegJob& job, const std::uint8_t* header, std::size_t headerSize, const ByteSpan& mip,
         std::uint32_t width, std::uint32_t height, bool alpha, Image& out, std::string& error) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  InitErrors(job);
  if (setjmp(job.errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = std::string("JPEG data: ") + job.errors.message;
    out = Image{};
    return false;
  }
  ReadMipHeader(job, header, headerSize, mip);
  const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
  if (cinfo.arith_code) Throw(common, "arithmetic coding is not supported");
  if (cinfo.num_components != 4) {
    Throw(common, "the JPEG has not the four channels (blue, green, red, alpha) of a BLP");
  }
  if (cinfo.image_width < width || cinfo.image_height < height) {
    Throw(common, "the JPEG is smaller than the texture");
  }
  if (cinfo.image_width > width || cinfo.image_height > height) {
    Throw(common,
          "the JPEG frame (%u x %u) is larger than the texture the BLP header declares (%u x "
          "%u): the file is damaged",
          static_cast<unsigned>(cinfo.image_width), static_cast<unsigned>(cinfo.image_height),
          static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  if (cinfo.progressive_mode) {
    // The coefficients of every block of every component, kept whole.
    std::uint64_t coefficients = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
      const jpeg_component_info& component = cinfo.comp_info[c];
      coefficients += static_cast<std::uint64_t>(component.width_in_blocks + 1) *
                      (component.height_in_blocks + 1) * DCTSIZE2 * sizeof(JCOEF);
    }
    if (coefficients > static_cast<std::uint64_t>(kMaxJpegMemory)) {
      Throw(common,
            "a progressive JPEG of %u x %u needs %llu MiB for its coefficients, more than %ld "
            "MiB",
            static_cast<unsigned>(width), static_cast<unsigned>(height),
            static_cast<unsigned long long>(coefficients >> 20), kMaxJpegMemory >> 20);
    }
  }
  if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height >
      kMaxPixelsPerByte * (headerSize + mip.size)) {
    Throw(common, "the JPEG claims more pixels than its bytes can hold");
  }
  cinfo.jpeg_color_space = JCS_CMYK;
  cinfo.out_color_space = JCS_CMYK;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != width || cinfo.output_height != height) {
    Throw(common, "the JPEG decoder gave another size than its frame");
  }

  if (!AllocateImage(width, height, out, error)) {
    Throw(common, "the texture size is out of range");
  }
  while (cinfo.output_scanline < height) {
    std::uint8_t* line =
        out.rgba.data() + static_cast<std::size_t>(cinfo.output_scanline) * width * 4;
    JSAMPROW rows[1] = {line};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) {
      Throw(common, "the JPEG decoder stopped early");
    }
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
  // The markers after the image are not read.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeBlpJpeg(const std::uint8_t* header, std::size_t headerSize,
                   const std::vector<ByteSpan>& mips, std::uint32_t width, std::uint32_t height,
                   bool alpha, Image& out, int& wholeMips, std::string& error) {
  out = Image{};
  wholeMips = 0;
  if (!ImageBytes(width, height)) return Fail(error, "the texture size is out of range");
  if (mips.empty()) return Fail(error, "the texture has no mip");
  const bool tablesFirst = EndsWithEoi(header, headerSize);
  // The smaller mips are not decoded, but a frame larger than the texture
  // is damage wherever it is; a mip whose headers do not read ends the
  // count of whole mips (real files point every small mip at one 32 x 32
  // frame, which is fine).
  int readable = 1;
  for (std::size_t level = 1; level < mips.size(); ++level) {
    JpegJob job;
    job.tablesFirst = tablesFirst;
    std::uint32_t w = 0, h = 0;
    if (!MipFrame(job, header, headerSize, mips[level], w, h)) break;
    if (w > width || h > height) {
      return Fail(error, "JPEG data: the frame of mip " + std::to_string(level) + " (" +
                             SizeText(w, h) +
                             ") is larger than the texture the BLP header "
                             "declares (" +
                             SizeText(width, height) + "): the file is damaged");
    }
    ++readable;
  }
  JpegJob job;
  job.tablesFirst = tablesFirst;
  if (!Run(job, header, headerSize, mips[0], width, height, alpha, out, error)) return false;
  wholeMips = readable;
  return true;
}

}  // namespace quarvel::texture_detail
