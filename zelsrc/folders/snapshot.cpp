// PNG pictures of the runtime's windows: libvok's writer serves both.
#include "folders/snapshot.h"

#include <cstdio>
#include <vector>

#include "vok_window.h"

// Reads the pixels of a runtime window into memory and hands them to libvok's PNG writer, so the
// caller gets the writer's result unchanged.
int write_pngfile(const char* path, int width, int height, const unsigned char* rgb) {
  return vok_write_png(path, width, height, rgb);
}

int ZelSnapshotWindow(int id, const char* path, int* width, int* height) {
  vok_winset(id);
  int w = 0, h = 0;
  vok_getsize(&w, &h);
  // The size is handed back before the checks, so a caller receives it even when no picture is
  // written.
  if (width) *width = w;
  if (height) *height = h;
  vok_XSync();
  if (w <= 0 || h <= 0) return 0;
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
  if (!vok_read_rgb_rect(rgb.data(), w, h)) {
    std::fprintf(stderr,
                 "Zel:Html: could not generate image file \"%s\"\n"
                 "          [window did not fit on screen - omitted!]\n",
                 path ? path : "");
    return 0;
  }
  return write_pngfile(path, w, h, rgb.data());
}
