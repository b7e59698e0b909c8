// CImageFileIO<T>: loading and saving of images by format or by file-name
// extension: MTX, GIPL and ERDAS LAN through CImageFormats, multi-page 8-bit
// grey TIFF through libtiff, and every other format GraphicsMagick knows
// through Magick++ (several frames of one file become several channels and
// back). The operations keep no state; messages go to standard output.
//
// Both operations return 1 on success and 0 on failure. A failed load leaves
// the image as it was (but see loadGIPL); asking for a format that reads or
// writes nothing (save as TIFF or LAN, an unknown format or image type) is a
// failure too.
#ifndef ZELVISION_CIMAGEFILEIO_H
#define ZELVISION_CIMAGEFILEIO_H

#include "CImage.h"

enum TDataFormat {
  TIFF = 0,   // load: libtiff pages into channels; save: refused
  MTX = 1,
  OTHER = 2,  // chosen by the extension behind the path's last "."
  GIPL = 3,
  LAN = 4     // load only
};

// Layout of a GraphicsMagick save.
enum TImageType {
  SINGLE_IMAGE = 0,  // 1 or 3 channels: one picture; else one grey file per channel
  RGB_STACK = 1,     // channels 3k .. 3k+2: colour frame k of one file
  GRAY_STACK = 2     // channel k: grey frame k of one file
};

template <typename T>
class CImageFileIO {
 public:
  CImageFileIO() : iUnused(0) {}
  ~CImageFileIO() {}

  int load(CImage<T>& image, const char* path, TDataFormat format);
  int save(CImage<T>* image, const char* path, TDataFormat format, TImageType type);

 private:
  int iUnused;
};

#endif
