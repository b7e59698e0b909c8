// Colour numbers: the palette, named colours, packed colours and the greys.
#include "window_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vokwin {
namespace {

// Turns integer colour numbers into 0xRRGGBB values and registers new numbers for colour names.
// rgbOf decides by range: 0 to 255 index the palette, 256 to 999 are names registered through
// vok_colorname_to_id, a top byte of 0x01 marks a packed colour with red in the low byte, and -1
// to -49 are mostly greys. parseColorName understands hex forms itself and looks other names up in
// the X colour list, read on first need. The tables sit in one shared Colors object, while the
// current pen and background numbers live in the window state.
constexpr int kPalette = 256;
constexpr int kFirstNamed = 256;
constexpr int kLastNamed = 999;
constexpr unsigned kPackedTag = 0x01000000u;

struct Colors {
  uint32_t palette[kPalette];
  std::vector<uint32_t> named;                 // index - kFirstNamed
  std::unordered_map<std::string, int> byName;  // normalised name -> colour number
  // Filled from the system colour list, keyed by normalised name; stays empty if no such file can
  // be opened.
  std::unordered_map<std::string, uint32_t> rgbTxt;
  bool rgbTxtRead = false;

  Colors() {
    static const uint32_t base[32] = {
        0x000000, 0xffffff, 0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0xff00ff, 0x00ffff,
        0xff8000, 0x8000ff,
        0xdbd3b6,  // 10 window background
        0x000000,  // 11 text
        0xdbd3b6,  // 12 tile, inactive button
        0xb3afa1,  // 13 circuit background
        0xccc2a7,  // 14 text area
        0xcca647,  // 15 active button
        0xffffff,  // 16 bright rim
        0x5a5a5a,  // 17 dark rim
        0xfbf3d6,  // 18 inactive highlight
        0xecba60,  // 19 active highlight
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0x808080, 0xc0c0c0,
        0xffa500, 0xa52a2a, 0xffc0cb, 0xffd700};
    for (int i = 0; i < 32; ++i) palette[i] = base[i];
    for (int i = 32; i < kPalette; ++i) {
      // A grey ramp over the remaining 224 entries: 32 gives 0, 143 gives 126 and 255 gives
      // exactly 255.
      uint32_t g = static_cast<uint32_t>((i - 32) * 255 / (kPalette - 1 - 32));
      palette[i] = (g << 16) | (g << 8) | g;
    }
  }
};

Colors& colors() {
  static Colors c;
  return c;
}

std::mutex& colorMutex() {
  static std::mutex m;
  return m;
}

// Drops white space and lowers case, so "Light Blue" and "lightblue" share one key.
std::string normalise(const char* name) {
  std::string s;
  for (const char* p = name; *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p)))
      s += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return s;
}

void readRgbTxt(Colors& c) {
  // Set before the file is opened, so a missing file is not searched for again at each lookup.
  c.rgbTxtRead = true;
  FILE* f = std::fopen("/usr/share/X11/rgb.txt", "r");
  if (!f) f = std::fopen("/etc/X11/rgb.txt", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '!' || line[0] == '#') continue;
    int r, g, b, n = 0;
    // %n stores the offset where the name begins and is not counted in the result, hence the
    // comparison with 3. Names may contain spaces, so the rest of the line is taken whole.
    if (std::sscanf(line, "%d %d %d %n", &r, &g, &b, &n) != 3 || n <= 0) continue;
    char* name = line + n;
    name[std::strcspn(name, "\r\n")] = 0;
    if (!*name) continue;
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) continue;
    // emplace keeps the first entry when two spellings normalise to the same key.
    c.rgbTxt.emplace(normalise(name),
                     (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
                         static_cast<uint32_t>(b));
  }
  std::fclose(f);
}

// One hex field of 1 to 4 digits scaled to 8 bits.
bool hexField(const std::string& s, int* out) {
  if (s.empty() || s.size() > 4) return false;
  unsigned v = 0;
  for (char ch : s) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(ch))
                                           ? ch - '0'
                                           : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10);
  }
  unsigned max = (1u << (4 * s.size())) - 1;
  *out = static_cast<int>((v * 255 + max / 2) / max);
  return true;
}

}  // namespace

// Accepts rgb:r/g/b, a # followed by hex digits, or a listed name. On failure it returns false and
// leaves *rgb unchanged.
bool parseColorName(const char* name, uint32_t* rgb) {
  if (!name) return false;
  while (std::isspace(static_cast<unsigned char>(*name))) ++name;
  std::string s(name);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  if (s.empty()) return false;
  int r, g, b;
  if (s.size() > 4 && (s.compare(0, 4, "rgb:") == 0 || s.compare(0, 4, "RGB:") == 0)) {
    std::string rest = s.substr(4);
    size_t a = rest.find('/'), bpos = rest.find('/', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || bpos == std::string::npos) return false;
    if (!hexField(rest.substr(0, a), &r) || !hexField(rest.substr(a + 1, bpos - a - 1), &g) ||
        !hexField(rest.substr(bpos + 1), &b))
      return false;
  } else if (s[0] == '#') {
    std::string hex = s.substr(1);
    // Digits split evenly into three fields of one to four, so 3, 6, 9 and 12 digits are valid.
    if (hex.empty() || hex.size() % 3 != 0 || hex.size() > 12) return false;
    size_t k = hex.size() / 3;
    if (!hexField(hex.substr(0, k), &r) || !hexField(hex.substr(k, k), &g) ||
        !hexField(hex.substr(2 * k, k), &b))
      return false;
  } else {
    Colors& c = colors();
    if (!c.rgbTxtRead) readRgbTxt(c);
    auto it = c.rgbTxt.find(normalise(s.c_str()));
    if (it == c.rgbTxt.end()) return false;
    *rgb = it->second;
    return true;
  }
  *rgb = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
  return true;
}

// Resolves any colour number; one that fits no range gives black.
uint32_t rgbOf(int c) {
  Colors& cs = colors();
  if (c >= 0 && c < kPalette) return cs.palette[c];
  if (c >= kFirstNamed && c <= kLastNamed) {
    std::lock_guard<std::mutex> lk(colorMutex());
    size_t i = static_cast<size_t>(c - kFirstNamed);
    // Numbers in the named range that were not handed out yet also give black.
    return i < cs.named.size() ? cs.named[i] : 0;
  }
  unsigned u = static_cast<unsigned>(c);
  // Packed colours hold red in the low byte, so the outer bytes change places: 0x010000ff becomes
  // 0xff0000.
  if ((u & 0xff000000u) == kPackedTag)
    return ((u & 0xff) << 16) | (u & 0xff00) | ((u >> 16) & 0xff);
  // These two exceptions must be tested before the grey range, which contains them.
  if (c == -5) return 0x808080;
  if (c == -22) return 0xb00000;
  if (c <= -1 && c >= -49) {
    // Runs from black at -1 to white at -49; -25 gives 24 * 255 / 48 = 127.
    uint32_t g = static_cast<uint32_t>((-c - 1) * 255 / 48);
    return (g << 16) | (g << 8) | g;
  }
  return 0;
}

}  // namespace vokwin

using namespace vokwin;

extern "C" {

// Returns the number for a name, registering it on first use; other spellings with the same key
// get the same number. An unreadable name and a full table both return 1000, which rgbOf shows as
// black.
int vok_colorname_to_id(const char* name) {
  uint32_t rgb;
  if (!parseColorName(name, &rgb)) return kLastNamed + 1;
  Colors& c = colors();
  std::lock_guard<std::mutex> lk(colorMutex());
  std::string key = normalise(name);
  auto it = c.byName.find(key);
  if (it != c.byName.end()) return it->second;
  // The range holds 744 names, 256 to 999.
  if (c.named.size() > static_cast<size_t>(kLastNamed - kFirstNamed)) return kLastNamed + 1;
  c.named.push_back(rgb);
  int id = kFirstNamed + static_cast<int>(c.named.size()) - 1;
  c.byName.emplace(key, id);
  return id;
}

void vok_set_widget_color(int slot, const char* name) {
  // Limits changes to the interface colours; an unreadable name leaves the slot as it was.
  if (slot < 10 || slot > 19) return;
  uint32_t rgb;
  if (parseColorName(name, &rgb)) colors().palette[slot] = rgb;
}

// Packs any colour number, passing already packed ones through. Palette entry 8, 0xff8000, becomes
// 0x010080ff.
unsigned vok_to_gl_color(int c) {
  unsigned u = static_cast<unsigned>(c);
  if ((u & 0xff000000u) == kPackedTag) return u;
  uint32_t rgb = rgbOf(c);
  return kPackedTag | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff);
}

// These three follow the packed order with red lowest, so 0x010080ff yields 255, 128 and 0. They
// do not accept palette numbers.
int vok_cmap_to_red(unsigned packed) { return static_cast<int>(packed & 0xff); }
int vok_cmap_to_green(unsigned packed) { return static_cast<int>((packed >> 8) & 0xff); }
int vok_cmap_to_blue(unsigned packed) { return static_cast<int>((packed >> 16) & 0xff); }

unsigned vok_rgb_of_color(int c) { return rgbOf(c); }

// Stores the number unchecked; an invalid one shows up as black once rgbOf resolves it.
void vok_color(int c) { state().pen.color = c; }
int vok_get_color(void) { return state().pen.color; }
void vokColor(int c) { state().pen.color = c; }
void vok_get_background(int* c) {
  if (c) *c = state().pen.background;
}
// Existing pictures do not change: the X back end reads this when it creates a window or a back
// pixmap.
void vok_set_background(int c) { state().pen.background = c; }

}  // extern "C"
