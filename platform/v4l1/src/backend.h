// The character-device back end (libv4l1), kept apart from the records of
// vfl.h, which libv4l1's own header declares as well.
#ifndef ZEL_VFL_BACKEND_H
#define ZEL_VFL_BACKEND_H

#include <stddef.h>
#include <sys/types.h>

namespace vfl {

int devOpen(const char* path, int flags);
int devIoctl(int fd, unsigned long request, void* arg);
void* devMmap(void* start, size_t length, int prot, int flags, int fd, off_t offset);
int devMunmap(void* start, size_t length);
int devClose(int fd);

}  // namespace vfl

#endif
