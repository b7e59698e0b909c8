// Pointer work on notes in the Circuit window, the Edit_Note dialog, adding
// a note, and the Add Note command.
#include "canvas/canvas_hooks.h"
#include "canvas/note_edit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/annotations.h"
#include "canvas/bottom_menu.h"
#include "canvas/icon_draw.h"
#include "canvas/note_commands.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/variables.h"
#include "canvas/events.h"

// Turns pointer events in the Circuit window into changes of notes. adapt_annotation_unit finds
// the note under the pointer, records it in rec->current and registers an action;
// AnnotationEditAction then edits the note or queues its commands, while DragOrDeleteAction moves
// or deletes it. EditAnnotation polls the Edit_Note dialog in a loop and writes title and
// attributes into the record as they change, keeping a copy of the dialog for Cancel. New notes
// pass through the same dialog. The flag below is set while the dialog is open and keeps a click
// from opening a second one.
int giEditAnnotationAlreadyInvoked = 0;

namespace {

// Kept between dialogs, so the next one opens at the size last chosen, 12 or 24 lines.
int g_comment_lines = 12;

// Value entries of the Edit_Note dialog.
enum { E_ALIGN, E_PLACE, E_LENGTH, E_BULLET, E_CCOMMENT, E_SIZE, E_DELETE, E_CANCEL, E_OK, E_COUNT };

// A missing entry reads as 0, the same as a button that is not pressed.
float value(unitptr d, int e) {
  float* v = ZelValuePin(d, 0, e);
  return v ? *v : 0;
}

void set_value(unitptr d, int e, float x) {
  if (float* v = ZelValuePin(d, 0, e)) *v = x;
}

const char* text(unitptr d, int k) {
  const char* t = ZelTextOfField(d, k);
  return t ? t : "";
}

// The old string is freed first, so t must not point into it.
void replace(char** slot, const char* t) {
  std::free(*slot);
  *slot = VokStrDup(t ? t : "");
}

// Makes the Circuit window both the current icon window and, if it is open, the target of drawing
// calls.
void use_circuit_window() {
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  gpsCurrentIconWdw = cw;
  if (cw->visible && cw->id >= 0) vok_winset(cw->id);
}

void redraw_circuit() { ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]); }

void attributes_from(unitptr d, int i, AnnotationRecord* rec) {
  setAnnotationAttributes(static_cast<int>(value(d, E_ALIGN)), static_cast<int>(value(d, E_PLACE)),
                          static_cast<int>(value(d, E_LENGTH)), static_cast<int>(value(d, E_BULLET)),
                          static_cast<int>(value(d, E_CCOMMENT)), i, rec);
}

// The pointer in circuit coordinates of the Circuit window; false without one.
bool pointer_in_circuit(int* x, int* y, int buttons[3]) {
  // When this fails, x, y and the buttons are left unset, so callers must test the result first.
  // Pixels are divided by the zoom: pixel 300 at a scale of 1.5 is circuit coordinate 200.
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  if (!vok_XDisplay() || !cw->visible || cw->id < 0) return false;
  int px = 0, py = 0;
  long key = 0;
  buttons[0] = buttons[1] = buttons[2] = 0;
  vok_locate(cw->id, &px, &py, buttons, &key);
  *x = static_cast<int>(px / gfZelXScale);
  *y = static_cast<int>(py / gfZelYScale);
  return true;
}

// While the dialog is open the note follows the pointer: highlighted in the
// colour of the zone under it, its anchor dragged while a button is held on it.
void follow_pointer(int i, AnnotationRecord* rec) {
  int x, y, b[3];
  use_circuit_window();
  if (!pointer_in_circuit(&x, &y, b)) return;
  int zone = 0;
  int hit = ZelAnnotationHit(x, y, rec, &zone);
  // Dragging needs the pointer on this note's anchor; another note or another zone just changes
  // the highlight colour.
  bool on_anchor = hit == i && zone == 2;
  rec->highlight = on_anchor ? 1 : 3;
  rec->attr[i] &= ~ZEL_NOTE_HIGHLIGHT;
  setAnnotationHighlight(1, i, rec);
  if (!on_anchor || !(b[0] || b[1] || b[2])) return;
  int colour = (rec->attr[i] & ZEL_NOTE_SELECTED) ? 7 : 0;
  // In inverse mode a second drawing at the same place cancels the first. The drag relies on that:
  // each step draws once at the old place to erase and once at the new one, so the calls have to
  // stay paired.
  vok_inverse(-1);
  draw_annotation1(i, rec, colour);
  while (b[0] || b[1] || b[2]) {
    vok_sleep(0.02);
    int nx, ny;
    // Ends the drag if the window goes away while the button is held.
    if (!pointer_in_circuit(&nx, &ny, b)) break;
    // Skipping an unmoved pointer avoids flicker.
    if (nx == rec->x[i] && ny == rec->y[i]) continue;
    draw_annotation1(i, rec, colour);
    // Positions left of or above the circuit are held at 0.
    rec->x[i] = nx < 0 ? 0 : nx;
    rec->y[i] = ny < 0 ? 0 : ny;
    draw_annotation1(i, rec, colour);
    if (vok_XFlush) vok_XFlush();
  }
  draw_annotation1(i, rec, colour);
  vok_inverse(0);
  rec->highlight = 3;
  // Repaints the window, since the inverse drawing has left the note erased.
  redraw_circuit();
}

std::string edit_note_format(int lines) {
  // The number of comment lines and the figure after it add up to 60: 12 gives 48, and 24 gives
  // 36. The format is bounded by the buffer.
  char buf[501];
  std::snprintf(buf, sizeof buf,
                "%%n Note: %%74:3t %%n Comment:%%n %%80:%d:0:%dt%%2^  %%n %%0:2:0b%%lright|center|left "
                "%%0:2:1b%%lhoriz|below|above %%0:2:1b%%lshort|medium|long %%0b%%lpoint|bullet %%b%%lC-Comment "
                "%%n %%b%%lSmall|Tall %%[%%d%%lDelete%s",
                lines, 60 - lines, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ");
  return buf;
}

// A press of button 1 in the Circuit window ends Add Note there.
int FinishAddNoteImpl(EditorEvent* ev, void* box) {
  // Any other event leaves the sticky action registered, so Add Note goes on waiting for its
  // click.
  if (!ev || ev->code != ButtonPress || ev->button != 1 || !ev->wdw || ev->wdw->index != ZEL_WDW_CIRCUIT)
    return 0;
  unitptr b = static_cast<unitptr>(box);
  if (b && !is_not_unit(b)) remove_unit(b);
  // Dropped before the dialog opens, so that a further press in the circuit while editing does not
  // start another note.
  ZelRegisterStickyAction(nullptr, nullptr);
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  if (shown && !is_not_unit(shown)) ZelAddAnnotation(ev->x, ev->y, shown);
  redraw_circuit();
  // The focus is searched again from where the pointer is now.
  int x, y, held[3];
  if (pointer_in_circuit(&x, &y, held)) {
    // A copy of the press with code and button cleared, so the focus search sees a pointer
    // position and not a second click.
    EditorEvent probe = *ev;
    probe.code = 0;
    probe.button = 0;
    probe.x = x;
    probe.y = y;
    for (int k = 0; k < 3; ++k) probe.held[k] = held[k];
    // The probe is a local variable, so the earlier current event must be put back before it goes
    // out of scope.
    EditorEvent* saved = ZelGetCurrentEvent();
    ZelSetCurrentEvent(&probe);
    UpdateFocusObj(&probe, 0);
    ZelSetCurrentEvent(saved);
  }
  return 0;
}

}  // namespace

namespace {

// Drag state of the anchor action: the picked note + 1, its frame and margin
// when it was picked.
struct Pick {
  // Counted from 1, so that 0 can mean that nothing is picked.
  int note = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, margin = 0;
} g_pick;

int note_colour(int i, AnnotationRecord* rec) { return (rec->attr[i] & ZEL_NOTE_SELECTED) ? 7 : 0; }

// Takes both x values first and then both y values, the order of the area array and unlike
// frame_of, which gives corner by corner.
void redraw_region(int x0, int x1, int y0, int y1) {
  int area[4] = {x0, x1, y0, y1};
  ZelRedrawAfterIconMove(nullptr, 0, 0, area, &gasIconWdw[ZEL_WDW_CIRCUIT]);
}

void frame_of(int i, AnnotationRecord* rec, int* x0, int* y0, int* x1, int* y1, int* p) {
  *p = 0;
  getAnnoteFrameOrBoundingBox(x0, y0, x1, y1, p, i, rec, nullptr);
}

bool in_bottom_menu(const EditorEvent* ev) {
  return gZelCanvasHooks.compact_gui && gZelCanvasHooks.compact_gui() && ZelBottomMenuActive() &&
         ZelIsInBottomMenuArea(ev->y);
}

}  // namespace

// Runs for events on the annotation unit and just prepares: it highlights and registers, and the
// registered action does the work. Events of other windows and of the bottom menu are dropped.
int adapt_annotation_unit(unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  EditorEvent* ev = ZelGetCurrentEvent();
  if (!rec || !ev || !ev->wdw || ev->wdw->index != ZEL_WDW_CIRCUIT) return 0;
  gpsCurrentIconWdw = ev->wdw;
  if (in_bottom_menu(ev)) {
    std::printf("%s:%d: event in the bottom menu area ignored\n", __FILE__, __LINE__);
    return 0;
  }
  ZelResolveVarsWithSlotsOf(unit->host);
  if (rec->n == 0) return 0;
  int zone = 0;
  int i = ZelAnnotationHit(ev->x, ev->y, rec, &zone);
  if (i < 0) {
    // Off all notes, so highlights left from an earlier hit are cleared.
    for (int k = 0; k < rec->n; ++k) setAnnotationHighlight(0, k, rec);
    return 0;
  }
  // The actions get just the record, so this index tells them which note was hit.
  rec->current = i;
  if (ev->code == KeyPress && ev->key == 115) {
    rec->attr[i] ^= ZEL_NOTE_SELECTED;
    exec_unit(unit);
  }
  // Zone 1 leads to the editor even in a circuit that may not be modified, where EditAnnotation
  // puts the old content back. The other zones lead to dragging and deleting, which are not
  // registered there at all.
  if (zone == 1) {
    ZelRegisterAction(AnnotationEditAction, rec);
    rec->highlight = 3;
    setAnnotationHighlight(1, i, rec);
  } else if (!ZelCircuitIsNotModifyable()) {
    ZelRegisterAction(DragOrDeleteAction, rec);
    rec->highlight = 1;
    setAnnotationHighlight(1, i, rec);
  }
  return 0;
}

// Returns 0 while a dialog is already open and 1 in the other cases, whether or not the event was
// a press.
int AnnotationEditAction(EditorEvent* ev, void* data) {
  AnnotationRecord* rec = static_cast<AnnotationRecord*>(data);
  if (giEditAnnotationAlreadyInvoked) return 0;
  if (!ev || ev->code != ButtonPress || !rec) return 1;
  int i = rec->current;
  // The index was stored at an earlier event and the number of notes may have shrunk since, so it
  // is checked again.
  if (i < 0 || i >= rec->n) return 1;
  // A command note is just parsed into the pending list here; ZelDoAnnotationCommands runs it
  // later.
  if (rec->attr[i] & ZEL_NOTE_COMMAND) ParseAnnotationCommands(i, rec->n, rec->title);
  else EditAnnotation(i, rec);
  return 1;
}

// Handles one event per call, with g_pick carrying the drag from press over motion to release.
// Delete is tested before the plain press, because both are presses of button 1 and differ in the
// key.
int DragOrDeleteAction(EditorEvent* ev, void* data) {
  AnnotationRecord* rec = static_cast<AnnotationRecord*>(data);
  if (!ev || !rec) return 0;
  if (ev->wdw) gpsCurrentIconWdw = ev->wdw;
  int i = rec->current;
  if (i < 0 || i >= rec->n) return 0;
  use_circuit_window();
  if (ev->code == ButtonPress && ev->button == 1 && ev->key == 100) {
    size_t length = std::strlen(rec->title[i] ? rec->title[i] : "") + std::strlen(rec->comment[i] ? rec->comment[i] : "");
    // Asked just when the preference is on and title plus comment exceed 300 characters: 200 + 101
    // asks, 200 + 100 does not.
    if (gZelCanvasHooks.pref_confirm && gZelCanvasHooks.pref_confirm() && length > 300) {
      unitptr box = gZelCanvasHooks.choose_box(" Delete this annotation? %n   [has a lot of text] %n ");
      // If the box cannot be made, the answer counts as no and the note stays.
      int yes = box ? gZelCanvasHooks.query_loop(box) : 0;
      if (box && !is_not_unit(box)) remove_unit(box);
      if (!yes) return 0;
    }
    remove_annotation_and_redraw(i, rec);
    // A pick left on the deleted note would otherwise apply to whichever note gets its number
    // next.
    if (g_pick.note == i + 1) g_pick.note = 0;
    return 0;
  }
  if (ev->code == ButtonPress && ev->button == 1) {
    g_pick.note = i + 1;
    int colour = note_colour(i, rec);
    draw_annotation1(i, rec, colour);
    vok_inverse(-1);
    draw_annotation1(i, rec, colour);
    vok_inverse(0);
    int p;
    // Measured now because the release needs the place the note is leaving, and by then its
    // position has changed.
    frame_of(i, rec, &g_pick.x0, &g_pick.y0, &g_pick.x1, &g_pick.y1, &p);
    // The frame's p may be negative, so its size counts: -14 gives a margin of 24.
    g_pick.margin = std::abs(p) + 10;
    return 0;
  }
  // The hit test runs again during motion, so the note must still be the picked one to be moved.
  if (ev->code == MotionNotify && ev->held[0] && g_pick.note == i + 1) {
    int colour = note_colour(i, rec);
    vok_inverse(-1);
    draw_annotation1(i, rec, colour);
    rec->x[i] = ev->x < 0 ? 0 : ev->x;
    rec->y[i] = ev->y < 0 ? 0 : ev->y;
    draw_annotation1(i, rec, colour);
    vok_inverse(0);
    return 0;
  }
  if (ev->code == ButtonRelease && ev->button == 1 && g_pick.note == i + 1) {
    // Repaints around the frame stored at the press, with 10 units of room at the sides and the
    // stored margin above and below.
    redraw_region(g_pick.x0 - 10, g_pick.x1 + 10, g_pick.y0 - g_pick.margin, g_pick.y1 + g_pick.margin);
    g_pick.note = 0;
  }
  return 0;
}

int remove_annotation_and_redraw(int i, AnnotationRecord* rec) {
  if (!rec) return 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, p = 0;
  bool valid = i >= 0 && i < rec->n;
  // The frame has to be read before the removal, as the note's data is gone afterwards.
  if (valid) frame_of(i, rec, &x0, &y0, &x1, &y1, &p);
  if (valid) remove_annotation(i, rec);
  use_circuit_window();
  redraw_region(x0, x1, y0 - p, y1 + p);
  return valid ? 1 : 0;
}

void redraw_annotation_region(int i, AnnotationRecord* rec) {
  if (!rec || i < 0 || i >= rec->n) return;
  int x0, y0, x1, y1, p;
  frame_of(i, rec, &x0, &y0, &x1, &y1, &p);
  use_circuit_window();
  redraw_region(x0 - 10, x1 + 10, y0 - p, y1 + p);
}

// Sets the selection to exactly the notes whose anchors lie inside, so notes outside lose theirs.
// Borders do not count: with x0 = 10 and x1 = 20, an anchor at 10 is outside. Corners must come in
// ascending order, or nothing is inside. The result is the number of notes whose state changed.
int ZelSelectAnnotationsInRegion(int x0, int y0, int x1, int y1, unitptr unit) {
  if (!unit || is_not_unit(unit) || !ZelIsAnnotationUnit(unit)) return 0;
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  int changed = 0;
  for (int i = 0; rec && i < rec->n; ++i) {
    bool inside = x0 < rec->x[i] && rec->x[i] < x1 && y0 < rec->y[i] && rec->y[i] < y1;
    bool was = (rec->attr[i] & ZEL_NOTE_SELECTED) != 0;
    if (inside) rec->attr[i] |= ZEL_NOTE_SELECTED;
    else rec->attr[i] &= ~ZEL_NOTE_SELECTED;
    changed += inside != was;
  }
  return changed;
}

int ZelTranslateSelectedAnnotations(int dx, int dy, int xmax, int ymax, unitptr unit) {
  if ((dx == 0 && dy == 0) || !unit || is_not_unit(unit) || !ZelIsAnnotationUnit(unit)) return 0;
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  int moved = 0;
  // Keeps anchors 5 units from the edges. With a limit of 400, 390 + 20 = 410 becomes 395. The
  // lower bound is applied last, so a limit below 10 yields 5. The sum is formed in 64 bits and
  // cannot overflow before it is clamped.
  auto clamp = [](long long v, int high) {
    if (v > high - 5) v = high - 5;
    if (v < 5) v = 5;
    return static_cast<int32_t>(v);
  };
  for (int i = 0; rec && i < rec->n; ++i) {
    if (!(rec->attr[i] & ZEL_NOTE_SELECTED)) continue;
    rec->x[i] = clamp(static_cast<long long>(rec->x[i]) + dx, xmax);
    rec->y[i] = clamp(static_cast<long long>(rec->y[i]) + dy, ymax);
    // Reports that a selected note was handled, even if the clamp left it in place.
    moved = 1;
  }
  return moved;
}

void ZelDeselectAnnotations(unitptr icon, int redraw) {
  unitptr unit = ZelAnnotationUnitOf(icon);
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!rec) return;
  for (int i = 0; i < rec->n; ++i) rec->attr[i] &= ~ZEL_NOTE_SELECTED;
  // Running the unit redraws its notes; callers that repaint anyway pass 0.
  if (redraw) exec_unit(unit);
}

// The line count is fixed in the format, so a new size needs a new dialog. Texts and values are
// carried over, the old dialog is removed and the new one returned, so the caller must replace its
// pointer. If the new dialog cannot be made, the old one, or null on first use, comes back
// unchanged.
unitptr ResizeAnnotationWindow(int size, unitptr dialog) {
  std::string fmt = edit_note_format(size);
  unitptr d = gZelModelHooks.query_window("Edit_Note", fmt.c_str(), 1);
  if (!d) return dialog;
  set_value(d, E_SIZE, size > 12 ? 1 : 0);
  if (dialog && !is_not_unit(dialog)) {
    ctrl_unit(T_SETPINS, dialog);
    vok_input_wdw_strcpy(d, 1, text(dialog, 1));
    vok_input_wdw_strcpy(d, 2, text(dialog, 2));
    for (int k = 0; k < ZelNumValues(dialog) && k < ZelNumValues(d); ++k) set_value(d, k, value(dialog, k));
    ctrl_unit(T_GETPINS, d);
    vok_set_widgets(d, -1);
    ctrl_unit(W_OPEN, d);
    remove_unit(dialog);
  }
  return d;
}

// Runs until Delete, Cancel or Ok. Returns 1 if the note still exists afterwards, and 0 if it was
// deleted, the index was bad or the dialog could not be made.
int EditAnnotation(int i, AnnotationRecord* rec) {
  if (!rec || i < 0 || i >= rec->n) return 0;
  giEditAnnotationAlreadyInvoked = 1;
  unitptr d = ResizeAnnotationWindow(g_comment_lines, nullptr);
  // The indices of the value enum are used unchecked below, so a dialog with too few values is
  // given up here and the flag is released.
  if (!d || ZelNumValues(d) < E_COUNT) {
    if (d) remove_unit(d);
    vok_error("EditAnnotation: the Edit_Note dialog could not be made\n");
    giEditAnnotationAlreadyInvoked = 0;
    return 0;
  }
  uint32_t a = rec->attr[i];
  vok_input_wdw_strcpy(d, 1, rec->title[i] ? rec->title[i] : "");
  vok_input_wdw_strcpy(d, 2, rec->comment[i] ? rec->comment[i] : "");
  set_value(d, E_ALIGN, static_cast<float>(a & ZEL_NOTE_ALIGN));
  set_value(d, E_PLACE, static_cast<float>((a & ZEL_NOTE_PLACE) >> 2));
  // The length bits hold short, medium or long as 0 to 2; 3 stands for a note without pointer and
  // matches none of the buttons.
  set_value(d, E_LENGTH, (a & ZEL_NOTE_NOPOINTER) ? 3.0f : static_cast<float>((a & ZEL_NOTE_LENGTH) >> 4));
  set_value(d, E_BULLET, (a & ZEL_NOTE_BULLET) ? 1.0f : 0.0f);
  set_value(d, E_CCOMMENT, (a & ZEL_NOTE_CCOMMENT) ? 1.0f : 0.0f);
  set_value(d, E_SIZE, g_comment_lines > 12 ? 1.0f : 0.0f);
  vok_set_widgets(d, -1);
  *vok_inp_cell(d, 0, 0) = 3;
  // Taken after the fields are filled, so it holds the note as it was; the Cancel branch copies it
  // back.
  unitptr copy = copy_of_input_window(d, 0, 0, ROOT);
  if (vok_get_warping(8)) vok_warp_to_button("Cancel", d);
  ctrl_unit(W_OPEN, d);

  const bool modifiable = !ZelCircuitIsNotModifyable();
  for (;;) {
    // Values before this round, compared below to see whether the circuit needs a redraw.
    float before[5];
    for (int k = 0; k < 5; ++k) before[k] = value(d, k);
    exec_unit(d);
    int size = value(d, E_SIZE) > 0 ? 24 : 12;
    if (size != g_comment_lines) {
      g_comment_lines = size;
      // The old dialog is gone after this, along with its strings. The round starts afresh, so
      // that nothing read from it is used.
      d = ResizeAnnotationWindow(size, d);
      *vok_inp_cell(d, 0, 0) = 3;
      continue;
    }
    const char* title = text(d, 1);
    if (value(d, E_OK) > 0 && isBlankField(title)) {
      std::fputc('\a', stderr);
      unitptr box = gZelCanvasHooks.info_box(" Title must be non-blank!%n         %R ");
      if (box) {
        exec_unit(box);
        remove_unit(box);
      }
      // Clears the press, so that the test at the end of the round does not leave the loop with a
      // blank title.
      set_value(d, E_OK, 0);
    }
    bool changed = std::strcmp(title, rec->title[i] ? rec->title[i] : "") != 0;
    // Written in each round, so that the circuit shows the title while it is typed. The comment
    // waits for Ok.
    replace(&rec->title[i], title);
    int x0, y0, x1, y1, p = 0;
    {
      std::string shown;
      SubstituteVariables(0, "$@", &shown, ZelAnnotationShownText(i, rec), nullptr, guCurrentDefWdw);
      getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, &p, i, rec, shown.c_str());
    }
    // Command notes keep alignment and place at 0. The reset must come before attributes_from,
    // which copies the dialog's values into the record.
    if (ZelNoteTitleBegins(title, "@COMMAND") && (value(d, E_ALIGN) != 0 || value(d, E_PLACE) != 0)) {
      set_value(d, E_ALIGN, 0);
      set_value(d, E_PLACE, 0);
      vok_set_widgets(d, -1);
      vok_bell();
    }
    attributes_from(d, i, rec);
    if (modifiable) follow_pointer(i, rec);
    for (int k = 0; k < 5; ++k) changed = changed || value(d, k) != before[k];
    if (changed) redraw_circuit();
    if (value(d, E_DELETE) > 0 || value(d, E_CANCEL) > 0 || value(d, E_OK) > 0) break;
    // The dialog returns at once while the pointer is elsewhere.
    if (!changed) vok_sleep(0.02);
  }

  bool deleted = false;
  // In a circuit that may not be modified, Delete and Ok fall through to the last branch and act
  // like Cancel.
  if (value(d, E_DELETE) > 0 && modifiable) {
    remove_annotation(i, rec);
    deleted = true;
    redraw_circuit();
  } else if (value(d, E_OK) > 0 && modifiable) {
    replace(&rec->title[i], text(d, 1));
    replace(&rec->comment[i], text(d, 2));
    attributes_from(d, i, rec);
  } else {
    ctrl_unit(W_CLOSE, d);
    // The saved items go back into the dialog first; title and attributes are then set from it by
    // the same calls as for Ok. The comment needs no such step, having not been written during the
    // loop.
    if (copy) copy_input_window_items(0, 251, d, copy);
    replace(&rec->title[i], text(d, 1));
    attributes_from(d, i, rec);
    ctrl_unit(C_BEGIN_RUN, rec->unit);
    // A note just added starts with an empty title, so cancelling its first edit removes it again.
    if (i < rec->n && isBlankField(rec->title[i])) {
      remove_annotation(i, rec);
      deleted = true;
    }
    redraw_circuit();
  }
  remove_unit(d);
  if (copy) remove_unit(copy);
  giEditAnnotationAlreadyInvoked = 0;
  if (!deleted && i < rec->n) {
    // These two tests must stay in this order: the first clears the NOPOINTER flag for titles
    // other than MANPAGE, and the second sets it again for command notes.
    if (ZelNoteTitleBegins(rec->title[i], "MANPAGE")) rec->attr[i] |= ZEL_NOTE_NOPOINTER;
    else rec->attr[i] &= ~ZEL_NOTE_NOPOINTER;
    if (ZelNoteTitleBegins(rec->title[i], "@COMMAND")) rec->attr[i] |= ZEL_NOTE_COMMAND | ZEL_NOTE_NOPOINTER;
    else rec->attr[i] &= ~ZEL_NOTE_COMMAND;
  }
  // Comes after the flags are settled, because the naming notes it runs set NOPOINTER themselves
  // when a name is refused.
  ctrl_unit(C_BEGIN_RUN, rec->unit);
  return deleted ? 0 : 1;
}

// Opens the editor on the note at this place, or on a new one if there is none. An icon without an
// annotation unit gets one first.
int ZelAddAnnotation(int x, int y, unitptr icon) {
  if (!icon || is_not_unit(icon)) return -1;
  unitptr unit = ZelAnnotationUnitOf(icon);
  if (!unit) {
    unit = annotation_unit(icon);
    if (!unit) return -1;
    RepositionLastIcon(icon);
  }
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  use_circuit_window();
  int zone = 0;
  int index = ZelAnnotationHit(x, y, rec, &zone);
  if (index < 0) {
    *vok_inp_cell(unit, 0, 0) = static_cast<float>(x);
    *vok_inp_cell(unit, 0, 1) = static_cast<float>(y);
    VokInpStrCpy(unit, 1, 0, "");
    VokInpStrCpy(unit, 2, 0, "");
    // Marks the chosen spot while the dialog is open.
    vok_color(0);
    vok_circ(static_cast<int>(x * gfZelXScale), static_cast<int>(y * gfZelYScale),
             static_cast<int>(4 * gfZelXScale));
    // The unit takes position and empty texts from the input cells filled above and appends a
    // note, so the new one has the last index.
    ctrl_unit(VOK_CTRL_ANNOTATE, unit);
    index = rec->n - 1;
  }
  EditAnnotation(index, rec);
  // An annotation unit is not kept without notes, for instance after the first note of an icon was
  // cancelled.
  if (rec->n == 0) {
    remove_unit(unit);
    return -1;
  }
  // With three notes present, a new one has index 3; if it is cancelled, n falls back to 3 and the
  // result is -1.
  return index < rec->n ? index : -1;
}

void ZelCmdAddNote(unitptr menu) {
  (void)menu;
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  // Leaves without a message, before the check that does give one.
  if (ZelIconExportsMethods(shown)) return;
  if (ZelCircuitIsNotModifyable()) {
    gZelModelHooks.alert(" Unable to add any annotations to circuit! %n [is part of circuit that is by-reference] %n            ");
    return;
  }
  ZelSetNormalCursor();
  unitptr box = gZelCanvasHooks.info_box(" Select location in %n  circuit window! ");
  // The box travels as the action's data; FinishAddNote removes it when the location is clicked.
  ZelRegisterStickyAction(FinishAddNote, box);
}

int FinishAddNote(EditorEvent* ev, void* box) { return FinishAddNoteImpl(ev, box); }
