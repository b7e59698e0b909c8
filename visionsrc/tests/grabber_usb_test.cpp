// The webcam grabber against recorded YUV 4:2:0 sources: the name check, the
// size the camera reports, the four layouts against a reference written here,
// odd heights, size warnings and the objects that hold no share of a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "CException.h"
#include "CImageUSBGrab.h"
#include "grabber_test_util.h"
#include "pixel_traits.h"

namespace {

// Luminance by column pairs: 16, 235, 10, 20; U 128; V 128 in the left half
// of the chroma columns, 128 + the chroma row in the right half.
const unsigned char kY[4] = {16, 235, 10, 20};

// The default name is the one the grabber accepts. With a single recorded frame, each grab sees
// the same samples and can be compared with fixed values.
vflt::Source Cam(int w = 160, int h = 120, const std::string& settings = "", const char* name = "Philips 740 webcam") {
  vflt::Source s;
  s.palette = VIDEO_PALETTE_YUV420P;
  s.width = w;
  s.height = h;
  s.count = 1;
  s.settings = std::string("name ") + name + "\nrate 100\n" + settings;
  // w is captured by value because the returned source calls this function after Cam has ended.
  s.pixel = [w](int, int plane, int x, int y) {
    if (plane == 0) return kY[(x / 2) % 4];
    if (plane == 1) return static_cast<unsigned char>(128);
    // Chroma planes are w / 2 wide, so w / 4 is their middle column. At height 120 the last chroma
    // row is 59 and V reaches 187.
    return static_cast<unsigned char>(x < w / 4 ? 128 : 128 + y);
  };
  return s;
}

// Pseudo-random samples in every plane.
vflt::Source Noise(int w, int h) {
  vflt::Source s = Cam(w, h);
  // The frame number is ignored and the result depends on plane and position alone, so Reference
  // can call the function again and get the recorded sample. Unsigned arithmetic keeps the
  // overflow well defined.
  s.pixel = [](int, int plane, int x, int y) {
    unsigned v = static_cast<unsigned>(x * 7919 + y * 104729 + plane * 1299709);
    v ^= v >> 7;
    v *= 2654435761u;
    return static_cast<unsigned char>(v >> 24);
  };
  return s;
}

std::string Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const CException& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// Layouts 0 and 3 by the formulas, pixel (x, y) of the frame.
template <typename T>
void Reference(const vflt::Source& s, int x, int y, T out[6]) {
  const int w = s.width, h = s.height;
  // An odd height shifts the pairing by a row: at h = 21, row 0 uses chroma row 0 and rows 1 and 2
  // use row 1. Rows 19 and 20 would reach 10 and are held at the last row, 9. At width 37, column
  // 36 is held at chroma column 17.
  int cy = std::min(h % 2 ? (y + 1) / 2 : y / 2, h / 2 - 1), cx = std::min(x / 2, w / 2 - 1);
  float Y = s.pixel(0, 0, x, y) - 16.0f, U = s.pixel(0, 1, cx, cy) - 128.0f, V = s.pixel(0, 2, cx, cy) - 128.0f;
  auto clamp = [](float v) {
    // Colours are limited to 0 to 255 for every pixel type, 16 bits included. Integer types then
    // drop the fraction, while float keeps it.
    v = std::min(255.0f, std::max(0.0f, v));
    if constexpr (std::is_same_v<T, float>)
      return v;
    else
      return static_cast<T>(static_cast<int>(v));
  };
  // The first three values wrap instead of being clamped: a luminance of 10 gives -6, which is 250
  // in a byte and 65530 in 16 bits.
  out[0] = wrapPixel<T>(Y);
  out[1] = wrapPixel<T>(U);
  out[2] = wrapPixel<T>(V);
  out[3] = clamp(Y + 1.402f * V);
  out[4] = clamp(Y - 0.7141f * V - 0.3441f * U);
  out[5] = clamp(Y + 1.772f * U);
}

class UsbGrab : public gt::Sources {};

TEST_F(UsbGrab, OnlyTheNamedCameraIsOpened) {
  // A different name, one letter too many and one too few: the name has to match as a whole, not
  // just by its beginning.
  for (const char* name : {"TV card", "Philips 740 webcamX", "Philips 740 webca"}) {
    Serve(0, Cam(160, 120, "", name));
    testing::internal::CaptureStderr();
    // The constructor only warns, so an object exists that holds no share of the device; its grab
    // and setsize then throw. A device number out of range throws from the constructor itself.
    CImageUSBGrab g;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(std::string("Wrong hardware (") + name +
                                                          ") at /dev/video0, change and open again before use\n"),
              std::string::npos);
    EXPECT_EQ(usbvflg_opencount[0], 0);
    EXPECT_EQ(usbvflg_fd[0], -1);
    CImage<float> img(1, 1, 1);
    EXPECT_EQ(Thrown([&] { g.grab(&img, 0); }), "vfl: /dev/video0 was not opened by this grabber\n");
    EXPECT_EQ(Thrown([&] { g.setsize(80, 60); }), "vfl: /dev/video0 was not opened by this grabber\n");
  }
  ServePath(1, Dir() + "/none");
  testing::internal::CaptureStderr();
  {
    CImageUSBGrab g(160, 120, 1);
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Couldn't open device /dev/video1: (No such file or directory) try again before use\n"),
            std::string::npos);
  EXPECT_EQ(Thrown([] { CImageUSBGrab g(160, 120, 9); }), "vfl: no device 9 (0 to 3)\n");
}

TEST_F(UsbGrab, TheFourLayouts) {
  Serve(0, Cam());
  usbvflg_verbosity = 1;
  testing::internal::CaptureStderr();
  CImageUSBGrab g;
  usbvflg_verbosity = 0;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vfl_USB(dev0):actual size is 160x120 (28800 bytes)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("current framerate: 15 fps\n"), std::string::npos) << err;
  EXPECT_EQ(g.iWidth, 160);
  EXPECT_EQ(g.iHeight, 120);
  const int H = 120;
  // Frame columns 0, 2, 4, 6 hold Y = 16, 235, 10, 20; the image's last row
  // is the frame's first.
  CImage<float> f(1, 1, 1);
  g.grab(&f, 0);
  ASSERT_EQ(f.channels(), 3);
  EXPECT_EQ(f.width(), 160);
  EXPECT_STREQ(f.getChannelInfo(0), "R");
  EXPECT_STREQ(f.getChannelInfo(2), "B");
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(f.getPixel(0, H - 1, c), 0.0f);
    // The left half has no chroma, so red, green and blue all equal the luminance less 16: 235 -
    // 16 = 219.
    EXPECT_EQ(f.getPixel(2, H - 1, c), 219.0f);
  }
  CImage<unsigned char> b(1, 1, 1);
  g.grab(&b, 1);
  EXPECT_EQ(b.width(), 80);
  EXPECT_EQ(b.height(), 60);
  EXPECT_STREQ(b.getChannelInfo(0), "Y+16");
  EXPECT_STREQ(b.getChannelInfo(1), "U+128");
  EXPECT_STREQ(b.getChannelInfo(2), "V+128");
  // Layout 1 has half the size, so its column 1 is frame column 2 with luminance 235. Bytes keep
  // the recorded offsets; the float image below has them subtracted, giving 219 and 0.
  EXPECT_EQ(b.getPixel(1, 59, 0), 235);
  EXPECT_EQ(b.getPixel(1, 59, 1), 128);
  g.grab(&f, 1);
  EXPECT_STREQ(f.getChannelInfo(0), "Y");
  EXPECT_STREQ(f.getChannelInfo(1), "U");
  EXPECT_EQ(f.getPixel(1, 59, 0), 219.0f);
  EXPECT_EQ(f.getPixel(1, 59, 1), 0.0f);
  EXPECT_EQ(f.getPixel(79, 0, 2), 59.0f);  // V' of chroma row 59, the image's top row
  g.grab(&f, 2);
  EXPECT_STREQ(f.getChannelInfo(1), "~r");
  EXPECT_EQ(f.getPixel(3, 59, 0), 20.0f);
  // Without chroma the two ratios do not depend on brightness: luminance 20 gives 1 / 3.492 here,
  // just as 235 does two lines on. In a byte image the fraction is cut to 0.
  EXPECT_EQ(f.getPixel(3, 59, 1), 0.28636885f);
  EXPECT_EQ(f.getPixel(3, 59, 2), 0.28636885f);
  EXPECT_FLOAT_EQ(f.getPixel(1, 59, 1), 1.0f / 3.492f);  // Y' 219, U' = V' = 0
  g.grab(&b, 2);
  EXPECT_EQ(b.getPixel(3, 59, 1), 0);
  g.grab(&b, 3);
  ASSERT_EQ(b.channels(), 6);
  // Layout 3 carries both sets at full size: channels 0 to 2 may wrap, while the colours start at
  // channel 3.
  EXPECT_EQ(b.getPixel(4, H - 1, 0), 250);  // 10 - 16 modulo 256
  EXPECT_STREQ(b.getChannelInfo(3), "R");
  CImage<unsigned short> s(1, 1, 1);
  g.grab(&s, 3);
  EXPECT_EQ(s.getPixel(4, H - 1, 0), 65530);
  EXPECT_EQ(s.getPixel(2, H - 1, 3), 219);
  g.grab(&f, 3);
  EXPECT_EQ(f.getPixel(4, H - 1, 0), -6.0f);
  EXPECT_EQ(f.getPixel(159, 0, 2), 59.0f);
  testing::internal::CaptureStderr();
  // An unknown layout is reported on stderr and leaves an image without channels, but it does not
  // throw and still returns the time.
  float t = g.grab(&f, 7);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("USBgrab: error: wrong colorspace (7)\n"), std::string::npos);
  EXPECT_EQ(f.channels(), 0);
  EXPECT_GT(t, 0.0f);
}

// Every pixel against the formulas, for every pixel type; an odd height
// repeats the last chroma row.
template <typename T>
void CheckAgainstReference(CImageUSBGrab& g, const vflt::Source& src) {
  CImage<T> img(1, 1, 1);
  for (int layout : {0, 3}) {
    // The first grab of a layout may warn about the image size; capturing stderr keeps that out of
    // the test output.
    testing::internal::CaptureStderr();
    g.grab(&img, layout);
    testing::internal::GetCapturedStderr();
    const int w = src.width, h = src.height;
    ASSERT_EQ(img.width(), w);
    ASSERT_EQ(img.height(), h);
    int bad = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        T want[6];
        Reference<T>(src, x, y, want);
        for (int c = 0; c < img.channels(); ++c) {
          // The reference holds luminance and chroma first and the colours from index 3. Layout 0
          // has the colours alone, so its channel 0 is compared with entry 3.
          T got = img.getPixel(x, h - 1 - y, c), exp = want[layout == 0 ? c + 3 : c];
          // bad counts mismatches only, and the first five per layout are reported. The unary plus
          // prints a byte as a number and not as a character.
          if (got != exp && bad++ < 5) ADD_FAILURE() << "layout " << layout << " (" << x << ", " << y << ") " << c
                                                     << ": " << +got << " != " << +exp;
        }
      }
  }
}

TEST_F(UsbGrab, EveryPixelOfOddSizesAsTheFormulasSay) {
  vflt::Source src = Noise(37, 21);
  Serve(2, src);
  CImageUSBGrab g(37, 21, 2);
  ASSERT_EQ(g.iHeight, 21);
  CheckAgainstReference<unsigned char>(g, src);
  CheckAgainstReference<unsigned short>(g, src);
  CheckAgainstReference<float>(g, src);
}

TEST_F(UsbGrab, SizeWarningsSharingAndTheEnd) {
  Serve(1, Cam(64, 49, "end 40\n"));
  CImageUSBGrab g(64, 49, 1);
  CImage<float> img(1, 1, 1);
  // Tells whether a grab had to change the size of img. The image is shared by the calls, so the
  // result depends on the grab before it.
  auto warned = [&](int layout) {
    testing::internal::CaptureStderr();
    g.grab(&img, layout);
    return testing::internal::GetCapturedStderr().find("USBgrab: warning wrong imagesize") != std::string::npos;
  };
  EXPECT_TRUE(warned(0));
  EXPECT_FALSE(warned(0));
  EXPECT_TRUE(warned(1));
  EXPECT_EQ(img.height(), 24);
  EXPECT_TRUE(warned(1));  // twice 24 is not 49
  testing::internal::CaptureStderr();
  CImageUSBGrab second(32, 24, 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("vfl: Warning changing size for grabber device /dev/video1 \n"),
            std::string::npos);
  EXPECT_EQ(usbvflg_opencount[1], 2);
  EXPECT_EQ(second.iWidth, 64);  // the window the camera reports
  g.grab(&img, 0);
  EXPECT_EQ(img.width(), 32);  // the capture size applies to every object
  EXPECT_EQ(img.height(), 24);
  EXPECT_EQ(Thrown([&] { g.setsize(1, 1); }), "(nothing thrown)");
  // Size 1x1 is accepted as a capture size, but layout 1 halves it and no pixel would be left.
  EXPECT_EQ(Thrown([&] { g.grab(&img, 1); }), "USBgrab: a frame of 1x1 cannot be converted\n");
  std::string msg = "(nothing thrown)";
  testing::internal::CaptureStderr();
  // Layout 7 is used because it converts nothing and so does not throw for the 1x1 frame. The loop
  // can then end only with the end of the capture, within 60 grabs.
  for (int i = 0; i < 60 && msg == "(nothing thrown)"; ++i) msg = Thrown([&] { second.grab(&img, 7); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(msg, "vfl: the capture of /dev/video1 has ended\n");
}

}  // namespace
