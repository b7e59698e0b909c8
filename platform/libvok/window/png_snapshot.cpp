// PNG files of RGB pixels and of windows, through libpng. A file is written
// under a temporary name beside the target and renamed when complete, so a
// failed write leaves no partial picture.
#include "window_internal.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "replace_file.h"

namespace {

int write_png_stream(FILE* f, int w, int h, const unsigned char* rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(png ? &png : nullptr, nullptr);
    return 0;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_8 sig{};
  sig.red = sig.green = sig.blue = 8;
  png_set_sBIT(png, info, &sig);
  png_write_info(png, info);
  // The picture's top row is the buffer's last.
  for (int i = 0; i < h; ++i)
    rows[static_cast<size_t>(i)] =
        const_cast<png_bytep>(rgb) + static_cast<size_t>(h - 1 - i) * static_cast<size_t>(w) * 3;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 1;
}

}  // namespace

extern "C" {

int vok_write_png(const char* path, int w, int h, const unsigned char* rgb) {
  if (!path || !*path || !rgb || w <= 0 || h <= 0) return 0;
  zelfile::ReplacingFile out(path);
  if (!out.ok()) return 0;
  FILE* f = std::fopen(out.path(), "wb");
  if (!f) return 0;
  int ok = write_png_stream(f, w, h, rgb);
  ok = std::fclose(f) == 0 && ok;
  return out.commit(ok) ? 1 : 0;
}


int vok_snapshot_png(int id, const char* path) {
  int saved = vok_winget();
  vok_winset(id);
  if (vok_winget() != id) {
    vok_winset(saved);
    return 0;
  }
  int w = 0, h = 0;
  vok_getsize(&w, &h);
  vok_XSync();
  std::vector<unsigned char> buf(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  int ok = w > 0 && h > 0 && vok_read_rgb_rect(buf.data(), w, h) ? vok_write_png(path, w, h, buf.data()) : 0;
  vok_winset(saved);
  return ok;
}

}  // extern "C"
