/*
 * Delivers RGB24 frames from up to four video devices through state kept per device number. The
 * first object on a device opens it, selects the channel, maps the frame memory and starts the
 * capture thread; later ones join by applying their size and raising the open count. A grab waits
 * for a frame its object has not taken, copies it under the frame lock and puts the channels in
 * red, green, blue order. The last destructor tears the device down. The open count is changed
 * here without a lock, so construction and destruction for one device must not overlap.
 */
#include "CImageTVGrab.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CException.h"
#include "grab_device.h"

// Plain exported globals of the library.
extern "C" {
__attribute__((visibility("default"))) int vflg_fd[4] = {-1, -1, -1, -1};
// The index of the buffer that grab reads; -1 is no valid index, so grab waits for a frame before
// using it.
__attribute__((visibility("default"))) int vflg_useframe[4] = {-1, -1, -1, -1};
__attribute__((visibility("default"))) int vflg_opencount[4];
__attribute__((visibility("default"))) int vflg_maxwidth[4];
__attribute__((visibility("default"))) unsigned char* vflg_buf[4];
__attribute__((visibility("default"))) video_channel vflg_vchan[4];
__attribute__((visibility("default"))) video_mbuf vflg_vmbuf[4];
__attribute__((visibility("default"))) video_mmap vflg_params[4][2];
__attribute__((visibility("default"))) double vflg_starttime;
__attribute__((visibility("default"))) int vflg_verbosity;
}

namespace {

pthread_mutex_t frame_mutex[4];
pthread_mutex_t semph_mutex[4];
sem_t new_pictures[4];
pthread_t grabber_thread[4];
const char* const devname[4] = {"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3"};
video_mmap captured[4][2];
std::atomic<int> stopping[4], ended[4];
unsigned long synced[4];

// Gives the grab functions access to the arrays above. The initialisers are positional, so their
// order must follow the fields of grab::Tables.
grab::Tables tables = {vflg_fd,      vflg_useframe, vflg_opencount, vflg_maxwidth,  vflg_buf,       vflg_vchan,
                       vflg_vmbuf,   vflg_params,   frame_mutex,    semph_mutex,    new_pictures,   grabber_thread,
                       &vflg_verbosity, devname,    false,          captured,       stopping,       ended,
                       synced};

}  // namespace

// With height 0 the integer formula applies: width 200 gives 600 / 4 = 150.
CImageTVGrab::CImageTVGrab(int width, int height, int device, int channel, bool mirror)
    : iDevice(device), iChannel(channel), bMirror(mirror), iWidth(width),
      iHeight(height ? height : (3 * width) / 4), dTime(0) {
  grab::checkDevice(device);
  vflg_starttime = grab::now();
  if (vflg_verbosity >= 1) std::fprintf(stderr, "StartTime: %f \n", vflg_starttime);
  if (vflg_opencount[device] != 0) {
    if (vflg_verbosity >= 1) std::fprintf(stderr, "%s already opened \n", devname[device]);
    if (vflg_vchan[device].channel != iChannel) throw CException("vfl: Cannot change channel of running device! ");
    bool differs;
    {
      // save_setparams writes the requests under this lock, so width and height are read as one
      // consistent pair.
      grab::Lock l(&frame_mutex[device]);
      differs = vflg_params[device][0].width != iWidth || vflg_params[device][0].height != iHeight;
    }
    if (differs) std::fprintf(stderr, "vfl: Warning changing size for grabber device %s \n", devname[device]);
    save_setparams();
  } else {
    firstOpening();
  }
  // Counted last: a constructor that throws runs no destructor, so an earlier increment would
  // never be taken back.
  ++vflg_opencount[device];
}

// The order matters: setparams checks against the maximum width and the buffer layout queried
// before it, and it may write the requests without the lock because the thread starts after it.
void CImageTVGrab::firstOpening() {
  const int d = iDevice;
  vflg_fd[d] = vfl_open(devname[d], O_RDWR);
  if (vflg_fd[d] < 0) throw CException("vfl:open: %s\n", std::strerror(errno));
  try {
    if (vflg_verbosity >= 1) std::fprintf(stderr, "%s opened \n", devname[d]);
    video_capability cap;
    if (vfl_ioctl(vflg_fd[d], VIDIOCGCAP, &cap) < 0) throw CException("vfl:VIDIOCGCAP: %s\n", std::strerror(errno));
    vflg_maxwidth[d] = cap.maxwidth;
    if (vflg_verbosity >= 1) std::fprintf(stderr, "Video Capture Device Name: %s\n", cap.name);
    vflg_vchan[d].channel = iChannel;
    vflg_vchan[d].norm = 0;  // PAL
    if (vfl_ioctl(vflg_fd[d], VIDIOCSCHAN, &vflg_vchan[d]) < 0)
      throw CException("vfl:VIDIOCSCHAN: %s\n", std::strerror(errno));
    if (vflg_verbosity >= 1) std::fprintf(stderr, "Channel %d set.\n", iChannel);
    if (vfl_ioctl(vflg_fd[d], VIDIOCGMBUF, &vflg_vmbuf[d]) < 0)
      throw CException("vfl:VIDIOCGMBUF: %s\n", std::strerror(errno));
    if (vflg_verbosity >= 1) std::fprintf(stderr, "Frames: %d\nAlloc memory for snapshot.\n", vflg_vmbuf[d].frames);
    grab::mapMemory(tables, d);
    setparams();
    grab::startThread(tables, d, grabber_funct);
  } catch (...) {
    // The open count is still 0 here, so a later construction starts again with a first opening.
    grab::abandon(tables, d);
    vflg_vchan[d] = video_channel{};
    throw;
  }
}

void CImageTVGrab::setparams() {
  const int d = iDevice;
  if (iWidth > vflg_maxwidth[d]) throw CException("vfl:setsize: width to large(%d) \n", iWidth);
  // Must precede the size product, where a negative value converted to size_t would become huge.
  if (iWidth < 1 || iHeight < 1) throw CException("vfl:setsize: size %dx%d \n", iWidth, iHeight);
  // Three bytes per pixel: 320x240 needs 230400 bytes in one frame's room. The requests are
  // written after all checks, so a refused size leaves them as they were.
  if (static_cast<size_t>(iWidth) * iHeight * 3 > grab::frameRoom(vflg_vmbuf[d]))
    throw CException("vfl:setsize: height to large(%d) \n", iHeight);
  // The initialiser takes height before width, following the field order of video_mmap.
  for (unsigned f = 0; f < 2; ++f)
    vflg_params[d][f] = video_mmap{f, iHeight, iWidth, VIDEO_PALETTE_RGB24};
  if (vflg_verbosity >= 1) std::fprintf(stderr, "setparameter(%dx%d) aufgerufen\n", iWidth, iHeight);
}

void CImageTVGrab::save_setparams() {
  {
    grab::Lock l(&frame_mutex[iDevice]);
    setparams();
  }
  // Runs after the lock is released. Frames requested with the old size may still be in the two
  // buffers.
  grab::dropTwoFrames(tables, iDevice);
}

void CImageTVGrab::setsize(int width, int height) {
  iWidth = width;
  iHeight = height ? height : (3 * width) / 4;
  save_setparams();
}

void* CImageTVGrab::grabber_funct(void* argument) {
  // The pointer is not an address: the device number itself travels in its value.
  return grab::captureLoop(tables, static_cast<int>(reinterpret_cast<intptr_t>(argument)));
}

float CImageTVGrab::grab(CImage<unsigned char>& image) {
  const int d = iDevice;
  if (vflg_verbosity >= 1) std::fprintf(stderr, "getRGB aufgerufen (video%d) \n", d);
  {
    grab::waitNewFrame(tables, d, &ulTaken);
    // Buffer index, captured size and pixels must belong together, so the lock is held until the
    // copy is done. The channel work further down touches the image alone and needs no lock.
    grab::Lock l(&frame_mutex[d], true);
    const int f = vflg_useframe[d];
    // The size the frame was captured with: the device's, whatever this
    // object last asked for.
    const video_mmap& c = captured[d][f];
    image.resize(c.width, c.height, 3);
    const unsigned char* frame = vflg_buf[d] + vflg_vmbuf[d].offsets[f];
    dTime = grab::now();
    if (vflg_verbosity >= 3) std::fprintf(stderr, "Buffer %d auslesen \n", f);
    if (bMirror)
      image.setImageData(frame, false, false, true);
    else
      image.setImageData(frame, false, true, false);
    if (vflg_verbosity >= 3) std::fprintf(stderr, "Buffer %d ausgelesen \n", f);
  }
  // Video4Linux 1 stores RGB24 as blue, green, red in memory; swapping channels 0 and 2 makes the
  // names below true.
  image.swapChannels(0, 2);
  image.setChannelInfo("red", 0);
  image.setChannelInfo("green", 1);
  image.setChannelInfo("blue", 2);
  char name[30];
  std::snprintf(name, sizeof name, "video%d at %g", d, dTime - vflg_starttime);
  image.setName(name);
  return static_cast<float>(dTime - vflg_starttime);
}

CImageTVGrab::~CImageTVGrab() {
  const int d = iDevice;
  --vflg_opencount[d];
  if (vflg_verbosity >= 2) std::fprintf(stderr, "destructor leaving %d instances for /dev/video%d\n", vflg_opencount[d], d);
  // Other objects may still be using the thread and the mapped memory, so teardown waits for a
  // count of 0.
  if (vflg_opencount[d] == 0) grab::teardown(tables, d);
}
