// Notes under the pointer on the private display: dragging an anchor,
// deleting with 'd' and button 1, toggling the selection with 's', and a
// clicked command note that loads a circuit and runs it at the next menu
// command. Real pointer and key events through XTest.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/draw.h"
#include "canvas/events.h"
#include "canvas/note_commands.h"
#include "canvas/note_edit.h"
#include "canvas/pointer_actions.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/scopes.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// After the compiler's own unescaping the text still holds \" around the label, because it is
// placed inside a quoted value of a dialog script. The method adds 1 per step, so its output tells
// how many steps have run.
const char kCounter[] =
    "method main(out float step \\\"step\\\")\n"
    "{\n"
    "  step = step + 1;\n"
    "}";

// One editor serves the whole suite, while each test starts with an empty note record. The circuit
// shown can change between tests, so SetUp looks its annotation unit up again.
class NotesUnderThePointer : public zt::EditorOnDisplayTest {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    dir = zt::TempDir("notes-pointer-x11");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    StartEditor("notes-pointer-x11", "-CircuitWdwXll 200 -CircuitWdwYll 200\n");
  }
  static void TearDownTestSuite() {
    StopEditor();
    // Deletes only after the directory has been left and only if its name starts with "/tmp/". An
    // empty name, as when set-up failed early, does not pass.
    if (::chdir("/tmp") == 0 && dir.rfind("/tmp/", 0) == 0) std::system(("rm -rf '" + dir + "'").c_str());
  }
  void SetUp() override {
    cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
    ASSERT_GE(cw->id, 0);
    ZelMakeCircuitUnmodifyable(0);
    unitptr u = ZelAnnotationUnitOf(displayed());
    // An existing unit is used again, so that repeated tests do not pile up annotation units in
    // the same circuit.
    if (!u) u = annotation_unit(displayed());
    rec = ZelAnnotationRecord(u);
    realloc_annotation_var(0, rec);
  }
  void TearDown() override {
    // An action registered by the last pointer position would otherwise still be there when the
    // next test starts. The sticky action is dropped for the same reason.
    PointerIn(ZEL_WDW_CIRCUIT, 400, 300);  // away from every note
    ZelRegisterStickyAction(nullptr, nullptr);
  }
  static unitptr displayed() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }
  // Redraws after appending, so that the window shows the note before the pointer is moved to it,
  // and returns the note's index.
  int Add(int x, int y, uint32_t attr, const char* title, const char* comment = "") {
    int i = ZelAppendNote(rec, x, y, attr, title, comment);
    ZelRedrawIconWdw(cw);
    return i;
  }
  // Press and release are separate so that a key can be held during a button click. XSync gets the
  // event to the server, and Pump lets the editor handle it before the test goes on.
  static void KeyDown(KeySym ks, bool down) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, ks), down, CurrentTime);
    XSync(dpy, False);
    Pump();
  }
  IconWindow* cw = nullptr;
  AnnotationRecord* rec = nullptr;
};

std::string NotesUnderThePointer::dir;

TEST_F(NotesUnderThePointer, AnchorDraggedBelowZeroLandsAtZero) {
  Add(150, 40, 0, "drag me");
  PointerIn(ZEL_WDW_CIRCUIT, 150, 40);
  // Checked before the press: if the pointer had missed the anchor, the button would start
  // something else and the later failure would be hard to read.
  ASSERT_EQ(ZelRegisteredAction(), DragOrDeleteAction);
  EXPECT_EQ(rec->attr[0] & ZEL_NOTE_HIGHLIGHT, ZEL_NOTE_HIGHLIGHT);
  Press();
  DragTo(ZEL_WDW_CIRCUIT, 150, 40, 120, 20);
  EXPECT_EQ(rec->x[0], 120);
  EXPECT_EQ(rec->y[0], 20);
  // The drag goes on with the button still down. Only y leaves the window, so only y is held at 0
  // and x ends at 100.
  DragTo(ZEL_WDW_CIRCUIT, 120, 20, 100, -30);
  Release();
  EXPECT_EQ(rec->x[0], 100);
  EXPECT_EQ(rec->y[0], 0);
  // Off the note the highlight goes.
  PointerIn(ZEL_WDW_CIRCUIT, 400, 300);
  EXPECT_EQ(rec->attr[0] & ZEL_NOTE_HIGHLIGHT, 0u);
}

TEST_F(NotesUnderThePointer, DeleteWithDAndButtonOne) {
  Add(150, 150, 0, "short");
  // 301 is the shortest title for which the question is put.
  Add(300, 150, 0, std::string(301, 'x').c_str());
  // 'd' has to be down already when the button goes down, and it is let go only after the click.
  auto on_anchor_with_d = [&](int x, int y) {
    PointerIn(ZEL_WDW_CIRCUIT, x, y);
    ASSERT_EQ(ZelRegisteredAction(), DragOrDeleteAction);
    KeyDown(XK_d, true);
    Press();
    Release();
    KeyDown(XK_d, false);
  };
  on_anchor_with_d(150, 150);
  // The long note has moved from index 1 to 0. Asserted, because the next line reads its title.
  ASSERT_EQ(rec->n, 1);
  EXPECT_EQ(std::strlen(rec->title[0]), 301u);
  // Above 300 characters the question comes (with confirmation on).
  int confirm = giPrefConfirm;
  // The question depends on this preference, so it is switched on for the test and restored
  // afterwards.
  giPrefConfirm = 1;
  vok_script_answer("Choice*", "Cancel");
  on_anchor_with_d(300, 150);
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(rec->n, 1);
  vok_script_answer("Choice*", "Ok");
  on_anchor_with_d(300, 150);
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(rec->n, 0);
  giPrefConfirm = confirm;
  vok_script_clear();
  // Without 'd' a press picks the note instead.
  Add(150, 150, 0, "kept");
  PointerIn(ZEL_WDW_CIRCUIT, 150, 150);
  Press();
  Release();
  EXPECT_EQ(rec->n, 1);
}

TEST_F(NotesUnderThePointer, SToggles) {
  Add(150, 150, 0, "toggle me");
  int x0, y0, x1, y1;
  // The middle of the text is used as the target and not the anchor: over the text the edit action
  // is registered, over the anchor the drag or delete action.
  getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, nullptr, 0, rec, nullptr);
  PointerIn(ZEL_WDW_CIRCUIT, (x0 + x1) / 2, (y0 + y1) / 2);
  EXPECT_EQ(ZelRegisteredAction(), AnnotationEditAction);
  zt::Key(dpy, XK_s);
  Pump();
  EXPECT_EQ(rec->attr[0] & ZEL_NOTE_SELECTED, ZEL_NOTE_SELECTED);
  zt::Key(dpy, XK_s);
  Pump();
  EXPECT_EQ(rec->attr[0] & ZEL_NOTE_SELECTED, 0u);
}

// The counter's value in the circuit shown: the output of its program unit.
float Counter() {
  // Takes the first icon whose wrapped unit has an output. The result is -1 if there is none, a
  // value the counter cannot reach by counting up from 0.
  for (unitptr s = gasIconWdw[ZEL_WDW_CIRCUIT].shown->first; s; s = s->next) {
    unitptr w = isIconUnit(s) ? ZelWrappedUnit(s) : nullptr;
    if (w && w->nout > 0) return *vok_out_cell(w, 0, 0);
  }
  return -1;
}

TEST_F(NotesUnderThePointer, ClickedCommandNoteLoadsAndRunsAtTheNextMenuCommand) {
  // f.VOK: a counter, saved from the current buffer, which is emptied again.
  unitptr root = displayed();
  vok_script_answer("Create_Unit*", std::string("0=\"" + std::string(kCounter) + "\" Ok").c_str());
  VokIconDef_* def = searchFolderForDef("prog_unit", 0);
  ASSERT_NE(def, nullptr);
  // The second dialog's answer is queued only when the format differs from this one, as an unused
  // answer would remain in the script.
  if (def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
    vok_script_answer("Parameters*", "Ok");
  unitptr prog = icon_unit(60, 300, "prog_unit", nullptr, nullptr, nullptr, root);
  ASSERT_NE(prog, nullptr);
  RepositionLastIcon(root);
  ASSERT_EQ(ZelSaveCircuitTo(root, "f", "W", 0), 1);
  // With the unit gone from this buffer, a counter found at the end must have come from the file.
  RemoveUnit(prog);
  vok_script_clear();
  int before = ZelGetCurrentCircuit();

  Add(150, 150, ZEL_NOTE_COMMAND | ZEL_NOTE_NOPOINTER, "@COMMAND\n@LOAD -N f.VOK\nRUN 10");
  int x0, y0, x1, y1;
  getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, nullptr, 0, rec, nullptr);
  PointerIn(ZEL_WDW_CIRCUIT, (x0 + x1) / 2, (y0 + y1) / 2);
  ASSERT_EQ(ZelRegisteredAction(), AnnotationEditAction);
  zt::Click(dpy);
  Pump();
  // The click only parses the note into the pending list. Loading and running wait for a menu
  // command.
  ASSERT_NE(gpppcZelAnnotationCommand, nullptr);
  EXPECT_EQ(ZelGetCurrentCircuit(), before);  // nothing ran yet

  // The next menu command: Redraw.
  ASSERT_NE(guMenue, nullptr);
  vok_warp_pointer_to_button("Redraw", guMenue);
  zt::Click(dpy);
  PointerIn(ZEL_WDW_CIRCUIT, 400, 300);
  // The list becomes null once its commands have been carried out, so this waits for the load and
  // the run to finish.
  ASSERT_TRUE(RunUntil([] { return gpppcZelAnnotationCommand == nullptr; }, 30));
  // "-N" loads into the next of five buffers, and after number 4 comes number 0.
  EXPECT_EQ(ZelGetCurrentCircuit(), (before + 1) % 5);
  // The loaded counter starts at 0 and "RUN 10" makes ten steps.
  EXPECT_EQ(Counter(), 10.0f);
}

// An RGB picture, row 0 at the bottom as the window's.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // Gives the pixel as 0xRRGGBB. Outside the picture the value has its top byte set, which no real
  // pixel has, so comparisons with a colour fail there without a separate range check.
  unsigned at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xffffffffu;
    const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * w + x)];
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
  }
  // A pixel within one pixel of (x, y) that passes.
  template <typename Fn>
  bool near(int x, int y, Fn ok) const {
    // Looks at the 3 by 3 block, since the interpreter may place an edge one pixel away from where
    // the window has it.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (ok(at(x + dx, y + dy))) return true;
    return false;
  }
};

bool ReadPng(const std::string& name, Picture* pic) {
  png_image img;
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, name.c_str())) return false;
  // Set between the two read calls, this makes libpng convert whatever the file holds to 8-bit
  // RGB, three bytes per pixel.
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> top(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, top.data(), 0, nullptr)) return false;
  pic->w = static_cast<int>(img.width);
  pic->h = static_cast<int>(img.height);
  pic->rgb.resize(top.size());
  size_t row = 3 * static_cast<size_t>(pic->w);
  // PNG rows run from the top and Picture's from the bottom, so the order is reversed: with 400
  // rows, row 0 is taken from row 399.
  for (int y = 0; y < pic->h; ++y) std::memcpy(&pic->rgb[y * row], &top[(pic->h - 1 - y) * row], row);
  return true;
}

// All three channels must be equal, and the level may be off by 2 to allow for rounding.
bool Grey(unsigned c, int level) {
  int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  return r == g && g == b && std::abs(r - level) <= 2;
}

TEST_F(NotesUnderThePointer, CircuitWindowAsEps) {
  ASSERT_EQ(gfZelXScale, 1.0f);
  unitptr root = displayed();
  // Only what the test makes: the icons of earlier tests go.
  for (unitptr s = root->first, next; s; s = next) {
    // The next unit is fetched before the removal, as s cannot be followed afterwards. Units that
    // are not icons stay, among them the annotation unit that rec belongs to.
    next = s->next;
    if (isIconUnit(s)) RemoveUnit(s);
  }
  // One unit with an output and one with an input, just enough for a single wire between the two
  // icons.
  unitptr wa = void_unit(0, 1, ZelWrappedUnit(root)), wb = void_unit(1, 0, ZelWrappedUnit(root));
  unitptr a = icon_unit(100, 250, nullptr, nullptr, nullptr, wa, root);
  RepositionLastIcon(root);
  unitptr b = icon_unit(400, 150, nullptr, nullptr, nullptr, wb, root);
  RepositionLastIcon(root);
  ASSERT_EQ(InstallOrRemoveWire(wa->out[0], wb->inp[0], a, b, root), 1);
  wa->nopnd = 1;
  // The scopes are computed from the units, so nopnd and the wire are set before this call.
  ZelUpdateScopes(1, root);
  ASSERT_NE(ZelScopeOf(a), nullptr);
  Add(250, 420, 0, "a(b)\\c");

  Picture shown;
  shown.w = cw->w;
  shown.h = cw->h;
  shown.rgb.resize(3 * shown.w * shown.h);
  const unsigned tile = vok_rgb_of_color(12), white = vok_rgb_of_color(13);
  const unsigned scope = vok_rgb_of_color(giScopeColor);
  bool grabbed = false;
  // Drawing reaches the screen with a delay, so the window is redrawn and read until the pixel at
  // (140, 270), inside the first icon, has the tile colour. A hundred tries with 0.05 seconds
  // between them make about five seconds.
  for (int k = 0; k < 100 && !grabbed; ++k) {
    ZelRedrawIconWdw(cw);
    if (vok_XFlush) vok_XFlush();
    vok_winset(cw->id);
    grabbed = vok_read_rgb_rect(shown.rgb.data(), shown.w, shown.h) && shown.at(140, 270) == tile;
    if (!grabbed) vok_sleep(0.05f);
  }
  ASSERT_TRUE(grabbed);
  // The wire's colour on the screen: its middle run crosses the row between the icons.
  unsigned wire = white;
  // Row 240 between the icons holds background, possibly the scope's frame, and the wire. The
  // first pixel that is neither of the first two gives the wire's colour.
  for (int x = 200; x < 390 && wire == white; ++x) {
    unsigned c = shown.at(x, 240);
    if (c != white && c != scope) wire = c;
  }
  ASSERT_NE(wire, white);

  ASSERT_EQ(vok_window_to_eps(cw->id, "circuit.eps", 0, 0, 0), 1);
  // At 72 dots per inch one PostScript unit is one pixel, and the crop to the bounding box gives
  // the picture the window's size, so both can be compared at the same coordinates.
  int rc = std::system(
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -dEPSCrop -sOutputFile=circuit.png circuit.eps "
      ">gs.out 2>&1");
  std::ifstream out("gs.out");
  std::string said((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  ASSERT_EQ(rc, 0) << said;
  // Any message from the interpreter counts as a failure, even if it returned 0.
  EXPECT_EQ(said, "");
  Picture eps;
  ASSERT_TRUE(ReadPng("circuit.png", &eps));
  ASSERT_EQ(eps.w, cw->w);
  ASSERT_EQ(eps.h, cw->h);

  // Where the window shows a tile, a wire or the background (clear of
  // texts, bars, buttons and edges), the drawing has grey 0.5, black, white.
  auto uniform = [&](int x, int y, unsigned c, int r) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (shown.at(x + dx, y + dy) != c) return false;
    return true;
  };
  int x0, y0, x1, y1;
  ZelAnnotationBoundingBox(0, rec, nullptr, &x0, &y0, &x1, &y1);
  // The note's box is widened on all sides, most to the right, so that its pointer and text are
  // not taken for wire or background.
  auto near_note = [&](int x, int y) { return x > x0 - 20 && x < x1 + 60 && y > y0 - 20 && y < y1 + 20; };
  int tiles = 0, wires = 0, background = 0;
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x) {
      unsigned c = shown.at(x, y);
      if (c == tile && uniform(x, y, tile, 3)) {
        ++tiles;
        // Half of 255 is 127.5, so rounding either way is accepted.
        EXPECT_TRUE(eps.near(x, y, [](unsigned p) { return Grey(p, 128) || Grey(p, 127); })) << x << "," << y;
      } else if (c == wire && !near_note(x, y)) {
        bool in_icon = false;
        for (unitptr s : {a, b}) {
          float ix, iy;
          ZelIconPos(s, &ix, &iy);
          // Pixels in and closely around an icon are left out, since parts of the icon can share
          // the wire's colour.
          in_icon = in_icon || (x >= ix - 12 && x <= ix + 92 && y >= iy - 12 && y <= iy + 92);
        }
        if (in_icon) continue;
        ++wires;  // drawn in its field's colour, printed black
        EXPECT_TRUE(eps.near(x, y, [](unsigned p) { return Grey(p, 0); })) << x << "," << y;
      } else if (c == white && uniform(x, y, white, 4) && !near_note(x, y) && (x + y) % 7 == 0) {
        ++background;
        EXPECT_TRUE(eps.near(x, y, [](unsigned p) { return Grey(p, 255); })) << x << "," << y;
      }
    }
  // Without minimum counts the loop would also pass if it had found nothing to compare.
  EXPECT_GT(tiles, 1000);
  EXPECT_GT(wires, 100);
  EXPECT_GT(background, 1000);
  // The scope prints as a dashed black frame: about half of its left edge.
  ZelScope* sc = ZelScopeOf(a);
  // Walks up the left edge, leaving out 2 pixels at each end where the horizontal edges would
  // count as ink. Since near() also looks one pixel up and down, dashes seem longer than they are,
  // so the limits are loose: more than a third, but not all.
  int edge = 0, inked = 0;
  for (int y = sc->bottom + 2; y < sc->top - 2; ++y, ++edge)
    inked += eps.near(sc->left, y, [](unsigned p) { return Grey(p, 0); });
  EXPECT_GT(inked, edge / 3) << inked << " of " << edge;
  EXPECT_LT(inked, edge) << "not dashed";
  // The note's text is written escaped.
  std::ifstream f("circuit.eps");
  std::string ps((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(ps.find("(a\\(b\\)\\\\c) show"), std::string::npos);

  // The Print key writes the window the pointer is in.
  std::string name = "vok-window-" + std::to_string(cw->id) + ".eps";
  // A file left from before would satisfy the wait below at once.
  std::remove(name.c_str());
  PointerIn(ZEL_WDW_CIRCUIT, 600, 400);
  XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);  // keys to the window under the pointer
  zt::Key(dpy, XK_Print);
  EXPECT_TRUE(RunUntil([&] { return ::access(name.c_str(), R_OK) == 0; }, 20));
  std::ifstream printed(name);
  std::string head;
  std::getline(printed, head);
  // The first line alone shows that the key wrote an encapsulated PostScript file.
  EXPECT_EQ(head, "%!PS-Adobe-3.0 EPSF-3.0") << name;
  RemoveUnit(a);
  RemoveUnit(b);
}

}  // namespace
