// Core X fonts by number, with their cell sizes (known without a display).
#include "window_internal.h"

#include <cstring>

// Answers font questions from a fixed metrics table, so no call here needs a display. Selecting a
// font stores its number in the pen state and copies its cell size into the float globals; going
// through vok_font keeps the two in step. Lookups are bounds-checked in fontInfo, and an unknown
// number leaves the current selection as it was.
float gfVokCurrentFontDx = 6.0f;
float gfVokCurrentFontDy = 13.0f;
float gfVokCurrentOffset = 2.0f;
int giVokWidgetFont = 3;

namespace vokwin {
namespace {

// Metrics of the misc-fixed fonts as the X server reports them.
const FontInfo kFonts[] = {
    {"5x7", 5, 6, 1},       {"5x8", 5, 7, 1},        {"6x10", 6, 8, 2},      {"6x13", 6, 11, 2},
    {"7x13", 7, 11, 2},     {"7x14", 7, 12, 2},      {"8x13", 8, 11, 2},     {"9x15", 9, 12, 3},
    {"10x20", 10, 16, 4},   {"12x24", 12, 22, 2},    {"6x13bold", 6, 11, 2}, {"7x13bold", 7, 11, 2},
    {"8x13bold", 8, 11, 2}, {"9x15bold", 9, 12, 3},
};

}  // namespace

int fontCount() { return static_cast<int>(sizeof kFonts / sizeof kFonts[0]); }

const FontInfo* fontInfo(int n) {
  if (n < 0 || n >= fontCount()) return nullptr;
  return &kFonts[n];
}

// Font 3 (ascent 11, descent 2) gives 6, 13 and 2, the values the globals start with.
void applyFontGlobals(int n) {
  const FontInfo* f = fontInfo(n);
  if (!f) return;
  gfVokCurrentFontDx = static_cast<float>(f->dx);
  gfVokCurrentFontDy = static_cast<float>(f->ascent + f->descent);
  gfVokCurrentOffset = static_cast<float>(f->descent);
}

int textWidth(int font, const char* txt) {
  const FontInfo* f = fontInfo(font);
  // An unknown font is measured as font 3, so "abc" is 18 pixels wide.
  if (!f) f = fontInfo(3);
  return txt ? f->dx * static_cast<int>(std::strlen(txt)) : 0;
}

}  // namespace vokwin

using namespace vokwin;

extern "C" {

void vok_font(int n) {
  if (!fontInfo(n)) return;
  state().pen.font = n;
  applyFontGlobals(n);
}

void vok_setfont(int n) { vok_font(n); }

int vok_getfont(void) { return state().pen.font; }

void vok_widget_font(int n) {
  // A negative number counts as its absolute value: -3 selects font 3.
  if (n < 0) n = -n;
  if (!fontInfo(n)) return;
  giVokWidgetFont = n;
}

void get_font_size(float* dx, float* dy, int font) {
  const FontInfo* f = fontInfo(font);
  if (dx) *dx = f ? static_cast<float>(f->dx) : 0.0f;
  if (dy) *dy = f ? static_cast<float>(f->ascent + f->descent) : 0.0f;
}

const char* vok_name_of_current_font(void) {
  const FontInfo* f = fontInfo(state().pen.font);
  return f ? f->name : nullptr;
}

int vok_strwidth(const char* txt) { return textWidth(state().pen.font, txt); }

}  // extern "C"
