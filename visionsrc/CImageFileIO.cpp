/*
 * Loads and saves images, choosing a reader or writer from the requested format or, for OTHER,
 * from the path's extension, with GraphicsMagick taking whatever the specific formats do not. The
 * TIFF and GraphicsMagick loaders fill a separate image and assign it to the caller's at the end,
 * so a failed read leaves the caller's image unchanged. Both turn the rows over, so row 0 of an
 * image is the bottom row of the picture, and makePicture turns them back for writing. Errors are
 * printed and reported as 0, success as 1.
 */
#include "CImageFileIO.h"

#include <Magick++.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "CImageFormats.h"
#include "tiff_pages.h"

namespace {

constexpr size_t kMaxPath = 255;
constexpr size_t kMaxExtension = 15;

void initMagick() {
  // Both GraphicsMagick paths call this before touching the library. call_once makes simultaneous
  // first calls wait until the initialization has finished.
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// Null is rejected here, before load and save build a std::string from the path. A path of 255
// characters passes and one of 256 does not.
bool pathFits(const char* path) {
  if (path && std::strlen(path) <= kMaxPath) return true;
  std::cout << "CImageFileIO: no path or a path longer than " << kMaxPath << " characters" << std::endl;
  return false;
}

// The text behind the path's last ".", or "" without one.
std::string extensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

const char* typeLine(int type) {
  // Indexed by the number of the Magick++ image type, so the order must follow that enum. Other
  // numbers give null, which callers must test before printing.
  static const char* const lines[] = {" Type  : Undefined",
                                      " Type  : Monochrome",
                                      " Type  : Grayscale",
                                      " Type  : Grayscale with opacity",
                                      " Type  : Index color",
                                      " Type  : Index color with opacity",
                                      " Type  : Truecolor",
                                      " Type  : Truecolor with opacity",
                                      " Type  : CYMK"};
  return type >= 0 && type <= 8 ? lines[type] : nullptr;
}

// ---------------------------------------------------------------- TIFF

template <typename T>
int loadTIFF(CImage<T>& image, const char* path) {
  // Starts without planes, because the size is known only once begin is called.
  CImage<T> work(0, 0, 0);
  auto begin = [&](int pages, int w, int h) {
    // Checked before resize, which would allocate one plane per page.
    if (!imageBytesFit(w, h, pages, sizeof(T))) {
      std::cout << " Image too large" << std::endl;
      return false;
    }
    work.resize(w, h, pages);
    return true;
  };
  auto page = [&](const TiffPage& p) {
    for (int y = 0; y < p.height; ++y) {
      // Page rows run from the top, image rows from the bottom: for height 4, y = 0 reads page row
      // 3. The pixels are taken as one byte each, width bytes per row.
      const unsigned char* row = p.bytes + static_cast<size_t>(p.height - 1 - y) * p.width;
      for (int x = 0; x < p.width; ++x) work.setPixel(x, y, p.index, filePixel<T>(row[x]));
    }
    work.setChannelInfo(p.info, p.index);
  };
  if (!readTiffPages(path, begin, page)) return 0;
  // Assignment shares the planes, and when work goes out of scope the image is left as their only
  // holder. No pixels are copied.
  image = work;
  return 1;
}

// ---------------------------------------------------------------- GraphicsMagick

template <typename T>
int loadMagick(CImage<T>& image, const std::string& path) {
  initMagick();
  std::list<Magick::Image> frames;
  try {
    // Magick::Warning derives from std::exception, so its handler has to come first, or a mere
    // warning would count as a failed read.
    Magick::readImages(&frames, path);
  } catch (const Magick::Warning& e) {
    // A warning leaves the frames read; without frames nothing was read.
    if (frames.empty()) {
      std::cout << "Can't open image " << path << "\n" << e.what() << std::endl;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cout << "Can't open image " << path << "\n" << e.what() << std::endl;
    return 0;
  }
  if (frames.empty()) {
    std::cout << "Can't open image " << path << "\n" << "no frames" << std::endl;
    return 0;
  }
  Magick::Image& first = frames.front();
  const int w = static_cast<int>(first.baseColumns());
  const int h = static_cast<int>(first.baseRows());
  const int type = static_cast<int>(first.type());
  std::cout << " Image: " << path << " found.\n"
            << " Width : " << w << "\n"
            << " Height: " << h << "\n"
            << " Depth : " << first.depth() << "\n"
            << " Images: " << frames.size() << "\n";
  if (const char* line = typeLine(type)) std::cout << line << "\n";
  std::cout << " Colors: " << first.totalColors() << "\n"
            << " Label : " << first.label() << std::endl;
  int perFrame;
  // The first frame's type sets the channel count for all frames: grey types give one channel,
  // indexed and true colour give three. The opacity of types 3 and 5 is not read. Type 0 and types
  // above 6 are refused.
  if (type >= 1 && type <= 3) {
    perFrame = 1;
  } else if (type >= 4 && type <= 6) {
    perFrame = 3;
  } else {
    std::cout << "CImageFileIO: Unknown type " << std::endl;
    return 0;
  }
  const long count = static_cast<long>(frames.size());
  // Two allocations follow, the planes of all frames in T and a float buffer for a single frame,
  // and each is checked by itself. For small T the buffer can be the larger one.
  if (!imageBytesFit(w, h, count * perFrame, sizeof(T)) || !imageBytesFit(w, h, perFrame, sizeof(float))) {
    std::cout << " Image too large" << std::endl;
    return 0;
  }
  int k = 0;
  for (const Magick::Image& f : frames) {
    // All frames are compared before any pixel is read, because every channel of the result has
    // the first frame's size.
    if (static_cast<int>(f.columns()) != w || static_cast<int>(f.rows()) != h) {
      std::cout << "CImageFileIO: frame " << k << " is not of the first frame's size" << std::endl;
      return 0;
    }
    ++k;
  }
  CImage<T> result(w, h, static_cast<int>(count * perFrame));
  std::vector<float> buffer(static_cast<size_t>(w) * h * perFrame);
  k = 0;
  for (Magick::Image& f : frames) {
    try {
      // The map has one letter per channel, so the buffer receives perFrame floats per pixel. It
      // is reused for each frame and was sized for exactly that.
      f.write(0, 0, w, h, perFrame == 1 ? "R" : "RGB", Magick::FloatPixel, buffer.data());
    } catch (const std::exception& e) {
      std::cout << "Can't open image " << path << "\n" << e.what() << std::endl;
      return 0;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < perFrame; ++c) {
          const float v = buffer[(static_cast<size_t>(y) * w + x) * perFrame + c];
          // GraphicsMagick delivers 0..1, which is brought to 0..255 before the conversion to T:
          // 0.5 gives 127.5 and rounds to 128. Channels of frame k start at k * perFrame, so the
          // second colour frame fills channels 3 to 5.
          result.setPixel(x, h - 1 - y, k * perFrame + c, filePixel<T>(std::rint(v * 255.0f)));
        }
    const std::string comment = f.comment();
    // Only the first channel of a frame carries its comment; the stack writer takes the comment
    // from the same channel.
    if (!comment.empty()) result.setChannelInfo(comment.c_str(), k * perFrame);
    ++k;
  }
  image = result;
  return 1;
}

// Pictures of the GraphicsMagick writer: grey from one channel or colour from
// three, rows from the top, values divided by `scale`.
template <typename T>
Magick::Image makePicture(const CImage<T>& image, int channel, bool colour, float scale, bool depth8,
                          std::vector<float>& buffer) {
  const int w = image.width(), h = image.height();
  // Three floats are written per pixel even for grey, where the same channel is repeated, so the
  // buffer needs width * height * 3 elements. For colour, channel + 2 must still be a valid index.
  size_t i = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        buffer[i++] = static_cast<float>(image.getPixel(x, h - 1 - y, colour ? channel + c : channel)) / scale;
  Magick::Image picture(w, h, "RGB", Magick::FloatPixel, buffer.data());
  if (depth8) picture.depth(8);
  return picture;
}

// Writes one picture or a stack; a warning still leaves the file written.
template <typename Write>
bool writeReported(const std::string& path, Write write) {
  // As in loadMagick, the warning handler must precede the general one; here a warning counts as
  // success.
  try {
    write();
  } catch (const Magick::Warning& e) {
    std::cout << " Warning writing " << path << ": " << e.what() << std::endl;
  } catch (const std::exception& e) {
    std::cout << " Cannot write to file " << path << "\n" << e.what() << std::endl;
    return false;
  }
  return true;
}

template <typename T>
int saveMagick(const CImage<T>& image, const std::string& path, TImageType type) {
  initMagick();
  std::cout << "Writing other " << std::endl;
  T lo = 0, hi = 0;
  image.findMinMax(lo, hi);
  const int w = image.width(), h = image.height(), channels = image.channels();

  std::string base = path, ext;
  const size_t dot = path.rfind('.');
  // A dot at position 0 does not start an extension: "scan.tif" splits into "scan" and "tif",
  // while ".tif" stays whole with an empty extension.
  if (dot != std::string::npos && dot >= 1) {
    base = path.substr(0, dot);
    ext = path.substr(dot + 1);
  }
  if (ext.size() > kMaxExtension) {
    std::cout << " Extension longer than " << kMaxExtension << " characters: " << ext << std::endl;
    return 0;
  }
  try {
    // The constructor throws for a name GraphicsMagick does not know, which stops the save before
    // any file is created.
    const Magick::CoderInfo info(ext);
    std::cout << "Selected format: " << info.name() << ": (" << info.description() << ") : "
              << "Readable = " << (info.isReadable() ? "true" : "false") << ", "
              << "Writable = " << (info.isWritable() ? "true" : "false") << std::endl;
  } catch (const std::exception& e) {
    std::cout << " Unknown image format \"" << ext << "\"\n" << e.what() << std::endl;
    return 0;
  }
  if (channels < 1 || w < 1 || h < 1) {
    std::cout << " Image without pixels: nothing to write" << std::endl;
    return 0;
  }
  if (!imageBytesFit(w, h, 3, sizeof(float))) {
    std::cout << " Image too large" << std::endl;
    return 0;
  }
  // The range of values decides, not just the pixel type: a 16 bit or float image whose values all
  // lie in 0..255 is also written with depth 8. The flag selects both the divisor and the picture
  // depth in makePicture.
  const bool depth8 = image.depth() == 8 || (lo >= 0 && hi <= 255);
  const float scale = depth8 ? 255.0f : 254.0f;
  std::vector<float> buffer(static_cast<size_t>(w) * h * 3);

  // One grey or one RGB picture goes to the path exactly as given. Three channels take this branch
  // only for SINGLE_IMAGE; with a stack type they continue below.
  if (channels == 1 || (channels == 3 && type == SINGLE_IMAGE)) {
    std::cerr << "CImage: CImageFileIO:" << __LINE__ << ": "
              << "save OTHER, (1 channel or 3 channel single image), MaxRGB:" << 255 << "\n";
    std::cerr << "CImage: CImageFileIO:" << __LINE__ << ": " << (depth8 ? "depth==8, width:" : "depth>8, width:") << w
              << "\n";
    Magick::Image picture;
    try {
      picture = makePicture(image, 0, channels == 3, scale, depth8, buffer);
    } catch (const std::exception& e) {
      std::cout << " Cannot create MagickImage " << e.what() << std::endl;
      return 0;
    }
    std::cout << " Save format:\n"
              << " Width : " << picture.columns() << "\n"
              << " Height: " << picture.rows() << "\n"
              << " Depth : " << picture.depth() << "\n"
              << " Colors: " << picture.totalColors() << "\n";
    const char* line = typeLine(static_cast<int>(picture.type()));
    std::cout << (line ? line : " default") << std::endl;
    return writeReported(path, [&] { picture.write(path); }) ? 1 : 0;
  }

  if (type == SINGLE_IMAGE) {
    // Any other channel count becomes one grey file per channel: "scan.tif" with two channels
    // gives "scan_C0.tif" and "scan_C1.tif". All names are checked first, so one that is too long
    // stops the save before a file is written.
    std::vector<std::string> names;
    for (int c = 0; c < channels; ++c) {
      const std::string name = base + "_C" + std::to_string(c) + "." + ext;
      if (name.size() > kMaxPath) {
        std::cout << "CImageFileIO: file name longer than " << kMaxPath << " characters: " << name << std::endl;
        return 0;
      }
      names.push_back(name);
    }
    bool ok = true;
    for (int c = 0; c < channels; ++c) {
      Magick::Image picture;
      try {
        picture = makePicture(image, c, false, scale, depth8, buffer);
      } catch (const std::exception& e) {
        std::cout << " Cannot create MagickImage " << e.what() << std::endl;
        // A channel that fails does not stop the others, but the result is then 0 even though some
        // files exist.
        ok = false;
        continue;
      }
      if (!writeReported(names[static_cast<size_t>(c)], [&] { picture.write(names[static_cast<size_t>(c)]); }))
        ok = false;
    }
    return ok ? 1 : 0;
  }

  if (type != GRAY_STACK && type != RGB_STACK) {
    std::cout << "CImageFileIO: unknown image type " << static_cast<int>(type) << ": nothing written" << std::endl;
    return 0;
  }
  // The loop below takes channels in threes, so with 7 channels the last picture would read
  // indices 7 and 8, which do not exist.
  if (type == RGB_STACK && channels % 3 != 0) {
    std::cout << "Image must have n*3 channels!" << std::endl;
    return 0;
  }
  // The whole stack is built in memory before writing starts, so a picture that cannot be made
  // leaves no partial file.
  std::list<Magick::Image> stack;
  const int step = type == RGB_STACK ? 3 : 1;
  for (int c = 0; c < channels; c += step) {
    if (type == GRAY_STACK) std::cout << " Building image stack. Object " << c << std::endl;
    try {
      stack.push_back(makePicture(image, c, type == RGB_STACK, scale, depth8, buffer));
      stack.back().comment(image.getChannelInfo(c));
    } catch (const std::exception& e) {
      std::cout << " Cannot create MagickImage " << e.what() << std::endl;
      return 0;
    }
  }
  if (type == GRAY_STACK) std::cout << " Writing file." << std::endl;
  const std::string name = base + "." + ext;
  // The last argument asks GraphicsMagick to join the pictures in a single file instead of writing
  // one file each.
  return writeReported(name, [&] { Magick::writeImages(stack.begin(), stack.end(), name, true); }) ? 1 : 0;
}

}  // namespace

// An explicit format wins over the extension, and only OTHER looks at the path. The TIFF reader is
// reached only by asking for TIFF: with OTHER, a "tif" file is read by GraphicsMagick.
template <typename T>
int CImageFileIO<T>::load(CImage<T>& image, const char* path, TDataFormat format) {
  if (!pathFits(path)) return 0;
  switch (format) {
    case TIFF:
      return loadTIFF(image, path);
    case MTX:
      return loadMTX(image, path);
    case GIPL:
      return loadGIPL(image, path);
    case LAN:
      return loadLAN(image, path);
    case OTHER:
      break;
    default:
      std::cout << "CImageFileIO: unknown format " << static_cast<int>(format) << ": nothing read" << std::endl;
      return 0;
  }
  std::string file = path;
  const std::string ext = extensionOf(file);
  std::cout << "Format: " << ext << std::endl;
  // The comparison is case-sensitive, so "GIPL" in capitals goes on to GraphicsMagick.
  if (ext == "gipl") return loadGIPL(image, path);
  if (ext == "mtx") return loadMTX(image, path);
  if (ext == "lan") return loadLAN(image, path);
  if (ext == "[*]") file.erase(file.size() - 3);
  return loadMagick(image, file);
}

// TIFF and LAN have no writer of their own and are refused when named explicitly. The image type
// matters only to saveMagick; the MTX and GIPL writers are not given it.
template <typename T>
int CImageFileIO<T>::save(CImage<T>* image, const char* path, TDataFormat format, TImageType type) {
  if (!image || !pathFits(path)) return 0;
  switch (format) {
    case MTX:
      return saveMTX(*image, path);
    case GIPL:
      return saveGIPL(*image, path);
    case OTHER:
      break;
    default:
      std::cout << "CImageFileIO: format " << static_cast<int>(format) << " cannot be written: nothing written"
                << std::endl;
      return 0;
  }
  const std::string ext = extensionOf(path);
  std::cout << "Format: " << ext << std::endl;
  if (ext == "gipl") return saveGIPL(*image, path);
  if (ext == "mtx") return saveMTX(*image, path);
  return saveMagick(*image, path, type);
}

// The member bodies are defined in this source, so other sources can link only against the pixel
// types instantiated here.
template class CImageFileIO<unsigned char>;
template class CImageFileIO<unsigned short>;
template class CImageFileIO<float>;
