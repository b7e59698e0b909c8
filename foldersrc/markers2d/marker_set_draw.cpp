// Drawing of marker sets: the markers, their direction arrows, boxes and
// ellipses, and the handle geometry that drawing and picking share.
#include <math.h>

#include "markers2d_internal.h"
#include "vok.h"

namespace m2d {

// Grid positions are whole numbers naming a pixel's corner; the half moves the drawn point to its
// middle. Drawing and picking both add it, so the stored positions stay whole. Anchored sets start
// at the corner itself.
float pixelOffset(const MarkerSet* ms) { return ms->grid > 0 && !ms->anchored ? 0.5f : 0.0f; }

// A scale below 1 is a fraction of the window width: 0.25 in a window 400 wide gives 100 pixels
// per unit. Larger values are pixels per unit as they stand, and 0 means that vectors are in data
// units.
float directionScale(const MarkerSet* ms) {
  float s = ms->dir_scale;
  if (s > 0 && s < 1) {
    int w = 0, h = 0;
    vok_getsize(&w, &h);
    s *= static_cast<float>(w);
  }
  return s;
}

// Puts the two ends opposite each other about the marker. The direction array of the given set
// must exist. adjustVector is the inverse of this mapping, so a change here needs one there.
void handleEnds(const MarkerSet* ms, int i, int set, float start[2], float end[2]) {
  const float* p = ms->base.pos + 2 * i;
  const float* d = (set == 1 ? ms->dir : ms->dir2) + 2 * i;
  float vx = d[0], vy = set == 1 && ms->axis_aligned ? 0.0f : d[1];
  float off = pixelOffset(ms);
  float s = directionScale(ms);
  if (s <= 0) {
    // Stretches each direction along its own axis to cover whole pixels. At x = 10 with vector (3,
    // 0) the ends are 10.5 - 3.5 = 7 and 10.5 + 3.5 = 14, which spans the seven pixels 7 to 13.
    float ex = set == 1 ? off : 0.0f, ey = set == 2 ? off : 0.0f;  // the further half pixel
    start[0] = p[0] + off - vx - ex;
    start[1] = p[1] + off - vy - ey;
    end[0] = p[0] + off + vx + ex;
    end[1] = p[1] + off + vy + ey;
    return;
  }
  int ox = truncInt(vx * s), oy = truncInt(vy * s);
  // A vector of less than one pixel each way collapses to the position and needs no conversion.
  if (ox == 0 && oy == 0) {
    start[0] = end[0] = p[0];
    start[1] = end[1] = p[1];
    return;
  }
  int px = 0, py = 0;
  // The step is made in pixels and converted back, so a scaled arrow keeps its screen length
  // whatever the data range.
  vok_dat_to_pix2i(&px, &py, p[0] + off, p[1] + off);
  vok_pix_to_dat2f(px - ox, py - oy, &start[0], &start[1]);
  vok_pix_to_dat2f(px + ox, py + oy, &end[0], &end[1]);
}

namespace {

int colorOf(int configured, int own) { return configured == M2D_OWN_COLOR ? own : configured; }

void drawOutline(const MarkerSet* ms, int i, const float c[2], const float u[2], const float w[2], bool adjust) {
  vokColor(colorOf(adjust ? ms->adjust_outline_color : ms->outline_color, ms->colors[i]));
  vokSymbol(1);
  if (ms->ellipse) {
    // The second half axis is passed as a mere length, so its direction follows from the first.
    float b = sqrtf(w[0] * w[0] + w[1] * w[1]);
    if (!ms->anchored) {
      vokMark2(c[0] + u[0], c[1] + u[1]);
      vokEllipse2(c[0], c[1], u[0], u[1], b);
    } else {
      // An anchored ellipse fills the box that starts at c. With c = (0, 0), u = (10, 0) and w =
      // (0, 6) its centre is (5, 3), its half axes are 5 and 3, and the mark lies on its rim at
      // (10, 3).
      vokMark2(c[0] + u[0] + w[0] / 2, c[1] + u[1] + w[1] / 2);
      vokEllipse2(c[0] + (u[0] + w[0]) / 2, c[1] + (u[1] + w[1]) / 2, u[0] / 2, u[1] / 2, b / 2);
    }
    return;
  }
  float corners[4][2];
  if (!ms->anchored) {
    // The signs run round the box (u + w, -u + w, -u - w, u - w); another order would draw
    // crossing diagonals.
    const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    for (int k = 0; k < 4; ++k) {
      corners[k][0] = c[0] + sx[k] * u[0] + sy[k] * w[0];
      corners[k][1] = c[1] + sx[k] * u[1] + sy[k] * w[1];
    }
  } else {
    const float a[4] = {0, 1, 1, 0}, b[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) {
      corners[k][0] = c[0] + a[k] * u[0] + b[k] * w[0];
      corners[k][1] = c[1] + a[k] * u[1] + b[k] * w[1];
    }
  }
  vokMark2(corners[0][0], corners[0][1]);
  // k % 4 returns to the first corner and closes the box.
  for (int k = 1; k <= 4; ++k) vokDraw2(corners[k % 4][0], corners[k % 4][1]);
}

void drawArrow(const MarkerSet* ms, int i, int set, const float c[2], bool adjust) {
  float s[2], e[2];
  handleEnds(ms, i, set, s, e);
  int color = set == 1 ? (adjust ? ms->adjust_color1 : ms->dir_color1) : (adjust ? ms->adjust_color2 : ms->dir_color2);
  int sym = set == 1 ? ms->arrow_sym1 : ms->arrow_sym2;
  vokColor(colorOf(color, ms->colors[i]));
  vokSize(static_cast<float>(set == 1 ? ms->arrow_size1 : ms->arrow_size2));
  vokSymbol(ms->sym_at_start ? sym : 1);
  if (ms->anchored) vokMark2(c[0], c[1]);
  else vokMark2(s[0], s[1]);
  vokSymbol(sym);
  vokDraw2(e[0], e[1]);
}

}  // namespace

void DrawMarkerSet(void* set) {
  auto* ms = static_cast<MarkerSet*>(set);
  if (!ms || !ms->base.enabled) return;
  const MarkerBase* mb = &ms->base;
  float off = pixelOffset(ms);
  vokLinewidth(mb->width1);
  for (int i = 0; i < mb->num; ++i) {
    vokColor(ms->colors[i]);
    vokSymbol(ms->symbols[i]);
    vokSize(static_cast<float>(ms->sizes[i]));
    vokMark2(mb->pos[2 * i] + off, mb->pos[2 * i + 1] + off);
  }
  if (!ms->dir) return;
  // A second width of 0 keeps the first one for outlines and arrows.
  if (mb->width2 != 0) vokLinewidth(mb->width2);
  if (ms->axis_aligned && ms->dir2 && mb->num > 0) ms->dir2[1] = ms->dir[1];
  bool adjust = mb->mode == M2D_MODE_ADJUST;
  for (int i = 0; i < mb->num; ++i) {
    float c[2] = {mb->pos[2 * i] + off, mb->pos[2 * i + 1] + off};
    float s[2], e[2], u[2], w[2] = {0, 0};
    handleEnds(ms, i, 1, s, e);
    // The end handle alone is enough, since the start lies opposite. It includes the extra half
    // pixel, so the outline encloses whole pixels. Without a second direction w stays zero.
    u[0] = e[0] - c[0];
    u[1] = e[1] - c[1];
    if (ms->dir2) {
      handleEnds(ms, i, 2, s, e);
      w[0] = e[0] - c[0];
      w[1] = e[1] - c[1];
    }
    if (ms->ellipse || ms->box) drawOutline(ms, i, c, u, w, adjust);
    // Adjust mode shows the arrows even when they are switched off, because their ends are what
    // the user grabs.
    if (adjust || ms->show_dir) {
      drawArrow(ms, i, 1, c, adjust);
      if (ms->dir2) drawArrow(ms, i, 2, c, adjust);
    }
  }
}

}  // namespace m2d

extern "C" {

// Measures from a pixel to a data point. The subtraction is done in floats, so far-off pixel
// values cannot overflow an int.
float vokPixelDist2(int xPix, int yPix, float x, float y) {
  int ix = 0, iy = 0;
  vok_dat_to_pix2i(&ix, &iy, x, y);
  float dx = static_cast<float>(ix) - static_cast<float>(xPix), dy = static_cast<float>(iy) - static_cast<float>(yPix);
  return sqrtf(dx * dx + dy * dy);
}

float vokPixelDist(float x1, float y1, float x2, float y2) {
  int ix = 0, iy = 0;
  vok_dat_to_pix2i(&ix, &iy, x1, y1);
  return vokPixelDist2(ix, iy, x2, y2);
}

}  // extern "C"
