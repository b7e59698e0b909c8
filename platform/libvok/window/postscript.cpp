// PostScript: the twins of the drawing primitives and the EPS writer of a window.
//
// While a window is printed, its redraw runs twice: a measuring pass that only
// collects the bounding box, then the drawing pass that writes. Windows redrawn
// by the installed expose handler (the editor's) write their own twins through
// fpPostScript; the runtime's twins run for windows it redraws itself.
#include "window_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// The editor exports these; the runtime only writes them (weak: absent in programs without them).
extern "C" {
extern FILE* fpPostScript __attribute__((weak));
extern int giFindPSDimensions __attribute__((weak));
}

namespace vokwin {
namespace {

// One state serves the whole process. Its window also marks a running print: vok_window_to_eps
// sets it before the measuring pass, clears it at the end and refuses to start while it is set.
struct PsState {
  FILE* out = nullptr;   // stream of the current pass (a null stream while measuring)
  bool measuring = false;
  bool twins = false;    // the runtime writes twins of its own primitives
  int window = VOK_NO_WINDOW;
  double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  // last state written
  uint32_t rgb = 0xffffffffu;
  // -1 stands for "not known": it differs from the value a primitive brings, so the next one
  // writes its own setting.
  int dashed = -1, lineWidth = -1, font = -1;
};

PsState& ps() {
  static PsState s;
  return s;
}

// The box can only grow. It starts as the window's own rectangle, so drawing that sticks out
// enlarges the picture, while an empty window keeps its full size.
void extend(double x, double y) {
  PsState& s = ps();
  s.bx0 = std::min(s.bx0, x);
  s.by0 = std::min(s.by0, y);
  s.bx1 = std::max(s.bx1, x);
  s.by1 = std::max(s.by1, y);
}

void setExported(FILE* f, int measuring) {
  // The address of a weak symbol is null when nothing defines it, so each one is tested before it
  // is written.
  if (&fpPostScript) fpPostScript = f;
  if (&giFindPSDimensions) giFindPSDimensions = measuring;
}

// Writes just the settings that differ from the last ones written, then remembers them. Code that
// changes these settings by another way must reset the remembered value, or a needed change is
// left out. Colour 0xff8000 gives "1.0000 0.5020 0.0000 setrgbcolor".
void writeState(FILE* f, const Prim& p) {
  PsState& s = ps();
  if (p.rgb != s.rgb) {
    std::fprintf(f, "%.4f %.4f %.4f setrgbcolor\n", ((p.rgb >> 16) & 0xff) / 255.0, ((p.rgb >> 8) & 0xff) / 255.0,
                 (p.rgb & 0xff) / 255.0);
    s.rgb = p.rgb;
  }
  if (p.dashed != s.dashed) {
    std::fputs(p.dashed ? "[4 4] 0 setdash\n" : "[] 0 setdash\n", f);
    s.dashed = p.dashed;
  }
  int lw = std::max(1, p.lineWidth);
  if (lw != s.lineWidth) {
    std::fprintf(f, "%d SLW\n", lw);
    s.lineWidth = lw;
  }
}

// Lines run through pixel centres, so that a line covers the pixels the screen shows.
void path(FILE* f, const std::vector<int>& v, bool close, double off) {
  std::fputs("N", f);
  // The values are x, y pairs, and an odd last value is ignored. With off 0.5 the points (3, 4)
  // and (10, 4) give "N 3.5 4.5 M 10.5 4.5 L"; the caller adds the stroke or fill.
  for (size_t i = 0; i + 1 < v.size(); i += 2)
    std::fprintf(f, " %g %g %s", v[i] + off, v[i + 1] + off, i == 0 ? "M" : "L");
  std::fputs(close ? " closepath" : "", f);
}

// Mirrors the shapes psPrim writes: a change to an offset or extent there needs the same change
// here, or the box cuts the picture.
void measure(const WinRec& w, const Prim& p) {
  const std::vector<int>& v = p.pts;
  double lw = std::max(1, p.lineWidth);
  switch (p.kind) {
    case VOK_PRIM_CIRCLE:
    case VOK_PRIM_CIRCLEF:
      if (v.size() >= 2) {
        // The radius is p.w, and half the line lies outside it: centre 10, radius 5 and width 2
        // reach from 4.5 to 16.5.
        extend(v[0] + 0.5 - p.w - lw / 2, v[1] + 0.5 - p.w - lw / 2);
        extend(v[0] + 0.5 + p.w + lw / 2, v[1] + 0.5 + p.w + lw / 2);
      }
      return;
    case VOK_PRIM_TEXT:
      if (v.size() >= 2) {
        const FontInfo* fi = fontInfo(p.font);
        int asc = fi ? fi->ascent : 11, desc = fi ? fi->descent : 2;
        // The text's point lies on the baseline, so the descent goes below it and the ascent
        // above.
        extend(v[0], v[1] - desc);
        extend(v[0] + textWidth(p.font, p.text.c_str()), v[1] + asc);
      }
      return;
    case VOK_PRIM_IMAGE:
      if (v.size() >= 2) {
        extend(v[0], v[1]);
        extend(v[0] + p.w, v[1] + p.h);
      }
      return;
    case VOK_PRIM_LINE:
      for (size_t i = 0; i + 1 < v.size(); i += 2) {
        extend(v[i] + 0.5 - lw / 2, v[i + 1] + 0.5 - lw / 2);
        extend(v[i] + 0.5 + lw / 2, v[i + 1] + 0.5 + lw / 2);
      }
      return;
    default:  // areas: pixel (x, y) covers x..x+1, y..y+1
      for (size_t i = 0; i + 1 < v.size(); i += 2) {
        extend(v[i], v[i + 1]);
        extend(v[i] + 1, v[i + 1] + 1);
      }
      (void)w;
  }
}

// Draws a window for printing: the expose handler first (with its own twins),
// otherwise the window's own redraw (expose method or unit) with the runtime's twins.
void drawForPrint(int id) {
  PsState& s = ps();
  State& st = state();
  // Twins stay off while the handler draws; otherwise primitives it draws through the runtime
  // would be written a second time beside its own output. A handler that returns 0 hands the
  // window over to the runtime's redraw.
  s.twins = false;
  if (st.exposeHandler && st.exposeHandler(id)) return;
  s.twins = true;
  redrawByRuntime(id);
  s.twins = false;
}

}  // namespace

void psPrim(const WinRec& w, const Prim& p) {
  PsState& s = ps();
  if (!s.twins || w.id != s.window || !s.out || p.back || p.xorMode) return;
  if (s.measuring) {
    measure(w, p);
    return;
  }
  FILE* f = s.out;
  writeState(f, p);
  bool clipped = p.clip;
  // Clip bounds are inclusive pixels, hence the + 1 on the far edges: pixels 0 to 9 are clipped at
  // 0 and 10.
  if (clipped) std::fprintf(f, "gsave N %d %d M %d %d L %d %d L %d %d L closepath clip\n", p.cx1, p.cy1, p.cx2 + 1,
                            p.cy1, p.cx2 + 1, p.cy2 + 1, p.cx1, p.cy2 + 1);
  const std::vector<int>& v = p.pts;
  switch (p.kind) {
    case VOK_PRIM_LINE:
      path(f, v, false, 0.5);
      std::fputs(" S\n", f);
      break;
    case VOK_PRIM_POINT:
      if (v.size() >= 2)
        std::fprintf(f, "N %d %d M %d %d L %d %d L %d %d L closepath F\n", v[0], v[1], v[0] + 1, v[1], v[0] + 1,
                     v[1] + 1, v[0], v[1] + 1);
      break;
    case VOK_PRIM_RECTF:
    case VOK_PRIM_CLEAR:
      // Both corners are inclusive and the second has to be the upper right one: (2, 3) to (4, 3)
      // fills x from 2 to 5 and y from 3 to 4.
      if (v.size() >= 4)
        std::fprintf(f, "N %d %d M %d %d L %d %d L %d %d L closepath F\n", v[0], v[1], v[2] + 1, v[1], v[2] + 1,
                     v[3] + 1, v[0], v[3] + 1);
      break;
    case VOK_PRIM_POLYF:
      path(f, v, true, 0.0);
      std::fputs(" F\n", f);
      break;
    case VOK_PRIM_CIRCLE:
    case VOK_PRIM_CIRCLEF:
      if (v.size() >= 2)
        std::fprintf(f, "N %g %g %d 0 360 arc %s\n", v[0] + 0.5, v[1] + 0.5, p.w,
                     p.kind == VOK_PRIM_CIRCLE ? "S" : "F");
      break;
    case VOK_PRIM_TEXT:
      if (v.size() >= 2) {
        if (p.font != s.font) {
          const FontInfo* fi = fontInfo(p.font);
          // A Courier character is 0.6 of the font size wide, so dividing by 0.6 gives the size
          // whose advance equals the screen font's: dx 6 gives size 10.00.
          std::fprintf(f, "/Courier findfont %.2f scalefont setfont\n", (fi ? fi->dx : 6) / 0.6);
          s.font = p.font;
        }
        std::fprintf(f, "%d %d M ", v[0], v[1]);
        vok_ps_string(f, p.text.c_str());
        std::fputs(" show\n", f);
      }
      break;
    case VOK_PRIM_IMAGE:
      if (v.size() >= 2 && p.w > 0 && p.h > 0) {
        // The string holds one row of three bytes per pixel. The matrix has a positive height, so
        // the first row of data lands at the bottom of the picture.
        std::fprintf(f, "gsave %d %d translate %d %d scale /picstr %d string def\n", v[0], v[1], p.w, p.h, p.w * 3);
        std::fprintf(f, "%d %d 8 [%d 0 0 %d 0 0] {currentfile picstr readhexstring pop} false 3 colorimage\n", p.w,
                     p.h, p.w, p.h);
        static const char hex[] = "0123456789abcdef";
        size_t n = p.pixels.size();
        // readhexstring takes its data from the lines right after the operator and skips the line
        // breaks. It consumes p.w * p.h * 3 bytes, so p.pixels must hold exactly that many.
        for (size_t i = 0; i < n; ++i) {
          std::fputc(hex[p.pixels[i] >> 4], f);
          std::fputc(hex[p.pixels[i] & 15], f);
          if (i % 36 == 35 || i + 1 == n) std::fputc('\n', f);
        }
        std::fputs("grestore\n", f);
      }
      break;
    default:
      break;
  }
  if (clipped) std::fputs("grestore\n", f);
  // Text selects its font after the clip's gsave, so the grestore undoes that choice; without the
  // reset, the next text in the same font would come out in the earlier one.
  if (clipped || p.kind == VOK_PRIM_IMAGE) {
    s.rgb = 0xffffffffu;  // gsave/grestore dropped what was set inside
    s.dashed = -1;
    s.lineWidth = -1;
    s.font = -1;
  }
}

}  // namespace vokwin

using namespace vokwin;

extern "C" {

// Parentheses and backslashes would end or alter the string, so they get a backslash; bytes
// outside 32 to 126 become three octal digits, as 0xE4 becomes \344. A null text gives "()".
void vok_ps_string(FILE* fp, const char* txt) {
  if (!fp) return;
  std::fputc('(', fp);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(txt ? txt : ""); *p; ++p) {
    if (*p == '(' || *p == ')' || *p == '\\') {
      std::fputc('\\', fp);
      std::fputc(*p, fp);
    } else if (*p < 32 || *p >= 127) {
      std::fprintf(fp, "\\%03o", *p);
    } else {
      std::fputc(*p, fp);
    }
  }
  std::fputc(')', fp);
}

void vok_ps_linewidth(FILE* fp, float w) {
  if (ps().measuring || !fp) return;
  std::fprintf(fp, "%g SLW\n", static_cast<double>(w));
  // The runtime's remembered width no longer holds after this, so the next primitive writes its
  // own.
  ps().lineWidth = -1;
}

void vok_ps_circ2i(FILE* fp, int x, int y, int r) {
  if (ps().measuring) {
    extend(x - r, y - r);
    extend(x + r, y + r);
    return;
  }
  if (fp) std::fprintf(fp, "N %d %d %d 0 360 arc S\n", x, y, r);
}

void vok_ps_dashed(FILE* fp, int on) {
  if (ps().measuring || !fp) return;
  std::fputs(on ? "[4 4] 0 setdash\n" : "[] 0 setdash\n", fp);
  ps().dashed = -1;
}

void updatePSDimensions(int x, int y) {
  if (ps().measuring) extend(x, y);
}

// Null while the expose handler draws, since it writes its own twins; during the runtime's
// measuring pass it is the /dev/null stream.
FILE* vok_connected_psfile(void) { return ps().twins ? ps().out : nullptr; }

int vok_ps_measuring(void) { return ps().measuring ? 1 : 0; }

// Sizes are in centimetres, and 0 or less leaves that side free; with both free, one pixel becomes
// one point. Returns 1 only when the whole file was written and closed without error.
int vok_window_to_eps(int id, const char* file, float widthCm, float heightCm, int align) {
  WinRec* w = find(id);
  PsState& s = ps();
  if (!w || !file || s.window != VOK_NO_WINDOW) return 0;
  FILE* out = std::fopen(file, "w");
  if (!out) return 0;
  // Handlers print during the measuring pass too, so they get a real stream whose output is thrown
  // away.
  FILE* null = std::fopen("/dev/null", "w");
  if (!null) {
    std::fclose(out);
    return 0;
  }
  int saved = vok_winget();
  std::string title = w->title;
  s.window = id;
  // Measuring pass.
  s.bx0 = 0;
  s.by0 = 0;
  s.bx1 = w->w;
  s.by1 = w->h;
  s.measuring = true;
  s.out = null;
  setExported(null, 1);
  vok_winset(id);
  drawForPrint(id);
  s.measuring = false;
  std::fclose(null);
  // Header and prolog.
  double bw = s.bx1 - s.bx0, bh = s.by1 - s.by0;
  double scale = 1.0, boxW = bw, boxH = bh, offX = 0, offY = 0;
  double wantW = widthCm > 0 ? widthCm / 2.54 * 72.0 : 0, wantH = heightCm > 0 ? heightCm / 2.54 * 72.0 : 0;
  // With both sizes given, the smaller ratio keeps the proportions. A 400 x 200 box in 10.16 x
  // 10.16 cm (288 points each way) scales by 0.72 to 288 x 144; with align, offY is 72 and the
  // page 288 x 288.
  if (wantW > 0 && wantH > 0)
    scale = std::min(wantW / bw, wantH / bh);
  else if (wantW > 0)
    scale = wantW / bw;
  else if (wantH > 0)
    scale = wantH / bh;
  boxW = bw * scale;
  boxH = bh * scale;
  if (align && (wantW > 0 || wantH > 0)) {
    if (wantW > boxW) offX = (wantW - boxW) / 2;
    if (wantH > boxH) offY = (wantH - boxH) / 2;
    boxW = std::max(boxW, wantW);
    boxH = std::max(boxH, wantH);
  }
  std::fprintf(out, "%%!PS-Adobe-3.0 EPSF-3.0\n");
  std::fprintf(out, "%%%%BoundingBox: 0 0 %d %d\n", static_cast<int>(std::ceil(boxW)), static_cast<int>(std::ceil(boxH)));
  std::fprintf(out, "%%%%HiResBoundingBox: 0 0 %.3f %.3f\n", boxW, boxH);
  std::fputs("%%Title: ", out);
  // A line break would end the title comment early and leave the rest as PostScript code.
  for (char c : title) std::fputc(c == '\n' || c == '\r' ? ' ' : c, out);
  std::fputs("\n%%Creator: vok\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n", out);
  std::fputs("/M {moveto} bind def\n/L {lineto} bind def\n/S {stroke} bind def\n/N {newpath} bind def\n"
             "/F {fill} bind def\n/SLW {setlinewidth} bind def\n%%EndProlog\n%%Page: 1 1\ngsave\n",
             out);
  // The last transformation acts on a point first: the box's corner goes to the origin, then comes
  // the scale, then the centring offset in points.
  std::fprintf(out, "%.4f %.4f translate %.6f %.6f scale %.4f %.4f translate\n", offX, offY, scale, scale, -s.bx0,
               -s.by0);
  const FontInfo* fi = fontInfo(state().pen.font);
  // This start state must agree with the values remembered below for the drawing pass, as
  // writeState leaves out what it believes is already set.
  std::fprintf(out, "/Courier findfont %.2f scalefont setfont\n1 SLW 0 setgray [] 0 setdash\n",
               (fi ? fi->dx : 6) / 0.6);
  // Drawing pass.
  s.rgb = 0;
  s.dashed = 0;
  s.lineWidth = 1;
  s.font = state().pen.font;
  s.out = out;
  setExported(out, 0);
  // The measuring redraw may have closed the window, so it is looked up again and the earlier
  // pointer is not used.
  if (find(id)) {
    vok_winset(id);
    drawForPrint(id);
  }
  setExported(nullptr, 0);
  s.out = nullptr;
  s.twins = false;
  s.window = VOK_NO_WINDOW;
  std::fputs("grestore\nshowpage\n%%Trailer\n%%EOF\n", out);
  // The error flag has to be read before fclose ends the stream; fclose itself reports a failed
  // final flush.
  bool ok = !std::ferror(out);
  ok = std::fclose(out) == 0 && ok;
  vok_winset(saved);
  return ok ? 1 : 0;
}

}  // extern "C"
