// The image display unit: selected channels of the image on its input, one
// channel as gray or three as red, green and blue, for N images one above the
// other or side by side, zoomed by an integer that follows the window's size.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CImage.h"
#include "pixel_traits.h"
#include "vok_zelvision.h"
#include "zel_plugin.h"

namespace {

const char kName[] = "display_image";

// Null before display_image attaches the record and after remove_display_image detaches it, so
// callers must test the result.
var_display_image_* recordOf(unitptr u) { return u ? static_cast<var_display_image_*>(u->object) : nullptr; }

vok_pin* indexPin(unitptr u, int k) {
  if (u->ninp < 2 || !u->inp[1] || k < 0 || k >= u->inp[1]->npins) return nullptr;
  return u->inp[1]->pins[k];
}

// Also the length of piChannel: two images take 2 entries in gray and 6 in colour.
int indexCount(const var_display_image_* v) { return (v->iMode == 1 ? 3 : 1) * v->iCount; }

// Size at zoom 1. Three images of 100 x 50 give 100 x 150 stacked and 300 x 50 side by side. Run
// it again whenever the image size changes.
void displaySize(var_display_image_* v) {
  v->iDispWidth = v->iStacked ? v->iImgWidth : v->iImgWidth * v->iCount;
  v->iDispHeight = v->iStacked ? v->iImgHeight * v->iCount : v->iImgHeight;
}

// Checks the image and all channel indices before drawing begins, so the error returns leave no
// drawing open. Without a record or an image it does nothing and returns 0.
template <typename T>
int exec_display_image(unitptr u) {
  var_display_image_* v = recordOf(u);
  vok_pin* ip = u->ninp > 0 && u->inp[0] && u->inp[0]->npins > 0 ? u->inp[0]->pins[0] : nullptr;
  if (!v || !ip || !ip->val) return 0;
  // The element type is not known yet, so the depth must match before the image is used as
  // CImage<T>.
  const int depth = static_cast<const CImage<unsigned char>*>(ip->val)->depth();
  if (depth != PixelTraits<T>::depth)
    return vok_throw("badarg", "%s: a %d-bit image at an input for %d-bit images\n", kName, depth,
                     PixelTraits<T>::depth);
  const CImage<T>& img = *static_cast<const CImage<T>*>(ip->val);
  const int C = img.channels();
  const int c = indexCount(v);
  for (int k = 0; k < c; ++k) {
    vok_pin* p = indexPin(u, k);
    // A missing pin or value selects channel 0; fractions are cut off, so 2.9 selects channel 2.
    int idx = truncToInt32(p && p->val ? *static_cast<const float*>(p->val) : 0.0f);
    v->piChannel[k] = idx;
    if (idx < 0 || idx >= C)
      return vok_throw("badarg:value",
                       "Bad channel index: Index larger than number of channels (File:%s / Line:%d)\n",
                       "vok_display_image.cpp", __LINE__);
  }
  winfo* wi = v->pWinfo;
  if (!vok_begin_draw2(wi, u)) return 0;
  if (!wi->open) {
    vok_end_draw(wi);
    return 0;
  }
  // Follows a new image size. The constraints are renewed before the resize, and the window's size
  // is read back because the next test compares it with the drawn area.
  if (!wi->noresize && v->iAutoResize && img.width() > 0 && img.height() > 0 &&
      (img.width() != v->iImgWidth || img.height() != v->iImgHeight)) {
    v->iImgWidth = img.width();
    v->iImgHeight = img.height();
    displaySize(v);
    display_image_size_constraints(v);
    vok_winresize(v->iZoom * v->iDispWidth, v->iZoom * v->iDispHeight, 0);
    vok_getsize(&wi->w, &wi->h);
  }
  // The images do not fill the window exactly, so remains outside them must be wiped.
  if (wi->w != v->iDispWidth * v->iZoom || wi->h != v->iDispHeight * v->iZoom) vok_clear(wi);
  const int dx = v->iStacked ? 0 : v->iImgWidth * v->iZoom;
  const int dy = v->iStacked ? v->iImgHeight * v->iZoom : 0;
  // A larger image is cropped to its cell; a smaller one is drawn without reading past its own
  // edge.
  const int w = v->iImgWidth < img.width() ? v->iImgWidth : img.width();
  const int h = v->iImgHeight < img.height() ? v->iImgHeight : img.height();
  const int N = v->iCount;
  if (w > 0 && h > 0)
    for (int k = 0; k < N; ++k) {
      // Stacked images are placed with falling y: for N = 3 and dy = 100, images 0, 1 and 2 go to
      // y = 200, 100 and 0.
      const int x = k * dx, y = (N - 1 - k) * dy;
      if (v->iMode == 0) {
        // The depth codes 1 and 3 are passed on as 0 and 2.
        vok_Xrectwrite(x, y, w, h, 0, 0, img.width(), img.height(), v->iZoom, v->iDepthCode - 1,
                       img.getChannelPtr(v->piChannel[k]));
      } else {
        // Each image takes three consecutive entries: image 1 uses 3, 4 and 5.
        vok_XRGBrectwrite(x, y, w, h, 0, 0, img.width(), img.height(), v->iZoom, v->iDepthCode - 1,
                          img.getChannelPtr(v->piChannel[3 * k]), img.getChannelPtr(v->piChannel[3 * k + 1]),
                          img.getChannelPtr(v->piChannel[3 * k + 2]));
      }
    }
  vok_end_draw(wi);
  return 0;
}

// The form stored in u->exec; display_image chooses T by the depth code.
template <typename T>
int guarded_exec_display_image(unitptr u) {
  return zel_plugin_guard_exec("CImageException:", kName, [&] { return exec_display_image<T>(u); });
}

}  // namespace

extern "C" {

// Works from the size at zoom 1, so displaySize must have run before. No window is named in these
// calls: the callers have just created theirs or begun drawing on it.
ZV_API void display_image_size_constraints(var_display_image_* v) {
  std::printf("setting size constraints: %d, %d\n", v->iDispWidth, v->iDispHeight);
  vok_constrain_minsize(v->iDispWidth, v->iDispHeight);
  vok_constrain_maxsize(0, 0);
  vok_constrain_aspect(v->iDispWidth, v->iDispHeight);
  vok_constrain_resize(v->iDispWidth, v->iDispHeight);
}

// Translates some codes for ctrl_window, then adjusts the zoom and redraws as its result demands.
// A unit without a record gets the default handling.
ZV_API int ctrl_display_image(int code, unitptr u) {
  return zel_plugin_guard("ctrl_display_image", 0, [&]() -> int {
    var_display_image_* v = recordOf(u);
    if (!v) return vok_ctrl0(code, u);
    if (code == W_GETWID) return v->pWinfo ? v->pWinfo->id : -1;
    // ctrl_window sees `passed`, while the zoom step below tests the original `code`. That way
    // W_DEFAULTSIZE keeps the zoom of 1 set here, although it is passed on as -32.
    int passed = code;
    if (code == W_DEFAULTSIZE) {
      v->iZoom = 1;
      if (v->pWinfo) {
        v->pWinfo->w = v->iStacked ? v->iImgWidth : v->iImgWidth * v->iCount;
        v->pWinfo->h = v->iStacked ? v->iImgHeight * v->iCount : v->iImgHeight;
      }
      passed = -32;
    } else if (code == W_FINDHOST) {
      // The old window record is freed only once a new one has been found.
      if (winfo* r = vok_host_for_subwindow(v->pcTitle, u)) {
        if (v->pWinfo) vok_free_winfo(v->pWinfo);
        v->pWinfo = r;
      }
      passed = W_MODIFIED;
    }
    // Read only now, because W_FINDHOST may have replaced the record.
    winfo* wi = v->pWinfo;
    int result = ctrl_window(passed, wi, u);
    if (result == 0) return 0;
    // The largest whole zoom that fits both ways, but at least 1: a 100 x 50 display in a 350 x
    // 120 window allows 3 across and 2 down, so it gets 2.
    if ((code == -32 || code == W_RESIZED) && v->iDispWidth > 0 && v->iDispHeight > 0) {
      int z = wi->h / v->iDispHeight;
      int zw = wi->w / v->iDispWidth;
      if (zw < z) z = zw;
      v->iZoom = z < 1 ? 1 : z;
    }
    if (!vok_begin_draw2(wi, u)) return 0;
    if (passed == W_OPEN) {
      display_image_size_constraints(v);
      vok_activate_constraints();
    }
    if (!wi->open) {
      vok_end_draw(wi);
      return 0;
    }
    if (result == W_CLEAR || result == W_REDRAW) {
      if (result == W_CLEAR)
        vok_clear(wi);
      else if (u->exec)
        u->exec(u);
      // The unit's own handler is swapped out while attached units get the message, so a message
      // coming back to this unit does not enter this function again.
      vok_ctrl_fn own = u->ctrl;
      u->ctrl = vok_ctrl0;
      vok_ctrl_attached_units(result, u);
      u->ctrl = own;
    }
    vok_end_draw(wi);
    return 0;
  });
}

// The order is fixed by load_display_image: unit data, window position if there is a window, then
// the zoom line.
ZV_API int save_display_image(FILE* fp, unitptr u) {
  return zel_plugin_guard("save_display_image", -1, [&]() -> int {
    int r = ivwrite(fp, FFMT, u);
    if (r < 0) return r;
    var_display_image_* v = recordOf(u);
    if (!v) return 0;
    winfo* wi = v->pWinfo;
    if (wi)
      vok_write_posinfo(fp, wi->x, wi->y, wi->w, wi->h, wi->open, wi->posinfo);
    std::fprintf(fp, "zoom: %d\n", v->iZoom);
    return 0;
  });
}

ZV_API int load_display_image(FILE* fp, unitptr u) {
  return zel_plugin_guard("load_display_image", -1, [&]() -> int {
    var_display_image_* v = recordOf(u);
    winfo* wi = v ? v->pWinfo : nullptr;
    int open = wi ? wi->open : 1;
    int r = ivread(fp, FFMT, u);
    if (r < 0) return r;
    if (!v) return 0;
    if (wi) {
      std::free(wi->posinfo);
      wi->posinfo = vok_read_posinfo(fp, &wi->x, &wi->y, &wi->w, &wi->h, &open);
      // Goes through ctrl_unit instead of setting the flag, so that the window itself opens or
      // closes.
      if (open != wi->open) ctrl_unit(open ? W_OPEN : W_CLOSE, u);
    }
    // The zoom line; data saved before it existed has none.
    int c;
    // The first character that is not white space is put back, so data without a zoom line stays
    // unread for whoever reads on.
    while ((c = std::fgetc(fp)) != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
    }
    if (c != EOF) std::ungetc(c, fp);
    if (c == 'z') {
      int zoom = 0;
      // Skips the word "zoom:" and takes the number; a value below 1 leaves the zoom as it was.
      if (std::fscanf(fp, "%*s %d", &zoom) == 1 && zoom >= 1) v->iZoom = zoom;
    }
    return 0;
  });
}

// Attached units are cleared while the window record still exists. The object pointer is reset
// before vok_remove0, so recordOf finds no freed record.
ZV_API int remove_display_image(unitptr u) {
  var_display_image_* v = recordOf(u);
  if (v) {
    vok_ctrl_attached_units(W_CLEAR, u);
    if (v->pWinfo) vok_free_winfo(v->pWinfo);
    vok_remove_windows_of(u);
    std::free(v->piChannel);
    std::free(v->pcTitle);
    std::free(v);
    u->object = nullptr;
  }
  return vok_remove0(u);
}

// Creates the unit with an image input and a vector of channel indices. The sign of `count` sets
// the layout: 3 stacks three images, -3 puts them side by side. Bad arguments give a warning and a
// null result.
ZV_API unitptr display_image(char* placement, int width, int height, int depthCode, int mode, int zoom, int count,
                             char* options, unitptr host) {
  return zel_plugin_guard<unitptr>(kName, nullptr, [&]() -> unitptr {
    if (is_not_unit(host)) {
      vok_warning("%S: illegal host unit!", kName);
      return nullptr;
    }
    if (depthCode != 1 && depthCode != 3) {
      vok_warning("%S: Unknown image depth!", kName);
      return nullptr;
    }
    // Room for the 300 characters sscanf may store and the terminator. Coordinates missing from
    // the placement stay 0.
    char name[301] = "";
    int x = 0, y = 0;
    if (placement) std::sscanf(placement, "%300s %d %d", name, &x, &y);
    int shown = 1, autoResize = 0;
    for (const char* p = options; p && *p;) {
      p = vok_options(p, "HR", nullptr, nullptr, nullptr, nullptr, nullptr);
      if (!p || !*p) break;
      // H clears the flag handed to window creation; R lets exec_display_image follow the input's
      // size.
      if (*p == 'H') shown = 0;
      if (*p == 'R') autoResize = 1;
      if (*p == '%') ++p;  // a bare '%': go on behind it
    }
    // Widened before negating and multiplying, so that where long has 64 bits the limits below
    // test the true values.
    const long N = count < 0 ? -static_cast<long>(count) : count;
    const long c = (mode == 1 ? 3 : 1) * N;
    const int stacked = count >= 0 ? 1 : 0;
    const long dispW = stacked ? width : width * N, dispH = stacked ? static_cast<long>(height) * N : height;
    if (zoom < 1) zoom = 1;
    // A display needs a size of at least one pixel and one of the two modes.
    if ((mode != 0 && mode != 1) || width < 1 || height < 1 || N < 1 || dispW * zoom > INT_MAX / 2 ||
        dispH * zoom > INT_MAX / 2 || c > INT_MAX / 4) {
      vok_warning("%S: failed to create unit!", kName);
      return nullptr;
    }
    unitptr u = primitive_unit(VOK_INP, VOK_TYPED, gasVisionPinTypes[0].name, VOK_INP, VOK_SCALAR,
                               static_cast<int>(c), VOK_HOST, host);
    if (!u) {
      vok_warning("%S: failed to create unit!", kName);
      return nullptr;
    }
    // Start with channels 0, 1, 2 and so on, which in colour gives image k the channels 3k to 3k +
    // 2.
    for (int i = 0; i < c; ++i)
      if (vok_pin* p = indexPin(u, i)) *static_cast<float*>(p->val) = static_cast<float>(i);
    // Allocated with calloc because remove_display_image releases it with free.
    auto* v = static_cast<var_display_image_*>(std::calloc(1, sizeof(var_display_image_)));
    v->iImgWidth = width;
    v->iImgHeight = height;
    v->pcTitle = VokStrDup(name);
    v->iStacked = stacked;
    v->iCount = static_cast<int32_t>(N);
    v->iDepthCode = depthCode;
    v->iMode = mode;
    v->iZoom = zoom;
    v->piChannel = static_cast<int32_t*>(std::calloc(static_cast<size_t>(c), sizeof(int32_t)));
    v->iAutoResize = autoResize;
    // A 1 x 1 placeholder with c channels makes the default indices valid before a real image
    // arrives.
    vok_pin* ip = u->inp[0]->pins[0];
    if (depthCode == 1) {
      ip->val = new CImage<unsigned char>(1, 1, static_cast<int>(c));
      u->exec = guarded_exec_display_image<unsigned char>;
    } else {
      ip->val = new CImage<float>(1, 1, static_cast<int>(c));
      u->exec = guarded_exec_display_image<float>;
    }
    // Must come before the window is created, whose size is this one times the zoom.
    displaySize(v);
    if (mode == 0)
      v->pWinfo = vok_init_window(name, shown, x, y, v->iDispWidth * zoom, v->iDispHeight * zoom, nullptr, 0, 0, 1, u);
    else
      v->pWinfo =
          vok_init_rgb_window(name, shown, x, y, v->iDispWidth * zoom, v->iDispHeight * zoom, nullptr, 0, 0, 1, u);
    if (v->pWinfo && v->pWinfo->open) {
      display_image_size_constraints(v);
      vok_activate_constraints();
    }
    vok_end_draw(v->pWinfo);
    // Attached once the record is complete; until then recordOf gives null and exec returns at
    // once.
    u->object = v;
    u->load = load_display_image;
    u->save = save_display_image;
    u->remove = remove_display_image;
    u->ctrl = ctrl_display_image;
    label(u, kName);
    u->flags |= VOK_F_THREAD_SAFE;
    return u;
  });
}

}  // extern "C"
