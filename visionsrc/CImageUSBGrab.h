// CImageUSBGrab: frames of the webcam that reports the name "Philips 740
// webcam", through Video4Linux 1, as planar YUV 4:2:0 converted on every grab
// into an image of any pixel type in one of four channel layouts:
// 0 red, green, blue; 1 half-size Y, U, V; 2 half-size luminance and the
// chromaticities r and g; 3 Y - 16, U - 128, V - 128, red, green, blue.
#ifndef ZELVISION_CIMAGEUSBGRAB_H
#define ZELVISION_CIMAGEUSBGRAB_H

#include "CImage.h"
#include "vfl.h"

extern "C" {
extern int usbvflg_fd[4];
extern int usbvflg_useframe[4];
extern int usbvflg_opencount[4];
extern int usbvflg_maxwidth[4];
extern unsigned char* usbvflg_buf[4];
extern video_channel usbvflg_vchan[4];
extern video_mbuf usbvflg_vmbuf[4];
extern video_mmap usbvflg_params[4][2];
extern double usbvflg_starttime;
extern double usbvflg_diff_time;
extern int usbvflg_verbosity;
}

// Converts a planar YUV 4:2:0 frame of w x h (w, h at least 2) into image
// (already of the layout's size and channel count), rows bottom-up. Odd
// sizes repeat the last chroma row and column.
template <typename T>
void usbConvertFrame(const unsigned char* frame, int w, int h, int layout, CImage<T>& image);

class CImageUSBGrab {
 public:
  // A height of 0 means (3 width) / 4. A device that cannot be opened and a
  // camera of another name end the construction with a message and without
  // an exception; such an object holds no share of the device, and its grab
  // and setsize throw CException. Other failures throw CException.
  CImageUSBGrab(int width = 160, int height = 120, int device = 0);
  ~CImageUSBGrab();
  CImageUSBGrab(const CImageUSBGrab&) = delete;
  CImageUSBGrab& operator=(const CImageUSBGrab&) = delete;

  // Waits for the next new frame and converts it in the layout; returns its
  // time in seconds since the time base. The image takes the size of the
  // captured frame (halved for layouts 1 and 2). Throws CException when the
  // device's capture has ended and for frames smaller than 2 x 2.
  template <typename T>
  float grab(CImage<T>* image, int layout);
  void setsize(int width, int height);
  void setparams();
  void save_setparams();
  static void* usb_grabber_funct(void* argument);

  int iDevice;
  int iWidth, iHeight;
  double dTime;
  unsigned long ulTaken = 0;  // the last frame this grabber took

 private:
  bool firstOpening();  // false: ended without an exception
  bool bShared = false;  // holds a share of the device
};

#endif
