/*
 * Writes drawing primitives as PostScript text to fpPostScript. The writing functions do nothing
 * while no file is open or only the dimensions are being found, so drawing code can call them
 * unconditionally. Colours pass through ps_color, which remembers the last one to avoid repeated
 * output.
 */
#include "canvas/postscript.h"

#include <cstdio>

namespace {
// Starts at 0, black, which is also PostScript's initial gray level.
int g_last_colour = 0;
}  // namespace

bool ZelPSActive() { return fpPostScript && !giFindPSDimensions; }

void ps_text(const char* text) {
  if (ZelPSActive() && text) std::fputs(text, fpPostScript);
}

void ps_move2i(int x, int y) {
  if (ZelPSActive()) std::fprintf(fpPostScript, "%d %d M\n", x, y);
}

void ps_cmov2i(int x, int y) { ps_move2i(x, y); }

void ps_draw2i(int x, int y) {
  if (ZelPSActive()) std::fprintf(fpPostScript, "%d %d L\n", x, y);
}

void ps_rectfi(int x1, int y1, int x2, int y2) {
  if (ZelPSActive())
    std::fprintf(fpPostScript, "1 SLW S N %d %d M %d %d L %d %d L %d %d L F\n", x1, y1, x2, y1, x2, y2, x1, y2);
}

void ps_arrowfi(int, int x1, int y1, int x2, int y2) {
  if (!ZelPSActive()) return;
  vok_ps_linewidth(fpPostScript, 1.0f);
  std::fputs("1 SLW S N\n", fpPostScript);
  // The tip lies at x2, halfway between y1 and y2: for 10 and 20 it is at 15.
  std::fprintf(fpPostScript, "%d %d M %d %d L %d %d L F\n", x1, y1, x2, (y1 + y2) / 2, x1, y2);
}

void ps_circ2i(int x, int y, int r) {
  if (ZelPSActive()) vok_ps_circ2i(fpPostScript, x, y, r);
}

void ps_drawtile(int x1, int y1, int x2, int y2, int fill, int a, int b) {
  if (!ZelPSActive()) return;
  vok_ps_linewidth(fpPostScript, 1.0f);
  ps_color(fill);
  ps_rectfi(x1, y1, x2, y2);
  // Colour a draws the edges at x1 and y2, colour b those at x2 and y1, over the filled area.
  ps_color(a);
  ps_move2i(x1, y1);
  ps_draw2i(x1, y2);
  ps_draw2i(x2, y2);
  ps_color(b);
  ps_move2i(x2, y2);
  ps_draw2i(x2, y1);
  ps_draw2i(x1, y1);
}

void ps_charstr(const char* text) {
  if (!ZelPSActive()) return;
  ps_color(0);
  // Escaped: a text cannot end the string or inject operators.
  vok_ps_string(fpPostScript, text ? text : "");
  std::fputs(" show\n", fpPostScript);
}

void ps_color(int colour) {
  if (!ZelPSActive() || colour == g_last_colour) return;
  g_last_colour = colour;
  // Colour numbers become gray levels from 0, black, to 1, white; unlisted numbers print black.
  switch (colour) {
    case 0: std::fprintf(fpPostScript, "%f setgray\n", 0.0); break;
    case 7: std::fprintf(fpPostScript, "%f setgray\n", 0.25); break;
    case 12: std::fprintf(fpPostScript, "%f setgray\n", 0.5); break;
    case 13: std::fprintf(fpPostScript, "%d setgray\n", 1); break;
    case 15: std::fprintf(fpPostScript, "%f setgray\n", 0.65); break;
    case 16: std::fprintf(fpPostScript, "%f setgray\n", 0.9); break;
    case 17: std::fprintf(fpPostScript, "%f setgray\n", 0.2); break;
    default: std::fputs("0 setgray\n", fpPostScript); break;
  }
}

void ps_dashed(int on) {
  if (ZelPSActive()) vok_ps_dashed(fpPostScript, on);
}

// Needed when output starts with a fresh graphics state; otherwise a first colour equal to the
// last remembered one would not be written.
void ZelResetPSColor() { g_last_colour = 0; }
