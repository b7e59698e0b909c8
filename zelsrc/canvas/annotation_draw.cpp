// The frame of a note and its drawing in the Circuit window.
#include <cmath>
#include <cstring>
#include <string>

#include "canvas/annotations.h"
#include "canvas/draw.h"
#include "canvas/windows.h"
#include "model/variables.h"

namespace {

// Truncation toward zero, held inside the int range.
int trunc_int(double v) {
  // The negated test also catches NaN, for which every comparison is false; v != v then picks it
  // out and gives 0. Casting a double outside the int range would be undefined.
  if (!(v < 2147483647.0)) return v != v ? 0 : 2147483647;
  if (!(v > -2147483648.0)) return -2147483647 - 1;
  return static_cast<int>(v);
}

int pointer_length(uint32_t attr) {
  if (attr & ZEL_NOTE_NOPOINTER) return 0;
  // Indexed by the two length bits: value 1 gives 36 canvas units. The fourth entry keeps the
  // index valid for every attribute word.
  static const int kLength[4] = {16, 36, 56, 0};
  return kLength[(attr & ZEL_NOTE_LENGTH) >> 4];
}

// The text of a command note after its keyword; empty when the title does
// not begin with it.
const char* command_text(const char* title) {
  const char* t = ZelNoteKeywordStart(title);
  return std::strncmp(t, "@COMMAND", 8) == 0 ? t + 8 : "";
}

// Lines are newlines plus one, and length is counted in bytes: "ab\ncde" gives 2 and 3. Null or
// empty text gives 1 and 0.
void measure(const char* text, int* lines, int* longest) {
  *lines = 1;
  *longest = 0;
  if (!text) return;
  int run = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      ++*lines;
      run = 0;
    } else if (++run > *longest) {
      *longest = run;
    }
  }
}

}  // namespace

// The result packs two facts. Its size is the pointer's direction: 1 toward higher x, 2 lower x, 3
// lower y, 4 higher y, 0 none; it is positive with a bullet and negative without. A bad index also
// gives 0 and leaves the outputs unset.
int getAnnoteFrameOrBoundingBox(int* x0, int* y0, int* x1, int* y1, int* pointer, int i, AnnotationRecord* rec,
                                const char* text) {
  if (!rec || i < 0 || i >= rec->n) return 0;
  uint32_t a = rec->attr[i];
  double fw = gfVokCurrentFontDx, fh = gfVokCurrentFontDy;
  double sx = gfZelXScale, sy = gfZelYScale;
  double x = rec->x[i], y = rec->y[i];
  int d = pointer_length(a);
  const char* measured = text ? text : rec->title[i];
  if (a & ZEL_NOTE_COMMAND) measured = command_text(rec->title[i]);
  int lines, longest;
  measure(measured, &lines, &longest);
  // Font sizes are in pixels and notes in canvas units, hence the divisions by the scale: 10
  // characters of 8 pixels at scale 2 take 40 units.
  double W = fw * longest;
  int align = static_cast<int>(a & ZEL_NOTE_ALIGN);
  int place = static_cast<int>((a & ZEL_NOTE_PLACE) >> 2);
  if (place == 3) place = 0;  // hand-edited files only: drawn as "horiz"
  double dd = place == 0 ? d : 0;
  double left;
  if (align == 1) left = x - (W * 0.5) / sx;
  else if (align == 2) left = x - dd - W / sx;
  else left = x + dd + fw / sx;
  *x0 = trunc_int(left);
  // Above or below the anchor, text that is not centred stands beside the end of the pointer, so
  // the line grows by one text height: 16 units and a 12-unit font give 28.
  int p = d;
  if (place != 0 && align != 1) p = trunc_int(d + fh / sy);
  if (pointer) *pointer = p;
  *x1 = trunc_int(*x0 + W / sx);
  double base = y - (fh * 0.5) / sy;
  // Further lines are drawn downward from y0. Text on the higher side is therefore lifted by its
  // full height, so that its last line clears the pointer.
  if (place == 1) base -= d + fh / sy;
  else if (place == 2) base += d + lines * fh / sy;
  *y0 = trunc_int(base);
  *y1 = trunc_int(*y0 + fh / sy);
  int dir;
  if (place == 1) dir = 3;
  else if (place == 2) dir = 4;
  else dir = align == 1 ? 0 : (align == 2 ? 2 : 1);
  return (a & ZEL_NOTE_BULLET) ? dir : -dir;
}

const char* ZelAnnotationShownText(int i, AnnotationRecord* rec) {
  if (!rec || i < 0 || i >= rec->n) return "";
  if (rec->attr[i] & ZEL_NOTE_COMMAND) return command_text(rec->title[i]);
  return rec->title[i] ? rec->title[i] : "";
}

void draw_annotation1(int i, AnnotationRecord* rec, int colour) {
  if (!rec || i < 0 || i >= rec->n) return;
  // Being static, the buffer is shared by all calls, so this function must not be entered again
  // while it runs.
  static std::string text;
  uint32_t a = rec->attr[i];
  bool highlighted = (a & ZEL_NOTE_HIGHLIGHT) != 0;
  int tile = highlighted ? 19 : 15;
  text.clear();
  SubstituteVariables(0, "@$", &text, ZelAnnotationShownText(i, rec), nullptr, guCurrentDefWdw);
  if (fpPostScript || giFindPSDimensions) ps_draw_annotation(i, rec, text.c_str());
  int x0, y0, x1, y1, p = 0;
  int dir = getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, &p, i, rec, text.c_str());
  float sx = gfZelXScale, sy = gfZelYScale;
  float x = static_cast<float>(rec->x[i]), y = static_cast<float>(rec->y[i]);
  // A note without a pointer shows its highlight by the tile behind it; one with a pointer shows
  // it by colour.
  if (p == 0) ZelDrawTile(tile, 16, 17, static_cast<float>(x0 - 16), static_cast<float>(y0 - 4),
                          static_cast<float>(x1 + 4), static_cast<float>(y1 + 4));
  else if (highlighted) colour = rec->highlight;
  if (a & ZEL_NOTE_COMMAND) {
    float h = 0.6f * static_cast<float>(y1 - y0);
    ZelDrawArrow(0, tile, 16, 17, x, y + 1 - h / 2, x + h, y + 1 + h / 2);
  } else if (dir != 0) {
    float r = (a & ZEL_NOTE_BULLET) ? 4 * sx : 1;
    vok_color(colour);
    vok_circ(trunc_int(x * sx), trunc_int(y * sy), trunc_int(r));
    vok_move2(x * sx, y * sy);
    if (p != 0) {
      // The stroke starts at the circle's edge and covers nine tenths of the length, so 36 units
      // become 32.4.
      float len = 0.9f * static_cast<float>(p) * sx;
      switch (dir < 0 ? -dir : dir) {
        case 1: vok_rmv2(r, 0), vok_rdr2(len, 0); break;
        case 2: vok_rmv2(-r, 0), vok_rdr2(-len, 0); break;
        case 3: vok_rmv2(0, -r), vok_rdr2(0, -len); break;
        case 4: vok_rmv2(0, r), vok_rdr2(0, len); break;
        default: break;
      }
    }
  }
  vok_color(colour);
  int px = trunc_int(static_cast<double>(x0) * sx);
  float py = (static_cast<float>(y0) + gfVokCurrentOffset) * sy;
  size_t start = 0;
  // Runs at least once, also for empty text; splitting by hand keeps empty lines, which still move
  // the next one down.
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    vok_cmov2i(px, trunc_int(py));
    vok_charstr(line.c_str());
    if (end == std::string::npos) break;
    start = end + 1;
    py -= gfVokCurrentFontDy;
  }
}

void setAnnotationHighlight(int on, int i, AnnotationRecord* rec) {
  if (!rec || i < 0 || i >= rec->n) return;
  bool is_on = (rec->attr[i] & ZEL_NOTE_HIGHLIGHT) != 0;
  // Returning on an unchanged state saves a redraw.
  if (is_on == (on != 0)) return;
  if (on) rec->attr[i] |= ZEL_NOTE_HIGHLIGHT;
  else rec->attr[i] &= ~ZEL_NOTE_HIGHLIGHT;
  draw_annotation1(i, rec, (rec->attr[i] & ZEL_NOTE_SELECTED) ? 7 : 0);
}

int ZelAnnotationHit(int x, int y, AnnotationRecord* rec, int* zone) {
  if (zone) *zone = 0;
  if (!rec) return -1;
  // Where notes overlap, the one with the lowest index wins.
  for (int i = 0; i < rec->n; ++i) {
    int x0, y0, x1, y1;
    getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, nullptr, i, rec, nullptr);
    if (x0 < x && x < x1 && y0 < y && y < y1) {
      if (zone) *zone = 1;
      return i;
    }
    // Widened before subtracting, so that distant points do not overflow int. A hit must be closer
    // than 4 units: offsets 3, 2 give 13 and count, 4, 0 gives 16 and does not.
    long long dx = static_cast<long long>(x) - rec->x[i], dy = static_cast<long long>(y) - rec->y[i];
    if (dx * dx + dy * dy < 16) {
      if (zone) *zone = 2;
      return i;
    }
  }
  return -1;
}
