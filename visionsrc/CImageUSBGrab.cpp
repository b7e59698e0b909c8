/*
 * Captures planar YUV 4:2:0 frames from one webcam model and converts them to one of four image
 * layouts: RGB, half-size YUV, half-size luminance with two chroma ratios, or full-size YUV plus
 * RGB. The first object on a device checks the hardware name, sets the window and starts the
 * capture thread; later ones share it. An object that could not open the device, or found other
 * hardware, is still constructed but holds no share, and its grab and setsize throw. Grabbing
 * waits for a new frame, then converts it under the frame lock straight from the mapped buffer.
 */
#include "CImageUSBGrab.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "CException.h"
#include "grab_device.h"
#include "pixel_traits.h"
#include "vfl_source.h"

// Plain exported globals of the library.
extern "C" {
__attribute__((visibility("default"))) int usbvflg_fd[4] = {-1, -1, -1, -1};
__attribute__((visibility("default"))) int usbvflg_useframe[4] = {-1, -1, -1, -1};
__attribute__((visibility("default"))) int usbvflg_opencount[4];
__attribute__((visibility("default"))) int usbvflg_maxwidth[4];
__attribute__((visibility("default"))) unsigned char* usbvflg_buf[4];
__attribute__((visibility("default"))) video_channel usbvflg_vchan[4];
__attribute__((visibility("default"))) video_mbuf usbvflg_vmbuf[4];
__attribute__((visibility("default"))) video_mmap usbvflg_params[4][2];
__attribute__((visibility("default"))) double usbvflg_starttime;
// The previous time mark for the durations printed at level 3. It is one variable for all four
// devices, so their marks mix when several are grabbed from.
__attribute__((visibility("default"))) double usbvflg_diff_time;
__attribute__((visibility("default"))) int usbvflg_verbosity;
}

namespace {

pthread_mutex_t usb_frame_mutex[4];
pthread_mutex_t usb_semph_mutex[4];
sem_t usb_new_pictures[4];
pthread_t usb_grabber_thread[4];
const char* const devname[4] = {"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3"};
// An array rather than a pointer, so that sizeof counts the text with its terminator, 19 bytes,
// for the name comparison.
const char kCamera[] = "Philips 740 webcam";
video_mmap captured[4][2];
std::atomic<int> stopping[4], ended[4];
unsigned long usb_synced[4];
// The format reported by the driver at the first opening, kept because setparams writes it into
// both requests at each size change.
int palette[4];

// Gives the grab functions access to this class's own arrays, separate from those of the other
// grabber class. The initialisers are positional and must follow the fields of grab::Tables.
grab::Tables tables = {usbvflg_fd,      usbvflg_useframe,   usbvflg_opencount,  usbvflg_maxwidth,
                       usbvflg_buf,     usbvflg_vchan,      usbvflg_vmbuf,      usbvflg_params,
                       usb_frame_mutex, usb_semph_mutex,    usb_new_pictures,   usb_grabber_thread,
                       &usbvflg_verbosity, devname,         true,               captured,
                       stopping,        ended,        usb_synced};

// Extracts the frame rate field from the window flags; callers print nothing when it is 0.
int fps(const video_window& w) { return static_cast<int>((w.flags & VFL_FPS_MASK) >> VFL_FPS_SHIFT); }

// Asks the driver for the window in force, which can differ from the one requested.
video_window getWindow(int d) {
  video_window w;
  if (vfl_ioctl(usbvflg_fd[d], VIDIOCGWIN, &w) < 0) throw CException("vfl:VIDIOCGWIN: %s\n", std::strerror(errno));
  return w;
}

// A value clamped to 0 .. 255, stored as a pixel: float keeps it, the
// integer types take its integer part.
template <typename T>
inline T clampedPixel(float v) {
  v = std::min(std::max(v, 0.0f), 255.0f);
  if constexpr (std::is_same_v<T, float>)
    return v;
  else
    return static_cast<T>(static_cast<int>(v));
}

// One row of layout 0 (red, green, blue) from luminance and chroma rows that
// hold one centred sample per pixel. Built for the baseline and for AVX2
// (chosen at run time; no ifunc, which the sanitizers cannot resolve).
template <typename T>
__attribute__((always_inline)) inline void rgbRowBody(const unsigned char* __restrict Y, const float* __restrict U,
                                                      const float* __restrict V, int w, T* __restrict r,
                                                      T* __restrict g, T* __restrict b) {
  // Example: Y 180, U 108, V 148 are centred to y 164, u -20, v 20. Red is 164 + 28.04 = 192.04,
  // green 164 - 14.28 + 6.88 = 156.6 and blue 164 - 35.44 = 128.56, stored by integer types as
  // 192, 156 and 128.
  for (int x = 0; x < w; ++x) {
    const float y = static_cast<float>(Y[x]) - 16.0f, u = U[x], v = V[x];
    r[x] = clampedPixel<T>(y + 1.402f * v);
    g[x] = clampedPixel<T>(y - 0.7141f * v - 0.3441f * u);
    b[x] = clampedPixel<T>(y + 1.772f * u);
  }
}

// The body is forced inline so that it is compiled here with AVX2 enabled; as an ordinary call it
// would keep the baseline instruction set. This function may run only after haveAvx2 has returned
// true.
template <typename T>
__attribute__((target("avx2"))) void rgbRowAvx2(const unsigned char* Y, const float* U, const float* V, int w, T* r,
                                                T* g, T* b) {
  rgbRowBody<T>(Y, U, V, w, r, g, b);
}

template <typename T>
void rgbRowBase(const unsigned char* Y, const float* U, const float* V, int w, T* r, T* g, T* b) {
  rgbRowBody<T>(Y, U, V, w, r, g, b);
}

bool haveAvx2() {
  // The processor is asked once, at the first call; later rows reuse the answer.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

template <typename T>
void rgbRow(const unsigned char* Y, const float* U, const float* V, int w, T* r, T* g, T* b) {
  if (haveAvx2())
    rgbRowAvx2<T>(Y, U, V, w, r, g, b);
  else
    rgbRowBase<T>(Y, U, V, w, r, g, b);
}

// Chroma row samples, centred, one per pixel: column x takes sample x / 2,
// an odd width repeats the last one.
void expandChroma(const unsigned char* __restrict u,
                                                                   const unsigned char* __restrict v, int cw, int w,
                                                                   float* __restrict U, float* __restrict V) {
  // Fills 2 * cw columns, so the output rows must hold at least that many values; with cw = w / 2
  // they do.
  for (int i = 0; i < cw; ++i) {
    const float a = static_cast<float>(u[i]) - 128.0f, b = static_cast<float>(v[i]) - 128.0f;
    U[2 * i] = U[2 * i + 1] = a;
    V[2 * i] = V[2 * i + 1] = b;
  }
  // Runs for an odd width: with w = 5 and cw = 2, column 4 copies column 3. It needs cw to be at
  // least 1, otherwise the index 2 * cw - 1 would be negative.
  for (int x = 2 * cw; x < w; ++x) {
    U[x] = U[2 * cw - 1];
    V[x] = V[2 * cw - 1];
  }
}

}  // namespace

// The image must already have the size and channel count of the layout, since nothing is checked
// or resized here; grab does both beforehand. Width and height must be at least 2 so that a chroma
// sample exists. A layout outside 0 to 3 writes nothing.
template <typename T>
void usbConvertFrame(const unsigned char* frame, int w, int h, int layout, CImage<T>& image) {
  const int cw = w / 2, ch = h / 2;
  const unsigned char* Yp = frame;
  const unsigned char* Up = frame + vfl::uOffset(w, h);
  const unsigned char* Vp = frame + vfl::vOffset(w, h);
  if (layout == 0 || layout == 3) {
    std::vector<float> U(static_cast<size_t>(w)), V(static_cast<size_t>(w));
    // No chroma row has the index -1, so the first pass always expands one.
    int row = -1;
    const int H = image.height();
    for (int y = 0; y < h; ++y) {
      // Chroma row y / 2, or (y + 1) / 2 for an odd height, within the plane.
      int cy = std::min(h % 2 ? (y + 1) / 2 : y / 2, ch - 1);
      // Consecutive picture rows mostly share a chroma row, so the expanded values are kept until
      // the index changes.
      if (cy != row) {
        row = cy;
        expandChroma(Up + static_cast<size_t>(cy) * cw, Vp + static_cast<size_t>(cy) * cw, cw, w, U.data(), V.data());
      }
      const unsigned char* Yr = Yp + static_cast<size_t>(y) * w;
      // Rows are stored in reverse order: for a 320x240 frame, row 0 goes to offset 239 * 320 =
      // 76480 and the last row to offset 0.
      const size_t at = static_cast<size_t>(H - 1 - y) * w;
      // In layout 3 the first three channels hold YUV, so RGB moves to channels 3 to 5.
      const int rgb = layout == 0 ? 0 : 3;
      rgbRow<T>(Yr, U.data(), V.data(), w, image.getChannelPtr(rgb) + at, image.getChannelPtr(rgb + 1) + at,
                image.getChannelPtr(rgb + 2) + at);
      if (layout == 3) {
        T* c0 = image.getChannelPtr(0) + at;
        T* c1 = image.getChannelPtr(1) + at;
        T* c2 = image.getChannelPtr(2) + at;
        for (int x = 0; x < w; ++x) {
          // These are the centred values, not clamped ones: the chroma runs from -128 to 127, and
          // wrapPixel does the conversion to the pixel type.
          c0[x] = wrapPixel<T>(static_cast<float>(Yr[x]) - 16.0f);
          c1[x] = wrapPixel<T>(U[x]);
          c2[x] = wrapPixel<T>(V[x]);
        }
      }
    }
  } else if (layout == 1 || layout == 2) {
    const int H = image.height();
    for (int y = 0; y < ch; ++y) {
      // The half-size layouts read every second luminance row; the rows between them are not used.
      // A chroma row already has half the height and is taken as it is.
      const unsigned char* Yr = Yp + static_cast<size_t>(2 * y) * w;
      const unsigned char* Ur = Up + static_cast<size_t>(y) * cw;
      const unsigned char* Vr = Vp + static_cast<size_t>(y) * cw;
      const size_t at = static_cast<size_t>(H - 1 - y) * cw;
      T* c0 = image.getChannelPtr(0) + at;
      T* c1 = image.getChannelPtr(1) + at;
      T* c2 = image.getChannelPtr(2) + at;
      for (int x = 0; x < cw; ++x) {
        const int y0 = Yr[2 * x], u = Ur[x], v = Vr[x];
        if (layout == 1) {
          const int y1 = Yr[2 * x + 1];
          // Luminance is the mean of two horizontal neighbours. For 100 and 103, float pixels get
          // (203 - 32) / 2 = 85 in integer division, with the offset of 16 removed; integer pixels
          // get 203 / 2 = 101 and keep the offsets, so that chroma below 128 needs no negative
          // value.
          if constexpr (std::is_same_v<T, float>) {
            c0[x] = static_cast<float>((y0 + y1 - 32) / 2);
            c1[x] = static_cast<float>(u - 128);
            c2[x] = static_cast<float>(v - 128);
          } else {
            c0[x] = static_cast<T>((y0 + y1) / 2);
            c1[x] = static_cast<T>(u);
            c2[x] = static_cast<T>(v);
          }
        } else {
          // Layout 2 takes the left pixel of the pair without averaging, and stores it with its
          // offset.
          c0[x] = static_cast<T>(y0);
          const float Yd = static_cast<float>(y0) - 16.0f, Ud = static_cast<float>(u) - 128.0f,
                      Vd = static_cast<float>(v) - 128.0f;
          // In dark pixels the small denominator would let chroma noise dominate the ratios. The
          // constant, about 0.286, is what both formulas below yield for zero chroma, so dark
          // pixels count as grey.
          if (Yd < 6.0f) {
            c1[x] = c2[x] = wrapPixel<T>(1.0f / 3.492f);
          } else {
            // Example: Y 100, U 148, V 138 give Yd 84, Ud 20, Vd 10 and S of about 333.7. The
            // ratios are then 94 / 333.7 = 0.282 and 54 / 333.7 = 0.162.
            const float S = 3.492f * Yd + 0.783f * Vd + 1.627f * Ud;
            c1[x] = wrapPixel<T>((Yd + Vd) / S);
            c2[x] = wrapPixel<T>((Yd - Vd - Ud) / S);
          }
        }
      }
    }
  }
}

// Returns normally without a share when firstOpening reports false, so a caller learns of it from
// the message on stderr or from the exception of the first grab or setsize. Other failures throw.
CImageUSBGrab::CImageUSBGrab(int width, int height, int device)
    : iDevice(device), iWidth(width), iHeight(height ? height : (3 * width) / 4), dTime(0) {
  grab::checkDevice(device);
  const int d = device;
  // The time base is common to all objects, so a new construction also restarts the time stamps of
  // those already running.
  usbvflg_starttime = grab::now();
  if (usbvflg_verbosity >= 1) std::fprintf(stderr, "StartTime: %f \n", usbvflg_starttime);
  if (usbvflg_opencount[d] != 0) {
    if (usbvflg_verbosity >= 1) std::fprintf(stderr, "%s already opened \n", devname[d]);
    bool differs;
    {
      grab::Lock l(&usb_frame_mutex[d]);
      differs = usbvflg_params[d][0].width != iWidth || usbvflg_params[d][0].height != iHeight;
    }
    if (differs) std::fprintf(stderr, "vfl: Warning changing size for grabber device %s \n", devname[d]);
    save_setparams();
  } else if (!firstOpening()) {
    return;
  }
  try {
    // The members take over the size the driver reports, which need not be the requested one.
    video_window w = getWindow(d);
    if (usbvflg_verbosity >= 1)
      std::fprintf(stderr, "vfl_USB(dev%d):actual size is %dx%d (%d bytes)\n", d, static_cast<int>(w.width),
                   static_cast<int>(w.height), static_cast<int>(w.width * w.height * 3 / 2));
    iWidth = static_cast<int>(w.width);
    iHeight = static_cast<int>(w.height);
  } catch (...) {
    // The share is not taken: a first opening ends the device again.
    if (usbvflg_opencount[d] == 0) grab::teardown(tables, d);
    throw;
  }
  // The count and bShared change together, as the last step: the destructor gives back a share
  // exactly when bShared is set.
  ++usbvflg_opencount[d];
  bShared = true;
}

// Returns false, with a message, when the device does not open or its name is not the expected
// one; the caller may try again with a new object. Any later failure releases the device and
// throws.
bool CImageUSBGrab::firstOpening() {
  const int d = iDevice;
  usbvflg_fd[d] = vfl_open(devname[d], O_RDWR);
  if (usbvflg_fd[d] < 0) {
    std::fprintf(stderr, "Couldn't open device %s: (%s) try again before use\n", devname[d], std::strerror(errno));
    return false;
  }
  try {
    if (usbvflg_verbosity >= 1) std::fprintf(stderr, "%s opened \n", devname[d]);
    video_capability cap;
    if (vfl_ioctl(usbvflg_fd[d], VIDIOCGCAP, &cap) < 0) throw CException("vfl:VIDIOCGCAP: %s\n", std::strerror(errno));
    usbvflg_maxwidth[d] = cap.maxwidth;
    if (usbvflg_verbosity >= 1) std::fprintf(stderr, "Video Capture Device Name: %s\n", cap.name);
    // The comparison includes the terminator, so a longer name that merely starts with this text
    // is refused too.
    if (std::memcmp(cap.name, kCamera, sizeof kCamera) != 0) {
      char name[33];
      // The precision limits the read to 32 characters, even if the driver's name has no
      // terminator.
      std::snprintf(name, sizeof name, "%.32s", cap.name);
      std::fprintf(stderr, "Wrong hardware (%s) at %s, change and open again before use\n", name, devname[d]);
      // This path leaves by return and not through the handler below, so it has to release the
      // device itself.
      grab::abandon(tables, d);
      return false;
    }
    video_window w = getWindow(d);
    if (usbvflg_verbosity >= 1 && fps(w)) std::fprintf(stderr, "current framerate: %d fps\n", fps(w));
    // Replaces the frame rate bits alone. The other flags and window fields go back to the driver
    // as it reported them.
    w.flags = (w.flags & ~VFL_FPS_MASK) | 0xF0000U;
    w.width = static_cast<uint32_t>(iWidth);
    w.height = static_cast<uint32_t>(iHeight);
    if (vfl_ioctl(usbvflg_fd[d], VIDIOCSWIN, &w) < 0) throw CException("vfl:VIDIOCSWIN: %s\n", std::strerror(errno));
    // Read back to print the rate the driver settled on; the size is read again by the
    // constructor.
    w = getWindow(d);
    if (usbvflg_verbosity >= 1 && fps(w)) std::fprintf(stderr, "current framerate: %d fps\n", fps(w));
    usbvflg_vchan[d].channel = 0;
    if (vfl_ioctl(usbvflg_fd[d], VIDIOCSCHAN, &usbvflg_vchan[d]) < 0)
      throw CException("vfl:VIDIOCSCHAN: %s\n", std::strerror(errno));
    video_picture pict;
    if (vfl_ioctl(usbvflg_fd[d], VIDIOCGPICT, &pict) < 0)
      throw CException("v4lgetpicture:VIDIOCGPICT: %s\n", std::strerror(errno));
    palette[d] = pict.palette;
    usbvflg_params[d][0].format = usbvflg_params[d][1].format = pict.palette;
    if (vfl_ioctl(usbvflg_fd[d], VIDIOCGMBUF, &usbvflg_vmbuf[d]) < 0)
      throw CException("vfl:VIDIOCGMBUF: %s\n", std::strerror(errno));
    if (usbvflg_verbosity >= 1)
      std::fprintf(stderr, "Frames: %d\nAlloc memory for snapshot. (dev%d)(%d bytes)\n", usbvflg_vmbuf[d].frames, d,
                   usbvflg_vmbuf[d].size);
    grab::mapMemory(tables, d);
    // Needs the maximum width, the palette and the buffer layout obtained above. It must also come
    // before the thread starts, because it writes the requests here without the lock.
    setparams();
    grab::startThread(tables, d, usb_grabber_funct);
    if (usbvflg_verbosity >= 1) std::fprintf(stderr, "Thread created (dev%d)\n", d);
  } catch (...) {
    grab::abandon(tables, d);
    throw;
  }
  return true;
}

// Checks the size first and writes both requests afterwards, so a throw leaves the requests
// untouched. Once the thread runs, the caller must hold the frame lock, as save_setparams does.
void CImageUSBGrab::setparams() {
  const int d = iDevice;
  if (iWidth > usbvflg_maxwidth[d]) throw CException("vfl:setsize: width to large(%d) \n", iWidth);
  if (iWidth < 1 || iHeight < 1) throw CException("vfl:setsize: size %dx%d \n", iWidth, iHeight);
  // A 4:2:0 frame takes one and a half bytes per pixel: 320x240 needs 76800 for luminance and
  // twice 19200 for chroma, 115200 in all.
  if (vfl::frameBytes(VIDEO_PALETTE_YUV420P, iWidth, iHeight) > grab::frameRoom(usbvflg_vmbuf[d]))
    throw CException("vfl:setsize: height to large(%d) \n", iHeight);
  for (unsigned f = 0; f < 2; ++f) {
    usbvflg_params[d][f].frame = f;
    usbvflg_params[d][f].width = iWidth;
    usbvflg_params[d][f].height = iHeight;
    usbvflg_params[d][f].format = static_cast<unsigned>(palette[d]);
  }
  if (usbvflg_verbosity >= 1) std::fprintf(stderr, "setparameter(%dx%d) aufgerufen\n", iWidth, iHeight);
}

void CImageUSBGrab::save_setparams() {
  {
    grab::Lock l(&usb_frame_mutex[iDevice]);
    setparams();
  }
  // Called with the lock released, because frames requested with the old size may still be in the
  // two buffers.
  grab::dropTwoFrames(tables, iDevice);
}

void CImageUSBGrab::setsize(int width, int height) {
  // Without a share the device may be closed or belong to other objects, so its requests must not
  // be changed.
  if (!bShared) throw CException("vfl: %s was not opened by this grabber\n", devname[iDevice]);
  iWidth = width;
  iHeight = height ? height : (3 * width) / 4;
  save_setparams();
  if (usbvflg_verbosity >= 1) {
    // This query serves the message alone; the members keep the requested size.
    video_window w = getWindow(iDevice);
    std::fprintf(stderr, "vfl_USB:setsize resulted in %dx%d \n", static_cast<int>(w.width), static_cast<int>(w.height));
  }
}

void* CImageUSBGrab::usb_grabber_funct(void* argument) {
  // The argument carries the device number in the pointer value itself and must not be
  // dereferenced.
  return grab::captureLoop(tables, static_cast<int>(reinterpret_cast<intptr_t>(argument)));
}

template <typename T>
float CImageUSBGrab::grab(CImage<T>* image, int layout) {
  const int d = iDevice;
  const int v = usbvflg_verbosity;
  if (v >= 1) std::fprintf(stderr, "USBgrab aufgerufen (video%d) \n", d);
  if (v >= 3) {
    double t = grab::now();
    std::fprintf(stderr, "Restdauer: %g\n", t - usbvflg_diff_time);
    usbvflg_diff_time = t;
  }
  // Checked before the wait, since without a share there may be no capture thread to deliver a
  // frame.
  if (!bShared) throw CException("vfl: %s was not opened by this grabber\n", devname[d]);
  double frameTime;
  {
    grab::waitNewFrame(tables, d, &ulTaken);
    // Held through the conversion, which reads directly from the mapped buffer; the index, the
    // captured size and the pixels have to stay those of one frame.
    grab::Lock l(&usb_frame_mutex[d], true);
    const int f = usbvflg_useframe[d];
    frameTime = grab::now();
    if (v >= 2) std::fprintf(stderr, "Buffer %d auslesen \n", f);
    if (v >= 3) {
      std::fprintf(stderr, "Read from USB(Buffer %d): %g\n", f, frameTime - usbvflg_diff_time);
      usbvflg_diff_time = frameTime;
    }
    // The size the frame was captured with, whatever this object asked for.
    const int w = captured[d][f].width, h = captured[d][f].height;
    const bool known = layout >= 0 && layout <= 3;
    // Below two pixels either way there is no chroma sample to convert from.
    if (known && (w < 2 || h < 2)) throw CException("USBgrab: a frame of %dx%d cannot be converted\n", w, h);
    int tw = w, th = h, tc = 3;
    // A 640x480 frame becomes 320x240 with 3 channels in layouts 1 and 2, and 640x480 with 6
    // channels in layout 3. An unknown layout asks for 0 channels and skips conversion and channel
    // names, but the image is still named and the time returned.
    if (layout == 1 || layout == 2) {
      tw = w / 2;
      th = h / 2;
    } else if (layout == 3) {
      tc = 6;
    } else if (!known) {
      std::fprintf(stderr, "USBgrab: error: wrong colorspace (%d)\n", layout);
      tc = 0;
    }
    const bool half = layout == 1 || layout == 2;
    if (image->width() != tw || (half ? 2 * image->height() != h : image->height() != th) || image->channels() != tc) {
      std::fprintf(stderr, "USBgrab: warning wrong imagesize (%d,%d,%d)\n", image->width(), image->height(),
                   image->channels());
      // An image that already fits is reused without resizing, so repeated grabs into one image
      // avoid this step.
      image->resize(tw, th, tc);
    }
    if (known) usbConvertFrame<T>(usbvflg_buf[d] + usbvflg_vmbuf[d].offsets[f], w, h, layout, *image);
    static const char* const kInfo[4][6] = {{"R", "G", "B"},
                                           {"Y+16", "U+128", "V+128"},
                                           {"Y", "~r", "~g"},
                                           {"Y", "U", "V", "R", "G", "B"}};
    if (known) {
      for (int c = 0; c < tc; ++c) {
        const char* info = kInfo[layout][c];
        // Float pixels of layout 1 have had their offsets removed, so they take the plain names Y,
        // U, V from the start of the last row.
        if (layout == 1 && std::is_same_v<T, float>) info = kInfo[3][c];
        image->setChannelInfo(info, c);
      }
    }
    if (v >= 2) std::fprintf(stderr, "Buffer %d ausgelesen \n", f);
    if (v >= 3) {
      frameTime = grab::now();
      std::fprintf(stderr, "setYUVdata %g\n", frameTime - usbvflg_diff_time);
      usbvflg_diff_time = frameTime;
    }
  }
  dTime = frameTime;
  char name[30];
  std::snprintf(name, sizeof name, "video%d at %g", d, dTime - usbvflg_starttime);
  image->setName(name);
  if (v >= 1) std::fprintf(stderr, "read from video%d at %g\n", d, dTime - usbvflg_starttime);
  return static_cast<float>(dTime - usbvflg_starttime);
}

CImageUSBGrab::~CImageUSBGrab() {
  // The constructor can finish without a share; lowering the count then would take one away from
  // another object.
  if (!bShared) return;  // no share of the device
  const int d = iDevice;
  --usbvflg_opencount[d];
  if (usbvflg_verbosity >= 2)
    std::fprintf(stderr, "destructor leaving %d instances for /dev/video%d\n", usbvflg_opencount[d], d);
  if (usbvflg_opencount[d] == 0) grab::teardown(tables, d);
}

// The template bodies are in this source file, so other sources can link only against the pixel
// types listed here. A new type needs a line for the conversion and one for grab.
template void usbConvertFrame<unsigned char>(const unsigned char*, int, int, int, CImage<unsigned char>&);
template void usbConvertFrame<unsigned short>(const unsigned char*, int, int, int, CImage<unsigned short>&);
template void usbConvertFrame<float>(const unsigned char*, int, int, int, CImage<float>&);
template float CImageUSBGrab::grab<unsigned char>(CImage<unsigned char>*, int);
template float CImageUSBGrab::grab<unsigned short>(CImage<unsigned short>*, int);
template float CImageUSBGrab::grab<float>(CImage<float>*, int);
