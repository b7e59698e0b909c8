// The GraphicsMagick path: PNG, JPEG, PPM and multi-frame files made by
// `gm convert` load with the picture's top row as the image's last row;
// saves in single, per-channel and stacked forms load back.
#include <gtest/gtest.h>

#include <cmath>

#include "CImageFileIO.h"
#include "io_test_util.h"
#include "test_images.h"

namespace {

// Binary PNM text: P5 (grey) or P6 (colour) with the first row on top.
void writePnm(const std::string& path, int w, int h, int samples, const std::function<int(int, int, int)>& value) {
  // The header gives 255 as the largest value, so each sample takes one byte.
  std::string s = std::string(samples == 1 ? "P5" : "P6") + "\n" + std::to_string(w) + " " + std::to_string(h) +
                  "\n255\n";
  // Rows are written top first with the samples of a pixel side by side. The cast keeps the low
  // eight bits, so values have to lie in 0 .. 255 to come back as they were given.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < samples; ++c) s.push_back(static_cast<char>(value(x, y, c)));
  writeFile(path, Bytes(s.begin(), s.end()));
}

// The remainder keeps the pattern within one byte: colour(3, 1, 2) is 180 + 100 + 70 = 350, which
// becomes 94. Channels of one pixel differ by 35 before the wrap, so swapped channels show up in a
// comparison.
int colour(int x, int y, int c) {
  return (x * 60 + y * 100 + c * 35) % 256;
}

// Loads with stdout captured, so that a test can check the messages along with the result. The
// text is fetched before returning because gtest allows one stdout capture at a time; a capture
// left open would break the next call. Without `out` the text is dropped.
template <typename T>
int load(CImage<T>& img, const std::string& path, std::string* out = nullptr, TDataFormat format = OTHER) {
  ::testing::internal::CaptureStdout();
  const int r = CImageFileIO<T>().load(img, path.c_str(), format);
  const std::string text = ::testing::internal::GetCapturedStdout();
  if (out) *out = text;
  return r;
}

// The counterpart of load, with stderr captured as well, since the save path reports its depth and
// branch there. Both captures end before the result is returned, whatever save answered. The file
// format argument stays OTHER; `type` alone chooses between single and stacked output.
template <typename T>
int save(CImage<T>& img, const std::string& path, TImageType type, std::string* out = nullptr,
         std::string* err = nullptr) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int r = CImageFileIO<T>().save(&img, path.c_str(), OTHER, type);
  const std::string e = ::testing::internal::GetCapturedStderr();
  const std::string text = ::testing::internal::GetCapturedStdout();
  if (out) *out = text;
  if (err) *err = e;
  return r;
}

class VisionIoMagick : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the bodies may rely on gm being there and
  // on `dir` being set.
  void SetUp() override {
    if (findTool("gm").empty()) GTEST_SKIP() << "outside tool gm absent";
    dir = scratchDir();
  }
  // The vector is taken by value, so putting the tool's name in front changes this copy only.
  // Tests compare the result with 0 before they load what gm should have written.
  int gm(std::vector<std::string> args) {
    args.insert(args.begin(), "gm");
    return runTool(args);
  }
  std::string dir;
};

}  // namespace

TEST_F(VisionIoMagick, ColourPngPpmAndJpegMadeByGmConvert) {
  writePnm(dir + "/c.ppm", 4, 2, 3, colour);
  ASSERT_EQ(gm({"convert", dir + "/c.ppm", dir + "/c.png"}), 0);
  ASSERT_EQ(gm({"convert", dir + "/c.ppm", dir + "/out.ppm"}), 0);
  // Both files come from the same source, so one set of expectations serves a PNG and a PPM
  // rewritten by gm.
  for (const char* name : {"c.png", "out.ppm"}) {
    SCOPED_TRACE(name);
    CImage<float> img(1, 1, 1);
    std::string out;
    ASSERT_EQ(load(img, dir + "/" + name, &out), 1);
    EXPECT_NE(out.find(" Image: " + dir + "/" + name + " found.\n Width : 4\n Height: 2\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(" Images: 1\n"), std::string::npos);
    ASSERT_EQ(img.channels(), 3);
    ASSERT_EQ(img.width(), 4);
    // The loop runs over the picture's rows from the top, while the image counts from the bottom,
    // hence 1 - y. The picture's top right red sample, colour(3, 0, 0) = 180, is therefore
    // expected at getPixel(3, 1, 0).
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(img.getPixel(x, 1 - y, c), static_cast<float>(colour(x, y, c)));
  }
  // JPEG: a smooth grey ramp survives the lossy coding to within a few levels.
  writePnm(dir + "/ramp.pgm", 16, 16, 1, [](int x, int y, int) { return 40 + 5 * x + 3 * y; });
  // The ramp runs from 40 to 40 + 75 + 45 = 160, so no value is near 0 or 255, where clipping
  // could hide a coding error.
  ASSERT_EQ(gm({"convert", "-quality", "100", dir + "/ramp.pgm", dir + "/ramp.jpg"}), 0);
  CImage<unsigned char> ramp(1, 1, 1);
  std::string out;
  ASSERT_EQ(load(ramp, dir + "/ramp.jpg", &out), 1);
  EXPECT_NE(out.find(" Type  : Grayscale\n"), std::string::npos) << out;
  ASSERT_EQ(ramp.channels(), 1);
  // A tolerance of 3 is less than the step of 5 between neighbouring columns, so a picture shifted
  // sideways by one pixel would still fail.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_NEAR(ramp.getPixel(x, 15 - y, 0), 40 + 5 * x + 3 * y, 3);
}

TEST_F(VisionIoMagick, FramesBecomeChannels) {
  // The term 10 * k makes the frames differ at every pixel, so a frame loaded twice or in the
  // wrong order is noticed.
  for (int k = 0; k < 3; ++k)
    writePnm(dir + "/g" + std::to_string(k) + ".pgm", 3, 2, 1, [k](int x, int y, int) { return 10 * k + 3 * x + y; });
  writePnm(dir + "/c0.ppm", 3, 2, 3, colour);
  // The second colour frame is the complement of the first, which tells channels 3 .. 5 apart from
  // 0 .. 2.
  writePnm(dir + "/c1.ppm", 3, 2, 3, [](int x, int y, int c) { return 255 - colour(x, y, c); });
  ASSERT_EQ(gm({"convert", dir + "/g0.pgm", dir + "/g1.pgm", dir + "/g2.pgm", dir + "/grey.tif"}), 0);
  ASSERT_EQ(gm({"convert", dir + "/c0.ppm", dir + "/c1.ppm", dir + "/colour.tif"}), 0);
  CImage<unsigned short> grey(1, 1, 1), rgb(1, 1, 1);
  std::string out;
  ASSERT_EQ(load(grey, dir + "/grey.tif", &out), 1);
  EXPECT_NE(out.find(" Images: 3\n"), std::string::npos);
  ASSERT_EQ(grey.channels(), 3);
  // Row 0 of the image is the picture's lower row, y = 1, so the pixel holds 10 * k + 3 * 2 + 1,
  // that is 7, 17 and 27. The 16-bit image receives the 8-bit levels unscaled.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(grey.getPixel(2, 0, k), 10 * k + 6 + 1) << k;
  ASSERT_EQ(load(rgb, dir + "/colour.tif"), 1);
  ASSERT_EQ(rgb.channels(), 6);
  // Frame f and sample c land in channel 3 * f + c. Channel 2 is the third sample of frame 0, 60 +
  // 70 = 130, and channel 5 the same sample of frame 1, 255 - 130 = 125.
  EXPECT_EQ(rgb.getPixel(1, 1, 2), colour(1, 0, 2));
  EXPECT_EQ(rgb.getPixel(1, 1, 5), 255 - colour(1, 0, 2));

  // Frames of other sizes than the first are refused.
  writePnm(dir + "/small.pgm", 2, 2, 1, [](int, int, int) { return 1; });
  ASSERT_EQ(gm({"convert", dir + "/g0.pgm", dir + "/small.pgm", dir + "/mixed.tif"}), 0);
  // Starting at 5 x 5, a size neither frame has, lets the width check below show that a refused
  // load did not resize the image. Frames count from 0, so the message names the second one,
  // small.pgm, as frame 1.
  CImage<unsigned char> mixed(5, 5, 1);
  ASSERT_EQ(load(mixed, dir + "/mixed.tif", &out), 0);
  EXPECT_NE(out.find("frame 1 is not of the first frame's size"), std::string::npos) << out;
  EXPECT_EQ(mixed.width(), 5);
}

TEST_F(VisionIoMagick, MonochromeAndUnknownTypes) {
  const std::string pbm = "P1\n4 2\n1 0 1 0\n0 0 1 1\n";
  writeFile(dir + "/m.pbm", Bytes(pbm.begin(), pbm.end()));
  CImage<float> mono(1, 1, 1);
  std::string out;
  ASSERT_EQ(load(mono, dir + "/m.pbm", &out), 1);
  EXPECT_NE(out.find(" Type  : Monochrome\n"), std::string::npos) << out;
  ASSERT_EQ(mono.channels(), 1);
  // In a PBM file 1 is black and 0 is white. The expected list starts with the file's last row, 0
  // 0 1 1, as 255 255 0 0, and then gives the first row, 1 0 1 0, as 0 255 0 255.
  EXPECT_EQ(rowsOf(mono), (std::vector<double>{255, 255, 0, 0, 0, 255, 0, 255}));

  // One red pixel and one grey pixel: making red transparent gives the PNG an opacity channel
  // while leaving a visible pixel. That picture type is reported by name and then refused, and the
  // 3 x 3 image keeps its size.
  writePnm(dir + "/t.ppm", 2, 1, 3, [](int x, int, int c) { return x == 0 ? (c == 0 ? 255 : 0) : 128; });
  ASSERT_EQ(gm({"convert", dir + "/t.ppm", "-transparent", "red", dir + "/alpha.png"}), 0);
  CImage<unsigned char> img(3, 3, 1);
  EXPECT_EQ(load(img, dir + "/alpha.png", &out), 0);
  EXPECT_NE(out.find(" Type  : Truecolor with opacity\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nCImageFileIO: Unknown type \n"), std::string::npos) << out;
  EXPECT_EQ(img.width(), 3);

  EXPECT_EQ(load(img, dir + "/missing.png", &out), 0);
  // rfind with position 0 matches at the start only, so the format line has to be the first
  // output, ahead of the failure to open.
  EXPECT_EQ(out.rfind("Format: png\nCan't open image " + dir + "/missing.png\n", 0), 0u) << out;

  // "[*]" is cut from the path, which keeps its final ".".
  ASSERT_EQ(gm({"convert", dir + "/t.ppm", "PNG:" + dir + "/stack."}), 0);
  // The file name has no extension to name a format, which is why gm was given the PNG: prefix.
  // The width of 2 is that of t.ppm, so the image was really replaced.
  ASSERT_EQ(load(img, dir + "/stack.[*]", &out), 1) << out;
  EXPECT_NE(out.find(" Image: " + dir + "/stack. found."), std::string::npos) << out;
  EXPECT_EQ(img.width(), 2);
}

TEST_F(VisionIoMagick, SinglePicturesAndOneFilePerChannel) {
  CImage<unsigned char> grey(5, 3, 1);
  // The values x * 50 + y reach 202 at most and differ at all 15 pixels, so a mirrored or shifted
  // picture cannot compare equal.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) grey.setPixel(x, y, 0, static_cast<unsigned char>(x * 50 + y));
  std::string out, err;
  ASSERT_EQ(save(grey, dir + "/a.png", SINGLE_IMAGE, &out, &err), 1);
  EXPECT_NE(out.find("Format: png\nWriting other \nSelected format: PNG: ("), std::string::npos) << out;
  EXPECT_NE(out.find("Readable = true, Writable = true\n Save format:\n Width : 5\n Height: 3\n"), std::string::npos)
      << out;
  // The expected text fixes MaxRGB at 255, GraphicsMagick's largest sample value when it is built
  // with 8-bit samples.
  EXPECT_NE(err.find("save OTHER, (1 channel or 3 channel single image), MaxRGB:255\n"), std::string::npos) << err;
  EXPECT_NE(err.find(": depth==8, width:5\n"), std::string::npos) << err;
  EXPECT_EQ(err.rfind("CImage: CImageFileIO:", 0), 0u);
  CImage<unsigned char> back(1, 1, 1);
  ASSERT_EQ(load(back, dir + "/a.png", &out), 1);
  EXPECT_NE(out.find(" Type  : Grayscale\n"), std::string::npos) << out;
  // No row is flipped here: save and load turn the picture opposite ways, so the rows come back in
  // the image's own order.
  EXPECT_EQ(rowsOf(back), rowsOf(grey));

  CImage<unsigned short> colour3 = randomImage<unsigned short>(4, 4, 3, 2u);
  // The random 16-bit values are cut to 0 .. 255 first, because only values in the byte range can
  // be expected back unscaled.
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) colour3.setPixel(x, y, c, static_cast<unsigned short>(colour3.getPixel(x, y, c) % 256));
  ASSERT_EQ(save(colour3, dir + "/rgb.ppm", SINGLE_IMAGE), 1);
  CImage<unsigned short> rgbBack(1, 1, 1);
  ASSERT_EQ(load(rgbBack, dir + "/rgb.ppm"), 1);
  ASSERT_EQ(rgbBack.channels(), 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(rowsOf(rgbBack, c), rowsOf(colour3, c)) << c;

  // Two channels make neither a grey nor a colour picture, so SINGLE_IMAGE writes one file per
  // channel. "_C0" and "_C1" go before the extension, and the plain name is not created.
  CImage<unsigned char> two = randomImage<unsigned char>(3, 2, 2, 4u);
  ASSERT_EQ(save(two, dir + "/t.png", SINGLE_IMAGE), 1);
  EXPECT_FALSE(fileExists(dir + "/t.png"));
  for (int c = 0; c < 2; ++c) {
    CImage<unsigned char> one(1, 1, 1);
    ASSERT_EQ(load(one, dir + "/t_C" + std::to_string(c) + ".png"), 1) << c;
    EXPECT_EQ(rowsOf(one), rowsOf(two, c));
  }
  // Another image type than the three: one channel is still one picture,
  // two channels write nothing and fail.
  EXPECT_EQ(save(grey, dir + "/five.png", static_cast<TImageType>(5)), 1);
  EXPECT_TRUE(fileExists(dir + "/five.png"));
  EXPECT_EQ(save(two, dir + "/five2.png", static_cast<TImageType>(5)), 0);
  EXPECT_FALSE(fileExists(dir + "/five2.png"));
  // Checking the "_C0" name as well shows that the one-file-per-channel route is not taken for
  // this type.
  EXPECT_FALSE(fileExists(dir + "/five2_C0.png"));
}

TEST_F(VisionIoMagick, StacksOfGreyAndColourFrames) {
  CImage<unsigned char> two = randomImage<unsigned char>(3, 2, 2, 8u);
  two.setChannelInfo("left eye", 0);
  two.setChannelInfo("right eye", 1);
  std::string out;
  ASSERT_EQ(save(two, dir + "/s.tif", GRAY_STACK, &out), 1);
  EXPECT_NE(out.find(" Building image stack. Object 0\n Building image stack. Object 1\n Writing file.\n"),
            std::string::npos)
      << out;
  CImage<unsigned char> back(1, 1, 1);
  ASSERT_EQ(load(back, dir + "/s.tif", &out), 1);
  EXPECT_NE(out.find(" Images: 2\n"), std::string::npos);
  ASSERT_EQ(back.channels(), 2);
  EXPECT_EQ(rowsOf(back, 1), rowsOf(two, 1));
  // The channel texts travel inside the TIFF file: `back` started without them, so "right eye" can
  // only come from the frame.
  EXPECT_STREQ(back.getChannelInfo(1), "right eye");
  // Neither 2 nor 4 is a multiple of 3, so the channels cannot be grouped into colour frames, and
  // the save has to stop before any file appears.
  for (int channels : {2, 4}) {
    CImage<unsigned char> img(2, 2, channels);
    ASSERT_EQ(save(img, dir + "/bad.tif", RGB_STACK, &out), 0);
    EXPECT_NE(out.find("Image must have n*3 channels!\n"), std::string::npos);
    EXPECT_FALSE(fileExists(dir + "/bad.tif"));
  }
  CImage<unsigned char> six = randomImage<unsigned char>(4, 3, 6, 12u);
  // Channel 3 is the first channel of the second colour frame, the place where that frame's text
  // is expected after loading.
  six.setChannelInfo("frame one", 3);
  ASSERT_EQ(save(six, dir + "/six.tif", RGB_STACK), 1);
  CImage<unsigned char> sixBack(1, 1, 1);
  ASSERT_EQ(load(sixBack, dir + "/six.tif", &out), 1);
  ASSERT_EQ(sixBack.channels(), 6);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(rowsOf(sixBack, c), rowsOf(six, c)) << c;
  EXPECT_STREQ(sixBack.getChannelInfo(3), "frame one");
}

TEST_F(VisionIoMagick, ValuesBeyondTheByteRangeAreDividedBy254) {
  CImage<float> img(4, 1, 1);
  // The values lie on both sides of the 0 .. 254 range: -1 is clamped to 0 and 300 to full level,
  // while 254 already reaches 255.
  const float values[4] = {-1.0f, 127.0f, 254.0f, 300.0f};
  for (int x = 0; x < 4; ++x) img.setPixel(x, 0, 0, values[x]);
  std::string err;
  ASSERT_EQ(save(img, dir + "/wide.png", SINGLE_IMAGE, nullptr, &err), 1);
  EXPECT_NE(err.find(": depth>8, width:4\n"), std::string::npos) << err;
  CImage<float> back(1, 1, 1);
  ASSERT_EQ(load(back, dir + "/wide.png"), 1);
  const float expected[4] = {0.0f, 128.0f, 255.0f, 255.0f};  // 127 / 254 * 255 = 127.5
  // 127 maps to 127.5, halfway between two byte levels. The tolerance of 1 accepts either
  // rounding.
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(back.getPixel(x, 0, 0), expected[x], 1.0f) << x;

  // Within 0 .. 255 a float image is divided by 255 and comes back exactly.
  CImage<float> inRange(3, 1, 1);
  inRange.setPixel(0, 0, 0, 0.0f);
  inRange.setPixel(1, 0, 0, 100.0f);
  inRange.setPixel(2, 0, 0, 255.0f);
  ASSERT_EQ(save(inRange, dir + "/narrow.png", SINGLE_IMAGE), 1);
  ASSERT_EQ(load(back, dir + "/narrow.png"), 1);
  EXPECT_EQ(rowsOf(back), (std::vector<double>{0, 100, 255}));
}

TEST_F(VisionIoMagick, UnknownFormatsAndEmptyImagesWriteNothing) {
  CImage<unsigned char> img(2, 2, 1);
  std::string out;
  EXPECT_EQ(save(img, dir + "/a.nosuchformat", SINGLE_IMAGE, &out), 0);
  EXPECT_NE(out.find(" Unknown image format \"nosuchformat\""), std::string::npos) << out;
  EXPECT_EQ(save(img, dir + "/noextension", SINGLE_IMAGE, &out), 0);
  // The extension has 16 letters, one more than the limit named in the message.
  EXPECT_EQ(save(img, dir + "/a.abcdefghijklmnop", SINGLE_IMAGE, &out), 0);
  EXPECT_NE(out.find("Extension longer than 15"), std::string::npos) << out;
  // With no channels a stack would have no frames; the save fails and leaves no empty file behind.
  CImage<unsigned char> none(2, 2, 0);
  EXPECT_EQ(save(none, dir + "/none.png", GRAY_STACK, &out), 0);
  EXPECT_FALSE(fileExists(dir + "/none.png"));
  // Here the format is known and the image is valid, so the failure comes from the directory that
  // does not exist.
  EXPECT_EQ(save(img, dir + "/missing/dir/a.png", SINGLE_IMAGE, &out), 0);
  EXPECT_NE(out.find(" Cannot write to file " + dir + "/missing/dir/a.png\n"), std::string::npos) << out;
}
