// Character devices go through Debian's libv4l1, which emulates version 1 on
// version-2 capture devices and passes version-1 drivers through.
#include <libv4l1.h>

#include "backend.h"

namespace vfl {

int devOpen(const char* path, int flags) { return v4l1_open(path, flags); }
int devIoctl(int fd, unsigned long request, void* arg) { return v4l1_ioctl(fd, request, arg); }
void* devMmap(void* start, size_t length, int prot, int flags, int fd, off_t offset) {
  return v4l1_mmap(start, length, prot, flags, fd, offset);
}
int devMunmap(void* start, size_t length) { return v4l1_munmap(start, length); }
int devClose(int fd) { return v4l1_close(fd); }

}  // namespace vfl
