// The Video4Linux 1 layer: the recorded-source reader, a recorded source
// served as a device, and character devices through libv4l1.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vfl.h"
#include "vfl_source.h"
#include "vfl_test_source.h"

namespace {

// Checks the reader on text in memory, and the device through the public vfl_ calls on files
// written to a temporary directory. The fixture writes a source, points a ZEL_V4L1_VIDEO variable
// at it and opens the matching /dev/video path, so no capture hardware is needed. The device tests
// follow a client's order: query, map, request a buffer, wait for it, unmap and close. Failures
// are provoked by "fail" lines, by an "end" count or by malformed files, and are checked through
// errno.
class TempDir {
 public:
  TempDir() {
    char t[] = "/tmp/zel-v4l1-XXXXXX";
    path = mkdtemp(t) ? t : "";
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

bool Parse(const std::string& text, vfl::SourceSpec& s, std::string& err) {
  // The length goes along because frame bytes may be zero.
  return vfl::parseSource(reinterpret_cast<const unsigned char*>(text.data()), text.size(), s, err);
}

TEST(V4l1Source, ReadsTheSettingsAndTheFrames) {
  vflt::Source src;
  src.palette = VIDEO_PALETTE_YUV420P;
  src.width = 6;
  src.height = 5;
  src.count = 3;
  src.settings = "# a comment\nname Philips 740 webcam\nmaxwidth 320\nmaxheight 240\nframes 3\nrate 0\nend 7\n"
                 "fail VIDIOCGPICT 22\nfail mmap\n";
  vfl::SourceSpec s;
  std::string err;
  ASSERT_TRUE(Parse(src.text(), s, err)) << err;
  EXPECT_EQ(s.name, "Philips 740 webcam");
  EXPECT_EQ(s.maxwidth, 320);
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.palette, VIDEO_PALETTE_YUV420P);
  EXPECT_EQ(s.end, 7);
  EXPECT_EQ(s.failure("VIDIOCGPICT"), 22);
  // Without a number the failure is EIO; a request that is not listed gives 0.
  EXPECT_EQ(s.failure("mmap"), EIO);
  EXPECT_EQ(s.failure("VIDIOCSYNC"), 0);
  // Y 30, U and V of 3 x 2 at 30 and 36 (V starts (6 * 2) / 2 after U).
  EXPECT_EQ(vfl::frameBytes(VIDEO_PALETTE_YUV420P, 6, 5), 42u);
  EXPECT_EQ(vfl::vOffset(6, 5), 36u);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.data.size(), 3 * 42u);
  // The default pixel function fills a frame with its number, so the first byte of the third frame
  // is 2.
  EXPECT_EQ(s.data[42 * 2], 2);
}

TEST(V4l1Source, RefusesMalformedFiles) {
  // One frame of 8 by 6 at three bytes a pixel, 144 bytes. It completes most cases, so that only
  // the named fault is left; "data 2" would need 288.
  const std::string frame(8 * 6 * 3, 'x');
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"other magic", "ZELV4L1 2\ndata 1\n" + frame},
      {"no data line", "ZELV4L1 1\nsize 8 6\n"},
      {"unfinished line", "ZELV4L1 1\nsize 8 6"},
      {"short frames", "ZELV4L1 1\nsize 8 6\ndata 2\n" + frame},
      {"unknown setting", "ZELV4L1 1\ncolour 3\nsize 8 6\ndata 1\n" + frame},
      {"bad palette", "ZELV4L1 1\npalette rgb32\nsize 8 6\ndata 1\n" + frame},
      {"size out of range", "ZELV4L1 1\nsize 0 6\ndata 1\n" + frame},
      {"number with junk", "ZELV4L1 1\nsize 8x 6\ndata 1\n" + frame},
      {"too many frames", "ZELV4L1 1\nframes 33\nsize 8 6\ndata 1\n" + frame},
      {"name too long", "ZELV4L1 1\nname " + std::string(32, 'n') + "\nsize 8 6\ndata 1\n" + frame},
      {"unknown request", "ZELV4L1 1\nfail VIDIOCGAUDIO\nsize 8 6\ndata 1\n" + frame},
      {"minimum above maximum", "ZELV4L1 1\nminwidth 700\nsize 8 6\ndata 1\n" + frame},
      {"memory too large", "ZELV4L1 1\nmaxwidth 4096\nmaxheight 4096\nframes 32\nsize 8 6\ndata 1\n" + frame},
      {"no frames", "ZELV4L1 1\nsize 8 6\ndata 0\n"},
  };
  for (const Case& c : cases) {
    vfl::SourceSpec s;
    std::string err;
    EXPECT_FALSE(Parse(c.text, s, err)) << c.what;
    // Each refusal must also explain itself, since vfl_open prints the message.
    EXPECT_FALSE(err.empty()) << c.what;
  }
  vfl::SourceSpec s;
  std::string err;
  // Carriage returns, a line of blanks and four bytes after the last frame are all accepted.
  EXPECT_TRUE(Parse("ZELV4L1 1\r\nsize 8 6\r\n \t\ndata 1\n" + frame + "more", s, err)) << err;
}

class V4l1Device : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so a variable left set would reach the next
  // test. Numbers from 0 to 3 are cleared; a test using a higher one must extend the loop.
  void TearDown() override {
    for (int n = 0; n < 4; ++n) unsetenv(("ZEL_V4L1_VIDEO" + std::to_string(n)).c_str());
  }
  // Returns the descriptor, or -1 with errno from vfl_open. A second call with the same number
  // rewrites the file and opens it anew.
  int Open(const vflt::Source& src, int n = 0) {
    std::string file = dir.path + "/video" + std::to_string(n);
    EXPECT_TRUE(src.write(file));
    setenv(("ZEL_V4L1_VIDEO" + std::to_string(n)).c_str(), file.c_str(), 1);
    return vfl_open(("/dev/video" + std::to_string(n)).c_str(), O_RDWR);
  }
  TempDir dir;
};

// Capture into the two frames alternately: each VIDIOCSYNC delivers the next
// recorded frame at the requested size, at the recorded rate.
TEST_F(V4l1Device, DeliversRecordedFramesAtTheRequestedSize) {
  vflt::Source src;
  src.count = 3;
  src.settings = "name TV card\nchannels 2\nmaxwidth 64\nmaxheight 48\nrate 50\n";
  // Channel, frame and position each show in the value: channel 2 of frame 1 at (7, 5) gives 200 +
  // 10 + 2 = 212.
  src.pixel = [](int k, int c, int x, int y) { return static_cast<unsigned char>(100 * c + 10 * k + (x + y) % 10); };
  int fd = Open(src, 1);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  video_capability cap;
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCGCAP, &cap), 0);
  EXPECT_STREQ(cap.name, "TV card");
  EXPECT_EQ(cap.maxwidth, 64);
  EXPECT_EQ(cap.channels, 2);
  video_channel ch{};
  // Channels count from 0, so with two of them 2 is the first invalid number.
  ch.channel = 2;
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCSCHAN, &ch), -1);
  EXPECT_EQ(errno, EINVAL);
  ch.channel = 1;
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCSCHAN, &ch), 0);
  video_mbuf mb;
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCGMBUF, &mb), 0);
  EXPECT_EQ(mb.frames, 2);
  // The second slot starts after one frame of the maximum size, 9216 bytes, which is already a
  // multiple of 16.
  EXPECT_EQ(mb.offsets[1], 64 * 48 * 3);
  auto* mem = static_cast<unsigned char*>(vfl_mmap(nullptr, mb.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(mem, MAP_FAILED);

  // The height comes before the width in this record: 49 rows of 16 pixels.
  video_mmap big{0, 49, 16, VIDEO_PALETTE_RGB24};
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCMCAPTURE, &big), -1);  // above the maximum height
  video_mmap yuv{0, 12, 16, VIDEO_PALETTE_YUV420P};
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCMCAPTURE, &yuv), -1);  // not the recorded palette
  video_mmap r[2] = {{0, 12, 16, VIDEO_PALETTE_RGB24}, {1, 12, 16, VIDEO_PALETTE_RGB24}};
  unsigned int f = 0;
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCSYNC, &f), -1);  // nothing requested
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCMCAPTURE, &r[0]), 0);
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCMCAPTURE, &r[0]), -1);
  EXPECT_EQ(errno, EBUSY);
  // Buffer 0 is already requested. Each round requests the other buffer before waiting for this
  // one, so one stays queued throughout. Five rounds over three recorded frames also show the
  // return to the first.
  for (int k = 0; k < 5; ++k) {
    f = static_cast<unsigned>(k % 2);
    ASSERT_EQ(vfl_ioctl(fd, VIDIOCMCAPTURE, &r[1 - f]), 0);
    ASSERT_EQ(vfl_ioctl(fd, VIDIOCSYNC, &f), 0);
    const unsigned char* frame = mem + mb.offsets[f];
    // Pixel (15, 11) comes from recorded pixel (7, 5) of frame k % 3.
    const unsigned char* px = frame + (11 * 16 + 15) * 3;
    EXPECT_EQ(px[0], 10 * (k % 3) + 2);
    EXPECT_EQ(px[2], 200 + 10 * (k % 3) + 2);
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // The fifth frame is due 100 ms after the first request; the limit leaves 5 ms of slack.
  EXPECT_GE(ms, 95.0);  // five frames at 50 per second
  EXPECT_EQ(vfl_munmap(mem, mb.size), 0);
  EXPECT_EQ(vfl_close(fd), 0);
}

TEST_F(V4l1Device, WindowPictureFailuresAndTheEnd) {
  vflt::Source src;
  src.palette = VIDEO_PALETTE_YUV420P;
  src.width = 160;
  src.height = 120;
  src.count = 1;
  src.settings = "name Philips 740 webcam\nrate 0\nend 2\nfail VIDIOCSCHAN 19\n";
  int fd = Open(src, 3);
  ASSERT_GE(fd, 0);
  video_window w;
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCGWIN, &w), 0);
  // Before any VIDIOCSWIN the window has the recorded size.
  EXPECT_EQ(w.width, 160u);
  EXPECT_EQ(w.height, 120u);
  w.width = 1000;
  w.height = 121;
  w.flags = 15u << VFL_FPS_SHIFT;
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCSWIN, &w), 0);
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCGWIN, &w), 0);
  EXPECT_EQ(w.width, 640u);  // clamped to the maximum
  EXPECT_EQ(w.height, 121u);
  EXPECT_EQ((w.flags & VFL_FPS_MASK) >> VFL_FPS_SHIFT, 15u);
  video_picture p;
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCGPICT, &p), 0);
  EXPECT_EQ(p.palette, VIDEO_PALETTE_YUV420P);
  video_channel ch{};
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCSCHAN, &ch), -1);
  // The configured error number comes back unchanged.
  EXPECT_EQ(errno, 19);
  EXPECT_EQ(vfl_ioctl(fd, 0x12345678UL, &ch), -1);
  EXPECT_EQ(errno, ENOTTY);
  video_mmap r{0, 120, 160, VIDEO_PALETTE_YUV420P};
  unsigned int f = 0;
  // Rate 0 makes both deliveries immediate, and the second repeats the only recorded frame.
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(vfl_ioctl(fd, VIDIOCMCAPTURE, &r), 0);
    EXPECT_EQ(vfl_ioctl(fd, VIDIOCSYNC, &f), 0);
  }
  // The request itself still succeeds after the last frame; the end shows only when waiting for
  // it.
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCMCAPTURE, &r), 0);
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCSYNC, &f), -1);  // the end after two frames
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(vfl_close(fd), 0);
}

TEST_F(V4l1Device, OpenAndMapFailuresAndMalformedFiles) {
  vflt::Source src;
  // Opening and VIDIOCGMBUF must still work, as only the mapping is set to fail.
  src.settings = "fail mmap 12\n";
  int fd = Open(src, 0);
  ASSERT_GE(fd, 0);
  video_mbuf mb;
  ASSERT_EQ(vfl_ioctl(fd, VIDIOCGMBUF, &mb), 0);
  EXPECT_EQ(vfl_mmap(nullptr, mb.size, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(errno, 12);
  vfl_close(fd);
  src.settings = "fail open 13\n";
  EXPECT_EQ(Open(src, 0), -1);
  EXPECT_EQ(errno, 13);
  std::string bad = dir.path + "/bad";
  FILE* fp = std::fopen(bad.c_str(), "w");
  // The first line is right, so the file is taken for a recorded source and then refused for
  // holding 0 of the 144 bytes needed. That message goes to stderr, which is captured.
  std::fputs("ZELV4L1 1\nsize 8 6\ndata 1\n", fp);
  std::fclose(fp);
  setenv("ZEL_V4L1_VIDEO2", bad.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(vfl_open("/dev/video2", O_RDWR), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("needed"), std::string::npos);
}

// Through libv4l1: a missing device, and a regular file that is no device.
TEST_F(V4l1Device, CharacterDevicesGoThroughLibv4l1) {
  // A setting that is no recorded source replaces the device path, so the error comes from opening
  // the missing file.
  setenv("ZEL_V4L1_VIDEO1", (dir.path + "/none").c_str(), 1);
  EXPECT_EQ(vfl_open("/dev/video1", O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);
  std::string plain = dir.path + "/plain";
  FILE* fp = std::fopen(plain.c_str(), "w");
  std::fputs("not a device\n", fp);
  std::fclose(fp);
  setenv("ZEL_V4L1_VIDEO1", plain.c_str(), 1);
  int fd = vfl_open("/dev/video1", O_RDWR);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  video_capability cap;
  // The plain file opens, but a regular file does not know the request, hence ENOTTY.
  EXPECT_EQ(vfl_ioctl(fd, VIDIOCGCAP, &cap), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(vfl_close(fd), 0);
}

}  // namespace
