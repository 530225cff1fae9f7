// TIFF through Debian's libtiff, in two stages: the first directory's tags
// (read where they lie, so a probe of an open file reads no pixels), then
// the pixels through libtiff's RGBA reading straight into our buffer. The
// pixels come out as Qt's reader gave them before: in the order the file
// stores its rows (its orientation tag is not applied), alpha only when
// the file has a fourth sample, associated alpha taken back to straight
// alpha with Qt's rounding.
//
// libtiff is opened at the first TIFF read, not linked: with the six
// libraries it needs it cost more than half of the command line's whole
// start, for a format few textures come in.
#include <dlfcn.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "texture_formats.h"
#include "tiff_library.h"

namespace quarvel::texture_detail {

std::uint8_t UnpremultipliedChannel(std::uint8_t value, std::uint8_t alpha) {
  if (alpha == 255) return value;
  if (alpha == 0) return 0;
  // (v * (0xFF00FF / a)) >> 16 is v * 255 / a; 0x8000 rounds it.
  const std::uint32_t inverse = 0x00FF00FFu / alpha;
  return static_cast<std::uint8_t>((value * inverse + 0x8000u) >> 16);
}

namespace {

constexpr std::uint64_t kMaxPixelsPerFileByte = 8 * 1032;

// The functions of libtiff read here.
struct TiffLibrary {
  decltype(&::TIFFOpenOptionsAlloc) openOptionsAlloc;
  decltype(&::TIFFOpenOptionsFree) openOptionsFree;
  decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) setMaxSingleMemAlloc;
  decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) setErrorHandler;
  decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) setWarningHandler;
  decltype(&::TIFFClientOpenExt) clientOpen;
  decltype(&::TIFFClose) close;
  decltype(&::TIFFGetField) getField;
  decltype(&::TIFFGetFieldDefaulted) getFieldDefaulted;
  decltype(&::TIFFRGBAImageOK) rgbaImageOk;
  decltype(&::TIFFReadRGBAImageOriented) readRgbaImageOriented;
};

// libtiff of the version built against, opened once; null with the reason.
const TiffLibrary* OpenTiffLibrary(std::string& why) {
  static std::string error;
  static const TiffLibrary* const library = []() -> const TiffLibrary* {
    void* handle = ::dlopen(QUARVEL_TIFF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = ::dlerror();
      error = std::string("libtiff cannot be opened (") + (e ? e : QUARVEL_TIFF_SONAME) + ")";
      return nullptr;
    }
    static TiffLibrary t;
    bool whole = true;
    const auto find = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
      whole &= function != nullptr;
    };
    find(t.openOptionsAlloc, "TIFFOpenOptionsAlloc");
    find(t.openOptionsFree, "TIFFOpenOptionsFree");
    find(t.setMaxSingleMemAlloc, "TIFFOpenOptionsSetMaxSingleMemAlloc");
    find(t.setErrorHandler, "TIFFOpenOptionsSetErrorHandlerExtR");
    find(t.setWarningHandler, "TIFFOpenOptionsSetWarningHandlerExtR");
    find(t.clientOpen, "TIFFClientOpenExt");
    find(t.close, "TIFFClose");
    find(t.getField, "TIFFGetField");
    find(t.getFieldDefaulted, "TIFFGetFieldDefaulted");
    find(t.rgbaImageOk, "TIFFRGBAImageOK");
    find(t.readRgbaImageOriented, "TIFFReadRGBAImageOriented");
    if (!whole) {
      error =
          std::string("libtiff (") + QUARVEL_TIFF_SONAME + ") lacks functions this program needs";
      return nullptr;
    }
    return &t;
  }();
  if (!library) why = error;
  return library;
}

// What libtiff reads from, and the first error it gave.
struct TiffReading {
  const TextureSource* source;
  std::uint64_t at;
  char message[256];
};

tsize_t ReadProc(thandle_t handle, tdata_t to, tsize_t n) {
  auto* reading = static_cast<TiffReading*>(handle);
  if (n < 0) return -1;
  const std::uint64_t size = reading->source->Size();
  const std::uint64_t left = reading->at < size ? size - reading->at : 0;
  const std::size_t count =
      static_cast<std::size_t>(static_cast<std::uint64_t>(n) < left ? n : left);
  if (count && !reading->source->Read(reading->at, to, count)) return -1;
  reading->at += count;
  return static_cast<tsize_t>(count);
}

tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* reading = static_cast<TiffReading*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = reading->at;
  if (whence == SEEK_END) base = reading->source->Size();
  // An offset past the end stays so: reads there give nothing.
  reading->at = base + offset < base ? UINT64_MAX : base + offset;
  return reading->at;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return static_cast<TiffReading*>(handle)->source->Size(); }

int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }

void UnmapProc(thandle_t, tdata_t, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* reading = static_cast<TiffReading*>(user);
  if (!reading->message[0]) std::vsnprintf(reading->message, sizeof reading->message, format, args);
  return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The file as libtiff reads it, closed however the reading ends.
struct TiffFile {
  const TiffLibrary& lib;
  TIFF* tiff = nullptr;
  TiffFile(const TiffLibrary& library, TiffReading& reading) : lib(library) {
    TIFFOpenOptions* options = lib.openOptionsAlloc();
    if (!options) return;
    // libtiff's own buffers (a strip, a tile, a tag's values) within the margin.
    lib.setMaxSingleMemAlloc(options, static_cast<tmsize_t>(kTextureDecodeMargin));
    lib.setErrorHandler(options, OnError, &reading);
    lib.setWarningHandler(options, OnWarning, &reading);
    tiff = lib.clientOpen("texture", "rm", &reading, ReadProc, WriteProc, SeekProc, CloseProc,
                          SizeProc, MapProc, UnmapProc, options);
    lib.openOptionsFree(options);
  }
  ~TiffFile() {
    if (tiff) lib.close(tiff);
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
};

// How the pixels were kept: without alpha, with straight alpha, or with
// alpha the colours are multiplied by (which libtiff's RGBA reading also
// gives for straight alpha it was told of).
enum class TiffAlpha { kNone, kStraight, kAssociated };

// As Qt chose its image kind: one sample of grey or palette, or fewer than
// four samples, have no alpha; from four samples on, alpha, associated
// when the extra sample says what it is.
TiffAlpha AlphaOf(const TiffFile& file, std::uint16_t samples) {
  if (samples < 4) return TiffAlpha::kNone;
  std::uint16_t count = 0;
  std::uint16_t* extra = nullptr;
  if (!file.lib.getField(file.tiff, TIFFTAG_EXTRASAMPLES, &count, &extra) || !count || !extra ||
      extra[0] == EXTRASAMPLE_UNSPECIFIED) {
    return TiffAlpha::kStraight;
  }
  return TiffAlpha::kAssociated;
}

}  // namespace

bool ReadTiff(const TextureSource& source, Image* out, TextureInfo& info, std::string& error) {
  const std::string name = "TIFF";
  info.format = name;
  TiffReading reading{&source, 0, {}};
  const auto said = [&](const char* otherwise) {
    return std::string(reading.message[0] ? reading.message : otherwise);
  };
  std::string why;
  const TiffLibrary* library = OpenTiffLibrary(why);
  if (!library) return Fail(error, name + ": " + why);
  TiffFile file(*library, reading);
  if (!file.tiff)
    return Fail(error, name + ": the header cannot be read (" + said("no image") + ")");
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 1, photometric = 0;
  if (!library->getField(file.tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !library->getField(file.tiff, TIFFTAG_IMAGELENGTH, &height)) {
    return Fail(error, name + ": the header gives no size");
  }
  if (!library->getField(file.tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
    return Fail(error, name + ": the header gives no colour kind");
  }
  library->getFieldDefaulted(file.tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TextureInfo sized;
  if (!CheckTextureSize(name, width, height, sized, error)) return false;
  // Compression packs at most 1032 bytes into one, and no pixel takes less
  // than a bit: a size beyond that is damage (checked before the pixels
  // are allocated).
  const std::uint64_t pixels64 = static_cast<std::uint64_t>(width) * height;
  if (pixels64 > kMaxPixelsPerFileByte * source.Size()) {
    return Fail(error, name + ": the size " + std::to_string(width) + " x " +
                           std::to_string(height) + " is more than its " +
                           std::to_string(source.Size()) + " bytes can hold");
  }
  const TiffAlpha alpha = AlphaOf(file, samples);
  info.width = sized.width;
  info.height = sized.height;
  info.mipCount = 1;
  info.alphaBits = alpha == TiffAlpha::kNone ? 0 : 8;
  if (!out) return true;
  char kind[1024] = "";
  if (!library->rgbaImageOk(file.tiff, kind)) return Fail(error, name + ": " + kind);
  if (!AllocateImage(width, height, *out, error)) {
    error = name + ": " + error;
    return false;
  }
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  library->getFieldDefaulted(file.tiff, TIFFTAG_ORIENTATION, &orientation);
  // libtiff's raster is one 32-bit word a pixel, red in its low byte: on
  // this little-endian machine the bytes R, G, B, A that our image holds.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  if (!library->readRgbaImageOriented(file.tiff, width, height,
                                      reinterpret_cast<std::uint32_t*>(out->rgba.data()),
                                      orientation, 1)) {
    *out = Image{};
    return Fail(error, name + ": " + said("the pixels cannot be read"));
  }
  std::uint8_t* p = out->rgba.data();
  const std::uint8_t* end = p + out->rgba.size();
  for (; p != end; p += 4) {
    if (alpha == TiffAlpha::kNone) {
      p[3] = 255;
    } else if (alpha == TiffAlpha::kAssociated) {
      for (int c = 0; c < 3; ++c) p[c] = UnpremultipliedChannel(p[c], p[3]);
    }
  }
  return true;
}

}  // namespace quarvel::texture_detail
