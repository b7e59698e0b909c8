// CImageTVGrab: colour frames from a Video4Linux 1 capture device (a TV or
// frame-grabber card, "/dev/video0" to "/dev/video3") into 8-bit images of
// three channels. The objects of one device share the open device, its
// capture thread and its capture size; the last one closes it.
#ifndef ZELVISION_CIMAGETVGRAB_H
#define ZELVISION_CIMAGETVGRAB_H

#include <pthread.h>
#include <semaphore.h>

#include "CImage.h"
#include "vfl.h"

extern "C" {
// Per-device tables, indexed by the device number.
extern int vflg_fd[4];
extern int vflg_useframe[4];
extern int vflg_opencount[4];
extern int vflg_maxwidth[4];
extern unsigned char* vflg_buf[4];
extern video_channel vflg_vchan[4];
extern video_mbuf vflg_vmbuf[4];
extern video_mmap vflg_params[4][2];
// The time base of the time stamps, set by every construction.
extern double vflg_starttime;
// Diagnostic level (0: none); the capture thread reads it when it starts.
extern int vflg_verbosity;
}

class CImageTVGrab {
 public:
  // A height of 0 means (3 width) / 4. Throws CException when the device
  // cannot be opened or set up, for a device number outside 0 to 3 and for a
  // channel other than the one of the device's running objects.
  CImageTVGrab(int width = 200, int height = 0, int device = 0, int channel = 1, bool mirror = false);
  ~CImageTVGrab();
  CImageTVGrab(const CImageTVGrab&) = delete;
  CImageTVGrab& operator=(const CImageTVGrab&) = delete;

  // Waits for the next new frame and copies it into image (resized to the
  // device's capture size, 3 channels "red", "green", "blue"); returns its
  // time in seconds since the time base. Throws CException when the device's
  // capture has ended.
  float grab(CImage<unsigned char>& image);
  // New capture size of the device, for all its objects; the next grab has it.
  void setsize(int width, int height);
  // The object's size into the device's two capture requests (the frame lock
  // held or the thread not running). Throws CException for a size the device
  // or its frame memory cannot take.
  void setparams();
  void save_setparams();
  static void* grabber_funct(void* argument);

  int iDevice;
  int iChannel;
  bool bMirror;
  int iWidth, iHeight;
  double dTime;
  unsigned long ulTaken = 0;  // the last frame this grabber took

 private:
  void firstOpening();
};

#endif
