/* Video4Linux version 1 for the frame grabbers: the records and request codes
 * of the eight requests they use, and open, ioctl, mmap, munmap and close.
 * A device number whose setting ZEL_V4L1_VIDEO<n> names a recorded source file
 * is served by this layer; every other device goes through libv4l1. */
#ifndef ZEL_VFL_H
#define ZEL_VFL_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

struct video_capability {
  char name[32];
  int type;
  int channels;
  int audios;
  int maxwidth;
  int maxheight;
  int minwidth;
  int minheight;
};

struct video_channel {
  int channel;
  char name[32];
  int tuners;
  uint32_t flags;
  uint16_t type;
  uint16_t norm;
};

struct video_mbuf {
  int size;
  int frames;
  int offsets[32];
};

struct video_mmap {
  unsigned int frame;
  int height;
  int width;
  unsigned int format;
};

struct video_window {
  uint32_t x, y;
  uint32_t width, height;
  uint32_t chromakey;
  uint32_t flags;
  void* clips;
  int clipcount;
};

struct video_picture {
  uint16_t brightness;
  uint16_t hue;
  uint16_t colour;
  uint16_t contrast;
  uint16_t whiteness;
  uint16_t depth;
  uint16_t palette;
};

#define VIDIOCGCAP 0x803C7601UL
#define VIDIOCGPICT 0x800E7606UL
#define VIDIOCSCHAN 0x40307603UL
#define VIDIOCGWIN 0x80287609UL
#define VIDIOCSWIN 0x4028760AUL
#define VIDIOCSYNC 0x40047612UL
#define VIDIOCMCAPTURE 0x40107613UL
#define VIDIOCGMBUF 0x80887614UL

#define VIDEO_PALETTE_RGB24 4
#define VIDEO_PALETTE_YUV420P 15

/* Frame-rate bits of video_window.flags. */
#define VFL_FPS_SHIFT 16
#define VFL_FPS_MASK 0x3F0000U

/* As open(2), ioctl(2), mmap(2), munmap(2) and close(2): -1 (MAP_FAILED for
 * vfl_mmap) with errno set on failure. */
int vfl_open(const char* path, int flags);
int vfl_ioctl(int fd, unsigned long request, void* arg);
void* vfl_mmap(void* start, size_t length, int prot, int flags, int fd, off_t offset);
int vfl_munmap(void* start, size_t length);
int vfl_close(int fd);

#ifdef __cplusplus
}
#endif

#endif
