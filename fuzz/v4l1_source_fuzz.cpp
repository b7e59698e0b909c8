// Recorded frame sources: whatever the bytes, the reader refuses them or
// yields a source whose frames lie inside what it read; a source it accepts
// is served as a device for one capture of each frame, at the smallest and
// the largest size it allows.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vfl_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vfl::SourceSpec spec;
  std::string error;
  if (!vfl::parseSource(data, size, spec, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const size_t frame = vfl::frameBytes(spec.palette, spec.width, spec.height);
  if (spec.count < 1 || frame == 0 || spec.data.size() != frame * static_cast<size_t>(spec.count)) std::abort();
  if (spec.frames < 1 || spec.frames > 32 || spec.name.size() > 31) std::abort();
  if (spec.minwidth > spec.maxwidth || spec.minheight > spec.maxheight) std::abort();
  // Keep the capture memory small enough for many runs.
  if (vfl::frameBytes(spec.palette, spec.maxwidth, spec.maxheight) * static_cast<size_t>(spec.frames) > (8u << 20))
    return 0;
  spec.rate = 0;
  spec.end = spec.end > 4 ? 4 : spec.end;
  vfl::RecordedDevice dev(spec);
  if (!dev.ok()) return 0;
  video_capability cap;
  video_mbuf mb;
  if (dev.ioctl(VIDIOCGCAP, &cap) == 0 && std::strlen(cap.name) > 31) std::abort();
  if (dev.ioctl(VIDIOCGMBUF, &mb) == 0 && static_cast<size_t>(mb.size) > dev.memorySize()) std::abort();
  video_window w;
  dev.ioctl(VIDIOCGWIN, &w);
  dev.ioctl(VIDIOCSWIN, &w);
  const int sizes[2][2] = {{spec.minwidth, spec.minheight}, {spec.maxwidth, spec.maxheight}};
  for (int k = 0; k < 2; ++k)
    for (int f = 0; f < spec.frames && f < 2; ++f) {
      video_mmap r{static_cast<unsigned>(f), sizes[k][1], sizes[k][0], static_cast<unsigned>(spec.palette)};
      if (dev.ioctl(VIDIOCMCAPTURE, &r) != 0) continue;
      unsigned int which = static_cast<unsigned>(f);
      dev.ioctl(VIDIOCSYNC, &which);
    }
  return 0;
}
