// Mouse interaction of marker sets: creating, deleting, moving and adjusting
// markers by mode, the right-button toggle, and the event fields of the
// marker base that callbacks and programs read.
#include <math.h>
#include <string.h>

#include "markers2d_internal.h"
#include "vok.h"

namespace m2d {

namespace {

const float kNoMarker = 10000000.0f;
const float kNothingMeasured = 10000000000.0f;

// The nearest marker within `near` pixels, or one whose symbol (size >
// twice the distance) covers the pointer; -1 for none.
int nearestMarker(const MarkerSet* ms, int xp, int yp, float near) {
  const MarkerBase* mb = &ms->base;
  float off = pixelOffset(ms), best = kNoMarker;
  int found = -1;
  for (int i = 0; i < mb->num; ++i) {
    float d = vokPixelDist2(xp, yp, mb->pos[2 * i] + off, mb->pos[2 * i + 1] + off);
    // A symbol of size 20 is hit up to just under 10 pixels away even when near is 3. The strict
    // comparison with best lets the lower index win a tie.
    if ((d <= near || static_cast<float>(ms->sizes[i]) > 2 * d) && d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

// An untouched handle has no marker and a huge distance, so adjustMarker can compare it with a
// measured one without a special case.
struct Handle {
  int marker = -1;
  int sign = 1;  // +1: the end handle, -1: the start handle
  float dist = kNothingMeasured;
};

// The nearest handle of a direction set: of the dragged marker while one is
// selected, else of all markers.
Handle nearestHandle(const MarkerSet* ms, int set, int xp, int yp) {
  const MarkerBase* mb = &ms->base;
  Handle h;
  int from = 0, to = mb->num;
  // selected is the index plus one, with 0 for none. If that marker no longer exists the range is
  // empty and the result has marker -1.
  if (mb->selected > 0) {
    from = mb->selected - 1;
    to = from < mb->num ? from + 1 : from;
  }
  for (int i = from; i < to; ++i) {
    float s[2], e[2];
    handleEnds(ms, i, set, s, e);
    float d = vokPixelDist2(xp, yp, e[0], e[1]);
    int sign = 1;
    // Anchored arrows start at the marker itself, so only their end can be grabbed.
    if (!ms->anchored) {
      float ds = vokPixelDist2(xp, yp, s[0], s[1]);
      if (ds < d) {
        d = ds;
        sign = -1;
      }
    }
    if (d < h.dist) {
      h.marker = i;
      h.sign = sign;
      h.dist = d;
    }
  }
  return h;
}

float length(float x, float y) { return sqrtf(x * x + y * y); }

// Sets direction `set` of marker i from the pointer; the other direction
// turns with it when the set keeps them perpendicular.
void adjustVector(MarkerSet* ms, int i, int set, int sigma, int xp, int yp) {
  MarkerBase* mb = &ms->base;
  float* v = (set == 1 ? ms->dir : ms->dir2) + 2 * i;
  // Null only for a set with a single direction: dir2 is never allocated without dir.
  float* other = set == 1 ? (ms->dir2 ? ms->dir2 + 2 * i : nullptr) : ms->dir + 2 * i;
  const float x = mb->pos[2 * i], y = mb->pos[2 * i + 1];
  const float off = pixelOffset(ms);
  const float s = directionScale(ms);
  float nx, ny;
  if (s > 0) {
    int px = 0, py = 0;
    vok_dat_to_pix2i(&px, &py, x + off, y + off);
    // Undoes the scaling of handleEnds. The sign mirrors a pull on the start handle: centre pixel
    // 100, pointer 80, sign -1 and scale 2 give -(80 - 100) / 2 = 10.
    nx = static_cast<float>(sigma) * (static_cast<float>(xp) - static_cast<float>(px)) / s;
    ny = static_cast<float>(sigma) * (static_cast<float>(yp) - static_cast<float>(py)) / s;
    if (ms->axis_aligned) {
      if (set == 1) v[0] = nx;
      else v[1] = ny;
      return;
    }
  } else {
    // With a grid mx is already floored, so the half pixel leaves a fraction to round: pointer 13
    // and marker 10 give 13 - 10 - 0.5 = 2.5, stored as 3.
    nx = static_cast<float>(sigma) * (mb->mx - x - off);
    ny = static_cast<float>(sigma) * (mb->my - y - off);
    if (ms->grid > 0) {
      nx = roundf(nx);
      ny = roundf(ny);
    }
    if (ms->axis_aligned) {
      if (set == 1) {
        float a = absf(nx);
        // A length that would carry the marker past the image is refused and the old one stays. An
        // anchored marker does not extend to the lower side, so only the upper limit is checked.
        if ((ms->anchored || x - a >= ms->xmin) && x + a <= ms->xmax) v[0] = nx;
      } else {
        float a = absf(ny);
        if ((ms->anchored || y - a >= ms->ymin) && y + a <= ms->ymax) v[1] = ny;
      }
      return;
    }
  }
  v[0] = nx;
  v[1] = ny;
  float len = length(nx, ny);
  if (!ms->perpendicular || len <= 0 || !other) return;
  // Keeps the other vector's length and turns it by a quarter. The two branches are inverse to
  // each other: (3, 4) with a second length of 10 gives (-8, 6), and dragging the second to (-8,
  // 6) gives (3, 4) back for a first length of 5. A zero vector stays zero.
  float olen = length(other[0], other[1]);
  if (set == 1) {
    other[0] = -ny * olen / len;
    other[1] = nx * olen / len;
  } else {
    other[0] = ny * olen / len;
    other[1] = -nx * olen / len;
  }
}

void removeMarker(MarkerSet* ms, int i) {
  MarkerBase* mb = &ms->base;
  // Closes the gap in every per-marker array, so the later markers keep their order but move down
  // one index. A new per-marker array must be shifted here too, or its values would slip to the
  // wrong markers.
  int tail = mb->num - i - 1;
  if (tail > 0) {
    size_t n = static_cast<size_t>(tail);
    memmove(mb->pos + 2 * i, mb->pos + 2 * i + 2, 2 * n * sizeof(float));
    if (ms->dir) memmove(ms->dir + 2 * i, ms->dir + 2 * i + 2, 2 * n * sizeof(float));
    if (ms->dir2) memmove(ms->dir2 + 2 * i, ms->dir2 + 2 * i + 2, 2 * n * sizeof(float));
    memmove(ms->symbols + i, ms->symbols + i + 1, n * sizeof(int32_t));
    memmove(ms->sizes + i, ms->sizes + i + 1, n * sizeof(int32_t));
    memmove(ms->colors + i, ms->colors + i + 1, n * sizeof(int32_t));
  }
  --mb->num;
}

// A move in grid mode that would push the marker's extent out of the image.
bool moveLeavesGrid(const MarkerSet* ms, int i, float nx, float ny) {
  if (ms->grid <= 0 || !ms->dir) return false;
  const float* p = ms->base.pos + 2 * i;
  // Only a marker now strictly inside the limits is held back; one on or beyond them can still be
  // moved. With xmin 0 and a half width of 3, moving to x = 2 would reach -1 and is refused.
  if (p[0] > ms->xmin && p[0] < ms->xmax) {
    float a = absf(ms->dir[2 * i]);
    if ((ms->anchored ? nx : nx - a) < ms->xmin || nx + a > ms->xmax) return true;
  }
  if (ms->dir2 && p[1] > ms->ymin && p[1] < ms->ymax) {
    float a = absf(ms->dir2[2 * i + 1]);
    if ((ms->anchored ? ny : ny - a) < ms->ymin || ny + a > ms->ymax) return true;
  }
  return false;
}

int createMarker(MarkerSet* ms) {
  MarkerBase* mb = &ms->base;
  // One marker per press: active stays set until the buttons are released, so further events of
  // the same press do nothing.
  if (mb->active) return 0;
  if (mb->num >= mb->capacity && !growMarkerSet(ms, mb->capacity + 10)) return 0;
  int i = mb->num;
  mb->index = i;
  if (ms->dir) {
    ms->dir[2 * i] = ms->new_dir_len;
    ms->dir[2 * i + 1] = 0;
  }
  if (ms->dir2) ms->dir2[2 * i] = ms->dir2[2 * i + 1] = 0;
  ms->symbols[i] = mb->symbol;
  ms->colors[i] = mb->color;
  ms->sizes[i] = mb->size;
  mb->pos[2 * i] = ms->grid > 0 ? roundf(mb->mx) : mb->mx;
  mb->pos[2 * i + 1] = ms->grid > 0 ? roundf(mb->my) : mb->my;
  mb->num = i + 1;
  // The marker is complete and counted before the hook and the press callbacks run, so both see it
  // under index.
  markersChanged();
  mb->active = 1;
  processCallbacks(mb->press_list, mb);
  return 1;
}

int adjustMarker(MarkerSet* ms, int xp, int yp) {
  MarkerBase* mb = &ms->base;
  // Set even if no handle is hit below, so the release callbacks run for this press as well.
  mb->active = 1;
  processCallbacks(mb->press_list, mb);
  Handle h1 = nearestHandle(ms, 1, xp, yp), h2;
  if (ms->dir2) h2 = nearestHandle(ms, 2, xp, yp);
  float best = h2.dist < h1.dist ? h2.dist : h1.dist;
  // The first grab must be closer than twice the pick radius, under 10 pixels by default. Once a
  // marker is selected the distance no longer counts, so the pointer may run ahead of the handle.
  if (!(best < 2 * ms->pick_radius) && !mb->selected) return 0;
  int set = h2.dist < h1.dist ? 2 : 1;
  const Handle& h = set == 2 ? h2 : h1;
  if (h.marker < 0) return 0;
  mb->index = h.marker;
  // Holds the marker for the rest of the drag; the direction and the end are chosen anew on each
  // event.
  mb->selected = h.marker + 1;
  adjustVector(ms, h.marker, set, h.sign, xp, yp);
  // DrawMarkerSet copies this value of the first marker from dir to dir2, so without the line the
  // next drawing would undo the drag.
  if (ms->axis_aligned && set == 2 && ms->dir2 && mb->num > 0) ms->dir[1] = ms->dir2[1];
  processCallbacks(mb->drag_list, mb);
  return 1;
}

// Right button on a marker or a handle: move and adjust mode trade places.
bool toggleMode(MarkerSet* ms, int xp, int yp) {
  MarkerBase* mb = &ms->base;
  bool found = nearestMarker(ms, xp, yp, 7) >= 0;
  if (!found && ms->dir) {
    Handle h = nearestHandle(ms, 1, xp, yp);
    found = h.dist <= 7;
    if (!found && ms->dir2) found = nearestHandle(ms, 2, xp, yp).dist <= 7;
  }
  if (!found) return false;
  // In other modes the mode stays, but a hit still uses up the press.
  if (mb->mode == M2D_MODE_MOVE) mb->mode = M2D_MODE_ADJUST;
  else if (mb->mode == M2D_MODE_ADJUST) mb->mode = M2D_MODE_MOVE;
  // Keeps a held button from switching back on the next event.
  mb->active = 1;
  return true;
}

}  // namespace

}  // namespace m2d

using namespace m2d;

// Handles one mouse event in a fixed order: release, pointer position, right-button toggle, then
// the action of the mode. Events with a button down repeat during a drag; active and selected
// carry the state between them.
extern "C" int InteractMarkerSet(int xp, int yp, int* buttons, void* set) {
  auto* ms = static_cast<MarkerSet*>(set);
  if (!ms || !buttons) return 0;
  MarkerBase* mb = &ms->base;
  if (mb->mode == M2D_MODE_PASSIVE || !mb->enabled) return 0;
  // All buttons up ends the press. The state is cleared before the callbacks run, and they run
  // only if the press had become active.
  if (!buttons[0] && !buttons[1] && !buttons[2]) {
    bool was = mb->active;
    mb->selected = 0;
    mb->active = 0;
    if (!was) return 0;
    processCallbacks(mb->release_list, mb);
    return 1;
  }
  mb->but1 = buttons[0];
  mb->but2 = buttons[1];
  mb->but3 = buttons[2];
  vok_pix_to_dat2f(xp, yp, &mb->mx, &mb->my);
  if (ms->grid > 0) {
    mb->mx = floorf(mb->mx);
    mb->my = floorf(mb->my);
    int w = 0, h = 0;
    vok_getsize(&w, &h);
    // An anchored marker may reach the far border, others only the last pixel. A window 512 wide
    // with grid 2 gives an xmax of 256 or 255.
    int less = ms->anchored ? 0 : 1;
    ms->xmin = ms->ymin = 0;
    ms->xmax = static_cast<float>(w / ms->grid - less);
    ms->ymax = static_cast<float>(h / ms->grid - less);
  }
  mb->index = -1;
  // Comes before the modes so that the toggling press does not also create, delete or move a
  // marker.
  if (ms->right_toggle && buttons[2] && !mb->active && toggleMode(ms, xp, yp)) return 1;
  if (mb->mode == M2D_MODE_CREATE) return createMarker(ms);
  if (mb->mode == M2D_MODE_ADJUST && ms->dir) return adjustMarker(ms, xp, yp);
  // One deletion per press; otherwise the marker that slid into the freed index would go next.
  if (mb->active && mb->mode == M2D_MODE_DELETE) return 1;
  int cand = -1;
  // A drag stays with its marker even when the pointer outruns it or passes another one. The bound
  // covers a set that has become smaller meanwhile.
  if (mb->selected > 0) cand = mb->selected - 1 < mb->num ? mb->selected - 1 : -1;
  else cand = nearestMarker(ms, xp, yp, 3);
  mb->selected = cand + 1;
  mb->index = cand;
  if (cand < 0) return 0;
  // The press callbacks run once per press, with index already set and before anything is changed.
  if (!mb->active) {
    processCallbacks(mb->press_list, mb);
    mb->active = 1;
  }
  if (mb->mode == M2D_MODE_DELETE) {
    removeMarker(ms, cand);
    markersChanged();
    // The marker is gone, so the callbacks must not find an index that now belongs to its
    // successor.
    mb->index = -1;
    processCallbacks(mb->drag_list, mb);
    return 1;
  }
  if (mb->mode == M2D_MODE_MOVE) {
    float nx = mb->mx, ny = mb->my;  // floored in grid mode
    // A refused step leaves the marker selected, and the drag goes on with the next event.
    if (moveLeavesGrid(ms, cand, nx, ny)) return 0;
    mb->pos[2 * cand] = nx;
    mb->pos[2 * cand + 1] = ny;
    mb->index = cand;
    processCallbacks(mb->drag_list, mb);
    return 1;
  }
  // Reached in adjust mode without direction vectors, among others: the marker was picked and
  // reported, but not changed.
  return 0;
}
