// GIPL volumes: round trips at every depth, the header written, every pixel
// type read, packed files, and files of unknown type or too short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CImageFormats.h"
#include "io_test_util.h"
#include "test_images.h"

namespace {

// Checks saveGIPL and loadGIPL through files in a scratch directory, either by saving an image and
// loading it again or by feeding the loader volumes that giplFile lays out byte by byte. beFloat
// and beDouble decode single values from the saved bytes, so the layout is checked without relying
// on the loader. The typed suite repeats the round trip for each pixel type, while the plain tests
// pin down header fields, conversions and refusals. Where a message is expected, stdout is
// captured around the call and then compared or dropped.
template <typename T>
class VisionIoGipl : public ::testing::Test {};
// Each TYPED_TEST of this suite runs once per entry of PixelTypes, with that entry as TypeParam.
TYPED_TEST_SUITE(VisionIoGipl, PixelTypes);

// A GIPL file of x * y * z values of `size` bytes each, given big-endian.
Bytes giplFile(int x, int y, int z, int type, const Bytes& values) {
  // All 256 header bytes start at zero, so fields not set here read as 0. Sizes are 16-bit, hence
  // at most 65535 each. The number of values is not checked against them, which lets callers pass
  // too few on purpose.
  Bytes b(256, 0);
  putBE16(b, 0, static_cast<uint16_t>(x));
  putBE16(b, 2, static_cast<uint16_t>(y));
  putBE16(b, 4, static_cast<uint16_t>(z));
  putBE16(b, 6, 1);
  putBE16(b, 8, static_cast<uint16_t>(type));
  putBE32(b, 252, 0x2AE389B8u);
  b.insert(b.end(), values.begin(), values.end());
  return b;
}

double beDouble(const Bytes& b, size_t at) {
  uint64_t u = 0;
  // The most significant byte comes first, so each step shifts the earlier bytes up and puts the
  // next one below them, whatever the byte order of the host.
  for (int i = 0; i < 8; ++i) u = u << 8 | b[at + static_cast<size_t>(i)];
  double d;
  // Copies the bit pattern instead of converting the integer's value, and avoids an aliasing cast.
  std::memcpy(&d, &u, 8);
  return d;
}

float beFloat(const Bytes& b, size_t at) {
  const uint32_t u = getBE32(b, at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

TYPED_TEST(VisionIoGipl, RoundTripKeepsEveryPixel) {
  const std::string dir = scratchDir();
  for (auto [w, h, c] : {std::tuple{6, 4, 3}, std::tuple{1, 1, 1}, std::tuple{33, 7, 2}}) {
    CImage<TypeParam> img = randomImage<TypeParam>(w, h, c, 3u + static_cast<unsigned>(c));
    const std::string path = dir + "/v.gipl";
    ASSERT_EQ(saveGIPL(img, path.c_str()), 1);
    // Starts as a single pixel, so for the larger volumes the sizes checked below must come from
    // the file.
    CImage<TypeParam> back(1, 1, 1);
    ASSERT_EQ(loadGIPL(back, path.c_str()), 1);
    // Sizes are fatal checks because the loop below indexes back over the original's range.
    ASSERT_EQ(back.width(), w);
    ASSERT_EQ(back.height(), h);
    ASSERT_EQ(back.channels(), c);
    for (int k = 0; k < c; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_TRUE(samePixel(back.getPixel(x, y, k), img.getPixel(x, y, k)));
  }
}

TEST(VisionIoGiplLayout, HeaderOfAFloatVolume) {
  const std::string path = scratchDir() + "/f.gipl";
  // Values run from -5.25 at (0, 0, 0) to 100 + 10 + 2 - 5.25 = 106.75 at (2, 1, 1). They are
  // exact in binary, so plain equality works below.
  CImage<float> img(3, 2, 2);
  for (int k = 0; k < 2; ++k)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) img.setPixel(x, y, k, static_cast<float>(k * 100 + y * 10 + x) - 5.25f);
  ASSERT_EQ(saveGIPL(img, path.c_str()), 1);
  const Bytes b = readFile(path);
  ASSERT_EQ(b.size(), 256u + 12 * 4);
  // Three sizes, a fourth one of 1, then type 0x0040 = 64 for float pixels, each a big-endian
  // 16-bit field.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), (Bytes{0, 3, 0, 2, 0, 2, 0, 1, 0x00, 0x40}));
  EXPECT_EQ(beFloat(b, 10), 1.0f);
  EXPECT_EQ(beFloat(b, 14), 1.0f);
  EXPECT_EQ(beFloat(b, 18), 1.0f);
  EXPECT_EQ(beFloat(b, 22), 0.0f);
  for (int i = 26; i < 106; ++i) ASSERT_EQ(b[static_cast<size_t>(i)], 0) << i;
  // Twenty floats fill bytes 106 to 185. Taken as rows of four, entries 0, 5 and 10 are the
  // diagonal of the first three rows.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(beFloat(b, 106 + 4 * static_cast<size_t>(i)), i == 0 || i == 5 || i == 10 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(b[186], 0);
  EXPECT_EQ(b[187], 0);
  // The smallest and largest pixel values are stored as doubles, here -5.25 and 106.75.
  EXPECT_EQ(beDouble(b, 188), -5.25);
  EXPECT_EQ(beDouble(b, 196), 112 - 5.25);
  for (int i = 204; i < 252; ++i) ASSERT_EQ(b[static_cast<size_t>(i)], 0) << i;
  EXPECT_EQ(Bytes(b.begin() + 252, b.begin() + 256), (Bytes{0x2A, 0xE3, 0x89, 0xB8}));
  EXPECT_EQ(beFloat(b, 256), -5.25f);       // pixel (0, 0) of slice 0
  EXPECT_EQ(beFloat(b, 256 + 4), -4.25f);   // (1, 0): rows of x
  EXPECT_EQ(beFloat(b, 256 + 12), 4.75f);   // (0, 1)
  EXPECT_EQ(beFloat(b, 256 + 24), 94.75f);  // slice 1
}

TEST(VisionIoGiplLayout, SixteenBitVolumesAreUnsigned) {
  const std::string path = scratchDir() + "/s.gipl";
  CImage<unsigned short> img(2, 1, 1);
  // 40000 is above 32767, so a signed reading would give 40000 - 65536 = -25536, which the float
  // image below would show.
  img.setPixel(0, 0, 0, 40000);
  img.setPixel(1, 0, 0, 7);
  ASSERT_EQ(saveGIPL(img, path.c_str()), 1);
  const Bytes b = readFile(path);
  EXPECT_EQ(b[9], 16);  // unsigned 16-bit
  EXPECT_EQ(beDouble(b, 196), 40000.0);
  CImage<unsigned short> s(1, 1, 1);
  CImage<float> f(1, 1, 1);
  ASSERT_EQ(loadGIPL(s, path.c_str()), 1);
  ASSERT_EQ(loadGIPL(f, path.c_str()), 1);
  EXPECT_EQ(s.getPixel(0, 0, 0), 40000);
  EXPECT_EQ(f.getPixel(0, 0, 0), 40000.0f);
  // The second value occupies bytes 258 and 259, high byte first, so its 7 is in the last one.
  EXPECT_EQ(b[256 + 3], 7);
}

TEST(VisionIoGiplLayout, EveryPixelTypeReadsWithItsSign) {
  const std::string dir = scratchDir();
  struct Case {
    int type;
    Bytes values;  // two values, big-endian
    double asByte[2], asShort[2], asFloat[2];
  };
  Bytes f32(8);
  putBE32(f32, 0, floatBits(-1.5f));
  putBE32(f32, 4, floatBits(70000.25f));
  // Integer images keep the low 8 or 16 bits of the sign-extended value: 0x80 0x00 of type 15 is
  // -32768, giving 0 and 32768. Floats lose their fraction first: -1.5 becomes -1, hence 255 and
  // 65535, and 70000.25 becomes 70000 = 0x11170, hence 0x70 and 4464.
  const Case cases[] = {
      {7, {0xFF, 0x05}, {255, 5}, {65535, 5}, {-1, 5}},
      {8, {0xFF, 0x05}, {255, 5}, {255, 5}, {255, 5}},
      {15, {0x80, 0x00, 0x01, 0x2C}, {0, 44}, {32768, 300}, {-32768, 300}},
      {16, {0x80, 0x00, 0x01, 0x2C}, {0, 44}, {32768, 300}, {32768, 300}},
      {31, {0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 1}, {255, 1}, {65535, 1}, {4294967295.0, 65537}},
      {32, {0xFF, 0xFF, 0xFF, 0xFE, 0, 1, 0, 1}, {254, 1}, {65534, 1}, {-2, 65537}},
      {64, f32, {255, 0x70}, {65535, 70000 - 65536}, {-1.5, 70000.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string path = dir + "/t.gipl";
    writeFile(path, giplFile(2, 1, 1, c.type, c.values));
    CImage<unsigned char> b(1, 1, 1);
    CImage<unsigned short> s(1, 1, 1);
    CImage<float> f(1, 1, 1);
    ASSERT_EQ(loadGIPL(b, path.c_str()), 1);
    ASSERT_EQ(loadGIPL(s, path.c_str()), 1);
    ASSERT_EQ(loadGIPL(f, path.c_str()), 1);
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(b.getPixel(x, 0, 0), c.asByte[x]) << x;
      EXPECT_EQ(s.getPixel(x, 0, 0), c.asShort[x]) << x;
      // The cast rounds the expected value the way a float pixel must: 4294967295 has no exact
      // float and becomes 4294967296.
      EXPECT_FLOAT_EQ(f.getPixel(x, 0, 0), static_cast<float>(c.asFloat[x])) << x;
    }
  }
}

TEST(VisionIoGiplLayout, UnknownTypeFailsWithTheHeadersSize) {
  const std::string path = scratchDir() + "/t9.gipl";
  // Eight bytes are supplied for each of the 24 values, so the failure comes from type 9 and not
  // from a lack of data.
  writeFile(path, giplFile(3, 2, 4, 9, Bytes(24 * 8, 0)));
  CImage<float> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loadGIPL(img, path.c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Reading GIPL volume (size: 3x2x4).\n Type 9\n");
  // The image already has the header's size when the type is rejected, unlike with the short files
  // below, so a caller can't count on its old size after a 0.
  EXPECT_EQ(img.width(), 3);
  EXPECT_EQ(img.height(), 2);
  EXPECT_EQ(img.channels(), 4);
}

TEST(VisionIoGiplLayout, ShortFilesFail) {
  const std::string dir = scratchDir();
  // 4 * 4 * 2 values of two bytes make 64 data bytes, so cutting 1 byte damages the last value and
  // cutting 32 removes exactly slice 1.
  const Bytes whole = giplFile(4, 4, 2, 16, Bytes(64, 1));
  struct Case {
    const char* name;
    Bytes content;
  };
  const Case cases[] = {
      {"last value cut", Bytes(whole.begin(), whole.end() - 1)},
      {"second slice missing", Bytes(whole.begin(), whole.end() - 32)},
      {"header only", Bytes(whole.begin(), whole.begin() + 256)},
      {"header cut", Bytes(whole.begin(), whole.begin() + 200)},
      {"unknown type, too short for a byte per value", giplFile(100, 100, 100, 9, Bytes(10, 0))},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/short.gipl";
    writeFile(path, c.content);
    // Width 2 differs from the header widths 4 and 100, so a resize before the refusal would show.
    CImage<unsigned short> img(2, 3, 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(loadGIPL(img, path.c_str()), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(" Unexpected end of file"), std::string::npos);
    EXPECT_EQ(img.width(), 2);  // refused before the resize
  }
  CImage<unsigned short> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loadGIPL(img, (dir + "/missing.gipl").c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error opening file\n");
}

TEST(VisionIoGiplLayout, ImagesBeyondTheSixteenBitSizesAreNotWritten) {
  const std::string dir = scratchDir();
  // 70000 doesn't fit a 16-bit size field; truncated, it would be stored as 70000 - 65536 = 4464.
  CImage<unsigned char> wide(70000, 1, 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(saveGIPL(wide, (dir + "/w.gipl").c_str()), 0);
  ::testing::internal::GetCapturedStdout();
  // No file may remain after the refusal, not even an empty one.
  EXPECT_FALSE(fileExists(dir + "/w.gipl"));
  CImage<unsigned char> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(saveGIPL(img, (dir + "/none/w.gipl").c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error opening file\n");
  // /dev/full is a Linux device whose writes fail for lack of space, so the error appears while
  // data is written or flushed and not at opening. Systems without it skip this check.
  if (fileExists("/dev/full")) {
    CImage<float> big = randomImage<float>(128, 128, 2, 9u);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(saveGIPL(big, "/dev/full"), 0);
    ::testing::internal::GetCapturedStdout();
  }
}

TEST(VisionIoGiplLayout, PackedVolumesLoadLikeThePlainFile) {
  REQUIRE_TOOL("compress");
  const std::string dir = scratchDir();
  CImage<unsigned short> img(40, 30, 5);
  // The largest value is 1499 * 40 = 59960, so the cast doesn't wrap, and values past 32767 occur
  // as well.
  for (int k = 0; k < 5; ++k)
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) img.setPixel(x, y, k, static_cast<unsigned short>((x * y + k * 1000) % 1500 * 40));
  ASSERT_EQ(saveGIPL(img, (dir + "/v.gipl").c_str()), 1);
  ASSERT_TRUE(compressFile(dir + "/v.gipl", dir + "/v.gipl.Z"));
  CImage<unsigned short> plain(1, 1, 1), packed(1, 1, 1);
  ASSERT_EQ(loadGIPL(plain, (dir + "/v.gipl").c_str()), 1);
  ASSERT_EQ(loadGIPL(packed, (dir + "/v.gipl.Z").c_str()), 1);
  ASSERT_EQ(packed.channels(), 5);
  for (int k = 0; k < 5; ++k)
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        // Both loads are compared with the source image, so an error common to them can't go
        // unnoticed.
        ASSERT_EQ(packed.getPixel(x, y, k), img.getPixel(x, y, k));
        ASSERT_EQ(plain.getPixel(x, y, k), img.getPixel(x, y, k));
      }
  // The packed file cut short: the volume is incomplete.
  Bytes z = readFile(dir + "/v.gipl.Z");
  // LZW decodes from front to back, so the start of the volume is still readable and the failure
  // comes from the missing tail.
  z.resize(z.size() * 2 / 3);
  writeFile(dir + "/cut.gipl.Z", z);
  CImage<unsigned short> cut(1, 1, 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loadGIPL(cut, (dir + "/cut.gipl.Z").c_str()), 0);
  ::testing::internal::GetCapturedStdout();
}

TEST(VisionIoGiplLayout, VolumesWithoutPixelsLoadAtOnce) {
  const std::string path = scratchDir() + "/empty.gipl";
  // 65535 is the largest size a field can hold. 65535 * 65535 = 4294836225 empty rows would
  // overflow a signed 32-bit count and take long to loop over, but with width 0 the header alone
  // is a complete file.
  writeFile(path, giplFile(0, 65535, 65535, 8, {}));
  CImage<unsigned char> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadGIPL(img, path.c_str()), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(img.width(), 0);
  // Read as signed, the stored 0xFFFF would turn into -1 here.
  EXPECT_EQ(img.height(), 65535);
  EXPECT_EQ(img.channels(), 65535);
}
