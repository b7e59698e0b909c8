// CImageFileIO: format by value and by extension, refused formats and paths,
// and multi-page TIFF files made by GraphicsMagick and tiffcp read through
// libtiff.
#include <gtest/gtest.h>

#include "CImageFileIO.h"
#include "CImageFormats.h"
#include "io_test_util.h"
#include "test_images.h"

namespace {

// A binary PGM of w x h grey values, the first row on top.
void writePgm(const std::string& path, int w, int h, const std::function<int(int, int)>& value) {
  // The header announces 255 as the largest value, so value() must stay within 0 to 255; each
  // result is stored as one byte after it.
  std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.push_back(static_cast<char>(value(x, y)));
  writeFile(path, Bytes(s.begin(), s.end()));
}

// Quiet calls: the operations report on standard output.
template <typename T>
int quietLoad(CImage<T>& img, const std::string& path, TDataFormat f, std::string* out = nullptr) {
  ::testing::internal::CaptureStdout();
  // GoogleTest allows one capture of a stream at a time, so each capture must be fetched before
  // the next begins. Standard error is not caught here; a test that expects messages there
  // captures it around the call.
  const int r = CImageFileIO<T>().load(img, path.c_str(), f);
  const std::string text = ::testing::internal::GetCapturedStdout();
  if (out) *out = text;
  return r;
}

// Saves like quietLoad loads, but also catches standard error and throws that text away. The
// return value is the status of save, 1 for success and 0 for failure.
template <typename T>
int quietSave(CImage<T>& img, const std::string& path, TDataFormat f, TImageType t = SINGLE_IMAGE,
              std::string* out = nullptr) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int r = CImageFileIO<T>().save(&img, path.c_str(), f, t);
  ::testing::internal::GetCapturedStderr();
  const std::string text = ::testing::internal::GetCapturedStdout();
  if (out) *out = text;
  return r;
}

}  // namespace

TEST(VisionIoFileIo, ExtensionsChooseTheFormat) {
  const std::string dir = scratchDir();
  CImage<unsigned short> img = randomImage<unsigned short>(4, 3, 2, 21u);
  std::string out;
  ASSERT_EQ(quietSave(img, dir + "/a.mtx", OTHER, SINGLE_IMAGE, &out), 1);
  EXPECT_EQ(out, "Format: mtx\n");
  ASSERT_EQ(quietSave(img, dir + "/a.gipl", OTHER), 1);
  CImage<unsigned short> viaMtx(1, 1, 1), viaGipl(1, 1, 1);
  // Loading with the format named outright proves what the extension chose when saving: each file
  // is readable as the type its ending stands for.
  ASSERT_EQ(quietLoad(viaMtx, dir + "/a.mtx", MTX), 1);
  ASSERT_EQ(quietLoad(viaGipl, dir + "/a.gipl", GIPL), 1);
  EXPECT_EQ(rowsOf(viaMtx, 1), rowsOf(img, 1));
  EXPECT_EQ(rowsOf(viaGipl, 1), rowsOf(img, 1));

  CImage<unsigned short> back(1, 1, 1);
  ASSERT_EQ(quietLoad(back, dir + "/a.mtx", OTHER, &out), 1);
  // rfind with start 0 can match only at the very beginning, so this tests for a prefix and
  // tolerates further output after it.
  EXPECT_EQ(out.rfind("Format: mtx\nLoading mtx\n", 0), 0u) << out;
  ASSERT_EQ(quietLoad(back, dir + "/a.gipl", OTHER, &out), 1);
  EXPECT_EQ(out.rfind("Format: gipl\n Reading GIPL volume (size: 4x3x2).\n", 0), 0u) << out;
  // Case matters: .MTX goes to GraphicsMagick, which knows no such content.
  std::filesystem::copy_file(dir + "/a.mtx", dir + "/b.MTX");
  CImage<unsigned short> untouched(2, 2, 1);
  EXPECT_EQ(quietLoad(untouched, dir + "/b.MTX", OTHER, &out), 0);
  EXPECT_EQ(out.rfind("Format: MTX\nCan't open image " + dir + "/b.MTX\n", 0), 0u) << out;
  // A load that fails leaves the image as it was, still 2 wide.
  EXPECT_EQ(untouched.width(), 2);

  // .lan: a one-band LAN file.
  Bytes lan(128, 0);
  // The 128-byte header holds the band count at offset 8, the width 2 at 16 and the height 1 at
  // 20, low byte first. The two pixels 9 and 8 follow directly.
  std::memcpy(lan.data(), "HEAD74", 6);
  putLE16(lan, 8, 1);
  putLE32(lan, 16, 2);
  putLE32(lan, 20, 1);
  lan.push_back(9);
  lan.push_back(8);
  writeFile(dir + "/c.lan", lan);
  CImage<unsigned char> band(1, 1, 1);
  ASSERT_EQ(quietLoad(band, dir + "/c.lan", OTHER, &out), 1);
  EXPECT_EQ(out.rfind("Format: lan\n-------------------\n", 0), 0u);
  EXPECT_EQ(band.getPixel(1, 0, 0), 8);
  ASSERT_EQ(quietLoad(band, dir + "/c.lan", LAN), 1);
}

TEST(VisionIoFileIo, FormatsThatWriteOrReadNothingFail) {
  const std::string dir = scratchDir();
  CImage<unsigned char> img(2, 2, 1);
  // TIFF and LAN can be loaded but not saved. The call reports 0, and no file may be left behind.
  EXPECT_EQ(quietSave(img, dir + "/a.tif", TIFF), 0);
  EXPECT_EQ(quietSave(img, dir + "/a.lan", LAN), 0);
  // The extension does not rescue an unknown format value: a path ending in .mtx is refused all
  // the same.
  EXPECT_EQ(quietSave(img, dir + "/a.mtx", static_cast<TDataFormat>(7)), 0);
  EXPECT_FALSE(fileExists(dir + "/a.tif"));
  EXPECT_FALSE(fileExists(dir + "/a.lan"));
  EXPECT_FALSE(fileExists(dir + "/a.mtx"));
  ASSERT_EQ(quietSave(img, dir + "/a.mtx", MTX), 1);
  CImage<unsigned char> back(3, 3, 3);
  EXPECT_EQ(quietLoad(back, dir + "/a.mtx", static_cast<TDataFormat>(9)), 0);
  EXPECT_EQ(back.width(), 3);
  EXPECT_EQ(CImageFileIO<unsigned char>().save(nullptr, (dir + "/n.mtx").c_str(), MTX, SINGLE_IMAGE), 0);
}

TEST(VisionIoFileIo, PathsOfMoreThan255CharactersAreRefused) {
  const std::string dir = scratchDir();
  CImage<float> img(2, 1, 1);
  const std::string base = dir + "/";
  // The lengths below are unsigned, so a base longer than 251 would make the subtraction wrap to a
  // huge number. This stops the test before that.
  ASSERT_LT(base.size(), 200u);
  // The 4 is the length of .mtx, which brings the path to exactly 255 characters, the longest one
  // accepted.
  const std::string longest = base + std::string(255 - base.size() - 4, 'p') + ".mtx";
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(quietSave(img, longest, MTX), 1);
  CImage<float> back(1, 1, 1);
  EXPECT_EQ(quietLoad(back, longest, MTX), 1);
  // One character more is too long for both saving and loading, and the refused save creates no
  // file.
  const std::string tooLong = base + std::string(256 - base.size() - 4, 'p') + ".mtx";
  std::string out;
  EXPECT_EQ(quietSave(img, tooLong, MTX, SINGLE_IMAGE, &out), 0);
  EXPECT_NE(out.find("longer than 255"), std::string::npos);
  EXPECT_EQ(quietLoad(back, tooLong, MTX), 0);
  EXPECT_FALSE(fileExists(tooLong));
}

TEST(VisionIoFileIoTiff, PagesMadeByOutsideToolsBecomeChannels) {
  REQUIRE_TOOL("gm");
  REQUIRE_TOOL("tiffcp");
  const std::string dir = scratchDir();
  // Width and height differ, so swapped axes would show. Seven rows in strips of three give strips
  // of 3, 3 and 1 rows.
  const int w = 5, h = 7;
  auto page0 = [](int x, int y) { return x * 10 + y; };
  // The values stay between 158 and 200, while page0 stays between 0 and 46. Both fit in a byte,
  // and pages in the wrong order could not go unnoticed.
  auto page1 = [](int x, int y) { return 200 - x * 3 - y * 5; };
  writePgm(dir + "/p0.pgm", w, h, page0);
  writePgm(dir + "/p1.pgm", w, h, page1);
  // Longer than the 64 characters a channel info holds, so the cut shows when the comment is read
  // back.
  const std::string described(70, 'd');
  ASSERT_EQ(runTool({"gm", "convert", "-comment", "first page", dir + "/p0.pgm", dir + "/p0.tif"}), 0);
  ASSERT_EQ(runTool({"gm", "convert", dir + "/p1.pgm", dir + "/p1.tif"}), 0);
  ASSERT_EQ(runTool({"gm", "convert", "-comment", described, dir + "/p1.pgm", dir + "/p2.tif"}), 0);
  // Three rows per strip, LZW: the last strip is short.
  ASSERT_EQ(runTool({"tiffcp", "-r", "3", "-c", "lzw", dir + "/p0.tif", dir + "/p1.tif", dir + "/p2.tif",
                     dir + "/pages.tif"}),
            0);
  CImage<float> f(1, 1, 1);
  CImage<unsigned char> b(1, 1, 1);
  ASSERT_EQ(quietLoad(f, dir + "/pages.tif", TIFF), 1);
  ASSERT_EQ(quietLoad(b, dir + "/pages.tif", TIFF), 1);
  ASSERT_EQ(f.width(), w);
  ASSERT_EQ(f.height(), h);
  ASSERT_EQ(f.channels(), 3);
  // The comment stored with a page becomes the info of its channel, and a page without one keeps
  // the default text.
  EXPECT_STREQ(f.getChannelInfo(0), "first page");
  EXPECT_STREQ(f.getChannelInfo(1), "No info");
  EXPECT_EQ(std::string(f.getChannelInfo(2)), std::string(64, 'd'));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row 0 is the picture's bottom row.
      ASSERT_EQ(f.getPixel(x, y, 0), page0(x, h - 1 - y)) << x << "," << y;
      ASSERT_EQ(b.getPixel(x, y, 1), page1(x, h - 1 - y)) << x << "," << y;
      ASSERT_EQ(b.getPixel(x, y, 2), page1(x, h - 1 - y));
    }
  // Under OTHER the same file goes through GraphicsMagick: one grey frame per page.
  CImage<unsigned char> viaMagick(1, 1, 1);
  ASSERT_EQ(quietLoad(viaMagick, dir + "/pages.tif", OTHER), 1);
  ASSERT_EQ(viaMagick.channels(), 3);
  // Both ways of reading give the same rows, so the GraphicsMagick path also puts the bottom row
  // first.
  EXPECT_EQ(rowsOf(viaMagick, 1), rowsOf(b, 1));
}

TEST(VisionIoFileIoTiff, PagesThatAreNotEightBitGreyOrLargerThanTheLastAreRefused) {
  REQUIRE_TOOL("gm");
  const std::string dir = scratchDir();
  writePgm(dir + "/g.pgm", 4, 3, [](int x, int y) { return x + y; });
  writePgm(dir + "/big.pgm", 6, 3, [](int x, int y) { return x * y; });
  writePgm(dir + "/small.pgm", 2, 2, [](int x, int y) { return 50 + x + 2 * y; });
  // Twelve bytes are 2 * 2 pixels with three colour samples each.
  std::string ppm = "P6\n2 2\n255\n" + std::string(12, '\x40');
  writeFile(dir + "/c.ppm", Bytes(ppm.begin(), ppm.end()));
  ASSERT_EQ(runTool({"gm", "convert", dir + "/c.ppm", "-type", "TrueColor", dir + "/rgb.tif"}), 0);
  ASSERT_EQ(runTool({"gm", "convert", dir + "/g.pgm", "-depth", "16", dir + "/sixteen.tif"}), 0);
  // The last page sets the size of the image. Here the first page is 6 wide and the last only 4,
  // so it cannot fit; in the file made next, the first page is the smaller one.
  ASSERT_EQ(runTool({"gm", "convert", dir + "/big.pgm", dir + "/g.pgm", dir + "/larger_first.tif"}), 0);
  ASSERT_EQ(runTool({"gm", "convert", dir + "/small.pgm", dir + "/g.pgm", dir + "/smaller_first.tif"}), 0);
  for (const char* name : {"rgb.tif", "sixteen.tif", "larger_first.tif"}) {
    SCOPED_TRACE(name);
    // The 16-bit and larger-first pages are 3 rows high, so a height that is still 2 after the
    // call shows that the refusal came before any resize.
    CImage<unsigned char> img(1, 2, 1);
    std::string out;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(quietLoad(img, dir + "/" + name, TIFF, &out), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(" Unsupported TIFF page"), std::string::npos) << out;
    EXPECT_EQ(img.height(), 2);
  }
  // A smaller page fills its corner of the last page's size.
  CImage<unsigned char> img(1, 1, 1);
  ASSERT_EQ(quietLoad(img, dir + "/smaller_first.tif", TIFF), 1);
  ASSERT_EQ(img.width(), 4);
  ASSERT_EQ(img.channels(), 2);
  // The small page holds 50 + x + 2 * y. Its lower row, y = 1, becomes row 0, which gives 52, and
  // its upper row becomes row 1, which ends with 51.
  EXPECT_EQ(img.getPixel(0, 0, 0), 52);  // bottom row of the 2 x 2 page
  EXPECT_EQ(img.getPixel(1, 1, 0), 51);
  // This pixel lies outside the small page and must be zero, not left over from other data.
  EXPECT_EQ(img.getPixel(3, 2, 0), 0);
  // Channel 1 is the 4 by 3 page with values x + y; its bottom row is y = 2, so 3 + 2 = 5.
  EXPECT_EQ(img.getPixel(3, 0, 1), 5);

  std::string out;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(quietLoad(img, dir + "/missing.tif", TIFF, &out), 0);
  ::testing::internal::GetCapturedStderr();
  // A file that cannot be opened is reported through the return value, with nothing on standard
  // output.
  EXPECT_EQ(out, "");
}

// A page of 60000 x 60000 pixels announced by a file of 122 bytes: refused
// before anything is allocated for it.
TEST(VisionIoFileIoTiff, SizesTheFileCannotHoldAreRefused) {
  const std::string path = scratchDir() + "/huge.tif";
  // II marks little-endian order, 42 identifies a TIFF file, and the 8 is the offset of the first
  // directory, right behind this header.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // Writes the low byte first and expects a value of at most 65535. put32 uses it twice, low half
  // first.
  auto put16 = [&](unsigned v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
  auto put32 = [&](unsigned long v) { put16(v & 0xFFFF), put16(v >> 16); };
  // Each row is tag, field type and value. Type 4 is a 32-bit number and type 3 a 16-bit one.
  // Width and height are 60000, but the single strip claims just 8 bytes at offset 110.
  const unsigned long entries[][3] = {{256, 4, 60000}, {257, 4, 60000}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                      {273, 4, 110},   {277, 3, 1},     {278, 4, 60000}, {279, 4, 8}};
  // The directory starts with its number of entries, which must match the table above.
  put16(9);
  for (const auto& e : entries) {
    put16(static_cast<unsigned>(e[0]));
    put16(static_cast<unsigned>(e[1]));
    put32(1);
    // The value field of an entry is always four bytes. A 16-bit value takes the first two and
    // needs two zero bytes after it, or all later entries would shift.
    if (e[1] == 3) put16(static_cast<unsigned>(e[2])), put16(0);
    else put32(e[2]);
  }
  put32(0);
  // Header 8, count 2, nine entries of 12 and the closing 4 already make 122 bytes, so this pins
  // the size without adding any.
  b.resize(122, 0);
  writeFile(path, b);
  CImage<unsigned char> img(1, 2, 1);
  std::string out;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(quietLoad(img, path, TIFF, &out), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find(" Unsupported TIFF file"), std::string::npos) << out;
  EXPECT_EQ(img.height(), 2);
}
