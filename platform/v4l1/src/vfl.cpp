// The Video4Linux 1 entry points: a device number whose setting
// ZEL_V4L1_VIDEO<n> names a recorded source is served by a RecordedDevice;
// a setting that names anything else is the device path to open instead of
// /dev/video<n>; all other paths go to libv4l1.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend.h"
#include "vfl.h"
#include "vfl_source.h"

// Routes each call either to a RecordedDevice or to the back end, depending on whether the
// descriptor or address is in a shared table. Opening a recorded source enters its descriptor
// there; requests and mappings look it up, and closing removes it. Mappings are tracked apart by
// address, since unmapping gets no descriptor and may come after the close. These assertions tie
// each record to the argument size encoded in its request number, so a changed layout stops the
// build.
static_assert(_IOC_SIZE(VIDIOCGCAP) == sizeof(video_capability), "video_capability");
static_assert(_IOC_SIZE(VIDIOCSCHAN) == sizeof(video_channel), "video_channel");
static_assert(_IOC_SIZE(VIDIOCGMBUF) == sizeof(video_mbuf), "video_mbuf");
static_assert(_IOC_SIZE(VIDIOCMCAPTURE) == sizeof(video_mmap), "video_mmap");
static_assert(_IOC_SIZE(VIDIOCSYNC) == sizeof(int), "frame number");
static_assert(_IOC_SIZE(VIDIOCGWIN) == sizeof(video_window), "video_window");
static_assert(_IOC_SIZE(VIDIOCSWIN) == sizeof(video_window), "video_window");
static_assert(_IOC_SIZE(VIDIOCGPICT) == sizeof(video_picture), "video_picture");

namespace {

struct Table {
  // Guards both maps. It is held for lookups and changes, not while a device handles a request.
  std::mutex m;
  std::map<int, std::shared_ptr<vfl::RecordedDevice>> devices;  // by descriptor
  std::map<void*, size_t> mappings;                             // of recorded devices
};

Table& table() {
  static Table* t = new Table;  // lives until exit: threads may still close
  return *t;
}

// Returns a shared owner, so a device stays alive through a request, even one waiting in
// VIDIOCSYNC, when another thread closes the descriptor. Null means the descriptor belongs to the
// back end.
std::shared_ptr<vfl::RecordedDevice> recorded(int fd) {
  Table& t = table();
  std::lock_guard<std::mutex> l(t.m);
  auto it = t.devices.find(fd);
  return it == t.devices.end() ? nullptr : it->second;
}

// The setting of a path "/dev/video<n>", or null.
const char* settingFor(const char* path) {
  static const char prefix[] = "/dev/video";
  if (std::strncmp(path, prefix, sizeof prefix - 1) != 0) return nullptr;
  const char* n = path + sizeof prefix - 1;
  // One to three digits, taken as written: "/dev/video12" reads ZEL_V4L1_VIDEO12. An unset or
  // empty variable counts as no setting.
  if (!*n || std::strlen(n) > 3) return nullptr;
  for (const char* p = n; *p; ++p)
    if (*p < '0' || *p > '9') return nullptr;
  std::string var = std::string("ZEL_V4L1_VIDEO") + n;
  const char* v = std::getenv(var.c_str());
  return v && *v ? v : nullptr;
}

int openRecorded(const char* file) {
  FILE* f = std::fopen(file, "rb");
  if (!f) return -1;
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  std::fclose(f);
  vfl::SourceSpec spec;
  std::string err;
  if (!vfl::parseSource(bytes.data(), bytes.size(), spec, err)) {
    std::fprintf(stderr, "v4l1: %s: %s\n", file, err.c_str());
    errno = EINVAL;
    return -1;
  }
  // Checked after parsing, so a malformed file reports EINVAL whatever its "fail open" line says.
  if (int e = spec.failure("open")) {
    errno = e;
    return -1;
  }
  auto dev = std::make_shared<vfl::RecordedDevice>(std::move(spec));
  if (!dev->ok()) return -1;
  // A real descriptor keeps its number reserved, so no other open file can share it while it is in
  // the table. The device keeps its own memfd.
  int fd = dup(dev->memfd());  // the descriptor the caller closes
  if (fd < 0) return -1;
  Table& t = table();
  std::lock_guard<std::mutex> l(t.m);
  t.devices[fd] = std::move(dev);
  return fd;
}

}  // namespace

extern "C" {

int vfl_open(const char* path, int flags) {
  if (!path) {
    errno = EFAULT;
    return -1;
  }
  if (const char* s = settingFor(path)) {
    if (vfl::looksLikeSource(s)) return openRecorded(s);
    path = s;
  }
  return vfl::devOpen(path, flags);
}

int vfl_ioctl(int fd, unsigned long request, void* arg) {
  if (auto d = recorded(fd)) return d->ioctl(request, arg);
  return vfl::devIoctl(fd, request, arg);
}

void* vfl_mmap(void* start, size_t length, int prot, int flags, int fd, off_t offset) {
  auto d = recorded(fd);
  if (!d) return vfl::devMmap(start, length, prot, flags, fd, offset);
  if (int e = d->failure("mmap")) {
    errno = e;
    return MAP_FAILED;
  }
  // The bound is the page-rounded memory size, so a length rounded up to whole pages is accepted
  // too.
  if (offset < 0 || length == 0 || static_cast<size_t>(offset) + length > d->memorySize()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  void* m = mmap(start, length, prot, flags, d->memfd(), offset);
  if (m != MAP_FAILED) {
    Table& t = table();
    std::lock_guard<std::mutex> l(t.m);
    t.mappings[m] = length;
  }
  return m;
}

int vfl_munmap(void* start, size_t length) {
  {
    Table& t = table();
    std::lock_guard<std::mutex> l(t.m);
    auto it = t.mappings.find(start);
    if (it != t.mappings.end()) {
      // The entry goes before the pages do, under the lock, so a mapping that another thread then
      // gets at the same address keeps its own entry.
      t.mappings.erase(it);
      return munmap(start, length);
    }
  }
  return vfl::devMunmap(start, length);
}

int vfl_close(int fd) {
  std::shared_ptr<vfl::RecordedDevice> d;
  {
    Table& t = table();
    std::lock_guard<std::mutex> l(t.m);
    auto it = t.devices.find(fd);
    if (it != t.devices.end()) {
      // The entry must be gone before close(), since the number can be reused at once and a new
      // device might be entered under it. Moving the pointer out lets the device be destroyed
      // after the lock is released.
      d = std::move(it->second);
      t.devices.erase(it);
    }
  }
  if (d) return close(fd);
  return vfl::devClose(fd);
}

}  // extern "C"
