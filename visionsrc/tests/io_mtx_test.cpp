// MTX files: round trips at every depth, the stored layout, cross-depth
// conversion, and files that are short, of another version or not writable.
#include <gtest/gtest.h>

#include <string>

#include "CImageFormats.h"
#include "io_test_util.h"
#include "test_images.h"

namespace {

// The fixture holds no state; it exists so that each test below runs once for every type in
// PixelTypes.
template <typename T>
class VisionIoMtx : public ::testing::Test {};
TYPED_TEST_SUITE(VisionIoMtx, PixelTypes);

// An MTX content: header and, per channel, 64 bytes of info and the values.
Bytes mtxContent(int version, int w, int h, int c, int depth, const Bytes& values) {
  // The five header fields are little-endian 32-bit numbers at bytes 0, 4, 8, 12 and 16. `values`
  // is appended without comparing its length with the fields, which lets the tests build files
  // that promise more than they hold. The caller supplies the 64 info bytes of each channel too.
  Bytes b(20, 0);
  const int fields[5] = {version, w, h, c, depth};
  for (int i = 0; i < 5; ++i) putLE32(b, 4 * static_cast<size_t>(i), static_cast<uint32_t>(fields[i]));
  b.insert(b.end(), values.begin(), values.end());
  return b;
}

}  // namespace

TYPED_TEST(VisionIoMtx, RoundTripKeepsSizePixelsAndInfoTexts) {
  const std::string dir = scratchDir();
  // The sizes include a single pixel and an image of 4 x 2 without channels, whose width and
  // height must still survive.
  for (auto [w, h, c] : {std::tuple{5, 3, 2}, std::tuple{1, 1, 1}, std::tuple{17, 9, 4}, std::tuple{4, 2, 0}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(c));
    CImage<TypeParam> img = randomImage<TypeParam>(w, h, c, 11u + static_cast<unsigned>(w));
    for (int k = 0; k < c; ++k) img.setChannelInfo(("channel " + std::to_string(k)).c_str(), k);
    const std::string path = dir + "/img.mtx";
    ASSERT_EQ(saveMTX(img, path.c_str()), 1);
    // The target starts as 1 x 1 x 1, so the load has to take its size from the file.
    CImage<TypeParam> back(1, 1, 1);
    ASSERT_EQ(loadMTX(back, path.c_str()), 1);
    ASSERT_EQ(back.width(), w);
    ASSERT_EQ(back.height(), h);
    ASSERT_EQ(back.channels(), c);
    for (int k = 0; k < c; ++k) {
      EXPECT_STREQ(back.getChannelInfo(k), img.getChannelInfo(k));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_TRUE(samePixel(back.getPixel(x, y, k), img.getPixel(x, y, k)));
    }
  }
}

TEST(VisionIoMtxLayout, GzipStreamHoldsHeaderInfoAndColumnOrderedValues) {
  const std::string path = scratchDir() + "/a.mtx";
  CImage<unsigned char> img(3, 2, 2);
  // Each value spells out its own place: 100 * k + 10 * x + y. A byte read from the file thus
  // tells which pixel was stored there.
  for (int k = 0; k < 2; ++k)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) img.setPixel(x, y, k, static_cast<unsigned char>(100 * k + 10 * x + y));
  const std::string long64(64, 'L');
  img.setChannelInfo(long64.c_str(), 1);
  ASSERT_EQ(saveMTX(img, path.c_str()), 1);
  const Bytes raw = readFile(path);
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(raw[0], 0x1F);  // gzip
  EXPECT_EQ(raw[1], 0x8B);
  const Bytes b = inflateFile(path);
  // 20 header bytes and two channels of 64 info bytes and 3 * 2 values: 20 + 2 * 70 = 160.
  ASSERT_EQ(b.size(), 160u);
  EXPECT_EQ(getLE32(b, 0), 1u);
  EXPECT_EQ(getLE32(b, 4), 3u);
  EXPECT_EQ(getLE32(b, 8), 2u);
  EXPECT_EQ(getLE32(b, 12), 2u);
  EXPECT_EQ(getLE32(b, 16), 8u);
  // Channel 0 was given no text, so the image's default is what gets stored.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[20])), "No info");
  EXPECT_EQ(b[84], 0);   // (0, 0) of channel 0
  EXPECT_EQ(b[85], 1);   // (0, 1)
  EXPECT_EQ(b[86], 10);  // (1, 0): x outer, y inner
  // Byte 89 is the sixth and last value of channel 0, pixel (2, 1): 10 * 2 + 1 = 21.
  EXPECT_EQ(b[89], 21);
  // A 64-character info text keeps 63 characters and its terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[90])), std::string(63, 'L'));
  // Channel 1 starts at byte 90 with its info, so its values start at 90 + 64 = 154, and pixel (0,
  // 0) holds 100 * 1.
  EXPECT_EQ(b[154], 100);
}

TEST(VisionIoMtxLayout, ValuesConvertToTheImageDepth) {
  const std::string dir = scratchDir();
  struct Case {
    int depth;
    Bytes value;  // one stored value, little-endian
    double asByte, asShort, asFloat;
  };
  auto f = [](float v) {
    Bytes b(4);
    putLE32(b, 0, floatBits(v));
    return b;
  };
  // Float values lose their fraction towards zero and then keep the low bits of the target: 300
  // becomes 300 - 256 = 44 as a byte, and -2.9 becomes -2, stored as 254 or 65534. The 16-bit
  // bytes 0x40, 0x9C are 0x9C40 = 40000, whose low byte is 0x40. Narrower values widen unchanged.
  const Case cases[] = {
      {32, f(3.7f), 3, 3, 3.7f},
      {32, f(300.0f), 44, 300, 300.0f},
      {32, f(-1.0f), 255, 65535, -1.0f},
      {32, f(-2.9f), 254, 65534, -2.9f},
      {32, f(1e20f), 0, 0, 1e20f},  // beyond 32 bits
      {16, {0x40, 0x9C}, 0x40, 40000, 40000},
      {8, {200}, 200, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string path = dir + "/v.mtx";
    // The zero bytes stand for the channel's info text, which must come before the value.
    Bytes values(64, 0);
    values.insert(values.end(), c.value.begin(), c.value.end());
    deflateFile(path, mtxContent(1, 1, 1, 1, c.depth, values));
    CImage<unsigned char> b(1, 1, 1);
    CImage<unsigned short> s(1, 1, 1);
    CImage<float> fl(1, 1, 1);
    ASSERT_EQ(loadMTX(b, path.c_str()), 1);
    ASSERT_EQ(loadMTX(s, path.c_str()), 1);
    ASSERT_EQ(loadMTX(fl, path.c_str()), 1);
    EXPECT_EQ(b.getPixel(0, 0, 0), c.asByte);
    EXPECT_EQ(s.getPixel(0, 0, 0), c.asShort);
    // The expectations are doubles and 3.7 has no exact binary form, so the value is narrowed to
    // float before the comparison.
    EXPECT_FLOAT_EQ(fl.getPixel(0, 0, 0), static_cast<float>(c.asFloat));
  }
}

TEST(VisionIoMtxLayout, PlainContentIsReadUnchanged) {
  const std::string path = scratchDir() + "/plain.mtx";
  Bytes values(64, 0);
  values.push_back(7);
  values.push_back(9);
  // The content is written without gzip around it, and the load must still accept it. With a width
  // of 1 and a height of 2 the two values belong to rows 0 and 1.
  writeFile(path, mtxContent(1, 1, 2, 1, 8, values));
  CImage<unsigned char> img(1, 1, 1);
  ASSERT_EQ(loadMTX(img, path.c_str()), 1);
  EXPECT_EQ(img.getPixel(0, 0, 0), 7);
  EXPECT_EQ(img.getPixel(0, 1, 0), 9);
}

TEST(VisionIoMtxLayout, DamagedFilesFailAndLeaveTheImageUnchanged) {
  const std::string dir = scratchDir();
  Bytes full(64, 0);
  for (int i = 0; i < 6; ++i) full.push_back(static_cast<unsigned char>(i));
  const Bytes good = mtxContent(1, 3, 2, 1, 8, full);
  struct Case {
    const char* name;
    Bytes content;
    bool gzip;
    const char* message;
  };
  // 65536 * 65536 is 2^32, so a plane size computed in 32 bits would wrap to 0 and look harmless.
  Bytes bigHeader = mtxContent(1, 1 << 16, 1 << 16, 1, 8, {});
  // The cuts hit each part of the file: 12 bytes end inside the header, 50 bytes leave 30 of the
  // 64 info bytes, and `good` less one byte lacks the last value. The case without channels has
  // planes of 2^60 pixels, so the size must be checked per plane, not only for the total.
  const Case cases[] = {
      {"version 2", mtxContent(2, 3, 2, 1, 8, full), true, " Unsupported MTX version 2"},
      {"version 0", mtxContent(0, 3, 2, 1, 8, full), true, " Unsupported MTX version 0"},
      {"depth 12", mtxContent(1, 3, 2, 1, 12, full), true, " Unsupported MTX depth 12"},
      {"values cut", Bytes(good.begin(), good.end() - 1), true, " Unexpected end of file"},
      {"info cut", Bytes(good.begin(), good.begin() + 50), true, " Unexpected end of file"},
      {"header cut", Bytes(good.begin(), good.begin() + 12), true, " Unexpected end of file"},
      {"second channel missing", mtxContent(1, 3, 2, 2, 8, full), true, " Unexpected end of file"},
      {"negative width", mtxContent(1, -3, 2, 1, 8, full), true, " Image too large"},
      {"beyond 32 bits", bigHeader, true, " Image too large"},
      {"no channels but planes beyond 32 bits", mtxContent(1, 1 << 30, 1 << 30, 0, 8, {}), true, " Image too large"},
      {"empty file", {}, false, " Unexpected end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/bad.mtx";
    if (c.gzip)
      deflateFile(path, c.content);
    else
      writeFile(path, c.content);
    // The image has a size and a marked pixel that no case contains. If a load resized or cleared
    // it before finding the damage, the checks at the end of the loop would fail.
    CImage<float> img(2, 2, 3);
    img.setPixel(1, 1, 2, 5.5f);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(loadMTX(img, path.c_str()), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(img.width(), 2);
    EXPECT_EQ(img.channels(), 3);
    EXPECT_EQ(img.getPixel(1, 1, 2), 5.5f);
  }
  // A damaged gzip stream: the bytes after the header are garbage.
  const std::string path = dir + "/garbage.mtx";
  deflateFile(path, good);
  Bytes z = readFile(path);
  // The first 20 bytes stay, so the file still starts as a gzip stream and the error arises while
  // unpacking. The mask is not zero, so every later byte changes.
  for (size_t i = 20; i < z.size(); ++i) z[i] ^= 0x5A;
  writeFile(path, z);
  CImage<unsigned char> img(1, 1, 1);
  EXPECT_EQ(loadMTX(img, path.c_str()), 0);
}

TEST(VisionIoMtxLayout, MessagesOfLoadAndSave) {
  const std::string dir = scratchDir();
  CImage<float> img(2, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(saveMTX(img, (dir + "/f.mtx").c_str()), 1);
  // The whole output is compared, so any added or reworded line fails here. The 32 is the depth of
  // the float pixels.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Saving 32 bit\nWriting MTX file finished.\n");
  CImage<unsigned char> back(1, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadMTX(back, (dir + "/f.mtx").c_str()), 1);
  // The depth shown is the one stored in the file, not the 8 bits of the image being filled.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Loading mtx\nVersion  1\nWidth    2\nHeight   1\nChannels 1\n Depth    32\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loadMTX(back, (dir + "/none/f.mtx").c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Loading mtx\n Can't open file\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(saveMTX(back, (dir + "/none/f.mtx").c_str()), 0);
  // Nothing comes before the message, so the save opens its file before it announces the depth.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Can't open file\n");
}

TEST(VisionIoMtxLayout, AFullDiskIsAFailedSave) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CImage<unsigned short> img = randomImage<unsigned short>(64, 64, 3, 5u);
  ::testing::internal::CaptureStdout();
  // /dev/full can be opened, but writing to it fails for lack of space, so the error shows up only
  // after the open has succeeded. Random pixels, 64 * 64 * 3 values of two bytes, keep gzip from
  // shrinking the data to almost nothing.
  EXPECT_EQ(saveMTX(img, "/dev/full"), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(" Can't write file"), std::string::npos);
}

TEST(VisionIoMtxLayout, PlanesWithoutPixelsLoadAtOnce) {
  const std::string path = scratchDir() + "/empty.mtx";
  Bytes infos(64 * 2, 0);
  // Width times height is 0, so the size limit is not exceeded and the file ends after the two
  // info blocks. The width is the largest 32-bit signed number: a loader stepping through the
  // columns would take about two billion empty turns.
  deflateFile(path, mtxContent(1, 0x7FFFFFFF, 0, 2, 8, infos));
  CImage<float> img(1, 1, 1);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loadMTX(img, path.c_str()), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(img.width(), 0x7FFFFFFF);
  EXPECT_EQ(img.height(), 0);
  EXPECT_EQ(img.channels(), 2);
}
