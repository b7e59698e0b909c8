/* markers2d.h: the class library of interactive 2-D objects.
 *
 * Programs of program units reach the library through "#import <markers2d>":
 * the interpreter reads CLASSES_markers2d and FUNCTIONS_markers2d and binds
 * every declaration line to the export named by its prefix and name. The
 * records below are the objects those wrappers take as `self`; every object
 * of the library begins with a MarkerBase. Programs written in C may link the
 * library and call the builders and helpers declared at the end directly.
 *
 * The library links only the standard library; libvok comes from the host
 * process. All arrays of the records come from malloc. */
#ifndef MARKERS2D_H
#define MARKERS2D_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define M2D_API __attribute__((visibility("default")))

struct def_unittype;

/* ---- constants ------------------------------------------------------------ */

#define M2D_OWN_COLOR (-97979)         /* colour value: the marker's own colour */
#define M2D_FLT_MAX 3.4028235e38f      /* the largest finite float */

/* Interaction modes (exported as ms_MODE_*); there is no mode 5. */
#define M2D_MODE_CREATE 1
#define M2D_MODE_DELETE 2
#define M2D_MODE_MOVE 3
#define M2D_MODE_ADJUST 4
#define M2D_MODE_PASSIVE 6
#define M2D_MODE_NOMARKERS 7

/* ---- marker base: the first part of every object --------------------------- */

typedef struct MarkerBase {
  struct def_unittype *prog; /* program unit that made the object; named in callback warnings */
  int32_t but1, but2, but3;  /* mouse buttons at the last event (nonzero: pressed) */
  float mx, my;              /* mouse position of the last event, data coordinates */
  int32_t index;             /* marker (point) of the last event; -1 none */
  int32_t mode;              /* interaction mode; 0 for a plain marker base */
  int32_t enabled;           /* 1: the object draws itself and reacts */
  int32_t color;             /* colour of new markers (2) */
  int32_t size;              /* symbol size of new markers (11) */
  int32_t symbol;            /* symbol of new markers (8) */
  int32_t active;            /* 1 while a press taken by the object is held */
  int32_t selected;          /* marker being dragged (marker sets: index + 1), 0 none */
  char *press_list;          /* callback lists (owned), null: none */
  char *drag_list;
  char *release_list;
  float width1;              /* line width of markers and curves */
  float width2;              /* of direction symbols and outlines; 0: width1 */
  int32_t num;               /* number of markers (points) */
  int32_t capacity;          /* markers the position storage holds */
  float *pos;                /* x, y of each marker (owned) */
  float pick_radius;         /* point-pick radius of curves, pixels; 0 in marker sets */
} MarkerBase;

/* ---- marker set ----------------------------------------------------------- */

typedef struct MarkerSet {
  MarkerBase base;
  float pick_radius;         /* adjust mode takes a handle within twice this (5) */
  float *dir;                /* first direction of each marker (owned), or null */
  float *dir2;               /* second direction of each marker (owned), or null */
  float new_dir_len;         /* x of the first direction of a marker made by the mouse (0) */
  int32_t axis_aligned;      /* first direction horizontal extent, second vertical */
  int32_t box;               /* draw the box spanned by the directions */
  int32_t ellipse;           /* draw the ellipse spanned by the directions */
  int32_t show_dir;          /* draw the arrows also outside adjust mode (1) */
  int32_t sym_at_start;      /* the arrow's start gets the arrow symbol too */
  int32_t arrow_sym1, arrow_size1;    /* first set's arrow heads (31, 9) */
  int32_t dir_color1, adjust_color1;  /* first set's arrows outside/in adjust mode */
  int32_t arrow_sym2, arrow_size2;    /* the same for the second set */
  int32_t dir_color2, adjust_color2;
  int32_t outline_color, adjust_outline_color; /* box or ellipse */
  float dir_scale;           /* 0: directions in data units; > 0 pixels times this */
  int32_t *symbols;          /* per-marker symbol, size and colour (owned) */
  int32_t *sizes;
  int32_t *colors;
  int32_t ndirs;             /* 0, 1 or 2 direction vectors per marker */
  int32_t perpendicular;     /* the second direction stays perpendicular to the first */
  int32_t right_toggle;      /* button 3 on a marker switches move and adjust */
  int32_t grid;              /* > 0: positions are pixels of an image zoomed by this */
  int32_t anchored;          /* directions start at the marker instead of centred on it */
  float xmin, ymin, xmax, ymax; /* bounds of positions in grid mode */
} MarkerSet;

/* ---- the disc ------------------------------------------------------------------ */

typedef struct Disc {
  float pick_radius;         /* pixels (10) */
  float x, y;                /* data coordinates (3, 1) */
  int32_t px, py;            /* pixel of the last drawing or move */
} Disc;

/* ---- splines and polynomial contours ---------------------------------------------- */

/* A cubic spline: n distinct points; a closed one has n + 1 knots, the first
 * point repeated at the end, and solves its system in `closed` (n x n floats,
 * not owned). t, y and M hold `room` entries (owned). */
typedef struct M2dSpline {
  int32_t n;
  float *t;                  /* knots */
  float *y;                  /* values */
  float *M;                  /* second derivatives */
  float *closed;             /* system storage of a closed spline; null: open */
  int32_t room;
} M2dSpline;

typedef struct Polynom {
  MarkerBase base;           /* pos: the points; the centre sits in pos[-2], pos[-1] */
  M2dSpline *xspline;        /* x(t) of a parametric curve or y(x); null: polynomial mode */
  float *coef;               /* y(x), or x(t) of a parametric curve (n) */
  void *ycurve;              /* y(t): a spline or n coefficients; null: function curve */
  float *scratch;            /* right-hand side and solution (n) */
  float *matrix;             /* interpolation matrix, closed spline systems (n x n) */
  int32_t *work;             /* n + 1 */
  int32_t steps;             /* segments of the drawn curve (100) */
  float xmin, xmax;          /* plotting range of a function curve */
  int32_t autorange;         /* the range follows the points' x extent */
  int32_t centre;            /* a centre handle in front of the points */
  int32_t centre_color, centre_symbol;
  int32_t curve_color;
  int32_t drag_mode;         /* 3: a dragged point moves the curve; 4 or 0: the point */
  int32_t spline;            /* spline mode */
  int32_t closed;            /* closed spline */
  float *store;              /* the position storage: 2 x capacity + 4 floats (owned) */
  int32_t room;              /* points the coefficient, scratch, matrix and work arrays hold */
} Polynom;

/* ---- class tables, exported variables and hooks ------------------------------ */

M2D_API extern const char **CLASSES_markers2d[];
M2D_API extern const char *FUNCTIONS_markers2d[];
M2D_API extern const char *Disc_c[], *Rectangle_c[], *Ellipse_c[], *MarkerSym_c[], *ArrowSym_c[];
M2D_API extern const char *ArrowPair_c[], *MarkerSet_c[], *Polynom_c[], *MarkerBase_c[];

M2D_API extern int32_t ms_MODE_CREATE, ms_MODE_DELETE, ms_MODE_MOVE, ms_MODE_ADJUST;
M2D_API extern int32_t ms_MODE_PASSIVE, ms_MODE_NOMARKERS;
M2D_API extern int32_t po_SELECT_BORDER, po_SELECT_INTERIOR, po_SELECT_COVER;
/* Filled by the interpreter; called after a change of an object's markers. */
M2D_API extern void (*ms_UPDATE_marker_set)(void);
M2D_API extern void (*po_UPDATE_polynomial)(void);

/* ---- wrappers (argument dimensions, argument values, object) ---------------- */

M2D_API void *mb_marker_base(int *dims, void **argv);
M2D_API void mb_FREE_marker_base(void *self);
M2D_API void mb_graphics(int *dims, void **argv, void *self);
M2D_API void mb_draw(int *dims, void **argv, void *self);
M2D_API void mb_set_color(int *dims, void **argv, void *self);
M2D_API void mb_set_size(int *dims, void **argv, void *self);
M2D_API void mb_set_symbol(int *dims, void **argv, void *self);
M2D_API void mb_set_linewidth(int *dims, void **argv, void *self);
M2D_API void mb_set_callbacks(int *dims, void **argv, void *self);
M2D_API void *mb_num(int *count, void *self);
M2D_API void *mb_mode(int *count, void *self);
M2D_API void *mb_but1(int *count, void *self);
M2D_API void *mb_but2(int *count, void *self);
M2D_API void *mb_but3(int *count, void *self);
M2D_API void *mb_mx(int *count, void *self);
M2D_API void *mb_my(int *count, void *self);
M2D_API void *mb_pos(int *count, void *self);
M2D_API void *po_num(int *count, void *self);
M2D_API int po_set_color(int *dims, void **argv, void *self); /* returns the previous colour */

M2D_API void *ms_marker_set(int *dims, void **argv);
M2D_API void ms_FREE_marker_set(void *self);
M2D_API int ms_LOAD_marker_set(FILE *fp, void *self);
M2D_API int ms_SAVE_marker_set(FILE *fp, void *self);
M2D_API int ms_CTRL_marker_set(int code, void *self);
M2D_API int ms_set_mode(int *dims, void **argv, void *self);
M2D_API int ms_set_markers(int *dims, void **argv, void *self);
M2D_API int ms_add_markers(int *dims, void **argv, void *self);
M2D_API void ms_clear(int *dims, void **argv, void *self);
M2D_API void ms_show_dir(int *dims, void **argv, void *self);
M2D_API void *ms_dir(int *count, void *self);
M2D_API void *ms_dir2(int *count, void *self);
M2D_API void *ms_color(int *count, void *self);
M2D_API void *ms_size(int *count, void *self);
M2D_API void *ms_symbol(int *count, void *self);
M2D_API void *ms_num(int *count, void *self);
M2D_API void *ms_index(int *count, void *self);

M2D_API void po_check_gadgets_for(int *dims, void **argv);

M2D_API void *mr_rectangle(int *dims, void **argv);
M2D_API void *me_ellipse(int *dims, void **argv);
M2D_API void *mm_marker_sym(int *dims, void **argv);
M2D_API void *mr_arrow_sym(int *dims, void **argv);
M2D_API void *mr_arrow_pair(int *dims, void **argv);
M2D_API void mr_FREE_rectangle(void *self);
M2D_API void me_FREE_ellipse(void *self);
M2D_API void mm_FREE_marker_sym(void *self);
M2D_API void mr_FREE_arrow_sym(void *self);
M2D_API void mr_FREE_arrow_pair(void *self);
M2D_API int mr_CTRL_rectangle(int code, void *self);
M2D_API int me_CTRL_ellipse(int code, void *self);
M2D_API int mm_CTRL_marker_sym(int code, void *self);
M2D_API int mr_CTRL_arrow_sym(int code, void *self);
M2D_API int mr_CTRL_arrow_pair(int code, void *self);
M2D_API int mr_SAVE_rectangle(FILE *fp, void *self);
M2D_API int me_SAVE_ellipse(FILE *fp, void *self);
M2D_API int mm_SAVE_marker_sym(FILE *fp, void *self);
M2D_API int mr_SAVE_arrow_sym(FILE *fp, void *self);
M2D_API int mr_SAVE_arrow_pair(FILE *fp, void *self);
M2D_API int mr_LOAD_rectangle(FILE *fp, void *self);
M2D_API int me_LOAD_ellipse(FILE *fp, void *self);
M2D_API int mm_LOAD_marker_sym(FILE *fp, void *self);
M2D_API int mr_LOAD_arrow_sym(FILE *fp, void *self);
M2D_API int mr_LOAD_arrow_pair(FILE *fp, void *self);
M2D_API void *mr_dir(int *count, void *self);
M2D_API void *me_dir(int *count, void *self);
M2D_API void *mr_dir2(int *count, void *self);
M2D_API void *me_dir2(int *count, void *self);
M2D_API int mr_set_mode(int *dims, void **argv, void *self);
M2D_API int me_set_mode(int *dims, void **argv, void *self);
M2D_API int mm_set_mode(int *dims, void **argv, void *self);

M2D_API void *ms_disc(int *dims, void **argv);
M2D_API void ms_FREE_disc(void *self);

M2D_API void *po_polynomial(int *dims, void **argv);
M2D_API void po_FREE_polynomial(void *self);
M2D_API int po_LOAD_polynomial(FILE *fp, void *self);
M2D_API int po_SAVE_polynomial(FILE *fp, void *self);
M2D_API int po_CTRL_polynomial(int code, void *self);
M2D_API void po_draw(int *dims, void **argv, void *self);
M2D_API int po_set_plot(int *dims, void **argv, void *self);
M2D_API int po_set_mode(int *dims, void **argv, void *self);
M2D_API void *po_coef(int *count, void *self);
M2D_API float po_eval(int *dims, void **argv, void *self);
M2D_API float po_1_eval(int *dims, void **argv, void *self);
M2D_API float po_2_eval(int *dims, void **argv, void *self);
M2D_API int po_inside_contour(int *dims, void **argv, void *self);
M2D_API int po_select_pixels(int *dims, void **argv, void *self);

/* ---- builders and helpers for programs that link the library ----------------- */

/* The text record of the marker base: 0 loaded, 1 loaded and the position
 * storage grew to num markers, -1 failed. */
M2D_API int save_marker_base(FILE *fp, MarkerBase *mb);
M2D_API int load_marker_base(FILE *fp, MarkerBase *mb);
/* Mouse events of a marker set (X pixels, three button states); 1: consumed. */
M2D_API int InteractMarkerSet(int xPix, int yPix, int *buttons, void *set);
/* Pixel distance from a pixel to a data point, and between two data points,
 * in the current window. */
M2D_API float vokPixelDist2(int xPix, int yPix, float x, float y);
M2D_API float vokPixelDist(float x1, float y1, float x2, float y2);
/* Mouse events of a polynomial and of a disc. */
M2D_API int InteractPolynom(int xPix, int yPix, int *buttons, void *poly);
M2D_API int Interact(int xPix, int yPix, int *buttons, void *disc);

/* Rewrites an option text for a shape: prefix + the options, their letters
 * found in `letters` replaced by those of `replacements` at the same place,
 * other options dropped + suffix. A new malloc'ed text. */
M2D_API char *vok_transform_options(const char *letters, const char *replacements, const char *options,
                                    const char *prefix, const char *suffix);
/* The shapes as marker sets of one marker (null origin: (0, 0); mode 0:
 * the kind's default). */
M2D_API MarkerSet *create_rectangle(const char *window, const float *vec, const float *ori, const char *options,
                                    int mode);
M2D_API MarkerSet *create_ellipse(const char *window, const float *vec, const float *ori, const char *options,
                                  int mode);
M2D_API MarkerSet *create_marker_sym(const char *window, const char *options, int mode, float x, float y);
M2D_API MarkerSet *create_arrow_sym(const char *window, const float *vec, const float *orig, const char *options,
                                    int mode);
M2D_API MarkerSet *create_arrow_pair(const char *window, const float *vec1, const float *vec2, const float *orig,
                                     const char *options, int mode);

#ifdef __cplusplus
}
#endif

#endif /* MARKERS2D_H */
