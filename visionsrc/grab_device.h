// The machinery the TV and webcam grabbers share: per-device tables of four
// entries (one set per grabber class), the capture thread that captures into
// frames 0 and 1 alternately, the wait for a new frame and the teardown.
#ifndef ZELVISION_GRAB_DEVICE_H
#define ZELVISION_GRAB_DEVICE_H

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstddef>

#include "vfl.h"

namespace grab {

constexpr int kDevices = 4;

// One grabber class's tables, indexed by the device number.
struct Tables {
  int* fd;
  int* useframe;
  int* opencount;
  int* maxwidth;
  unsigned char** buf;
  video_channel* vchan;
  video_mbuf* vmbuf;
  video_mmap (*params)[2];
  pthread_mutex_t* frame_mutex;
  pthread_mutex_t* semph_mutex;
  sem_t* new_pictures;
  pthread_t* thread;
  int* verbosity;
  const char* const* devname;
  bool usb;  // the webcam's diagnostics
  // The class's own state beside the published tables: the requests each
  // frame was captured with, and the stop and end flags of the thread.
  video_mmap (*captured)[2];
  std::atomic<int>* stop;
  std::atomic<int>* ended;
  // Frames the thread has finished capturing, counted under the frame lock.
  unsigned long* synced;
};

// Seconds since the epoch, the microseconds as fraction.
double now();
// Throws CException for a device number outside 0 to 3.
void checkDevice(int device);
// Bytes of the capture memory that frames 0 and 1 each can hold; throws
// CException when the memory record does not offer two frames inside it.
size_t frameRoom(const video_mbuf& m);
// Maps the capture memory, makes the locks and the semaphore and starts the
// thread (fn, with the device number as argument). Throws CException.
void mapMemory(Tables& t, int dev);
void startThread(Tables& t, int dev, void* (*fn)(void*));
// Closes and unmaps after a first opening that failed half way.
void abandon(Tables& t, int dev);
// The capture thread of a device.
void* captureLoop(Tables& t, int dev);
// Waits for the next new frame (one waiter at a time); throws CException when
// the device's thread has ended.
void waitFrame(Tables& t, int dev);
// As waitFrame, until the newest captured frame is not the one *taken (a
// grab can read a frame before its offer is consumed); returns holding the
// frame lock, with *taken set to that frame.
void waitNewFrame(Tables& t, int dev, unsigned long* taken);
// The two frames requested at the old size, dropped after a size change.
void dropTwoFrames(Tables& t, int dev);
// The last object's end: stops and joins the thread, destroys the locks and
// the semaphore, closes and unmaps; failures go to standard error.
void teardown(Tables& t, int dev);

// Holds a mutex for a scope.
class Lock {
 public:
  explicit Lock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  // Takes over a mutex the caller holds.
  Lock(pthread_mutex_t* m, bool /*held*/) : m_(m) {}
  ~Lock() { pthread_mutex_unlock(m_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  pthread_mutex_t* m_;
};

}  // namespace grab

#endif
