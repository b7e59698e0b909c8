// Windows of units: window records, drawing brackets, window control codes,
// imported areas and subwindows, and the lookups between windows and units.
#include "window_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vokwin {
namespace {

// The stream of the position section being written or read (none outside one).
FILE* gPosFile = nullptr;


// Window records the runtime made, with what it needs to make their window again.
struct InfoEntry {
  def_unittype* unit = nullptr;
  std::string title;
  bool gl = false;
  int x = 0, y = 0, w = 0, h = 0;  // the place and size last written into the record
};

// Also the register of valid records: ctrl_window and freeInfo look a pointer up here before they
// read through it. An entry outlives its window, which is what lets reopen work.
std::map<winfo*, InfoEntry>& infos() {
  static std::map<winfo*, InfoEntry> m;
  return m;
}

void (*gNotifyOpen)(int) = nullptr;
void (*gNotifyClose)(int) = nullptr;

// One begun drawing: what vok_end_draw restores.
struct Bracket {
  // The window that was current before the bracket, not the one drawn into.
  int window;
  Pen pen;
};
// Brackets nest, and each thread has its own stack; vok_end_draw undoes the one begun last.
thread_local std::vector<Bracket> tBrackets;

bool liveUnit(const def_unittype* u) { return u && !is_not_unit(u); }

// "VOK:Some~Title" -> "Some Title": the title a window specification names.
std::string titleOf(const char* name) {
  std::string t = name ? name : "";
  if (t.compare(0, 4, "VOK:") == 0) t.erase(0, 4);
  std::replace(t.begin(), t.end(), '~', ' ');
  return t;
}

// The id alone does not suffice: the window must point back to this very record. Null means that
// the record has no window at present. The record itself is read, so it must still be allocated.
WinRec* windowOf(const winfo* wi) {
  if (!wi) return nullptr;
  WinRec* w = find(wi->id);
  return w && w->info == wi ? w : nullptr;
}

// Brings the record up to date with the window and notes the same values in its entry, so that a
// later difference between the two means someone wrote into the record. The position is asked for
// just for mapped top-level X windows; elsewhere the record keeps its own.
void syncInfo(WinRec& w) {
  winfo* wi = w.info;
  if (!wi) return;
  if (w.isX && w.mapped && !w.parentX) vok_get_geometry(w.id, &wi->x, &wi->y, nullptr, nullptr);
  wi->w = w.w;
  wi->h = w.h;
  auto it = infos().find(wi);
  if (it == infos().end()) return;
  it->second.x = wi->x;
  it->second.y = wi->y;
  it->second.w = wi->w;
  it->second.h = wi->h;
}

// A unit that wrote a new place or size into its record (a loaded position)
// moves or resizes its window to it.
void applyRecordChanges(WinRec& w, winfo* wi) {
  auto it = infos().find(wi);
  if (it == infos().end()) return;
  const InfoEntry& e = it->second;
  bool move = (wi->x != e.x || wi->y != e.y) && !w.parentX;
  // Sizes outside 1 to 100000 are not applied. If the entry says 300 x 200 and the record 400 x
  // 200, the window is resized, then moved as well, because the resize may have shifted its lower
  // left corner.
  bool size = (wi->w != e.w || wi->h != e.h) && wi->w > 0 && wi->h > 0 && wi->w <= 100000 && wi->h <= 100000;
  if (!move && !size) return;
  int saved = vok_winget();
  vok_winset(w.id);
  // The size first: a resize keeps the top edge, the place is the lower left corner.
  if (size) vok_winresize(wi->w, wi->h, 1);
  if ((move || size) && !w.parentX) vok_winmove(wi->x, wi->y);
  vok_winset(saved);
}

// The caller reads the previous window itself, since initWindow opens a window before it gets
// here. Each call takes the graphics once, and vok_end_draw releases it once.
void beginBracket(int previous) {
  vok_get_graphics();
  tBrackets.push_back({previous, state().pen});
}

// Links window and record in both directions and registers the record. The memory comes from
// calloc because freeInfo returns it with free. On failure the window stays open without a record.
winfo* newInfo(WinRec& w, def_unittype* u, bool open, bool gl) {
  auto* wi = static_cast<winfo*>(std::calloc(1, sizeof(winfo)));
  if (!wi) return nullptr;
  wi->id = w.id;
  wi->open = wi->state = open ? 1 : 0;
  wi->x = w.x;
  wi->y = w.y;
  wi->w = w.w;
  wi->h = w.h;
  w.info = wi;
  w.unit = u;
  infos()[wi] = {u, w.title, gl, wi->x, wi->y, wi->w, wi->h};
  return wi;
}

// Returns with a drawing bracket open and the new window current, so the caller has to finish with
// vok_end_draw, even when the result is null.
winfo* initWindow(const char* name, int shown, int x, int y, int w, int h, def_unittype* u, bool gl) {
  int previous = vok_winget();
  OpenArgs a;
  a.title = titleOf(name);
  a.x = x;
  a.y = y;
  a.w = w;
  a.h = h;
  a.map = shown != 0;
  a.gl = gl;
  WinRec& rec = openWindow(a);
  winfo* wi = newInfo(rec, liveUnit(u) ? u : nullptr, shown != 0, gl);
  // A unit's first window becomes its main one; further windows are reached through the unit kept
  // in their window record.
  if (wi && liveUnit(u) && !u->win) u->win = wi;
  if (gNotifyOpen) gNotifyOpen(rec.id);
  beginBracket(previous);
  vok_winset(rec.id);
  return wi;
}

// Makes the window of a record whose window was closed, as it was.
WinRec* reopen(winfo* wi) {
  // The same record is kept and gets the new window's id, so pointers held by units stay valid.
  // The window comes back unmapped; W_OPEN maps it afterwards.
  auto it = infos().find(wi);
  if (it == infos().end()) return nullptr;
  int previous = vok_winget();
  OpenArgs a;
  a.title = it->second.title;
  a.x = wi->x;
  a.y = wi->y;
  a.w = wi->w;
  a.h = wi->h;
  a.map = false;
  a.gl = it->second.gl;
  a.screenPos = false;
  WinRec& rec = openWindow(a);
  rec.info = wi;
  rec.unit = it->second.unit;
  wi->id = rec.id;
  vok_winset(previous);
  return &rec;
}

// A pointer without an entry is left alone, so a second call for the same record returns before
// reading it. The unit is fetched before the entry is erased, as it is stored there.
void freeInfo(winfo* wi) {
  auto it = infos().find(wi);
  if (it == infos().end()) return;
  def_unittype* u = it->second.unit;
  infos().erase(it);
  if (WinRec* w = windowOf(wi)) {
    // The link is cut before closing, so the closing code finds no record on a window whose record
    // is about to be freed.
    w->info = nullptr;
    closeWindow(w->id);
  }
  if (liveUnit(u) && u->win == wi) u->win = nullptr;
  std::free(wi->posinfo);
  std::free(wi);
}

// Returns ids instead of pointers: callers may close windows while they go through the list, which
// would upset a walk over the map itself.
std::vector<int> windowsOf(const def_unittype* u, bool imported) {
  std::vector<int> ids;
  for (auto& [id, w] : state().windows)
    if (w->unit == u && w->imported == imported) ids.push_back(id);
  return ids;
}

void removeWindows(def_unittype* u, bool imported) {
  if (!u) return;
  for (int id : windowsOf(u, imported)) {
    // Closing one window may have taken another on the list with it, hence the new lookup for each
    // id.
    WinRec* w = find(id);
    if (!w) continue;
    if (w->info)
      freeInfo(w->info);
    else
      closeWindow(id);
  }
  if (!imported) {
    // Records whose window was closed earlier appear in no window list, so they are found through
    // the register. They are gathered first because freeInfo erases from that map.
    std::vector<winfo*> left;
    for (auto& [wi, e] : infos())
      if (e.unit == u) left.push_back(wi);
    for (winfo* wi : left) freeInfo(wi);
  }
}

// Leaves the record's open flag alone: after everything was unmapped, mapping brings back the
// windows that were open and passes over those that were closed. With deep set, the whole tree of
// subunits follows.
void mapWindowsOf(def_unittype* u, bool map, bool deep) {
  if (!liveUnit(u)) return;
  for (int id : windowsOf(u, false)) {
    WinRec* w = find(id);
    if (map && w->info && !w->info->open) continue;  // a closed window stays closed
    if (map)
      vok_map_window(id);
    else
      vok_unmap_window(id);
  }
  if (deep)
    for (def_unittype* s = u->first; s; s = s->next) mapWindowsOf(s, map, true);
}

bool titleMatches(const WinRec& w, const char* title) { return title && w.title == titleOf(title); }

// Back-end hooks of the core for units with a runtime window.
int hookWindowCtrl(int code, def_unittype* u) { return ctrl_window(code, u->win, u); }

// The core gets -1 for "no window", so VOK_NO_WINDOW is translated here.
int hookWindowId(def_unittype* u) {
  if (!liveUnit(u)) return -1;
  if (WinRec* w = windowOf(u->win)) return w->id;
  int id = vok_find_window_from_u(u);
  return id == VOK_NO_WINDOW ? -1 : id;
}

void hookRemoveWindows(def_unittype* u) {
  removeWindows(u, true);
  removeWindows(u, false);
}

void hookFlush() { vok_XFlush(); }

// Copies the present back end and replaces four entries, so the others keep working. It runs
// during static initialization, through the object defined below.
struct InstallHooks {
  InstallHooks() {
    vok_backend b = *vok_get_backend();
    b.window_ctrl = hookWindowCtrl;
    b.window_id = hookWindowId;
    b.remove_windows = hookRemoveWindows;
    b.flush = hookFlush;
    vok_set_backend(&b);
  }
} gInstallHooks;

}  // namespace

void notifyClosed(int id) {
  if (gNotifyClose) gNotifyClose(id);
}

}  // namespace vokwin

using namespace vokwin;

extern "C" {

// Set this before W_SAVEPOS or W_LOADPOS is sent and reset it to null afterwards; without a stream
// both codes leave the file and the window's place alone. The stream is not closed here.
void vok_set_posinfo_file(FILE* fp) { gPosFile = fp; }
FILE* vok_posinfo_file(void) { return gPosFile; }

// Position records "P x y w h [open [text]]" of a unit's data block.
char* vok_read_posinfo(FILE* fp, int* x, int* y, int* w, int* h, int* open) {
  // Each way out hands the caller a string made by VokStrDup, an empty one when there is no text.
  if (!fp) return VokStrDup("");
  int c;
  while ((c = std::fgetc(fp)) != EOF && std::isspace(c)) {
  }
  if (c != 'P') {
    // A character that starts no record goes back for the next reader; the white space before it
    // stays consumed.
    if (c != EOF) std::ungetc(c, fp);
    return VokStrDup("");
  }
  // The record is one line; the rest of a long line is passed over.
  std::string line;
  char buf[512];
  while (std::fgets(buf, sizeof buf, fp)) {
    line += buf;
    if (!line.empty() && line.back() == '\n') break;
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (line.size() > 4096) line.resize(4096);
  int v[5];
  int used = 0, n = 0;
  const char* p = line.c_str();
  while (n < 5) {
    int k = 0;
    // %n stores how many characters were read and does not count in sscanf's result. The text "10
    // 20 300 200 1 note" gives five numbers and leaves "note" as the rest.
    if (std::sscanf(p + used, " %d%n", &v[n], &k) != 1) break;
    used += k;
    ++n;
  }
  // Four numbers are enough for place and size, and open then keeps the caller's value. With
  // fewer, none of the outputs is touched.
  if (n >= 4) {
    if (x) *x = v[0];
    if (y) *y = v[1];
    if (w) *w = v[2];
    if (h) *h = v[3];
    if (n == 5 && open) *open = v[4] != 0;
  }
  const char* rest = p + used;
  while (*rest == ' ' || *rest == '\t') ++rest;
  return VokStrDup(n == 5 ? rest : "");
}

void vok_write_posinfo(FILE* fp, int x, int y, int w, int h, int open, const char* txt) {
  if (!fp) return;
  std::string t = txt ? txt : "";
  // The reader takes a record as one line, so a line break in the text would cut it short.
  t.erase(std::remove(t.begin(), t.end(), '\n'), t.end());
  if (t.empty())
    std::fprintf(fp, "P %d %d %d %d %d\n", x, y, w, h, open ? 1 : 0);
  else
    std::fprintf(fp, "P %d %d %d %d %d %s\n", x, y, w, h, open ? 1 : 0, t.c_str());
}

int vok_ctrl_attached_units(int code, def_unittype* u) {
  if (!liveUnit(u)) return 0;
  // The units whose windows lie in one of the unit's windows.
  std::vector<int> hosts;
  for (auto& [id, w] : state().windows)
    if (w->unit == u) hosts.push_back(id);
  // The units are gathered first, each one once, because ctrl_unit may open or close windows and
  // so change the map.
  std::vector<def_unittype*> attached;
  for (auto& [id, w] : state().windows) {
    if (w->embeddor == VOK_NO_WINDOW || !liveUnit(w->unit) || w->unit == u) continue;
    if (std::find(hosts.begin(), hosts.end(), w->embeddor) == hosts.end()) continue;
    if (std::find(attached.begin(), attached.end(), w->unit) == attached.end()) attached.push_back(w->unit);
  }
  // An earlier call may have removed a later unit, so each is tested again just before its turn.
  // The result counts the units found, not those still alive.
  for (def_unittype* a : attached)
    if (liveUnit(a)) ctrl_unit(code, a);
  return static_cast<int>(attached.size());
}

// The unnamed parameters have no effect. All three variants leave a drawing bracket open, which
// vok_end_draw must close.
winfo* vok_init_window(const char* name, int shown, int x, int y, int w, int h, void*, int, int, int,
                       def_unittype* u) {
  return initWindow(name, shown, x, y, w, h, u, false);
}

winfo* vok_init_rgb_window(const char* name, int shown, int x, int y, int w, int h, void*, int, int, int,
                           def_unittype* u) {
  return initWindow(name, shown, x, y, w, h, u, false);
}

winfo* vok_init_rgb3d_window(const char* name, int shown, int x, int y, int w, int h, void*, int, int, int,
                             def_unittype* u) {
  return initWindow(name, shown, x, y, w, h, u, true);
}

// Returns 1 with a bracket open. After a 0 the caller must not call vok_end_draw, as that would
// end an enclosing bracket instead. A record whose window was closed gets a new, unmapped one.
int vok_begin_draw(winfo* wi) {
  WinRec* w = windowOf(wi);
  if (!w && wi && infos().count(wi)) w = reopen(wi);
  if (!w || state().maskWindows) return 0;
  beginBracket(vok_winget());
  vok_winset(w->id);
  return 1;
}

int vok_begin_draw2(winfo* wi, def_unittype*) { return vok_begin_draw(wi); }

// Ends the innermost bracket of this thread, whichever record is passed. The pen is restored after
// the window, so whatever vok_winset leaves in it is overwritten.
void vok_end_draw(winfo*) {
  if (tBrackets.empty()) return;
  Bracket b = tBrackets.back();
  tBrackets.pop_back();
  vok_winset(b.window);
  Pen& pen = state().pen;
  int font = pen.font;
  pen = b.pen;
  if (font != pen.font) applyFontGlobals(pen.font);
  vok_release_graphics();
}

// Reads the next record of the position section, when one stands there, and
// gives the window that place and size.
int loadPosition(WinRec& w, winfo* wi) {
  if (!gPosFile) return 0;
  int c;
  while ((c = std::fgetc(gPosFile)) != EOF && std::isspace(c)) {
  }
  if (c != 'P') {
    if (c != EOF) std::ungetc(c, gPosFile);
    return 0;
  }
  char line[128];
  if (!std::fgets(line, sizeof line, gPosFile)) return 0;
  int x, y, width, height, open;
  // The line is already consumed here, so a refused record is skipped and the next read begins
  // after it.
  if (std::sscanf(line, "%d %d %d %d %d", &x, &y, &width, &height, &open) != 5 || width <= 0 || height <= 0 ||
      width > 100000 || height > 100000)
    return 0;
  int saved = vok_winget();
  vok_winset(w.id);
  vok_winmove(x, y);
  vok_winresize(width, height, 1);
  vok_winset(saved);
  wi->x = x;
  wi->y = y;
  wi->w = width;
  wi->h = height;
  if (open && !wi->open) {
    if (!w.mapped) vok_map_window(w.id);
    wi->open = 1;
  } else if (!open && wi->open) {
    if (w.mapped) vok_unmap_window(w.id);
    wi->open = 0;
  }
  return 0;
}

// The answer tells the caller what to do next: W_REDRAW or W_CLEAR for an open window, 0 for
// nothing. Records not in the register are ignored, and a closed window is made again just for
// W_OPEN.
int ctrl_window(int code, winfo* wi, def_unittype*) {
  if (!wi || !infos().count(wi)) return 0;
  WinRec* w = windowOf(wi);
  if (!w) {
    if (code != W_OPEN) return 0;
    w = reopen(wi);
    if (!w) return 0;
  }
  // This has to come before syncInfo, which would overwrite a place or size newly written into the
  // record.
  applyRecordChanges(*w, wi);
  syncInfo(*w);
  int r = 0;
  switch (code) {
    case W_OPEN:
      if (!w->mapped) vok_map_window(w->id);
      wi->open = 1;
      r = W_REDRAW;
      break;
    case W_CLOSE:
      if (w->mapped) vok_unmap_window(w->id);
      wi->open = 0;
      windowClosedOrUnmapped(*w);
      break;
    case W_REDRAW:
    case W_RESIZED:
    case W_MODIFIED:
    case -32:  // after loading: the window may have a new size
      if (wi->open && !w->mapped) vok_map_window(w->id);
      r = wi->open ? W_REDRAW : 0;
      break;
    case W_CLEAR:
      r = wi->open ? W_CLEAR : 0;
      break;
    case W_DEFAULTSIZE:
      if (wi->w > 0 && wi->h > 0) {
        int saved = vok_winget();
        vok_winset(w->id);
        vok_winresize(wi->w, wi->h, 1);
        vok_winset(saved);
      }
      r = wi->open ? W_REDRAW : 0;
      break;
    // Mapping and unmapping all leaves wi->open as it was, so a window the user closed is not
    // brought back by W_MAPALL.
    case W_MAPALL:
      if (wi->open) vok_map_window(w->id);
      break;
    case W_UNMAPALL:
      vok_unmap_window(w->id);
      break;
    case W_SAVEPOS:
      if (gPosFile) std::fprintf(gPosFile, "P %d %d %d %d %d\n", wi->x, wi->y, wi->w, wi->h, wi->open);
      break;
    case W_LOADPOS:
      r = loadPosition(*w, wi);
      break;
    default:
      break;
  }
  // The code just handled may have closed the window, so the old pointer is not used again.
  if ((w = windowOf(wi))) syncInfo(*w);
  wi->state = wi->open;
  return r;
}

winfo* vok_host_for_subwindow(const char* name, def_unittype* u) {
  if (!name) return nullptr;
  // The imported area of that name; the one owned nearest above the unit wins.
  WinRec* area = nullptr;
  // Lower is better: depth 0 is an area of the unit or its subunits, 1 one reached through its
  // host, and so on. An unrelated area counts 1 << 29, still below this start value, so it is
  // taken when nothing related matches.
  int bestDepth = 1 << 30;
  for (auto& [id, w] : state().windows) {
    if (!w->imported || !titleMatches(*w, name)) continue;
    int depth = 0;
    bool related = false;
    for (const def_unittype* h = u; liveUnit(h); h = h->host, ++depth)
      if (w->unit == h || (liveUnit(w->unit) && vok_is_subunit(w->unit, h))) {
        related = true;
        break;
      }
    if (!related) depth = (1 << 29);
    // Between equals the strict comparison keeps the area met first.
    if (depth < bestDepth) {
      bestDepth = depth;
      area = w.get();
    }
  }
  if (!area) return nullptr;
  for (auto& [id, w] : state().windows)
    if (w->embeddor == area->id && w->unit == u) return nullptr;  // already in it
  int previous = vok_winget();
  OpenArgs a;
  a.title = area->title;
  a.x = 0;
  a.y = 0;
  a.w = area->w;
  a.h = area->h;
  a.map = true;
  a.screenPos = false;
  a.parentX = area->isX ? area->xwin : 0;
  int areaId = area->id;
  WinRec& rec = openWindow(a);
  rec.embeddor = areaId;
  winfo* wi = newInfo(rec, liveUnit(u) ? u : nullptr, true, false);
  // Replaces a main window the unit already had, unlike initWindow. No bracket is left open
  // either, as the previous window is made current again below.
  if (wi && liveUnit(u)) u->win = wi;
  vok_winset(previous);
  return wi;
}

void vok_free_winfo(winfo* wi) {
  if (wi) freeInfo(wi);
}

void vok_remove_windows_of(def_unittype* u) { removeWindows(u, false); }

void vok_remove_subwindows_of(def_unittype* u) { removeWindows(u, true); }

void vok_import_subwindow(int kind, unsigned long xw, struct _XGC*, int w, int h, const char* name, def_unittype* u) {
  // Importing the same X window again updates its entry and makes no second one. Without an X
  // window (xw is 0) each call adds a new area.
  for (auto& [id, rec] : state().windows)
    if (rec->imported && xw && rec->xwin == xw) {
      rec->w = std::max(1, w);
      rec->h = std::max(1, h);
      rec->title = name ? name : "";
      rec->unit = liveUnit(u) ? u : nullptr;
      rec->importKind = kind;
      return;
    }
  int previous = vok_winget();
  OpenArgs a;
  a.title = name ? name : "";
  a.w = w;
  a.h = h;
  a.screenPos = false;
  a.foreignX = xOpen() ? xw : 0;
  WinRec& rec = openWindow(a);
  rec.imported = true;
  rec.importKind = kind;
  rec.unit = liveUnit(u) ? u : nullptr;
  vok_winset(previous);
}

void vok_map_all_windows(def_unittype* u) { mapWindowsOf(u, true, false); }
void vok_unmap_all_windows(def_unittype* u) { mapWindowsOf(u, false, false); }
void vok_map_windows_of(def_unittype* u) { mapWindowsOf(u, true, true); }
void vok_unmap_windows_of(def_unittype* u) { mapWindowsOf(u, false, true); }

// Tries the unit's main record, then asks a dialog unit, then takes the first window that names
// the unit as owner. A pointer that is no live unit is merely compared, not read.
int vok_find_window_from_u(def_unittype* u) {
  if (!u) return VOK_NO_WINDOW;
  if (liveUnit(u))
    if (WinRec* w = windowOf(u->win)) return w->id;
  // A dialog keeps its window with itself.
  if (liveUnit(u) && vok_is_input_window_unit(u)) {
    int id = ctrl_unit(W_GETWID, u);
    if (id >= 0) return id;
  }
  std::vector<int> ids = windowsOf(u, false);
  return ids.empty() ? VOK_NO_WINDOW : ids.front();
}

int vok_find_window_from_u_or_subunit(def_unittype* u) {
  if (!liveUnit(u)) return VOK_NO_WINDOW;
  int id = vok_find_window_from_u(u);
  if (id != VOK_NO_WINDOW) return id;
  // Depth first: a subunit's whole branch is searched before the next sibling.
  for (def_unittype* s = u->first; s; s = s->next) {
    id = vok_find_window_from_u_or_subunit(s);
    if (id != VOK_NO_WINDOW) return id;
  }
  return VOK_NO_WINDOW;
}

def_unittype* vok_find_u_from_window(int id) {
  WinRec* w = find(id);
  return w && liveUnit(w->unit) ? w->unit : nullptr;
}

def_unittype* vok_find_u_or_embeddor_from_window(int id) {
  if (def_unittype* u = vok_find_u_from_window(id)) return u;
  WinRec* w = find(id);
  return w ? vok_find_u_from_window(w->embeddor) : nullptr;
}

// A window whose embedding window has since closed counts as not embedded.
int vok_find_embeddor_window_of(int id) {
  WinRec* w = find(id);
  return w && find(w->embeddor) ? w->embeddor : VOK_NO_WINDOW;
}

// With a null host the first window of that title matches, whoever owns it; otherwise its owner
// must be the host or lie below it.
int vok_find_window_from_title_and_host(const char* title, int, def_unittype* host) {
  for (auto& [id, w] : state().windows) {
    if (!titleMatches(*w, title)) continue;
    if (!host) return id;
    if (liveUnit(w->unit) && (w->unit == host || vok_is_subunit(w->unit, host))) return id;
  }
  return VOK_NO_WINDOW;
}

int vok_find_window_from_str(const char* title, def_unittype* host) {
  if (!title) return VOK_NO_WINDOW;
  // Through the host chain outward: the nearest enclosing unit with such a window wins.
  for (def_unittype* h = liveUnit(host) ? host : nullptr; h; h = h->host) {
    int id = vok_find_window_from_title_and_host(title, 0, h);
    if (id != VOK_NO_WINDOW) return id;
  }
  // Nothing matched along the host chain. With a host given, a window owned by an unrelated live
  // unit is not taken; one without a live owner is.
  for (auto& [id, w] : state().windows)
    if (titleMatches(*w, title) && (!host || !liveUnit(w->unit))) return id;
  return VOK_NO_WINDOW;
}

void vok_window_autoexit(int id, const char*) {
  if (WinRec* w = find(id)) w->autoexit = true;
}

// Either function may be null, which turns that report off.
void vok_set_window_notify_functions(void (*onRegister)(int id), void (*onUnregister)(int id)) {
  gNotifyOpen = onRegister;
  gNotifyClose = onUnregister;
}

void vok_shift_by_corner_distance(char* geometry) {
  if (!geometry) return;
  unsigned w = 0, h = 0;
  int x = 0, y = 0;
  char sx = '+', sy = '+';
  int n = 0;
  // The text must be a complete geometry with nothing after it, or it is left unchanged. With
  // border 5 and title bar 20, "400x300+100+80" becomes "400x300+95+55"; offsets with a minus sign
  // stay as they are.
  if (std::sscanf(geometry, "%ux%u%c%d%c%d%n", &w, &h, &sx, &x, &sy, &y, &n) != 6 || geometry[n] != 0) return;
  if ((sx != '+' && sx != '-') || (sy != '+' && sy != '-')) return;
  // The window manager puts the frame's corner at the position given; for the
  // client to lie there, the frame goes the border (and the title bar) further out.
  if (sx == '+') x = std::max(0, x - giVokWdwBorderwidth);
  if (sy == '+') y = std::max(0, y - giVokWdwTitlebarwidth - giVokWdwBorderwidth);
  // The result goes back into the caller's buffer, whose real size is not known here, so it is
  // limited to the length the text had.
  std::snprintf(geometry, std::strlen(geometry) + 1, "%ux%u%c%d%c%d", w, h, sx, x, sy, y);
}

}  // extern "C"

// Window records follow their content when two units exchange contents.
#include "swap_hooks.h"

namespace vokwin {
namespace {

// Owners change in both places: closed windows exist just as entries, and imported areas just as
// windows. Other units pass through unchanged.
void repoint_windows(def_unittype* a, def_unittype* b) {
  auto other = [a, b](def_unittype* u) { return u == a ? b : u == b ? a : u; };
  for (auto& e : infos()) e.second.unit = other(e.second.unit);
  for (auto& w : state().windows) w.second->unit = other(w.second->unit);
}

struct SwapRegistration {
  SwapRegistration() { vok::add_swap_hook(repoint_windows); }
} swapRegistration;

}  // namespace
}  // namespace vokwin
