// ERDAS LAN files: the header shown, band-interleaved lines read into
// channels, damaged files refused, and files exchanged with GDAL.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "CImageFormats.h"
#include "io_test_util.h"

namespace {

// Exercises loadLAN with LAN files assembled in memory and written to a scratch directory.
// LanHeader carries the header fields, lanFile turns it and a pixel block into bytes, and bilData
// fills that block from sample, which the tests call again to know what a pixel must be. Some
// tests check the printed header text or the refusals. The GDAL ones confirm the layout from both
// sides: GDAL reads a file built here, and loadLAN reads one that GDAL wrote. Since loadLAN prints
// to stdout, its calls are wrapped in a capture.
struct LanHeader {
  // Must point to at least six characters, because lanFile copies exactly six and no terminator.
  const char* word = "HEAD74";
  int pack = 0;
  int bands = 1;
  int width = 1;
  int height = 1;
  int dbX = 0, dbY = 0;
  int mapUnits = 0, classes = 0, areaUnits = 0;
  float area = 0, mapX = 0, mapY = 0, sizeX = 1, sizeY = 1;
};

// A LAN file: the 128-byte header, then per line y and band b `width` bytes.
Bytes lanFile(const LanHeader& h, const Bytes& data) {
  Bytes b(128, 0);
  std::memcpy(b.data(), h.word, 6);
  // Numbers are little-endian. The casts wrap negative values to two's complement, so dbX = -7 is
  // stored as 0xFFFFFFF9.
  putLE16(b, 6, static_cast<uint16_t>(h.pack));
  putLE16(b, 8, static_cast<uint16_t>(h.bands));
  putLE32(b, 16, static_cast<uint32_t>(h.width));
  putLE32(b, 20, static_cast<uint32_t>(h.height));
  putLE32(b, 24, static_cast<uint32_t>(h.dbX));
  putLE32(b, 28, static_cast<uint32_t>(h.dbY));
  putLE16(b, 88, static_cast<uint16_t>(h.mapUnits));
  putLE16(b, 90, static_cast<uint16_t>(h.classes));
  putLE16(b, 106, static_cast<uint16_t>(h.areaUnits));
  const float floats[5] = {h.area, h.mapX, h.mapY, h.sizeX, h.sizeY};
  // Five floats at 108, 112, 116, 120 and 124 end exactly at byte 128, where the pixel data
  // starts.
  for (int i = 0; i < 5; ++i) putLE32(b, 108 + 4 * static_cast<size_t>(i), floatBits(floats[i]));
  // The length of the data isn't checked against the header, so tests can pair a header with too
  // little of it.
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Value of pixel (x, y) of band b in the test volumes.
unsigned char sample(int x, int y, int b) {
  // Different steps for x, y and band make swapped indices visible, and the cast wraps modulo 256:
  // sample(4, 3, 2) is 68 + 123 + 166 + 3 = 360, stored as 104.
  return static_cast<unsigned char>(x * 17 + y * 41 + b * 83 + 3);
}

Bytes bilData(int w, int h, int bands) {
  Bytes d;
  // Band is the middle loop, so a line of one band follows the same line of the band before it.
  // With w = 5 and 3 bands, pixel (2, 1) of band 2 lies at (1 * 3 + 2) * 5 + 2 = 27.
  for (int y = 0; y < h; ++y)
    for (int b = 0; b < bands; ++b)
      for (int x = 0; x < w; ++x) d.push_back(sample(x, y, b));
  return d;
}

}  // namespace

TEST(VisionIoLan, BandInterleavedLinesBecomeChannels) {
  const std::string path = scratchDir() + "/a.lan";
  // The numeric fields all get different values, so two fields read from each other's place would
  // change the output. The fractions are exact in binary and print without extra digits.
  LanHeader h;
  h.bands = 3;
  h.width = 5;
  h.height = 4;
  h.dbX = -7;
  h.dbY = 9;
  h.mapUnits = 2;
  h.classes = 12;
  h.areaUnits = 1;
  h.area = 0.5f;
  h.mapX = 100.25f;
  h.mapY = -3.5f;
  h.sizeX = 30;
  h.sizeY = 2.5f;
  writeFile(path, lanFile(h, bilData(5, 4, 3)));
  CImage<float> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadLAN(img, path.c_str()), 1);
  // The whole text is compared character for character, spelling and line order included, so a
  // change to what loadLAN prints needs the same change here.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "-------------------\n"
            "ERDAS/LAN FILE INFO\n"
            "Header (HEADER/HEAD74): HEAD74\n"
            "Pack type of data: 0\n"
            "Number of bands per line: 3\n"
            "With of map in pixels: 5\n"
            "Length of map in pixels: 4\n"
            "Database x-cooridnate of the first pixel: -7\n"
            "Database y-cooridnate of the first pixel: 9\n"
            "Indicator for the type of map units: 2\n"
            "The number of map classes: 12\n"
            "The unit of area associated with each pixel: 1\n"
            "The number of area units represented by each pixl in untis given: 0.5\n"
            "The map x-coordinate for the center of the upper left corner pixel of the map: 100.25\n"
            "The y-coordinate for the center of the upper left corner pixel of the map: -3.5\n"
            "The x size of each pixel: 30\n"
            "The y size of each pixel: 2.5\n");
  // These checks are fatal because the loop reads img over the expected range.
  ASSERT_EQ(img.width(), 5);
  ASSERT_EQ(img.height(), 4);
  ASSERT_EQ(img.channels(), 3);
  for (int b = 0; b < 3; ++b)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(img.getPixel(x, y, b), sample(x, y, b)) << x << "," << y << "," << b;
}

TEST(VisionIoLan, OtherPackTypesWarnAndStillReadBytes) {
  const std::string path = scratchDir() + "/p.lan";
  LanHeader h;
  h.word = "HEADER";
  h.pack = 2;
  h.bands = 2;
  h.width = 3;
  h.height = 2;
  writeFile(path, lanFile(h, bilData(3, 2, 2)));
  CImage<unsigned short> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadLAN(img, path.c_str()), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The warning has no line break of its own, so the band count follows on the same line.
  EXPECT_NE(out.find("Pack type of data: 2\n########################################"
                     "WARNING: Pack Type is maybe unsupported!"
                     "########################################Number of bands per line: 2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Header (HEADER/HEAD74): HEADER\n"), std::string::npos);
  EXPECT_EQ(img.channels(), 2);
  // This is the last of the 12 data bytes, at (1 * 2 + 1) * 3 + 2 = 11, with the value 34 + 41 +
  // 83 + 3 = 161. It shows that one byte per value was read despite pack type 2.
  EXPECT_EQ(img.getPixel(2, 1, 1), sample(2, 1, 1));
}

TEST(VisionIoLan, DamagedFilesFailAndLeaveTheImageUnchanged) {
  const std::string dir = scratchDir();
  LanHeader h;
  h.bands = 2;
  h.width = 4;
  h.height = 3;
  // The complete file has 128 + 4 * 3 * 2 = 152 bytes; the truncated cases are cut from it.
  const Bytes whole = lanFile(h, bilData(4, 3, 2));
  LanHeader negative = h;
  negative.width = -4;
  LanHeader huge = h;
  // 2^20 * 2^12 is 2^32 pixels per band, which a 32-bit product would turn into 0. The case comes
  // without pixel data, so its expected message also shows that the size is rejected ahead of the
  // missing data.
  huge.width = 1 << 20;
  huge.height = 1 << 12;
  struct Case {
    const char* name;
    Bytes content;
    const char* message;
  };
  const Case cases[] = {
      {"last line cut", Bytes(whole.begin(), whole.end() - 1), " Unexpected end of file"},
      {"header only", Bytes(whole.begin(), whole.begin() + 128), " Unexpected end of file"},
      {"header cut", Bytes(whole.begin(), whole.begin() + 60), " Unexpected end of file"},
      {"negative width", lanFile(negative, bilData(4, 3, 2)), " Image too large"},
      {"beyond 32 bits", lanFile(huge, {}), " Image too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/bad.lan";
    writeFile(path, c.content);
    CImage<unsigned char> img(2, 2, 1);
    // A marked pixel shows that the contents survive the failed load as well as the size.
    img.setPixel(1, 1, 0, 77);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(loadLAN(img, path.c_str()), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(c.message), std::string::npos);
    EXPECT_EQ(img.width(), 2);
    EXPECT_EQ(img.getPixel(1, 1, 0), 77);
  }
  CImage<unsigned char> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loadLAN(img, (dir + "/missing.lan").c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Can't open file\n");
}

TEST(VisionIoLan, GdalReadsTheLayoutThisReaderReads) {
  REQUIRE_TOOL("gdalinfo");
  const std::string dir = scratchDir();
  const int w = 7, h = 5, bands = 3;
  LanHeader header;
  header.bands = bands;
  header.width = w;
  header.height = h;
  const std::string path = dir + "/g.lan";
  writeFile(path, lanFile(header, bilData(w, h, bands)));

  std::string info;
  // The -stats option makes gdalinfo compute and print minimum, maximum and mean for each band.
  ASSERT_EQ(runTool({"gdalinfo", "-stats", path}, &info), 0) << info;
  EXPECT_NE(info.find("Driver: LAN/"), std::string::npos) << info;
  EXPECT_NE(info.find("Size is 7, 5"), std::string::npos) << info;
  for (int b = 0; b < bands; ++b) {
    // GDAL counts bands from 1. The trailing space keeps "Band 1" from matching a longer number
    // such as 10.
    const std::string tag = "Band " + std::to_string(b + 1) + " ";
    const size_t at = info.find(tag);
    ASSERT_NE(at, std::string::npos) << tag;
    double mn = -1, mx = -1, mean = -1;
    // Searching from the band's own heading skips the statistics of earlier bands.
    const size_t stats = info.find("Minimum=", at);
    ASSERT_NE(stats, std::string::npos);
    ASSERT_EQ(std::sscanf(info.c_str() + stats, "Minimum=%lf, Maximum=%lf, Mean=%lf", &mn, &mx, &mean), 3);
    // lo and hi start at the opposite ends of the byte range, so the samples alone decide the
    // result.
    double sum = 0, lo = 255, hi = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        sum += sample(x, y, b);
        lo = std::min<double>(lo, sample(x, y, b));
        hi = std::max<double>(hi, sample(x, y, b));
      }
    EXPECT_EQ(mn, lo) << tag;
    EXPECT_EQ(mx, hi) << tag;
    // The mean is printed with few decimals and needs a tolerance, while minimum and maximum are
    // whole byte values and must match exactly.
    EXPECT_NEAR(mean, sum / (w * h), 1e-3) << tag;
  }
  EXPECT_EQ(info.find("Band 4 "), std::string::npos);

  // Every pixel: GDAL's raw band-sequential copy against this reader's channels.
  REQUIRE_TOOL("gdal_translate");
  // ENVI keeps its header in a separate file, so g.raw must hold just the pixels, 7 * 5 * 3 = 105
  // bytes.
  ASSERT_EQ(runTool({"gdal_translate", "-q", "-of", "ENVI", path, dir + "/g.raw"}), 0);
  const Bytes raw = readFile(dir + "/g.raw");
  ASSERT_EQ(raw.size(), static_cast<size_t>(w * h * bands));
  CImage<unsigned char> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadLAN(img, path.c_str()), 1);
  ::testing::internal::GetCapturedStdout();
  // Pixel (2, 1) of band 1 is at (1 * 5 + 1) * 7 + 2 = 44 in the raw copy, against (1 * 3 + 1) * 7
  // + 2 = 30 in the data of the LAN file.
  for (int b = 0; b < bands; ++b)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(img.getPixel(x, y, b), raw[static_cast<size_t>((b * h + y) * w + x)]) << x << "," << y << "," << b;
}

TEST(VisionIoLan, FilesWrittenByGdalLoad) {
  REQUIRE_TOOL("gdal_translate");
  const std::string dir = scratchDir();
  const int w = 6, h = 4;
  // The sizes in this text repeat w and h and must be changed together with them.
  std::string ppm = "P6\n6 4\n255\n";
  // PPM stores the three samples of a pixel together, so band is the innermost loop here, unlike
  // in bilData, and GDAL has to rearrange them into lines per band.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int b = 0; b < 3; ++b) ppm.push_back(static_cast<char>(sample(x, y, b)));
  writeFile(dir + "/in.ppm", Bytes(ppm.begin(), ppm.end()));
  ASSERT_EQ(runTool({"gdal_translate", "-q", "-of", "LAN", dir + "/in.ppm", dir + "/out.lan"}), 0);
  CImage<float> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadLAN(img, (dir + "/out.lan").c_str()), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Header (HEADER/HEAD74): HEAD74\n"), std::string::npos) << out;
  ASSERT_EQ(img.width(), w);
  ASSERT_EQ(img.height(), h);
  ASSERT_EQ(img.channels(), 3);
  for (int b = 0; b < 3; ++b)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(img.getPixel(x, y, b), sample(x, y, b));
}

TEST(VisionIoLan, LinesWithoutPixelsLoadAtOnce) {
  const std::string path = scratchDir() + "/empty.lan";
  LanHeader h;
  h.bands = 3;
  // Without pixels, the header alone is a complete file. Visiting 3 * 2147483647 empty lines one
  // by one would take long, which the load has to avoid.
  h.width = 0;
  h.height = 0x7FFFFFFF;
  writeFile(path, lanFile(h, {}));
  CImage<unsigned char> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadLAN(img, path.c_str()), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(img.width(), 0);
  EXPECT_EQ(img.height(), 0x7FFFFFFF);
  EXPECT_EQ(img.channels(), 3);
  // The other way round, three bands of this width make 6442450941 bytes per line, past 32 bits,
  // yet with height 0 the file must load and not count as too large.
  h.width = 0x7FFFFFFF;
  h.height = 0;
  writeFile(path, lanFile(h, {}));
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadLAN(img, path.c_str()), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(img.width(), 0x7FFFFFFF);
}
