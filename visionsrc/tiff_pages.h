// Page-by-page reading of 8-bit grey TIFF files through libtiff, kept apart
// from the image classes (libtiff's type TIFF shares its name with the TIFF
// file format value of the image file input and output).
#ifndef ZELVISION_TIFF_PAGES_H
#define ZELVISION_TIFF_PAGES_H

#include <functional>

struct TiffPage {
  int index;
  int width;
  int height;
  const unsigned char* bytes;  // width x height, the file's first row first
  const char* info;            // the page description, at most 64 characters, or "No info"
};

// Opens the file, counts its pages and reports them with `begin` (page count,
// width and height of the last page), then hands every page to `page`.
// Pages of another sample layout than 8 bits and one sample, tiled pages,
// pages larger than the last page and strips that libtiff cannot decode are
// refused. 1 on success; 0 when the file does not open (no message), when a
// page is refused or `begin` returns false.
int readTiffPages(const char* path, const std::function<bool(int pages, int width, int height)>& begin,
                  const std::function<void(const TiffPage&)>& page);

#endif
