/*
 * Reads a TIFF file through one libtiff handle and gives its pages to two callbacks. A first pass
 * walks all directories to count the pages and learns the last page's size, which is checked
 * against the file's length before `begin` is told of it. A second pass goes back to page 0,
 * decodes each page into one shared buffer and calls `page`. A page refused in the second pass
 * ends the call with 0, though earlier pages have already been delivered.
 */
#include "tiff_pages.h"

#include <sys/stat.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// Messages of this handle go to standard error here and never reach the
// process-wide libtiff handlers, which GraphicsMagick replaces by its own that
// are valid only inside its own TIFF reads.
int report(TIFF*, void* kind, const char* module, const char* fmt, va_list ap) {
  std::fprintf(stderr, "%s%s%s", static_cast<const char*>(kind), module ? module : "", module ? ": " : "");
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  return 1;
}
// Writable arrays, since the handler's user data is a plain void*; report gets them back as
// `kind`.
char kError[] = "TIFF error: ";
char kWarning[] = "TIFF warning: ";
}  // namespace

int readTiffPages(const char* path, const std::function<bool(int, int, int)>& begin,
                  const std::function<void(const TiffPage&)>& page) {
  // Declared before the handle, so it is released after it.
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return 0;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), report, kError);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), report, kWarning);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpenExt(path, "r", options.get()));
  if (!tif) return 0;
  // The open call has already read page 0, so counting starts at 1. When the loop ends the handle
  // stands on the last page, whose size is read next.
  int pages = 1;
  while (TIFFReadDirectory(tif.get())) ++pages;
  uint32_t lastW = 0, lastH = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &lastW) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &lastH) ||
      lastW > 0x7FFFFFFFu || lastH > 0x7FFFFFFFu) {
    std::cout << " Unsupported TIFF file " << path << std::endl;
    return 0;
  }
  // No strip compression holds more than about a thousand pixels a byte: a
  // size the file cannot hold is refused before anything is allocated for it.
  struct stat st {};
  // In double, since the product of three such numbers can exceed an integer type. A 1000-byte
  // file may hold 4096 * 1000 + 65536 = 4161536 pixels: 2000 x 2000 passes, 2100 x 2100 does not.
  const double pixels = static_cast<double>(lastW) * lastH * pages;
  if (::stat(path, &st) != 0 || pixels > 4096.0 * static_cast<double>(st.st_size) + 65536.0) {
    std::cout << " Unsupported TIFF file " << path << ": " << lastW << " x " << lastH << " x " << pages
              << " pixels in " << static_cast<long long>(st.st_size) << " bytes" << std::endl;
    return 0;
  }
  if (!begin(pages, static_cast<int>(lastW), static_cast<int>(lastH))) return 0;
  std::vector<unsigned char> buffer;
  for (int p = 0; p < pages; ++p) {
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 0;
    // The defaulted getters supply 1 for a missing tag, so a page without a bits-per-sample tag
    // counts as 1-bit and is refused.
    if (!TIFFSetDirectory(tif.get(), static_cast<tdir_t>(p)) || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) ||
        !TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) || bits != 8 || samples != 1 ||
        TIFFIsTiled(tif.get()) || w > lastW || h > lastH) {
      std::cout << " Unsupported TIFF page " << p << ": only 8-bit grey strip pages up to the last page's size"
                << std::endl;
      return 0;
    }
    const tmsize_t total = static_cast<tmsize_t>(w) * h;
    // Zeroed for every page, so rows that no strip covers stay 0 and show nothing of the page
    // before.
    buffer.assign(static_cast<size_t>(total), 0);
    const tmsize_t stripSize = TIFFStripSize(tif.get());
    const uint32_t strips = TIFFNumberOfStrips(tif.get());
    tmsize_t at = 0;
    // The last strip may be short: with 1000 bytes in strips of 300, reads start at 0, 300, 600
    // and 900, and the last asks for 100.
    for (uint32_t s = 0; s < strips && at < total && stripSize > 0; ++s, at += stripSize) {
      if (TIFFReadEncodedStrip(tif.get(), s, buffer.data() + at, std::min(stripSize, total - at)) < 0) {
        std::cout << " Cannot read strip " << s << " of TIFF page " << p << std::endl;
        return 0;
      }
    }
    std::string info = "No info";
    char* description = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description) && description)
      info.assign(description, std::find(description, description + 64, '\0'));
    // The pixel and text pointers hold only during this call; the next page reuses the buffer.
    page(TiffPage{p, static_cast<int>(w), static_cast<int>(h), buffer.data(), info.c_str()});
  }
  return 1;
}
