/*
 * Converts images of pixel type T to and from three raw file layouts. The loaders decode a header,
 * refuse sizes whose byte counts would not fit, make sure the stored data is really there, and
 * then turn each stored value into a pixel through filePixel. The MTX and LAN loaders fill a
 * separate work image and assign it to the caller's at the end, while the GIPL loader resizes and
 * fills the caller's image directly. The savers write to the path that a ReplacingFile hands out
 * and commit only after the stream is closed and its state is known.
 */
#include "CImageFormats.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "CCompressedIFStream.h"
#include "CCompressedOFStream.h"
#include "byte_order.h"
#include "igzstream.h"
#include "ogzstream.h"
#include "replace_file.h"

namespace {

// Reads exactly n bytes into out, growing it as the data arrives, so that a
// header promising more than the file holds costs no more memory than the
// file's content. False when the stream ends first.
bool readGrowing(std::istream& in, long n, std::vector<unsigned char>& out) {
  // Data is taken in steps of 1 MiB: a request for 2.5 MiB grows the buffer to 1, 2 and then 2.5
  // MiB. When the stream ends early the buffer keeps the size of the last step, so its tail holds
  // zeros that were not read, and the caller must discard it. A request for 0 bytes succeeds
  // without touching the stream.
  constexpr long kChunk = 1L << 20;
  out.clear();
  long have = 0;
  while (have < n) {
    const long step = std::min(kChunk, n - have);
    out.resize(static_cast<size_t>(have + step));
    in.read(reinterpret_cast<char*>(out.data() + have), step);
    have += in.gcount();
    if (in.gcount() < step) return false;
  }
  return true;
}

void reportShort() {
  std::cout << " Unexpected end of file" << std::endl;
}

template <typename T>
int valueBytes() {
  return PixelTraits<T>::depth / 8;
}

// One stored MTX value at p, in the file's depth, as a pixel of type T.
template <typename T>
T mtxValue(const unsigned char* p, int depth) {
  // The default case stands for 32-bit floats, since loadMTX lets only depths 8, 16 and 32
  // through. The file's depth need not match T: a stored float 300.7 loaded as unsigned char is
  // cut to 300 and keeps its low 8 bits, 44.
  switch (depth) {
    case 8:
      return filePixel<T>(p[0]);
    case 16:
      return filePixel<T>(loadLE16(p));
    default:
      return filePixel<T>(floatFromBits(loadLE32(p)));
  }
}

// Writes v in the depth of T itself, so p must have room for valueBytes<T>() bytes. The last
// branch takes float; another pixel type would need a branch of its own.
template <typename T>
void storeMtxValue(unsigned char* p, T v) {
  if constexpr (std::is_same_v<T, unsigned char>) {
    p[0] = v;
  } else if constexpr (std::is_same_v<T, unsigned short>) {
    storeLE16(p, v);
  } else {
    storeLE32(p, bitsFromFloat(v));
  }
}

}  // namespace

// ---------------------------------------------------------------- MTX

template <typename T>
int saveMTX(const CImage<T>& image, const char* path) {
  const int depth = image.depth();
  if (depth == 32) std::cout << "Saving 32 bit" << std::endl;
  const int w = image.width(), h = image.height(), channels = image.channels();
  // This also keeps the column buffer and the header fields within range. loadMTX makes the same
  // test, but with the larger of the file's and the target's pixel size, so a very large 8-bit
  // file can be saved and yet be refused when loaded as float.
  if (!imageBytesFit(w, h, channels, valueBytes<T>())) {
    std::cout << " Image too large" << std::endl;
    return 0;
  }
  // The old file stays until the new one is complete on disk.
  zelfile::ReplacingFile file(path);
  ogzstream out;
  if (file.ok()) out.open(file.path(), std::ios::out | std::ios::binary);
  if (!file.ok() || out.bad() || out.fail()) {
    std::cout << " Can't open file" << std::endl;
    return 0;
  }
  // Five little-endian 32-bit fields fill the 20 bytes: a 640 x 480 image with three 8-bit
  // channels gives 1, 640, 480, 3, 8.
  unsigned char head[kMtxHeaderSize];
  const int fields[5] = {1, w, h, channels, depth};
  for (int i = 0; i < 5; ++i) storeLE32(head + 4 * i, static_cast<uint32_t>(fields[i]));
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  const int size = valueBytes<T>();
  // Pixels go out column by column, x in the outer loop and y in the inner one, and loadMTX walks
  // them in the same order. For h = 480 and 16-bit pixels one column is 960 bytes.
  std::vector<unsigned char> column(static_cast<size_t>(h) * size);
  for (int c = 0; c < channels && out.good(); ++c) {
    // The buffer starts as zeros and at most 63 characters are copied, so the field ends in a zero
    // and carries no stray memory into the file. Longer texts are cut.
    char info[kMtxInfoSize] = {};
    std::strncpy(info, image.getChannelInfo(c), kMtxInfoSize - 1);
    out.write(info, kMtxInfoSize);
    for (int x = 0; x < w && out.good(); ++x) {
      for (int y = 0; y < h; ++y) storeMtxValue<T>(column.data() + static_cast<size_t>(y) * size, image.getPixel(x, y, c));
      out.write(reinterpret_cast<const char*>(column.data()), static_cast<long>(column.size()));
    }
  }
  out.flush();
  // The state is taken after the flush and checked again after the close, so that a failure at
  // either point reaches commit and the new file is not put in place as complete.
  bool written = out.good();
  out.close();
  written = written && !out.bad();
  if (!file.commit(written)) {
    std::cout << " Can't write file" << std::endl;
    return 0;
  }
  if (depth == 32) std::cout << "Writing MTX file finished." << std::endl;
  return 1;
}

template <typename T>
int loadMTX(CImage<T>& image, const char* path) {
  std::cout << "Loading mtx" << std::endl;
  igzstream in;
  in.open(path, std::ios::in | std::ios::binary);
  if (in.bad() || in.fail()) {
    std::cout << " Can't open file" << std::endl;
    return 0;
  }
  unsigned char head[kMtxHeaderSize];
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() < static_cast<long>(sizeof head)) {
    reportShort();
    return 0;
  }
  const int version = static_cast<int>(loadLE32(head));
  const int w = static_cast<int>(loadLE32(head + 4));
  const int h = static_cast<int>(loadLE32(head + 8));
  const int channels = static_cast<int>(loadLE32(head + 12));
  const int depth = static_cast<int>(loadLE32(head + 16));
  std::cout << "Version  " << version << "\n"
            << "Width    " << w << "\n"
            << "Height   " << h << "\n"
            << "Channels " << channels << "\n"
            << " Depth    " << depth << std::endl;
  // Version and depth are checked before anything is derived from them: the value size below is
  // depth / 8, and mtxValue treats every depth other than 8 and 16 as float.
  if (version != 1) {
    std::cout << " Unsupported MTX version " << version << std::endl;
    return 0;
  }
  if (depth != 8 && depth != 16 && depth != 32) {
    std::cout << " Unsupported MTX depth " << depth << std::endl;
    return 0;
  }
  const int size = depth / 8;
  // Both the file's bytes and the image's pixels must fit. A 40000 x 30000 plane of 8-bit values
  // takes 1.2e9 bytes and passes for unsigned char, but as float it would need 4.8e9 and is
  // refused. Header sizes that come out negative fail here too.
  if (!imageBytesFit(w, h, channels, std::max(size, valueBytes<T>()))) {
    std::cout << " Image too large" << std::endl;
    return 0;
  }
  // The whole content is read before the image is made, so that a header
  // promising more than the file holds is refused before any pixel memory is
  // taken.
  const long perChannel = static_cast<long>(w) * h * size;
  // One record is a channel's 64-byte text followed by its pixels. For 100 x 50 pixels of 16 bits,
  // perChannel is 10000 and record 10064, so three channels need 30192 bytes. The size check above
  // did not count the texts: a header with zero width can still ask for a great many channels, and
  // it is readGrowing that stops such a file.
  const long record = kMtxInfoSize + perChannel;
  std::vector<unsigned char> data;
  if (!readGrowing(in, record * channels, data)) {
    reportShort();
    return 0;
  }
  CImage<T> work(w, h, channels);
  for (int c = 0; c < channels; ++c) {
    const unsigned char* p = data.data() + record * c;
    // One byte more than the stored field, so that a text filling all 64 bytes is still
    // terminated.
    char info[kMtxInfoSize + 1] = {};
    std::memcpy(info, p, kMtxInfoSize);
    work.setChannelInfo(info, c);
    p += kMtxInfoSize;
    if (perChannel == 0) continue;  // a plane without pixels, however wide
    // p moves by the file's value size, not by sizeof(T). With h = 50 and 2-byte values, pixel (3,
    // 4) lies 64 + (3 * 50 + 4) * 2 = 372 bytes into its record.
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y, p += size) work.setPixel(x, y, c, mtxValue<T>(p, depth));
  }
  in.close();
  image = work;
  return 1;
}

// ---------------------------------------------------------------- GIPL

template <typename T>
int saveGIPL(const CImage<T>& image, const char* path) {
  const int w = image.width(), h = image.height(), z = image.channels();
  const int size = valueBytes<T>();
  // The header keeps each size in 16 bits, and header plus data must stay within a signed 32-bit
  // count because the stream calls below take and return int. The tests run from left to right, so
  // the full product is formed only for sizes already known to be small enough.
  if (w > 0xFFFF || h > 0xFFFF || z > 0xFFFF || !imageBytesFit(w, h, z, size) ||
      static_cast<long>(w) * h * z * size > 0x7FFFFFFFL - kGiplHeaderSize) {
    std::cout << "Image too large for GIPL" << std::endl;
    return 0;
  }
  // The old file stays until the new one is complete on disk.
  zelfile::ReplacingFile file(path);
  CCompressedOFStream out;
  if (file.ok()) out.open(file.path(), std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file.ok() || !out.is_open()) {
    std::cout << "Error opening file" << std::endl;
    return 0;
  }
  // The last argument of each write is the byte offset in the file. The header fields follow each
  // other without a gap: four shorts from 0, the type at 8, four floats from 10, 80 bytes of text
  // from 26, twenty floats from 106, two chars at 186, six doubles from 188, four floats from 236,
  // and the magic number at 252, ending at 256. Changing the width of one field would shift or
  // overlap the next.
  out.WriteAsUShort(static_cast<unsigned short>(w), 0);
  out.WriteAsUShort(static_cast<unsigned short>(h), 2);
  out.WriteAsUShort(static_cast<unsigned short>(z), 4);
  out.WriteAsShort(1, 6);
  // 16-bit images are unsigned: type 16 keeps values above 32767.
  const short type = size == 4 ? GIPL_FLOAT : size == 2 ? GIPL_U_SHORT : GIPL_U_CHAR;
  out.WriteAsShort(type, 8);
  const float pixelSizes[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) out.WriteAsFloat(pixelSizes[i], 10 + 4 * i);
  char text[80] = {};
  out.Write(text, 26, sizeof text);
  // Indices 0, 5 and 10 are the diagonal of rows of four floats, at offsets 106, 126 and 146.
  for (int i = 0; i < 20; ++i) out.WriteAsFloat(i == 0 || i == 5 || i == 10 ? 1.0f : 0.0f, 106 + 4 * i);
  out.WriteAsChar(0, 186);
  out.WriteAsChar(0, 187);
  // The zeros matter for an image without pixels: findMinMax then returns without setting either
  // value.
  T lo = 0, hi = 0;
  image.findMinMax(lo, hi);
  out.WriteAsDouble(static_cast<double>(lo), 188);
  out.WriteAsDouble(static_cast<double>(hi), 196);
  for (int i = 0; i < 4; ++i) out.WriteAsDouble(0.0, 204 + 8 * i);
  for (int i = 0; i < 4; ++i) out.WriteAsFloat(0.0f, 236 + 4 * i);
  out.WriteAsUInt(kGiplMagic, 252);

  const long n = static_cast<long>(w) * h * z;
  // Values are gathered with x running fastest, then y, then the channel, which is the order
  // readGiplValues expects and differs from the column order of MTX.
  std::vector<T> values(static_cast<size_t>(n));
  size_t i = 0;
  for (int k = 0; k < z; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) values[i++] = image.getPixel(x, y, k);
  const int count = static_cast<int>(n);
  int written;
  if constexpr (std::is_same_v<T, float>)
    written = out.WriteAsFloat(values.data(), count, kGiplHeaderSize);
  else if constexpr (std::is_same_v<T, unsigned short>)
    written = out.WriteAsUShort(values.data(), count, kGiplHeaderSize);
  else
    written = out.WriteAsUChar(values.data(), count, kGiplHeaderSize);
  // The write calls report bytes, not values, hence the product. It cannot overflow, as the size
  // test at the top bounds it.
  bool ok = out.good() && written == count * size;
  out.close();
  ok = ok && !out.fail();
  if (!file.commit(ok)) {
    std::cout << "Error writing file" << std::endl;
    return 0;
  }
  return 1;
}

namespace {

// Bytes per stored value, with 0 marking an unknown type. A new type needs an entry here and a
// case in the switch of loadGIPL; with only the first, the load would end as a short file.
int giplValueSize(int type) {
  switch (type) {
    case GIPL_CHAR:
    case GIPL_U_CHAR:
      return 1;
    case GIPL_SHORT:
    case GIPL_U_SHORT:
      return 2;
    case GIPL_U_INT:
    case GIPL_INT:
    case GIPL_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Reads n values of type V at offset into the image's pixels, value i being
// pixel (i % w, (i / w) % h) of channel i / (w h).
template <typename T, typename V, typename Read>
bool readGiplValues(CCompressedIFStream& in, Read read, CImage<T>& image, long n) {
  std::vector<V> values(static_cast<size_t>(n));
  // The read must deliver exactly this many bytes. On a mismatch no pixel is set, but the image
  // already has its new size.
  const int want = static_cast<int>(n * static_cast<long>(sizeof(V)));
  if ((in.*read)(values.data(), static_cast<int>(n), kGiplHeaderSize) != want) return false;
  if (n == 0) return true;  // no pixels, however large the other sizes
  const int w = image.width(), h = image.height(), z = image.channels();
  size_t i = 0;
  for (int k = 0; k < z; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x, ++i) {
        // Whether plain char is signed depends on the platform. The cast makes a stored byte 0xFF
        // mean -1 everywhere: -1 in a float image, 65535 in a 16-bit one.
        if constexpr (std::is_same_v<V, char>)
          image.setPixel(x, y, k, filePixel<T>(static_cast<signed char>(values[i])));
        else
          image.setPixel(x, y, k, filePixel<T>(values[i]));
      }
  return true;
}

}  // namespace

template <typename T>
int loadGIPL(CImage<T>& image, const char* path) {
  CCompressedIFStream in;
  in.open(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    std::cout << "Error opening file" << std::endl;
    return 0;
  }
  unsigned int magic = 0;
  unsigned short dims[3] = {0, 0, 0};
  short type = 0;
  // The field at 252 takes up the last four bytes of the header, so a file shorter than 256 bytes
  // fails here.
  if (in.CReadAsUInt(&magic, 1, 252) != 4 || in.CReadAsUShort(dims, 3, 0) != 6 || in.CReadAsShort(&type, 1, 8) != 2) {
    reportShort();
    return 0;
  }
  const int x = dims[0], y = dims[1], z = dims[2];
  std::cout << " Reading GIPL volume (size: " << x << "x" << y << "x" << z << ")." << std::endl;
  std::cout << " Type " << type << std::endl;
  const int size = giplValueSize(type);
  // Every known type stores at least one byte per value, so even a file of an
  // unknown type must hold that many.
  const long stored = static_cast<long>(x) * y * z * std::max(size, 1);
  if (!imageBytesFit(x, y, z, std::max(size, valueBytes<T>())) || stored > 0x7FFFFFFFL - kGiplHeaderSize) {
    std::cout << "GIPL volume too large" << std::endl;
    return 0;
  }
  const long length = in.contentLength();
  // This is the last check before the caller's image is touched. A 100 x 100 x 10 volume of shorts
  // needs 256 + 200000 bytes.
  if (length < kGiplHeaderSize + stored) {
    reportShort();
    return 0;
  }
  image.resize(x, y, z);
  // An unknown type is refused only now, after the resize, so the caller gets failure together
  // with an image of the header's size.
  if (size == 0) return 0;
  const long n = static_cast<long>(x) * y * z;
  // All slices in one read: a packed file is decoded once, not once per slice.
  bool ok = false;
  // V, the first part of each call, is the type as stored; T is the pixel type it is converted to.
  switch (type) {
    case GIPL_CHAR:
      ok = readGiplValues<T, char>(in, &CCompressedIFStream::CReadAsChar, image, n);
      break;
    case GIPL_U_CHAR:
      ok = readGiplValues<T, unsigned char>(in, &CCompressedIFStream::CReadAsUChar, image, n);
      break;
    case GIPL_SHORT:
      ok = readGiplValues<T, short>(in, &CCompressedIFStream::CReadAsShort, image, n);
      break;
    case GIPL_U_SHORT:
      ok = readGiplValues<T, unsigned short>(in, &CCompressedIFStream::CReadAsUShort, image, n);
      break;
    case GIPL_U_INT:
      ok = readGiplValues<T, unsigned int>(in, &CCompressedIFStream::CReadAsUInt, image, n);
      break;
    case GIPL_INT:
      ok = readGiplValues<T, int>(in, &CCompressedIFStream::CReadAsInt, image, n);
      break;
    case GIPL_FLOAT:
      ok = readGiplValues<T, float>(in, &CCompressedIFStream::CReadAsFloat, image, n);
      break;
  }
  in.close();
  if (!ok) {
    reportShort();
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- ERDAS LAN

template <typename T>
int loadLAN(CImage<T>& image, const char* path) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    std::cout << " Can't open file" << std::endl;
    return 0;
  }
  std::cout << "-------------------\nERDAS/LAN FILE INFO" << std::endl;
  unsigned char head[kLanHeaderSize];
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() < static_cast<long>(sizeof head)) {
    reportShort();
    return 0;
  }
  // These read little-endian fields at a byte offset of the header and keep the sign, so a damaged
  // size can come out negative and is caught by imageBytesFit below.
  auto i16 = [&](int at) { return static_cast<int16_t>(loadLE16(head + at)); };
  auto i32 = [&](int at) { return static_cast<int32_t>(loadLE32(head + at)); };
  auto f32 = [&](int at) { return floatFromBits(loadLE32(head + at)); };
  // The word may fill all six bytes without a terminating zero, so the length is bounded.
  const std::string word(reinterpret_cast<const char*>(head), strnlen(reinterpret_cast<const char*>(head), 6));
  const int pack = i16(6), bands = i16(8);
  const int w = i32(16), h = i32(20);
  std::cout << "Header (HEADER/HEAD74): " << word << "\n";
  std::cout << "Pack type of data: " << pack << "\n";
  // A pack type other than 0 brings only this warning; the pixels are still read as one byte each.
  if (pack != 0)
    std::cout << "########################################"
              << "WARNING: Pack Type is maybe unsupported!"
              << "########################################";
  std::cout << "Number of bands per line: " << bands << "\n";
  std::cout << "With of map in pixels: " << w << "\n";
  std::cout << "Length of map in pixels: " << h << "\n";
  std::cout << "Database x-cooridnate of the first pixel: " << i32(24) << "\n";
  std::cout << "Database y-cooridnate of the first pixel: " << i32(28) << "\n";
  std::cout << "Indicator for the type of map units: " << i16(88) << "\n";
  std::cout << "The number of map classes: " << i16(90) << "\n";
  std::cout << "The unit of area associated with each pixel: " << i16(106) << "\n";
  std::cout << "The number of area units represented by each pixl in untis given: " << f32(108) << "\n";
  std::cout << "The map x-coordinate for the center of the upper left corner pixel of the map: " << f32(112) << "\n";
  std::cout << "The y-coordinate for the center of the upper left corner pixel of the map: " << f32(116) << "\n";
  std::cout << "The x size of each pixel: " << f32(120) << "\n";
  std::cout << "The y size of each pixel: " << f32(124) << std::endl;

  if (!imageBytesFit(w, h, bands, valueBytes<T>())) {
    std::cout << " Image too large" << std::endl;
    return 0;
  }
  // The length is compared before the image is allocated. A failed tellg gives -1, which is
  // refused as too short as well.
  in.seekg(0, std::ios::end);
  const long length = static_cast<long>(in.tellg());
  if (length < kLanHeaderSize + static_cast<long>(w) * h * bands) {
    reportShort();
    return 0;
  }
  // The length check left the position at the end of the file. Each row stores one line per band
  // in turn, so the loops must run over y outside and b inside. With w = 100 and 3 bands, pixel 5
  // of band 1 in row 2 is at 128 + (2 * 3 + 1) * 100 + 5 = 833.
  in.seekg(kLanHeaderSize, std::ios::beg);
  CImage<T> work(w, h, bands);
  // Without pixels there is nothing to read, however large the other sizes.
  const bool pixels = static_cast<long>(w) * h * bands > 0;
  std::vector<unsigned char> line(pixels ? static_cast<size_t>(w) : 0);
  for (int y = 0; y < h && pixels; ++y)
    for (int b = 0; b < bands; ++b) {
      in.read(reinterpret_cast<char*>(line.data()), w);
      if (in.gcount() < w) {
        reportShort();
        return 0;
      }
      for (int x = 0; x < w; ++x) work.setPixel(x, y, b, filePixel<T>(line[static_cast<size_t>(x)]));
    }
  image = work;
  return 1;
}

// The templates are defined in this source file, so other files can link only against the pixel
// types instantiated here.
#define ZEL_IMAGE_FORMATS(T)                              \
  template int saveMTX<T>(const CImage<T>&, const char*); \
  template int loadMTX<T>(CImage<T>&, const char*);       \
  template int saveGIPL<T>(const CImage<T>&, const char*); \
  template int loadGIPL<T>(CImage<T>&, const char*);      \
  template int loadLAN<T>(CImage<T>&, const char*);
ZEL_IMAGE_FORMATS(unsigned char)
ZEL_IMAGE_FORMATS(unsigned short)
ZEL_IMAGE_FORMATS(float)
#undef ZEL_IMAGE_FORMATS
