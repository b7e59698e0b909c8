/* vok_window.h: windows, events, keys, pointer, colours, fonts, drawing and
 * PostScript of the runtime layer libvok (included by vok.h).
 *
 * Coordinates: every vok_* drawing call takes pixel coordinates of the current
 * window with the origin at its lower left corner and y growing upward. The
 * data-coordinate calls (vokMark2, vokDraw2, vokEllipse2) go through the data
 * rectangle of the current window.
 *
 * Two back ends draw: Xlib (after vok_init_X11) and a recording back end that
 * needs no display: it keeps the list of drawn primitives and a memory frame
 * buffer. Windows opened while no display is open (batch mode) use it.
 *
 * The header does not include Xlib. Include <X11/Xlib.h> before it to get the
 * calls that take Xlib types other than Display, Window and XEvent. */
#ifndef VOK_WINDOW_H
#define VOK_WINDOW_H

#include <stdint.h>
#include <stdio.h>

#ifndef VOK_API
#define VOK_API __attribute__((visibility("default"))) /* the runtime's exports */
#endif

#ifdef __cplusplus
#define VOKW_DEFAULT(v) = v
extern "C" {
#else
#define VOKW_DEFAULT(v)
#endif

typedef struct _XDisplay Display; /* the same declaration as Xlib's */
union _XEvent;                    /* XEvent */
struct def_unittype;              /* the unit record of the core section */

/* ---- window ids ------------------------------------------------------- */

#define VOK_NO_WINDOW (-999) /* "no window" of every lookup and of vok_winset */

/* ---- display access and screen ------------------------------------------ */

VOK_API void vok_init_X11(void);          /* opens $DISPLAY; without it windows record only */
VOK_API int vok_X11_is_open(void);        /* 1 once vok_init_X11 opened a display */
VOK_API Display* vok_XDisplay(void);      /* the runtime's display, or null */
/* X window (Window) of the current window; for a window of the recording back
 * end a number standing for it, which events and vok_window_from_XWindow take. */
VOK_API unsigned long vok_XWindow(void);
VOK_API unsigned long vok_XWindow_of(int id); /* X window of a window, 0 while not mapped on the display */
VOK_API int vok_window_from_XWindow(unsigned long xwindow); /* id, or VOK_NO_WINDOW */
VOK_API void vok_XSync(void);             /* flushes and waits for the request queue */
VOK_API extern void (*vok_XFlush)(void);  /* flushes X output */

VOK_API extern int giVokScreenDx;         /* screen width in pixels */
VOK_API extern int giVokScreenDy;         /* screen height in pixels */
VOK_API extern int giVokWdwBorderwidth;   /* border added around a window by the window manager */
VOK_API extern int giVokWdwTitlebarwidth; /* height of a title bar */

/* ---- windows ------------------------------------------------------------ */

/* Opens and maps a window whose lower left corner lies at (x, y) on the screen
 * (y counted up from the screen bottom; a negative x places the right edge -x
 * left of the screen's right edge, a negative y the top edge -y below the
 * screen top) and makes it current. The window is cleared in the background
 * colour. Returns its id. */
VOK_API int vok_open_window(int x, int y, int w, int h, const char* title);
VOK_API void vok_winclose(void);          /* closes the current window */
VOK_API void vok_winclose_id(int id);     /* closes a window by id */
VOK_API void vok_winset(int id);          /* makes a window current; VOK_NO_WINDOW: none */
VOK_API int vok_winget(void);             /* the current window, VOK_NO_WINDOW when none */
VOK_API void vok_wintitle(const char* title);
VOK_API const char* vok_wintitle_of(int id); /* title of a window, null when there is none */
VOK_API void vok_winresize(int w, int h, int flag); /* flag 1: the resize method is not called */
VOK_API void vok_winmove(int x, int y);            /* screen position of the current window, as vok_open_window */
VOK_API void vok_getorigin(int* x, int* y);        /* screen position (lower left) */
VOK_API void vok_getsize(int* w, int* h);          /* pixels of the current window */
VOK_API void vok_get_geometry(int id, int* x, int* y, int* w, int* h); /* w, h may be null */
VOK_API void vok_map_window(int id);
VOK_API void vok_unmap_window(int id);
VOK_API int vok_window_is_mapped(int id);
VOK_API void vok_offscreen_windows(int on);        /* new windows open outside the screen */
VOK_API void vok_mask_windows(int mask VOKW_DEFAULT(1)); /* 1: new windows stay unmapped */

/* Size hints of the current window; (0, 0) lifts a limit. */
VOK_API void vok_constrain_minsize(int w, int h);
VOK_API void vok_constrain_maxsize(int w, int h);
VOK_API void vok_constrain_aspect(int w, int h);
VOK_API void vok_constrain_resize(int w, int h);
VOK_API void vok_activate_constraints(void);

/* Hooks. The expose handler is asked first for every exposed window and
 * answers 1 when it redrew it; otherwise the window's own expose method runs.
 * The resize method is called after a window changed its size (the default is
 * vok_resize_notify, which redraws the window). */
VOK_API void vok_set_expose_event_handler(int (*fn)(int id));
VOK_API void vok_set_expose_method(int id, void (*fn)(int id));
VOK_API void vok_set_resize_notify_method(int id, void (*fn)(int id));
VOK_API void vok_resize_notify(int id);
VOK_API void vok_redraw_window(int id); /* runs the expose handling of a window now */
/* Redraw requests between these two are collected and run by the second. */
VOK_API void vok_defer_redraws(void);
VOK_API void vok_do_deferred_redraws(void);

/* Cursor of a window: -1 normal arrow, -2 busy; 0..152 a glyph of the X cursor font. */
VOK_API void vok_set_cursor(int id, int shape);

/* Lookups. */
VOK_API int vok_find_window_from_title(const char* title); /* first window of that title */
VOK_API const char* vok_find_name_of_window(int id);

/* ---- window records of units -------------------------------------------- */

/* The record a unit keeps of its window; units read and write these members. */
typedef struct winfo {
  int id;          /* runtime window id */
  int open;        /* 1 while the window is shown */
  int state;       /* second state flag, compared with open when closing */
  int noresize;    /* 1: the unit does not resize the window */
  int redraw;      /* set by the runtime when the window needs a redraw */
  int x, y, w, h;  /* screen position (lower left) and size */
  char* posinfo;   /* position-info text, malloc'ed */
} winfo;

/* The stream of a position section: while one is set, W_SAVEPOS makes every
 * unit with a window write a record "P x y w h open" of it, and W_LOADPOS
 * makes it read the next record (when one stands there) and take that place,
 * size and open state. None (null) outside a section. */
VOK_API void vok_set_posinfo_file(FILE* fp);
VOK_API FILE* vok_posinfo_file(void);
/* A unit's own position record in its data block: "P x y w h open", then an
 * optional text to the end of the line. Reading stores what the record gives
 * (open keeps its value when the record has no open flag; nothing changes
 * when no record stands there) and returns the text (malloc'ed, "" when
 * none); writing puts the record and the text. A unit that writes a new
 * place or size into its window record moves its window there at the next
 * window control code. */
VOK_API char* vok_read_posinfo(FILE* fp, int* x, int* y, int* w, int* h, int* open);
VOK_API void vok_write_posinfo(FILE* fp, int x, int y, int w, int h, int open, const char* txt);
/* Passes a control code to the units whose windows lie in the unit's
 * windows; returns their number. */
VOK_API int vok_ctrl_attached_units(int code, struct def_unittype* u);

/* Clears the current window in the current colour; with a record, that window. */
VOK_API void vok_clear(winfo* wi VOKW_DEFAULT(0));

/* Opens a unit's window (name: "VOK:<title>" with '~' for blanks, or a plain
 * title; shown 0 starts it hidden) and returns its record; the window is
 * attached to the unit and closed with it. The drawing bracket is left begun:
 * the unit ends it with vok_end_draw. The rgb3d window has the visual that GLX
 * gives an OpenGL render window (double-buffered RGBA with a depth buffer). */
VOK_API winfo* vok_init_window(const char* name, int shown, int x, int y, int w, int h, void* unused1, int unused2,
                       int unused3, int unused4, struct def_unittype* u);
VOK_API winfo* vok_init_rgb_window(const char* name, int shown, int x, int y, int w, int h, void* unused1, int unused2,
                           int unused3, int unused4, struct def_unittype* u);
VOK_API winfo* vok_init_rgb3d_window(const char* name, int shown, int x, int y, int w, int h, void* unused1,
                             int unused2, int unused3, int unused4, struct def_unittype* u);
/* Drawing brackets: take the graphics lock, make the window current and keep
 * the pen; vok_end_draw gives back all three. 0 when drawing is not possible
 * (no such window, windows masked); then no bracket is begun. */
VOK_API int vok_begin_draw(winfo* wi);
VOK_API int vok_begin_draw2(winfo* wi, struct def_unittype* u);
VOK_API void vok_end_draw(winfo* wi);
/* Window control codes for a unit's window: W_OPEN, W_CLOSE, W_REDRAW,
 * W_CLEAR, W_RESIZED, W_DEFAULTSIZE (to the record's w, h), W_MODIFIED, -32,
 * W_MAPALL, W_UNMAPALL. Answers the follow-up: W_REDRAW, W_CLEAR or 0. */
VOK_API int ctrl_window(int code, winfo* wi, struct def_unittype* u);
/* A new record when an imported area of that name exists for the unit's window
 * to lie in (and it does not already), else null. */
VOK_API winfo* vok_host_for_subwindow(const char* name, struct def_unittype* u);
VOK_API void vok_free_winfo(winfo* wi);                    /* closes its window; a freed record is ignored */
VOK_API void vok_remove_windows_of(struct def_unittype* u); /* the unit's windows and records */
VOK_API void vok_remove_subwindows_of(struct def_unittype* u); /* the areas it imported */
/* An outside X window (a Tk frame) as a named drawing area of the unit. */
struct _XGC;
VOK_API void vok_import_subwindow(int kind, unsigned long xwindow, struct _XGC* gc, int w, int h, const char* name,
                          struct def_unittype* u);
VOK_API void vok_map_all_windows(struct def_unittype* u);     /* the unit's windows that are open */
VOK_API void vok_unmap_all_windows(struct def_unittype* u);
VOK_API void vok_map_windows_of(struct def_unittype* u);      /* and those of its subunits */
VOK_API void vok_unmap_windows_of(struct def_unittype* u);
VOK_API int vok_find_window_from_u(struct def_unittype* u);
VOK_API int vok_find_window_from_u_or_subunit(struct def_unittype* u);
VOK_API struct def_unittype* vok_find_u_from_window(int id);
VOK_API struct def_unittype* vok_find_u_or_embeddor_from_window(int id);
VOK_API int vok_find_embeddor_window_of(int id);
VOK_API int vok_find_window_from_title_and_host(const char* title, int flags, struct def_unittype* host);
/* A window of that title: of the host or a unit below it, then outward through
 * the host's hosts; with a null host any window. VOK_NO_WINDOW when none. */
VOK_API int vok_find_window_from_str(const char* title, struct def_unittype* host);
VOK_API void vok_window_autoexit(int id, const char* arg); /* closing the window ends the program (exit 0) */
/* Called with the id of every unit window the runtime opens and closes. */
VOK_API void vok_set_window_notify_functions(void (*onRegister)(int id), void (*onUnregister)(int id));
/* Rewrites a "WxH+X+Y" geometry so that a client window lands at X, Y under
 * the window manager's frame. */
VOK_API void vok_shift_by_corner_distance(char* geometry);

/* ---- events, keys and pointer ------------------------------------------- */

/* Blocks for the next X event and returns the id of its window (VOK_NO_WINDOW
 * for events of other windows). A graphics lock held by the caller is released
 * while waiting and held again on return. On the way the event goes to the
 * event handler of its window, if it has one; otherwise expose and resize
 * events run the hooks above. Every event is returned. Without a display it
 * returns a put-back event (the keycode of a key event then holds its key
 * symbol), or VOK_NO_WINDOW at once with type 0. */
VOK_API int vok_wait_for_event(union _XEvent* ev);
/* A descriptor that ends a wait of vok_wait_for_event when it becomes
 * readable (VOK_NO_WINDOW with type 0; the caller drains it); -1 none. */
VOK_API void vok_set_wakeup_fd(int fd);
VOK_API int vok_peek_event(void);                  /* an event is pending */
VOK_API void vok_put_back_event(union _XEvent* ev); /* delivered again by the next wait */
VOK_API void vok_remove_events(long mask, int id); /* drops queued events of the mask for one window */
/* Drops queued events of the mask except those of the n windows; (-1, 0, 0) drops all. */
VOK_API void vok_remove_events1_except(long mask, int n, const int* ids);
/* Routes the events of a window to h; (id, 0, 0) removes the handler. */
VOK_API void vok_set_event_handler(int id, void (*h)(union _XEvent* ev, void* data), void* data);
VOK_API int vok_window_entered(void);              /* window the last event entered, or VOK_NO_WINDOW */

VOK_API void vok_query_buttons(int held[3]);       /* the three buttons held now */
/* Pointer position relative to an X window, y counted up from its bottom, and the state mask. */
VOK_API void vok_query_pointer(unsigned long xwindow, int* x, int* y, unsigned* state);
/* Pointer position in a window (-1: the current one, pixels, lower left origin),
 * the held buttons and a held key; returns that key, 0 when none is held. */
VOK_API int vok_locate(int id, int* x, int* y, int buttons[3], long* key);
/* Moves the pointer to (x, y) of the current window; a negative y counts down from its top. */
VOK_API void vok_warp_pointer(int x, int y);

/* The keysym of the event just returned by vok_wait_for_event (for a pointer
 * event the key held with it); once that was read, a key press taken from the
 * queue without waiting; 0 for none. */
VOK_API uint64_t vok_XGetKey(void);
VOK_API int vok_XQueryKeys(int n, const long* keysyms); /* one of the keys is held now */
/* The key pressed with Alt (Mod1) in a key event, as a signed char; 0 for none. */
VOK_API int vok_alt_key_of(const union _XEvent* ev);
VOK_API void vok_wait_until_no_key_pressed(void);   /* at most 5 seconds */

/* Function keys: the number of the function key of the last event (F1 = 1), 0 for none. */
VOK_API int vok_function_key(void);
VOK_API void vok_register_function_key_cmd(int n, void (*fn)(void)); /* fn null unregisters */
VOK_API void vok_do_function_key_cmd(int n);

/* Terminal input. vok_keystroke reads one character from standard input: the
 * character (1..255), 0 when none is waiting in no-block mode, -1 at the end. */
VOK_API int vok_keystroke(void);
VOK_API void vok_noblock_stdin(void);
VOK_API void vok_normal_stdin(void);

/* User break: reads the keyboard at most every 200 ms and answers 1 once Esc was typed. */
VOK_API int vok_check_user_break(void);

VOK_API void vok_bell(void);

/* ---- colours ---------------------------------------------------------------
 * Colour numbers: 0..255 the palette (0 black, 1 white, 2 red, 3 green, 4 blue,
 * 5 yellow, 6 magenta, 7 cyan; 10..19 the widget colours: 10 window background,
 * 11 text, 12 tile and inactive button, 13 circuit background, 14 text area,
 * 15 active button, 16 bright rim, 17 dark rim, 18 and 19 highlights; 32..255
 * a grey ramp); -49..-1 runtime greys (-5 dim, -22 highlight text); 256..999
 * named colours; packed colours of vok_to_gl_color. */

VOK_API void vok_color(int c);
VOK_API int vok_get_color(void);
VOK_API void vokColor(int c);
VOK_API void vok_get_background(int* c);
VOK_API void vok_set_background(int c);
VOK_API int vok_colorname_to_id(const char* name);  /* X colour name, "rgb:rr/gg/bb", "#rrggbb"; > 999 unknown */
VOK_API void vok_set_widget_color(int slot, const char* name);
VOK_API unsigned vok_to_gl_color(int c);            /* packed colour, 0x01bbggrr */
VOK_API int vok_cmap_to_red(unsigned packed);
VOK_API int vok_cmap_to_green(unsigned packed);
VOK_API int vok_cmap_to_blue(unsigned packed);
VOK_API unsigned vok_rgb_of_color(int c);           /* 0xrrggbb of a colour number */

/* ---- lines, areas and modes (pixels of the current window) --------------- */

VOK_API void vok_move2i(int x, int y);
VOK_API void vok_draw2i(int x, int y);
VOK_API void vok_rdr2i(int dx, int dy);
VOK_API void vok_move2(float x, float y);
VOK_API void vok_draw2(float x, float y);
VOK_API void vok_rmv2(float dx, float dy);
VOK_API void vok_rdr2(float dx, float dy);
VOK_API void vok_pnt2(float x, float y);
VOK_API void vok_pnt2i(int x, int y);
VOK_API void vok_poly2i(int n, const int* xy);      /* polyline through n points (x0, y0, x1, y1, ...) */
VOK_API void vok_polf2i(int n, const int* xy);      /* filled polygon */
VOK_API void vok_rectfi(int x1, int y1, int x2, int y2);  /* filled, both corners included */
VOK_API void vok_recti(int x1, int y1, int x2, int y2);   /* outline */
VOK_API void vok_hrule(int x1, int x2, int y);
VOK_API void vok_draw_frame(int x1, int y1, int x2, int y2, int a, int b); /* left, top in a; right, bottom in b */
VOK_API void vok_draw_tile(int x1, int y1, int x2, int y2, int fill, int rimA, int rimB);
/* Shaded arrow inside the rectangle: kind 0 right, 1 down, 2 left, 3 up; fill a, lit rim b, dark rim c. */
VOK_API void vok_arrow(int kind, int x1, int y1, int x2, int y2, int a, int b, int c);
/* Filled arrow in the current colour: a triangle pointing as for vok_arrow. */
VOK_API void vok_arrowfi(int kind, int x1, int y1, int x2, int y2);
VOK_API void vok_circ(int x, int y, int r);
VOK_API void vok_circf(int x, int y, int r);
VOK_API void vok_ellipse(float cx, float cy, float ax, float ay, float b, int filled); /* half-axis vector, other half-axis */
VOK_API void vok_clip_rectangle(int x1, int y1, int x2, int y2);
VOK_API void vok_no_clipping(void);
VOK_API void vok_inverse(int mode);                 /* XOR drawing: 1 or -1 on, 0 off */
VOK_API void vok_dashed(int on);
VOK_API void vok_linewidth(int w);

/* Double buffering: drawing goes to the back buffer of the current window or to
 * the window itself. Modes: -2 clear the back buffer, -1 copy front to back,
 * 0 only redirect, 1 copy back to front, 2 copy back to front and clear back. */
VOK_API void vok_draw_to_back_buffer(int mode);
VOK_API void vok_draw_to_front_buffer(int mode);

/* Image rectangles: a w x h rectangle of a plane (rows srcW values long, row 0
 * at the bottom) from (sx, sy) on, drawn at (x, y) with each value as a zoom x
 * zoom block; depth 0 unsigned char, 2 float (0..255). */
VOK_API void vok_Xrectwrite(int x, int y, int w, int h, int sx, int sy, int srcW, int srcH, int zoom,
                    int depth, const void* plane);
VOK_API void vok_XRGBrectwrite(int x, int y, int w, int h, int sx, int sy, int srcW, int srcH, int zoom,
                       int depth, const void* r, const void* g, const void* b);
/* Reads the w x h pixels of the current window from its lower left corner, 3
 * bytes RGB per pixel, bottom row first; 0 when the window does not lie fully
 * on the screen (or is not mapped). */
VOK_API int vok_read_rgb_rect(unsigned char* buf, int w, int h);

/* PNG: writes an RGB image (bottom row first) to a file; 1 written, 0 failed. */
VOK_API int vok_write_png(const char* path, int w, int h, const unsigned char* rgb);
/* Writes the pixels of a window to a PNG file; 1 written, 0 failed. */
VOK_API int vok_snapshot_png(int id, const char* path);

/* ---- text and fonts ------------------------------------------------------
 * Font numbers: 0 "5x7", 1 "5x8", 2 "6x10", 3 "6x13", 4 "7x13", 5 "7x14",
 * 6 "8x13", 7 "9x15", 8 "10x20", 9 "12x24", 10 "6x13bold", 11 "7x13bold",
 * 12 "8x13bold", 13 "9x15bold". The text position is the baseline origin. */

VOK_API void vok_cmov2i(int x, int y);
VOK_API void vok_cmov2(float x, float y);
VOK_API void vok_charstr(const char* txt);
VOK_API int vok_strwidth(const char* txt);
VOK_API void vok_font(int n);
VOK_API void vok_setfont(int n);
VOK_API int vok_getfont(void);
VOK_API void get_font_size(float* dx, float* dy, int font); /* dy 0: font unknown */
VOK_API const char* vok_name_of_current_font(void);
VOK_API void vok_widget_font(int n);
VOK_API extern float gfVokCurrentFontDx;   /* cell width of the current font */
VOK_API extern float gfVokCurrentFontDy;   /* cell height */
VOK_API extern float gfVokCurrentOffset;   /* descent: the baseline lies this far above the cell bottom */
VOK_API extern int giVokWidgetFont;

/* ---- data-coordinate drawing --------------------------------------------
 * The data rectangle of the current window maps to its pixels; pixel
 * coordinates here are X's (origin top left), as mouse events give them. */

VOK_API void vok_set_data_rect(float xmin, float xmax, float ymin, float ymax);
VOK_API void vok_dat_to_pix2i(int* ix, int* iy, float x, float y);
VOK_API void vok_pix_to_dat2f(int ix, int iy, float* x, float* y);
VOK_API void vokSymbol(int s);          /* 0, 1 none; 2 plus; 3 disc; 4 circle; 5 cross; ...; 31 arrow head */
VOK_API void vokSize(float s);          /* symbol size in pixels */
VOK_API void vokLinewidth(float w);
VOK_API void vokMark2(float x, float y);
VOK_API void vokDraw2(float x, float y);
VOK_API void vokEllipse2(float cx, float cy, float ax, float ay, float b);
VOK_API void* vok_save_graphics_state(int flags); /* malloc'ed; freed by the caller after restoring */
VOK_API void vok_restore_graphics_state(void* block);

/* ---- PostScript --------------------------------------------------------- */

/* Writes an EPS drawing of a window: a measuring pass, then the header with the
 * bounding box, the prolog defining M, L, S, N, F, SLW, the redrawn window and
 * the trailer. widthCm/heightCm > 0 scale the drawing to fit that box; align
 * nonzero centres it there. Returns 1 when the file was written, 0 otherwise. */
VOK_API int vok_window_to_eps(int id, const char* file, float widthCm, float heightCm, int align);
VOK_API void updatePSDimensions(int x, int y);     /* extends the bounding box while measuring */
VOK_API FILE* vok_connected_psfile(void);          /* the stream the runtime prints into now, or null */
VOK_API int vok_ps_measuring(void);                /* 1 during the measuring pass */
VOK_API void vok_ps_linewidth(FILE* fp, float w);
VOK_API void vok_ps_circ2i(FILE* fp, int x, int y, int r);
VOK_API void vok_ps_dashed(FILE* fp, int on);
VOK_API void vok_ps_string(FILE* fp, const char* txt); /* "(txt)" with '(' ')' '\' escaped */

/* ---- recording of primitives ------------------------------------------- */

enum {
  VOK_PRIM_LINE = 1,  /* polyline through n points */
  VOK_PRIM_POINT,     /* one pixel at point 0 */
  VOK_PRIM_RECTF,     /* filled rectangle, points 0 and 1 are corners (included) */
  VOK_PRIM_POLYF,     /* filled polygon */
  VOK_PRIM_CIRCLE,    /* point 0 the centre, w the radius */
  VOK_PRIM_CIRCLEF,   /* filled circle */
  VOK_PRIM_TEXT,      /* text at point 0 (baseline origin) */
  VOK_PRIM_IMAGE,     /* RGB rectangle at point 0, w x h, checksum in aux */
  VOK_PRIM_CLEAR      /* the whole window in the colour */
};

/* One drawn primitive, in pixel coordinates of its window (lower left origin). */
typedef struct vok_prim {
  int kind;          /* VOK_PRIM_* */
  int color;         /* colour number */
  unsigned rgb;      /* 0xrrggbb */
  int xor_mode;      /* 0, 1 or -1 */
  int dashed;
  int linewidth;
  int font;
  int clip;          /* 1: clipped to the rectangle below */
  int clip_x1, clip_y1, clip_x2, clip_y2;
  int n;             /* number of points */
  const int* pts;    /* x0, y0, x1, y1, ... */
  const char* text;  /* VOK_PRIM_TEXT */
  int w, h;          /* VOK_PRIM_CIRCLE*: w radius; VOK_PRIM_IMAGE: size */
  unsigned aux;      /* VOK_PRIM_IMAGE: checksum of the pixels */
  int back;          /* 1: drawn into the back buffer */
} vok_prim;

/* Windows of the recording back end always record; X windows when asked. */
VOK_API void vok_record_primitives(int id, int on);
VOK_API int vok_recorded_count(int id);
/* Fills *out with primitive i of a window; 1 when it exists. The pointers stay
 * valid until the window draws again or its record is reset. */
VOK_API int vok_recorded_prim(int id, int i, vok_prim* out);
VOK_API void vok_record_reset(int id);

#ifdef __cplusplus
}
#endif

#endif /* VOK_WINDOW_H */

/* Calls that take further Xlib types, declared when Xlib was included first. */
#if defined(_X11_XLIB_H_) && !defined(VOK_WINDOW_XLIB_H)
#define VOK_WINDOW_XLIB_H
#ifdef __cplusplus
extern "C" {
#endif
VOK_API Visual* vok_XRGBVisual(void);   /* true-colour visual */
VOK_API int vok_XRGB_depth(void);
VOK_API Colormap vok_XRGB_colormap(void);
VOK_API Visual* vok_XCMapVisual(void);  /* colour-map visual (the default visual when there is none) */
VOK_API int vok_XCMap_depth(void);
VOK_API Colormap vok_XCMap_colormap(void);
#ifdef __cplusplus
}
#endif
#endif
