// The TV grabber against recorded BGR24 sources: sizes, row order, sharing
// of a device, size changes, the newest frame, time stamps, teardown and the
// failures of the device and of its capture thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "CException.h"
#include "CImageTVGrab.h"
#include "grabber_test_util.h"

namespace {

// Recorded frame k of 20 x 15: blue k, green 10 x, red 10 y.
vflt::Source Tv(const std::string& settings = "") {
  vflt::Source s;
  s.width = 20;
  s.height = 15;
  // Frame numbers below 250 fit a byte, so the blue value identifies a frame. The other two
  // colours reach at most 190 and 140 and do not wrap either.
  s.count = 250;
  // Extra settings are appended last, so a test can follow a default with its own value, as
  // "channels 1" does after "channels 2".
  s.settings = "name TV card\nchannels 2\nrate 100\n" + settings;
  s.pixel = [](int k, int c, int x, int y) { return static_cast<unsigned char>(c == 0 ? k : c == 1 ? 10 * x : 10 * y); };
  return s;
}

// The recorded frame number of a grabbed image, or -1 when a pixel is not the
// recorded one at the image's size (rows bottom-up, or mirrored top-down).
int FrameOf(const CImage<unsigned char>& img, bool mirror = false) {
  const int W = img.width(), H = img.height();
  if (img.channels() != 3) return -1;
  // The number is read from one pixel and then required of all others, so an image mixed from two
  // frames gives -1.
  int k = img.getPixel(0, 0, 2);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Maps recorded position (X, Y) to the image. The frame's top left corner is at (0, H - 1)
      // normally and at (W - 1, 0) when mirrored.
      int x = mirror ? W - 1 - X : X, y = mirror ? Y : H - 1 - Y;
      // Scaling repeats the nearest recorded sample by integer division: at width 200, columns 0
      // to 9 all show recorded column 0.
      if (img.getPixel(x, y, 0) != 10 * (Y * 15 / H) || img.getPixel(x, y, 1) != 10 * (X * 20 / W) ||
          img.getPixel(x, y, 2) != k)
        return -1;
    }
  return k;
}

// Returns the message so that a test can compare it as text. Only CException is caught; another
// exception type passes through and fails the test.
std::string Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const CException& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

class TvGrab : public gt::Sources {};

TEST_F(TvGrab, DefaultSizeRowOrderAndMirror) {
  Serve(0, Tv());
  Serve(1, Tv());
  CImageTVGrab g;
  EXPECT_EQ(g.iDevice, 0);
  EXPECT_EQ(g.iChannel, 1);
  EXPECT_FALSE(g.bMirror);
  EXPECT_EQ(g.iWidth, 200);
  EXPECT_EQ(g.iHeight, 150);
  CImage<unsigned char> img(1, 1, 1);
  g.grab(img);
  EXPECT_EQ(img.width(), 200);
  EXPECT_EQ(img.height(), 150);
  EXPECT_GE(FrameOf(img), 0);
  EXPECT_STREQ(img.getChannelInfo(0), "red");
  EXPECT_STREQ(img.getChannelInfo(1), "green");
  EXPECT_STREQ(img.getChannelInfo(2), "blue");

  // A height of 0 asks for three quarters of the width, cut to a whole number: 201 gives 150.75,
  // so 150.
  CImageTVGrab m(201, 0, 1, 1, true);
  EXPECT_EQ(m.iHeight, 150);
  m.grab(img);
  EXPECT_EQ(img.width(), 201);
  EXPECT_GE(FrameOf(img, true), 0);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(std::string(img.getName()).rfind("video1 at ", 0), 0u) << img.getName();
}

TEST_F(TvGrab, ASecondObjectSharesTheDeviceAndItsSize) {
  Serve(0, Tv());
  CImageTVGrab a;
  testing::internal::CaptureStderr();
  CImageTVGrab b(100, 0, 0, 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("vfl: Warning changing size for grabber device /dev/video0 \n"),
            std::string::npos);
  EXPECT_EQ(vflg_opencount[0], 2);
  CImage<unsigned char> img(1, 1, 1);
  a.grab(img);  // the device's size, not the one a asked for
  EXPECT_EQ(img.width(), 100);
  EXPECT_EQ(img.height(), 75);
  EXPECT_GE(FrameOf(img), 0);
  // The channel belongs to the running device and both objects use it, so a third object asking
  // for another one is refused. The count below shows that the refused object left no share
  // behind.
  EXPECT_EQ(Thrown([] { CImageTVGrab c(100, 0, 0, 2); }), "vfl: Cannot change channel of running device! ");
  EXPECT_EQ(vflg_opencount[0], 2);
}

TEST_F(TvGrab, SetsizeDropsTwoFramesAndTheNewestFrameIsTaken) {
  Serve(0, Tv());
  CImageTVGrab g(40);
  CImage<unsigned char> img(1, 1, 1);
  g.grab(img);
  int k1 = FrameOf(img);
  ASSERT_GE(k1, 0);
  g.setsize(64, 0);
  g.grab(img);
  EXPECT_EQ(img.width(), 64);
  EXPECT_EQ(img.height(), 48);
  int k2 = FrameOf(img);
  EXPECT_GE(k2, k1 + 3);  // two frames of the old size were dropped
  // Frames that nobody took are replaced by newer ones: one is waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  g.grab(img);
  int k3 = FrameOf(img);
  // Handing out frames in sequence would give k2 + 1 here; a jump of at least 4 shows that older
  // frames were replaced during the sleep.
  EXPECT_GE(k3, k2 + 4);
  g.grab(img);
  EXPECT_GT(FrameOf(img), k3);
}

TEST_F(TvGrab, TimeStampAndName) {
  Serve(0, Tv());
  CImageTVGrab g;
  // Moving the start back makes every stamp read 1.5 seconds later, so the test gets a known lower
  // bound without waiting.
  vflg_starttime -= 1.5;
  CImage<unsigned char> img(1, 1, 1);
  float t = g.grab(img);
  EXPECT_GE(t, 1.5f);
  EXPECT_LT(t, 3.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(g.dTime - vflg_starttime), t);
  char want[30];
  // Formats the same difference with the same %g, since the name is compared as text and must
  // agree in each printed digit.
  std::snprintf(want, sizeof want, "video0 at %g", g.dTime - vflg_starttime);
  EXPECT_STREQ(img.getName(), want);
  EXPECT_EQ(std::string(img.getName()).rfind("video0 at 1.5", 0), 0u) << img.getName();
}

TEST_F(TvGrab, TheLastObjectClosesTheDeviceThatThenOpensAgain) {
  Serve(2, Tv());
  vflg_verbosity = 2;
  testing::internal::CaptureStderr();
  {
    CImageTVGrab a(40, 0, 2), b(40, 0, 2);
    CImage<unsigned char> img(1, 1, 1);
    a.grab(img);
  }
  vflg_verbosity = 0;
  std::string err = testing::internal::GetCapturedStderr();
  // Each line is looked for on its own, so the order of the messages is not checked.
  for (const char* line : {"/dev/video2 opened \n", "Video Capture Device Name: TV card\n", "/dev/video2 already opened \n",
                           "destructor leaving 1 instances for /dev/video2\n",
                           "destructor leaving 0 instances for /dev/video2\n", "thread stuff destroyed\n",
                           "closing /dev/video2\n", "unmapping memory for /dev/video2\n"})
    EXPECT_NE(err.find(line), std::string::npos) << line;
  EXPECT_EQ(vflg_opencount[2], 0);
  EXPECT_EQ(vflg_fd[2], -1);
  EXPECT_EQ(vflg_buf[2], nullptr);
  // Opening again proves that the closed state, a count of 0, descriptor -1 and no buffer, is a
  // valid starting point.
  CImageTVGrab again(40, 0, 2);
  CImage<unsigned char> img(1, 1, 1);
  again.grab(img);
  EXPECT_GE(FrameOf(img), 0);
}

TEST_F(TvGrab, RefusedDevicesAndSizes) {
  EXPECT_EQ(Thrown([] { CImageTVGrab g(200, 0, 4); }), "vfl: no device 4 (0 to 3)\n");
  EXPECT_EQ(Thrown([] { CImageTVGrab g(200, 0, -1); }), "vfl: no device -1 (0 to 3)\n");
  Serve(0, Tv("maxwidth 64\nmaxheight 48\n"));
  EXPECT_EQ(Thrown([] { CImageTVGrab g(65); }), "vfl:setsize: width to large(65) \n");
  EXPECT_EQ(Thrown([] { CImageTVGrab g(64, 100); }), "vfl:setsize: height to large(100) \n");
  // A size refused during the first opening closes the device again. Further down, the same
  // refusal on an open device leaves it running at its old size.
  EXPECT_EQ(vflg_opencount[0], 0);
  EXPECT_EQ(vflg_fd[0], -1);
  CImageTVGrab g(64, 48);
  EXPECT_EQ(Thrown([&] { g.setsize(64, 49); }), "vfl:setsize: height to large(49) \n");
  CImage<unsigned char> img(1, 1, 1);
  g.grab(img);  // still the size the device captures
  EXPECT_EQ(img.height(), 48);
  EXPECT_GE(FrameOf(img), 0);
}

// A first opening that fails leaves the device closed; the next one starts
// from the beginning.
TEST_F(TvGrab, FailuresOfTheFirstOpening) {
  // An ordinary file opens without trouble and fails only at the first ioctl, whereas the missing
  // path already fails at open.
  std::string plain = Dir() + "/plain";
  FILE* f = std::fopen(plain.c_str(), "w");
  std::fputs("no device\n", f);
  std::fclose(f);
  ServePath(3, Dir() + "/none");
  EXPECT_EQ(Thrown([] { CImageTVGrab g(200, 0, 3); }), "vfl:open: No such file or directory\n");
  ServePath(3, plain);
  EXPECT_EQ(Thrown([] { CImageTVGrab g(200, 0, 3); }), "vfl:VIDIOCGCAP: Inappropriate ioctl for device\n");
  struct Case {
    const char* settings;
    const char* message;
  } cases[] = {{"fail VIDIOCSCHAN\n", "vfl:VIDIOCSCHAN: Input/output error\n"},
               {"channels 1\n", "vfl:VIDIOCSCHAN: Invalid argument\n"},
               {"fail VIDIOCGMBUF 22\n", "vfl:VIDIOCGMBUF: Invalid argument\n"},
               {"fail mmap 12\n", "vfl:mmap: Cannot allocate memory\n"},
               {"frames 1\n", "vfl:VIDIOCGMBUF: 1 frames in 921600 bytes, two needed\n"}};
  for (const Case& c : cases) {
    Serve(3, Tv(c.settings));
    EXPECT_EQ(Thrown([] { CImageTVGrab g(200, 0, 3); }), c.message) << c.settings;
    // Count and descriptor are checked after each failure, because a leftover share would make the
    // next opening look like a second user of a running device.
    EXPECT_EQ(vflg_opencount[3], 0);
    EXPECT_EQ(vflg_fd[3], -1);
  }
  Serve(3, Tv());
  CImageTVGrab g(200, 0, 3);
  EXPECT_EQ(vflg_opencount[3], 1);
}

// A capture that ends reaches the grabs as an exception, not as a wait for
// ever; the device is still closed at the end.
TEST_F(TvGrab, AnEndedCaptureIsReported) {
  Serve(1, Tv("end 3\n"));
  testing::internal::CaptureStderr();
  {
    CImageTVGrab g(40, 0, 1);
    CImage<unsigned char> img(1, 1, 1);
    std::string msg;
    // The number of grabs that succeed is not fixed, since frames nobody took are replaced. The
    // loop runs until the first exception, at most ten times.
    for (int i = 0; i < 10 && msg.empty(); ++i) {
      try {
        g.grab(img);
      } catch (const CException& e) {
        msg = e.what();
      }
    }
    EXPECT_EQ(msg, "vfl: the capture of /dev/video1 has ended\n");
    // The end is permanent: later grabs fail at once with the same message, and so does setsize.
    EXPECT_EQ(Thrown([&] { g.grab(img); }), "vfl: the capture of /dev/video1 has ended\n");
    EXPECT_EQ(Thrown([&] { g.setsize(20, 0); }), "vfl: the capture of /dev/video1 has ended\n");
  }
  // The exception names only the device; the call that failed is reported on stderr, which is
  // therefore captured until the object is gone.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("vfl:VIDIOCSYNC: Input/output error\n"), std::string::npos);
  EXPECT_EQ(vflg_fd[1], -1);
  Serve(1, Tv("fail VIDIOCMCAPTURE\n"));
  testing::internal::CaptureStderr();
  {
    // Construction succeeds although no capture can start; the failure first shows at the grab.
    CImageTVGrab g(40, 0, 1);
    CImage<unsigned char> img(1, 1, 1);
    EXPECT_EQ(Thrown([&] { g.grab(img); }), "vfl: the capture of /dev/video1 has ended\n");
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("vfl:VIDIOCMCAPTURE: Input/output error\n"),
            std::string::npos);
  EXPECT_EQ(vflg_opencount[1], 0);
}

}  // namespace
