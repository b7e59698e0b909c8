// The class tables the interpreter reads on "#import <markers2d>", the
// exported mode and selection constants, the update hooks and the free
// function check_gadgets_for.
#include <stdlib.h>

#include "markers2d_internal.h"
#include "vok.h"

extern "C" {

// The prefix line is joined to the names after it: "ms_:" and disc() lead to ms_disc, and ~disc()
// to ms_FREE_disc. Without an EXTENDS line the disc has none of the marker_base members. The null
// pointer ends the table.
const char* Disc_c[] = {"ms_:", "disc(char *window)", "~disc()", nullptr};

// The arguments reach mr_rectangle in the order declared here: argv[0] window, argv[1] vec,
// argv[2] ori, argv[3] options, argv[4] mode. Reordering them means changing the indices in that
// wrapper. A mode of 0 keeps the default mode of the kind, see applyMode.
const char* Rectangle_c[] = {"EXTENDS marker_base",
                             "mr_:",
                             "rectangle(char *window, float *vec, float *ori=NULL, char *options=NULL, int mode=0)",
                             "~rectangle()",
                             "LOAD_rectangle()",
                             "SAVE_rectangle()",
                             "CTRL_rectangle()",
                             "int set_mode(int mode)",
                             "float *dir",
                             "float *dir2",
                             nullptr};

// The signature matches the rectangle's, but the prefix "me_:" leads to separate wrappers, and
// me_set_mode checks against kEllipse.
const char* Ellipse_c[] = {"EXTENDS marker_base",
                           "me_:",
                           "ellipse(char *window, float *vec, float *ori=NULL, char *options=NULL, int mode=0)",
                           "~ellipse()",
                           "LOAD_ellipse()",
                           "SAVE_ellipse()",
                           "CTRL_ellipse()",
                           "int set_mode(int mode)",
                           "float *dir",
                           "float *dir2",
                           nullptr};

// The position comes as two scalars, argv[1] and argv[2], so options is argv[3] and mode argv[4].
// No dir member is offered, and mm_set_mode refuses the adjust mode that the other shapes take.
const char* MarkerSym_c[] = {"EXTENDS marker_base",
                             "mm_:",
                             "marker_sym(char *window, float x, float y, char *options=NULL, int mode=0)",
                             "~marker_sym()",
                             "LOAD_marker_sym()",
                             "SAVE_marker_sym()",
                             "CTRL_marker_sym()",
                             "int set_mode(int mode)",
                             nullptr};

// This class shares "mr_:" with the rectangle, so set_mode and dir resolve to the same mr_set_mode
// and mr_dir. Names that contain the class, such as mr_FREE_arrow_sym, keep the remaining
// functions apart.
const char* ArrowSym_c[] = {"EXTENDS marker_base",
                            "mr_:",
                            "arrow_sym(char *window, float *vec, float *orig=NULL, char *options=NULL, int mode=0)",
                            "~arrow_sym()",
                            "LOAD_arrow_sym()",
                            "SAVE_arrow_sym()",
                            "CTRL_arrow_sym()",
                            "int set_mode(int mode)",
                            "float *dir",
                            nullptr};

// The second required vector moves the later arguments up by one: orig is argv[3], options argv[4]
// and mode argv[5] in mr_arrow_pair.
const char* ArrowPair_c[] = {
    "EXTENDS marker_base",
    "mr_:",
    "arrow_pair(char *window, float *vec1, float *vec2, float *orig=NULL, char *options=NULL, int mode=0)",
    "~arrow_pair()",
    "LOAD_arrow_pair()",
    "SAVE_arrow_pair()",
    "CTRL_arrow_pair()",
    "int set_mode(int mode)",
    "float *dir",
    "float *dir2",
    nullptr};

// The mode default is 1 here, not 0 as for the five shapes. The wrappers of those shapes forward
// to the ms_ functions for freeing, control, saving and loading, so a changed ms_ signature
// reaches them too.
const char* MarkerSet_c[] = {"EXTENDS marker_base",
                             "ms_:",
                             "marker_set(char *window, char *options=NULL, int mode=1)",
                             "~marker_set()",
                             "LOAD_marker_set()",
                             "SAVE_marker_set()",
                             "CTRL_marker_set()",
                             "int set_mode(int mode)",
                             "int set_markers(float *pos, float *dir=NULL, float *dir2=NULL)",
                             "int add_markers(float *pos, float *dir=NULL, float *dir2=NULL)",
                             "void clear()",
                             "float *dir",
                             "float *dir2",
                             "int *color",
                             "int *size",
                             "int *symbol",
                             "UPDATE_marker_set()",
                             nullptr};

// The prefix may change inside a table: eval is declared under "po_:", "po_1_:" and "po_2_:",
// which keeps the C names of its three argument lists distinct. The second "po_:" switches back
// for the members after it. The default 2000 of select_pixels is the value of SELECT_INTERIOR.
const char* Polynom_c[] = {"EXTENDS marker_base",
                           "po_:",
                           "polynomial(char *window, int order, char *options=NULL)",
                           "~polynomial()",
                           "LOAD_polynomial()",
                           "SAVE_polynomial()",
                           "CTRL_polynomial()",
                           "UPDATE_polynomial()",
                           "void draw(void)",
                           "int set_plot(float xmin, float xma, int steps=0)",
                           "int set_mode(int mode)",
                           "float *coef",
                           "float eval(float x)",
                           "po_1_:",
                           "float eval(float t, float *xy)",
                           "po_2_:",
                           "float eval(float t, float *x, float *y)",
                           "po_:",
                           "int inside_contour(float x, float y)",
                           "int select_pixels(int nx, int ny, byte *pix, int mode=2000, int zoom=1)",
                           nullptr};

// The readonly members are served by functions such as mb_num, which return the address of the
// field itself; pos is the one data member here without readonly. set_callbacks takes the lists
// for press, drag and release in that order, and a null list clears its slot.
const char* MarkerBase_c[] = {"mb_:",
                              "marker_base(char *window, char *options=NULL, int mode=1)",
                              "~marker_base()",
                              "void graphics(int enabled)",
                              "void draw(void)",
                              "void set_color(int color)",
                              "void set_size(int symbol)",
                              "void set_symbol(int symbol)",
                              "void set_linewidth(float wid1, float wid2=0)",
                              "void set_callbacks(char *list1, char *list2=NULL, char *list3=NULL)",
                              "readonly int num",
                              "readonly int mode",
                              "readonly int but1",
                              "readonly int but2",
                              "readonly int but3",
                              "readonly float mx",
                              "readonly float my",
                              "float *pos",
                              nullptr};

// The classes in the order the library offers them; the marker base, which
// the others extend, comes last.
const char** CLASSES_markers2d[] = {Disc_c,      Rectangle_c, Ellipse_c, MarkerSym_c,  ArrowSym_c,
                                    ArrowPair_c, MarkerSet_c, Polynom_c, MarkerBase_c, nullptr};

// Prefix lines work as in the class tables: MODE_CREATE goes with the variable ms_MODE_CREATE,
// SELECT_INTERIOR with po_SELECT_INTERIOR and check_gadgets_for with po_check_gadgets_for. A
// renamed symbol needs its line here changed as well.
const char* FUNCTIONS_markers2d[] = {"ms_:",
                                     "int MODE_CREATE",
                                     "int MODE_DELETE",
                                     "int MODE_MOVE",
                                     "int MODE_ADJUST",
                                     "int MODE_PASSIVE",
                                     "int MODE_NOMARKERS",
                                     "po_:",
                                     "int SELECT_INTERIOR",
                                     "int SELECT_COVER",
                                     "int SELECT_BORDER",
                                     "void check_gadgets_for(char *title)",
                                     nullptr};

// The M2D_ constants get a variable apiece, so that the names in FUNCTIONS_markers2d have a symbol
// behind them.
int32_t ms_MODE_CREATE = M2D_MODE_CREATE;
int32_t ms_MODE_DELETE = M2D_MODE_DELETE;
int32_t ms_MODE_MOVE = M2D_MODE_MOVE;
int32_t ms_MODE_ADJUST = M2D_MODE_ADJUST;
int32_t ms_MODE_PASSIVE = M2D_MODE_PASSIVE;
int32_t ms_MODE_NOMARKERS = M2D_MODE_NOMARKERS;
int32_t po_SELECT_BORDER = 1000;
int32_t po_SELECT_INTERIOR = 2000;
int32_t po_SELECT_COVER = 3000;

// The hook that goes with the UPDATE_marker_set() line of MarkerSet_c. It starts out null, so a
// caller has to test it first; the same holds for the polynomial's hook.
void (*ms_UPDATE_marker_set)(void) = nullptr;
void (*po_UPDATE_polynomial)(void) = nullptr;

// Objects in a window that another unit opened: its mouse events reach them
// and they are drawn again.
void po_check_gadgets_for(int* dims, void** argv) {
  // dims[0] bounds the copy, so the title need not be terminated within the argument. A null title
  // ends the call on the next line.
  char* title = m2d::textDup(argv ? static_cast<const char*>(argv[0]) : nullptr, m2d::dimArg(dims, 0));
  if (!title) return;
  int id = vok_find_window_from_str(title, vok_prog_host());
  // A title that matches no window is ignored without a warning.
  if (id != VOK_NO_WINDOW) {
    vok_allow_callback_for_window(id);
    vok_redraw_cb_for(title);
  }
  free(title);
}

}  // extern "C"
