// Notes under the pointer on the private display: dragging an anchor,
// deleting with 'd' and button 1, toggling the selection with 's', and a
// clicked command note that loads a circuit and runs it at the next menu
// command. Real pointer and key events through XTest.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "canvas/annotations.h"
#include "canvas/events.h"
#include "canvas/note_commands.h"
#include "canvas/note_edit.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

const char kCounter[] =
    "method main(out float step \\\"step\\\")\n"
    "{\n"
    "  step = step + 1;\n"
    "}";

class NotesUnderThePointer : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("notes-pointer-x11").c_str()), 0);
    StartEditor("notes-pointer-x11", "-CircuitWdwXll 200 -CircuitWdwYll 200\n");
  }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
    ASSERT_GE(cw->id, 0);
    ZelMakeCircuitUnmodifyable(0);
    unitptr u = ZelAnnotationUnitOf(displayed());
    if (!u) u = annotation_unit(displayed());
    rec = ZelAnnotationRecord(u);
    realloc_annotation_var(0, rec);
  }
  void TearDown() override {
    PointerIn(ZEL_WDW_CIRCUIT, 400, 300);  // away from every note
    ZelRegisterStickyAction(nullptr, nullptr);
  }
  static unitptr displayed() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }
  int Add(int x, int y, uint32_t attr, const char* title, const char* comment = "") {
    int i = ZelAppendNote(rec, x, y, attr, title, comment);
    ZelRedrawIconWdw(cw);
    return i;
  }
  static void KeyDown(KeySym ks, bool down) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, ks), down, CurrentTime);
    XSync(dpy, False);
    Pump();
  }
  IconWindow* cw = nullptr;
  AnnotationRecord* rec = nullptr;
};

TEST_F(NotesUnderThePointer, AnchorDraggedBelowZeroLandsAtZero) {
  Add(150, 40, 0, "drag me");
  PointerIn(ZEL_WDW_CIRCUIT, 150, 40);
  ASSERT_EQ(ZelRegisteredAction(), DragOrDeleteAction);
  EXPECT_EQ(rec->attr[0] & ZEL_NOTE_HIGHLIGHT, ZEL_NOTE_HIGHLIGHT);
  Press();
  DragTo(ZEL_WDW_CIRCUIT, 150, 40, 120, 20);
  EXPECT_EQ(rec->x[0], 120);
  EXPECT_EQ(rec->y[0], 20);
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
  Add(300, 150, 0, std::string(301, 'x').c_str());
  auto on_anchor_with_d = [&](int x, int y) {
    PointerIn(ZEL_WDW_CIRCUIT, x, y);
    ASSERT_EQ(ZelRegisteredAction(), DragOrDeleteAction);
    KeyDown(XK_d, true);
    Press();
    Release();
    KeyDown(XK_d, false);
  };
  on_anchor_with_d(150, 150);
  ASSERT_EQ(rec->n, 1);
  EXPECT_EQ(std::strlen(rec->title[0]), 301u);
  // Above 300 characters the question comes (with confirmation on).
  int confirm = giPrefConfirm;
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
  if (def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
    vok_script_answer("Parameters*", "Ok");
  unitptr prog = icon_unit(60, 300, "prog_unit", nullptr, nullptr, nullptr, root);
  ASSERT_NE(prog, nullptr);
  RepositionLastIcon(root);
  ASSERT_EQ(ZelSaveCircuitTo(root, "f", "W", 0), 1);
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
  ASSERT_NE(gpppcZelAnnotationCommand, nullptr);
  EXPECT_EQ(ZelGetCurrentCircuit(), before);  // nothing ran yet

  // The next menu command: Redraw.
  ASSERT_NE(guMenue, nullptr);
  vok_warp_pointer_to_button("Redraw", guMenue);
  zt::Click(dpy);
  PointerIn(ZEL_WDW_CIRCUIT, 400, 300);
  ASSERT_TRUE(RunUntil([] { return gpppcZelAnnotationCommand == nullptr; }, 30));
  EXPECT_EQ(ZelGetCurrentCircuit(), (before + 1) % 5);
  EXPECT_EQ(Counter(), 10.0f);
}

}  // namespace
