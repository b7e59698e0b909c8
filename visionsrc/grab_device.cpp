/*
 * Sets up, runs and ends the capture of a video device in its mapped memory. A thread fills two
 * frames in turn and meets the readers through the shared Tables: the semaphore offers a frame,
 * the frame lock is held until its capture is finished, and the synced count tells a new frame
 * from one already read. A mapping without a running thread is undone by abandon, a running device
 * by teardown.
 */
#include "grab_device.h"

#include <sys/mman.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "CException.h"

namespace grab {

double now() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

void checkDevice(int device) {
  if (device < 0 || device >= kDevices) throw CException("vfl: no device %d (0 to 3)\n", device);
}

// The room is the smaller distance from a frame's start to the next start, or to the end of the
// memory after the last frame. Two frames at 0 and 400 in 1000 bytes give 400 and 600, so 400.
size_t frameRoom(const video_mbuf& m) {
  if (m.frames < 2 || m.frames > 32 || m.size <= 0)
    throw CException("vfl:VIDIOCGMBUF: %d frames in %d bytes, two needed\n", m.frames, m.size);
  size_t room = static_cast<size_t>(m.size);
  for (int f = 0; f < 2; ++f) {
    long start = m.offsets[f], next = f + 1 < m.frames ? m.offsets[f + 1] : m.size;
    if (start < 0 || next > m.size || next <= start)
      throw CException("vfl:VIDIOCGMBUF: frame %d at %ld outside the memory\n", f, start);
    if (static_cast<size_t>(next - start) < room) room = static_cast<size_t>(next - start);
  }
  return room;
}

void mapMemory(Tables& t, int dev) {
  // Called only for its exceptions: a bad layout is refused before anything is mapped.
  frameRoom(t.vmbuf[dev]);
  void* m = vfl_mmap(nullptr, static_cast<size_t>(t.vmbuf[dev].size), PROT_READ | PROT_WRITE, MAP_SHARED, t.fd[dev], 0);
  if (m == MAP_FAILED) throw CException("vfl:mmap: %s\n", std::strerror(errno));
  t.buf[dev] = static_cast<unsigned char*>(m);
}

// The thread may run at once, so locks, semaphore and flags are set up before pthread_create.
void startThread(Tables& t, int dev, void* (*fn)(void*)) {
  pthread_mutex_init(&t.frame_mutex[dev], nullptr);
  pthread_mutex_init(&t.semph_mutex[dev], nullptr);
  sem_init(&t.new_pictures[dev], 0, 0);
  t.stop[dev] = 0;
  t.ended[dev] = 0;
  t.useframe[dev] = -1;
  int e = pthread_create(&t.thread[dev], nullptr, fn, reinterpret_cast<void*>(static_cast<intptr_t>(dev)));
  // pthread_create returns its error instead of setting errno. The locks are destroyed here
  // because teardown would join a thread that never started; descriptor and mapping are left to
  // abandon.
  if (e != 0) {
    pthread_mutex_destroy(&t.frame_mutex[dev]);
    pthread_mutex_destroy(&t.semph_mutex[dev]);
    sem_destroy(&t.new_pictures[dev]);
    throw CException("vfl:pthread_create: %s\n", std::strerror(e));
  }
}

// A part that was not reached is skipped and the others are reset, so a second call does nothing.
void abandon(Tables& t, int dev) {
  if (t.buf[dev]) vfl_munmap(t.buf[dev], static_cast<size_t>(t.vmbuf[dev].size));
  t.buf[dev] = nullptr;
  if (t.fd[dev] >= 0) vfl_close(t.fd[dev]);
  t.fd[dev] = -1;
}

namespace {

// Cut to whole milliseconds: 0.0459 s gives 45, which does not pass a limit of 45.
long elapsedMs(double from, double to) { return static_cast<long>((to - from) * 1000.0); }

}  // namespace

void* captureLoop(Tables& t, int dev) {
  const int verbosity = *t.verbosity;
  double previous = now();
  pthread_mutex_t* frame = &t.frame_mutex[dev];
  // errno is copied before fprintf can change it, and ended is set before the post, so a woken
  // waiter finds it.
  auto end = [&](const char* request) {
    int e = errno;
    std::fprintf(stderr, "vfl:%s: %s\n", request, std::strerror(e));
    t.ended[dev] = 1;
    pthread_mutex_unlock(frame);
    sem_post(&t.new_pictures[dev]);  // a waiting grab learns of the end
    return nullptr;
  };
  pthread_mutex_lock(frame);
  if (verbosity >= 3) std::fprintf(stderr, "grabben: dev%d, frame%d \n", dev, 0);
  t.captured[dev][0] = t.params[dev][0];
  if (vfl_ioctl(t.fd[dev], VIDIOCMCAPTURE, &t.params[dev][0]) < 0) return end("VIDIOCMCAPTURE");
  if (t.usb && verbosity >= 3) std::fprintf(stderr, "starting loop (dev%d)...\n", dev);
  int f = 1;
  for (;;) {
    if (verbosity >= 3) std::fprintf(stderr, "grabben: dev%d, frame%d \n", dev, f);
    // Keeps the request as issued, since params may change before the frame is read.
    t.captured[dev][f] = t.params[dev][f];
    if (vfl_ioctl(t.fd[dev], VIDIOCMCAPTURE, &t.params[dev][f]) < 0) return end("VIDIOCMCAPTURE");
    // With request 1 just queued, f becomes 0, the older request: that one is offered and synced
    // while 1 stays queued.
    f = 1 - f;
    // The frame is offered before its picture is complete; the lock, held until VIDIOCSYNC
    // returns, keeps a reader out until then.
    t.useframe[dev] = f;
    if (t.usb && verbosity >= 3) std::fprintf(stderr, "semph korrigieren(dev%d)\n", dev);
    // At most one frame is offered: the count is raised only from 0. Only
    // this thread posts, so a frame nobody took stays counted once and the
    // newer one replaces it. The thread never takes semph_mutex, which a
    // grab holds while it waits for this very post.
    int count = 0;
    sem_getvalue(&t.new_pictures[dev], &count);
    if (count < 1) {
      sem_post(&t.new_pictures[dev]);
    } else if (verbosity >= 3) {
      long us = static_cast<long>((now() - previous) * 1e6);
      if (t.usb)
        std::fprintf(stderr, "vfl(dev%d): unused Frame (thread faster than application)(buffer%d)(%ld)\n", dev, f, us);
      else
        std::fprintf(stderr, "vfl: unused Frame (%ld)\n", us);
    }
    if (verbosity >= 3) {
      if (t.usb)
        std::fprintf(stderr, "warten (dev%d)(%d)... \n", dev, f);
      else
        std::fprintf(stderr, "warten (%d)... \n", f);
    }
    unsigned int which = t.captured[dev][f].frame;
    if (vfl_ioctl(t.fd[dev], VIDIOCSYNC, &which) < 0) return end("VIDIOCSYNC");
    ++t.synced[dev];
    if (t.usb && verbosity >= 3) std::fprintf(stderr, "vfl(dev%d): VIDIOCSYNC ready\n", dev);
    pthread_mutex_unlock(frame);
    // The lock is free during this pause, which lets a reader in; locking again at once could shut
    // it out.
    timespec pause{0, 15000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    if (t.stop[dev]) return nullptr;  // the only place where the thread stops
    double current = now();
    long ms = elapsedMs(previous, current);
    if (verbosity >= 3) {
      if (t.usb && ms > 70)
        std::fprintf(stderr, "vfl-thread: Frames lost (camera faster than thread)(dev%d,frame%d) (%ld msec)!!!!\n", dev,
                     f, ms);
      else if (!t.usb && ms > 45)
        std::fprintf(stderr, "vfl: Frames lost (dev%d) (%ld msec)!!!!\n", dev, ms);
    }
    previous = current;
    pthread_mutex_lock(frame);
  }
}

void waitFrame(Tables& t, int dev) {
  Lock l(&t.semph_mutex[dev]);
  if (t.ended[dev]) throw CException("vfl: the capture of %s has ended\n", t.devname[dev]);
  while (sem_wait(&t.new_pictures[dev]) != 0 && errno == EINTR) {
  }
  if (t.ended[dev]) {
    sem_post(&t.new_pictures[dev]);  // for the next waiter
    throw CException("vfl: the capture of %s has ended\n", t.devname[dev]);
  }
}

void waitNewFrame(Tables& t, int dev, unsigned long* taken) {
  for (;;) {
    waitFrame(t, dev);
    pthread_mutex_lock(&t.frame_mutex[dev]);
    // With *taken at 7, a count of 7 means the offer was for the frame already read, so the lock
    // is released and the wait repeated; 8 returns with the lock held.
    if (t.synced[dev] != *taken) {
      *taken = t.synced[dev];
      return;
    }
    pthread_mutex_unlock(&t.frame_mutex[dev]);
  }
}

// Uses up two offers without reading a picture, and throws like waitFrame when the thread has
// ended.
void dropTwoFrames(Tables& t, int dev) {
  waitFrame(t, dev);
  { Lock l(&t.frame_mutex[dev]); }  // the thread finishes the capture it is in
  waitFrame(t, dev);
}

void teardown(Tables& t, int dev) {
  t.stop[dev] = 1;
  // The join comes before the rest: until it returns, the thread may still use the locks, the
  // semaphore and the descriptor.
  if (int e = pthread_join(t.thread[dev], nullptr)) std::fprintf(stderr, "vfl:pthread_join: %s\n", std::strerror(e));
  if (int e = pthread_mutex_destroy(&t.frame_mutex[dev]))
    std::fprintf(stderr, "vfl:mutex_destroy_frame: %s\n", std::strerror(e));
  if (int e = pthread_mutex_destroy(&t.semph_mutex[dev]))
    std::fprintf(stderr, "vfl:mutex_destroy_semph: %s\n", std::strerror(e));
  if (sem_destroy(&t.new_pictures[dev]) == -1) std::fprintf(stderr, "vfl:sem_destroy: %s\n", std::strerror(errno));
  if (*t.verbosity >= 1) std::fprintf(stderr, "thread stuff destroyed\n");
  if (t.fd[dev] >= 0) {
    if (*t.verbosity >= 1) std::fprintf(stderr, "closing /dev/video%d\n", dev);
    if (vfl_close(t.fd[dev]) != 0) std::fprintf(stderr, "vfl:close: %s\n", std::strerror(errno));
    t.fd[dev] = -1;
  }
  if (t.buf[dev]) {
    if (*t.verbosity >= 1) std::fprintf(stderr, "unmapping memory for /dev/video%d\n", dev);
    if (vfl_munmap(t.buf[dev], static_cast<size_t>(t.vmbuf[dev].size)) != 0)
      std::fprintf(stderr, "vfl:munmap: %s\n", std::strerror(errno));
    t.buf[dev] = nullptr;
  }
  t.useframe[dev] = -1;
}

}  // namespace grab
