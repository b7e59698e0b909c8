// Recorded frame sources: a file that describes a capture device and holds
// the frames it delivers. The layer serves such a file as a device.
//
//   ZELV4L1 1
//   name <device name, up to 31 characters>
//   maxwidth <w>  maxheight <h>      (one setting a line; defaults 640 x 480)
//   minwidth <w>  minheight <h>      (defaults 1 x 1)
//   channels <n>                     (video inputs, default 4)
//   frames <n>                       (frames of the capture memory, 1 to 32, default 2)
//   palette rgb24 | yuv420           (BGR24 or planar YUV 4:2:0)
//   size <w> <h>                     (of the recorded frames, default maxwidth x maxheight)
//   rate <frames per second>         (0: as fast as asked; default 25)
//   end <n>                          (VIDIOCSYNC fails with EIO after n frames)
//   fail <request> [errno]           (open, mmap or a request name: it fails, default EIO)
//   data <n>                         (last line; n recorded frames follow its newline)
//
// Lines starting with "#" are comments. The recorded frames are delivered in
// turn, from the first again after the last, resampled to the size of each
// capture request.
#ifndef ZEL_VFL_SOURCE_H
#define ZEL_VFL_SOURCE_H

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vfl.h"

namespace vfl {

struct SourceSpec {
  std::string name;
  int maxwidth = 640, maxheight = 480;
  int minwidth = 1, minheight = 1;
  int channels = 4;
  int frames = 2;
  int palette = VIDEO_PALETTE_RGB24;
  int width = 0, height = 0;  // recorded frames
  double rate = 25;
  long end = -1;  // no end
  std::map<std::string, int> failures;  // "open", "mmap" or a request name -> errno
  std::vector<unsigned char> data;      // count frames of frameBytes(width, height)
  long count = 0;

  int failure(const std::string& what) const {
    auto it = failures.find(what);
    return it == failures.end() ? 0 : it->second;
  }
};

// Bytes of one frame of a palette: BGR24 3 w h; planar YUV 4:2:0 the plane Y of
// w h, U of (w / 2) (h / 2) at w h and V of the same size at
// w h + (w (h / 2)) / 2. 0 for another palette.
size_t frameBytes(int palette, int w, int h);
// Offsets of the planes U and V in a planar YUV 4:2:0 frame.
inline size_t uOffset(int w, int h) { return static_cast<size_t>(w) * h; }
inline size_t vOffset(int w, int h) { return uOffset(w, h) + (static_cast<size_t>(w) * (h / 2)) / 2; }

// Reads a source from the bytes of its file; false with the reason.
bool parseSource(const unsigned char* data, size_t n, SourceSpec& spec, std::string& error);
// Whether a file starts like a recorded source.
bool looksLikeSource(const char* path);

// Copies recorded frame `from` (sw x sh) into a frame of w x h by nearest
// neighbours.
void resampleFrame(int palette, const unsigned char* from, int sw, int sh, unsigned char* to, int w, int h);

// One opened recorded source: its capture memory in a shared memory file, the
// channel, window and capture requests, and the delivery clock.
class RecordedDevice {
 public:
  // Throws nothing; ok() tells whether the memory could be had (errno then set).
  explicit RecordedDevice(SourceSpec spec);
  ~RecordedDevice();
  RecordedDevice(const RecordedDevice&) = delete;
  RecordedDevice& operator=(const RecordedDevice&) = delete;

  bool ok() const { return memfd_ >= 0; }
  int memfd() const { return memfd_; }
  size_t memorySize() const { return memSize_; }
  int failure(const std::string& what) const { return spec_.failure(what); }
  // 0, or -1 with errno set.
  int ioctl(unsigned long request, void* arg);
  long delivered() const;

 private:
  int sync(unsigned int frame);

  SourceSpec spec_;
  int memfd_ = -1;
  size_t memSize_ = 0, slot_ = 0;
  unsigned char* mem_ = nullptr;
  mutable std::mutex m_;
  video_channel chan_{};
  video_window win_{};
  video_mmap req_[32]{};
  bool pending_[32]{};
  long delivered_ = 0;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace vfl

#endif
