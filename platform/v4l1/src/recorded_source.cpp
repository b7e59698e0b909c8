// Recorded frame sources: the file reader and the device that serves one.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "vfl_source.h"

namespace vfl {

namespace {

// Turns a recorded source, a text header followed by raw frames, into a SourceSpec and serves it
// as an emulated capture device. parseSource() checks sizes, counts and memory once, and
// RecordedDevice relies on those limits without testing them again. The device keeps its capture
// buffers in a memfd, so what it writes shows up in a client's shared mapping. A client requests a
// buffer with VIDIOCMCAPTURE and then waits for it with VIDIOCSYNC, which paces the delivery and
// scales the next recorded frame into that buffer. The request state is shared between threads
// under m_.
const char kMagic[] = "ZELV4L1 1";
constexpr int kMaxSide = 4096;
// At most 256 MiB for the slots together, which also keeps the size and offsets reported by
// VIDIOCGMBUF within an int.
constexpr size_t kMaxMemory = size_t(256) << 20;
constexpr long kMaxFrames = 100000;

// Serves both as the requests that ioctl() answers and as the names a "fail" line accepts. A
// request handled in ioctl() but absent here would end in ENOTTY.
const struct {
  const char* name;
  unsigned long code;
} kRequests[] = {{"VIDIOCGCAP", VIDIOCGCAP},   {"VIDIOCGPICT", VIDIOCGPICT},       {"VIDIOCSCHAN", VIDIOCSCHAN},
                 {"VIDIOCGWIN", VIDIOCGWIN},   {"VIDIOCSWIN", VIDIOCSWIN},         {"VIDIOCSYNC", VIDIOCSYNC},
                 {"VIDIOCMCAPTURE", VIDIOCMCAPTURE}, {"VIDIOCGMBUF", VIDIOCGMBUF}};

const char* requestName(unsigned long code) {
  for (const auto& r : kRequests)
    if (r.code == code) return r.name;
  return nullptr;
}

// Accepts a decimal number only if strtol consumes the whole string and the value lies in lo..hi.
// On failure v keeps its old value, which parseSource() uses for its count.
bool toLong(const std::string& s, long lo, long hi, long& v) {
  if (s.empty() || s.size() > 20) return false;
  char* end = nullptr;
  errno = 0;
  long x = std::strtol(s.c_str(), &end, 10);
  if (errno || *end || x < lo || x > hi) return false;
  v = x;
  return true;
}

bool toInt(const std::string& s, int lo, int hi, int& v) {
  long x = 0;
  if (!toLong(s, lo, hi, x)) return false;
  v = static_cast<int>(x);
  return true;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > b) w.push_back(s.substr(b, i - b));
  }
  return w;
}

// Room for one frame of the maximum size, rounded up to a multiple of 16: 42 bytes become 48.
// Smaller requests use the start of the same slot.
size_t slotBytes(const SourceSpec& s) {
  size_t b = frameBytes(s.palette, s.maxwidth, s.maxheight);
  return (b + 15) & ~size_t(15);
}

}  // namespace

// The two chroma planes have half the width and height, rounded down: YUV420P at 6 by 5 has V at
// 36 and 3 * 2 bytes in it, 42 in all. An unknown palette or a negative side gives 0.
size_t frameBytes(int palette, int w, int h) {
  if (w < 0 || h < 0) return 0;
  if (palette == VIDEO_PALETTE_RGB24) return static_cast<size_t>(w) * h * 3;
  if (palette == VIDEO_PALETTE_YUV420P) return vOffset(w, h) + static_cast<size_t>(w / 2) * (h / 2);
  return 0;
}

// Reads header lines up to the "data" line, then checks the settings against each other, so their
// order in the file does not matter. On failure error holds a message and spec may be partly
// filled.
bool parseSource(const unsigned char* data, size_t n, SourceSpec& spec, std::string& error) {
  spec = SourceSpec();
  size_t at = 0;
  bool first = true, sized = false;
  long count = -1;
  while (at < n) {
    const unsigned char* nl = static_cast<const unsigned char*>(std::memchr(data + at, '\n', n - at));
    if (!nl) {
      error = "the header does not end with a data line";
      return false;
    }
    std::string line(reinterpret_cast<const char*>(data + at), static_cast<size_t>(nl - (data + at)));
    at = static_cast<size_t>(nl - data) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != kMagic) {
        error = "not a recorded source (first line \"ZELV4L1 1\")";
        return false;
      }
      first = false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;  // blanks only
    const std::string& key = w[0];
    auto arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    bool ok = true;
    if (key == "name") {
      // The name is cut from the raw line, not from the words, so that blanks inside it survive.
      size_t b = line.find("name") + 4;
      while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
      spec.name = line.substr(b);
      ok = spec.name.size() <= 31;
    } else if (key == "maxwidth") {
      ok = w.size() == 2 && toInt(w[1], 1, kMaxSide, spec.maxwidth);
    } else if (key == "maxheight") {
      ok = w.size() == 2 && toInt(w[1], 1, kMaxSide, spec.maxheight);
    } else if (key == "minwidth") {
      ok = w.size() == 2 && toInt(w[1], 1, kMaxSide, spec.minwidth);
    } else if (key == "minheight") {
      ok = w.size() == 2 && toInt(w[1], 1, kMaxSide, spec.minheight);
    } else if (key == "channels") {
      ok = w.size() == 2 && toInt(w[1], 1, 64, spec.channels);
    } else if (key == "frames") {
      ok = w.size() == 2 && toInt(w[1], 1, 32, spec.frames);
    } else if (key == "palette") {
      ok = w.size() == 2 && (w[1] == "rgb24" || w[1] == "yuv420");
      if (ok) spec.palette = w[1] == "rgb24" ? VIDEO_PALETTE_RGB24 : VIDEO_PALETTE_YUV420P;
    } else if (key == "size") {
      ok = w.size() == 3 && toInt(w[1], 1, kMaxSide, spec.width) && toInt(w[2], 1, kMaxSide, spec.height);
      sized = ok;
    } else if (key == "rate") {
      long r = 0;
      ok = w.size() == 2 && toLong(w[1], 0, 1000, r);
      spec.rate = static_cast<double>(r);
    } else if (key == "end") {
      ok = w.size() == 2 && toLong(w[1], 0, 1000000000L, spec.end);
    } else if (key == "fail") {
      std::string what = arg(1);
      ok = (what == "open" || what == "mmap" || std::any_of(std::begin(kRequests), std::end(kRequests),
                                                              [&](const auto& r) { return what == r.name; })) &&
           w.size() <= 3;
      // A "fail" line without a number means EIO.
      int e = EIO;
      if (ok && w.size() == 3) ok = toInt(w[2], 1, 4095, e);
      if (ok) spec.failures[what] = e;
    } else if (key == "data") {
      // Leaves the while loop with at just past the newline, where the frame bytes begin. A
      // refused number leaves count at -1, and the check after the loop rejects the file.
      ok = w.size() == 2 && toLong(w[1], 1, kMaxFrames, count);
      if (!ok) break;
      break;
    } else {
      error = "unknown setting \"" + key.substr(0, 40) + "\"";
      return false;
    }
    if (!ok) {
      error = "bad line \"" + line.substr(0, 60) + "\"";
      return false;
    }
  }
  if (count < 0) {
    error = first ? "empty file" : "no data line";
    return false;
  }
  // The clamps in RecordedDevice need a minimum that is not above the maximum.
  if (spec.minwidth > spec.maxwidth || spec.minheight > spec.maxheight) {
    error = "minimum size above the maximum";
    return false;
  }
  if (!sized) {
    spec.width = spec.maxwidth;
    spec.height = spec.maxheight;
  }
  if (static_cast<size_t>(spec.frames) * slotBytes(spec) > kMaxMemory) {
    error = "capture memory too large";
    return false;
  }
  size_t fb = frameBytes(spec.palette, spec.width, spec.height);
  size_t need = fb * static_cast<size_t>(count);
  // Bytes beyond the last frame are ignored; too few are an error, so sync() can index any frame
  // below count.
  if (need > n - at) {
    error = "the file holds " + std::to_string(n - at) + " bytes of frames, " + std::to_string(need) + " needed";
    return false;
  }
  spec.count = count;
  spec.data.assign(data + at, data + at + need);
  return true;
}

// Only regular files are opened, so probing a device node does not open it. The magic is compared
// without its line end; parseSource() checks the whole first line.
bool looksLikeSource(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char head[sizeof kMagic] = {};
  size_t got = std::fread(head, 1, sizeof kMagic - 1, f);
  std::fclose(f);
  return got == sizeof kMagic - 1 && std::memcmp(head, kMagic, got) == 0;
}

// Picks the nearest lower source pixel by integer scaling, without blending. From 8 by 6 to 16 by
// 12, target pixel (15, 11) reads column 15 * 8 / 16 = 7 and row 11 * 6 / 12 = 5. A plane with an
// empty side is skipped, as chroma is for a width of 1.
void resampleFrame(int palette, const unsigned char* from, int sw, int sh, unsigned char* to, int w, int h) {
  auto plane = [](const unsigned char* src, int sw, int sh, int spix, unsigned char* dst, int w, int h) {
    if (w < 1 || h < 1 || sw < 1 || sh < 1) return;
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = src + static_cast<size_t>(y * static_cast<long>(sh) / h) * sw * spix;
      unsigned char* out = dst + static_cast<size_t>(y) * w * spix;
      for (int x = 0; x < w; ++x)
        std::memcpy(out + static_cast<size_t>(x) * spix, row + static_cast<size_t>(x * static_cast<long>(sw) / w) * spix,
                    static_cast<size_t>(spix));
    }
  };
  if (palette == VIDEO_PALETTE_RGB24) {
    plane(from, sw, sh, 3, to, w, h);
    return;
  }
  plane(from, sw, sh, 1, to, w, h);
  plane(from + uOffset(sw, sh), sw / 2, sh / 2, 1, to + uOffset(w, h), w / 2, h / 2);
  plane(from + vOffset(sw, sh), sw / 2, sh / 2, 1, to + vOffset(w, h), w / 2, h / 2);
}

// A failed step returns early with errno telling the reason, and openRecorded() finds out through
// ok().
RecordedDevice::RecordedDevice(SourceSpec spec) : spec_(std::move(spec)) {
  slot_ = slotBytes(spec_);
  long page = sysconf(_SC_PAGESIZE);
  size_t bytes = slot_ * static_cast<size_t>(spec_.frames);
  // Rounded up to whole pages: two slots of 9216 bytes take 18432, which is 20480 with pages of
  // 4096.
  memSize_ = (bytes + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) * static_cast<size_t>(page);
  int fd = memfd_create("zel-v4l1", MFD_CLOEXEC);
  if (fd < 0) return;
  if (ftruncate(fd, static_cast<off_t>(memSize_)) != 0) {
    // close() may change errno, so the first error is put back for the caller.
    int e = errno;
    close(fd);
    errno = e;
    return;
  }
  void* m = mmap(nullptr, memSize_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    int e = errno;
    close(fd);
    errno = e;
    return;
  }
  mem_ = static_cast<unsigned char*>(m);
  memfd_ = fd;
  win_.width = static_cast<uint32_t>(std::clamp(spec_.width, spec_.minwidth, spec_.maxwidth));
  win_.height = static_cast<uint32_t>(std::clamp(spec_.height, spec_.minheight, spec_.maxheight));
  // Only rates from 1 to 63 are reported in the window flags; sync() paces by spec_.rate itself.
  long fps = std::lround(spec_.rate);
  if (fps > 0 && fps < 64) win_.flags = static_cast<uint32_t>(fps) << VFL_FPS_SHIFT;
}

// Unmaps the device's own view only. A mapping the client made of the same memfd stays valid until
// it is unmapped.
RecordedDevice::~RecordedDevice() {
  if (mem_) munmap(mem_, memSize_);
  if (memfd_ >= 0) close(memfd_);
}

long RecordedDevice::delivered() const {
  std::lock_guard<std::mutex> l(m_);
  return delivered_;
}

int RecordedDevice::ioctl(unsigned long request, void* arg) {
  const char* name = requestName(request);
  if (!name) {
    errno = ENOTTY;
    return -1;
  }
  // Comes before the argument checks, so a configured failure shows even for a null or invalid
  // argument.
  if (int e = spec_.failure(name)) {
    errno = e;
    return -1;
  }
  if (!arg) {
    errno = EFAULT;
    return -1;
  }
  // Must come before the lock: sync() takes m_ itself, and a std::mutex cannot be locked twice by
  // one thread.
  if (request == VIDIOCSYNC) return sync(*static_cast<unsigned int*>(arg));
  std::lock_guard<std::mutex> l(m_);
  switch (request) {
    case VIDIOCGCAP: {
      auto* c = static_cast<video_capability*>(arg);
      std::memset(c, 0, sizeof *c);
      std::snprintf(c->name, sizeof c->name, "%s", spec_.name.c_str());
      c->type = 1;  // capture
      c->channels = spec_.channels;
      c->maxwidth = spec_.maxwidth;
      c->maxheight = spec_.maxheight;
      c->minwidth = spec_.minwidth;
      c->minheight = spec_.minheight;
      return 0;
    }
    case VIDIOCSCHAN: {
      auto* c = static_cast<video_channel*>(arg);
      if (c->channel < 0 || c->channel >= spec_.channels) break;
      chan_ = *c;
      return 0;
    }
    case VIDIOCGMBUF: {
      auto* b = static_cast<video_mbuf*>(arg);
      std::memset(b, 0, sizeof *b);
      b->size = static_cast<int>(slot_ * static_cast<size_t>(spec_.frames));
      b->frames = spec_.frames;
      for (int i = 0; i < spec_.frames; ++i) b->offsets[i] = static_cast<int>(slot_ * static_cast<size_t>(i));
      return 0;
    }
    case VIDIOCMCAPTURE: {
      auto* r = static_cast<video_mmap*>(arg);
      // The size limits keep the scaled frame inside its slot, which was measured for the maximum
      // size.
      if (r->frame >= static_cast<unsigned>(spec_.frames) || r->width < spec_.minwidth ||
          r->width > spec_.maxwidth || r->height < spec_.minheight || r->height > spec_.maxheight ||
          r->format != static_cast<unsigned>(spec_.palette))
        break;
      // A buffer stays taken from its request until sync() delivers it or reports the end.
      if (pending_[r->frame]) {
        errno = EBUSY;
        return -1;
      }
      req_[r->frame] = *r;
      pending_[r->frame] = true;
      // The first accepted request starts the clock against which sync() times the frames.
      if (!started_) {
        started_ = true;
        start_ = std::chrono::steady_clock::now();
      }
      return 0;
    }
    case VIDIOCGWIN:
      *static_cast<video_window*>(arg) = win_;
      return 0;
    case VIDIOCSWIN: {
      const auto* w = static_cast<const video_window*>(arg);
      // Out-of-range sizes are clamped, not refused: 1000 under a maximum of 640 becomes 640.
      // Frames take their size from the capture request, not from this window.
      win_.width = static_cast<uint32_t>(std::clamp<long>(w->width, spec_.minwidth, spec_.maxwidth));
      win_.height = static_cast<uint32_t>(std::clamp<long>(w->height, spec_.minheight, spec_.maxheight));
      win_.flags = w->flags;
      return 0;
    }
    case VIDIOCGPICT: {
      auto* p = static_cast<video_picture*>(arg);
      *p = video_picture{32768, 32768, 32768, 32768, 32768,
                         static_cast<uint16_t>(spec_.palette == VIDEO_PALETTE_RGB24 ? 24 : 12),
                         static_cast<uint16_t>(spec_.palette)};
      return 0;
    }
    default:
      break;
  }
  errno = EINVAL;
  return -1;
}

// Works in two locked parts with the wait between them unlocked, so other requests, such as the
// capture of the next buffer, go through meanwhile.
int RecordedDevice::sync(unsigned int frame) {
  std::chrono::steady_clock::time_point due;
  {
    std::lock_guard<std::mutex> l(m_);
    if (frame >= static_cast<unsigned>(spec_.frames) || !pending_[frame]) {
      errno = EINVAL;
      return -1;
    }
    // A negative end means no limit. The buffer is released even here, so it can be requested
    // again.
    if (spec_.end >= 0 && delivered_ >= spec_.end) {
      pending_[frame] = false;
      errno = EIO;
      return -1;
    }
    // Delivery number k is due k / rate seconds after the start, so at 50 per second the fifth
    // comes at 100 ms. Counting from the start keeps one late call from delaying the later frames.
    // Rate 0 leaves a time already past, hence no wait.
    due = start_;
    if (spec_.rate > 0)
      due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(static_cast<double>(delivered_ + 1) / spec_.rate));
  }
  std::this_thread::sleep_until(due);
  std::lock_guard<std::mutex> l(m_);
  const video_mmap& r = req_[frame];
  size_t fb = frameBytes(spec_.palette, spec_.width, spec_.height);
  // Recorded frames follow the order of delivery, not the buffer number, and start over after the
  // last one.
  const unsigned char* src = spec_.data.data() + fb * static_cast<size_t>(delivered_ % spec_.count);
  resampleFrame(spec_.palette, src, spec_.width, spec_.height, mem_ + slot_ * frame, r.width, r.height);
  ++delivered_;
  pending_[frame] = false;
  return 0;
}

}  // namespace vfl
