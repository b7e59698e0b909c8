/* vok_graphics.h: the graphics units of libvok (included by vok.h): plots
 * with windows of their own and units that draw into a window named by its
 * title or number. Every unit has its data inputs and a last input whose pin
 * 0 enables it (0 disables); some units read that pin as a parameter too.
 *
 * Window specifications: "<title> x y w h" ("VOK:" before the title and '~'
 * for its blanks are allowed); x, y the lower left corner on the screen.
 * Window references: a title (the window of that title nearest the host,
 * '~' for blanks) or a window number; a negative number names the window the
 * last graphics unit opened.
 *
 * Options: directives "%[n1[:n2[:n3[:n4]]]]<letter>" of the runtime's option
 * scanner; "%c:s:zm" (colour, symbol, size of a plot or marker), "%v" (the
 * next plot takes vectors), "%a" autoscale (data coordinates of the target
 * window), "%3D" 3-D coordinates (the projection of a plot3d window), "%C"
 * colour map or tuple format, "%NC" a text colour, "%Nl" a hot spot,
 * "%NR"/"%Nr" restart every N points (R: in the back buffer), "%Nd" draw every
 * N executions, " %X"/" %Y" control inputs for the axis limits, "%l:r:t:bM"
 * margins, "%x:yt" tick marks, "%F" a coordinate frame, "%NB" buffered
 * pointer positions, "%dx:dyf" a pointer frame, "%c" lines, "%u" no limits,
 * "%Nc" an initial colour, "%i" or "%Np" an ellipse mode, "%g" degrees. */
#ifndef VOK_GRAPHICS_H
#define VOK_GRAPHICS_H

#ifndef VOK_API
#define VOK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct def_unittype;

/* 2-D plot of n plots: per plot an input field (x, y; with "%c:s:za" x, y,
 * colour, symbol, size; after "%v" dynamic arrays of them). */
VOK_API struct def_unittype *xyplot(int n, const char *spec, const char *opts, struct def_unittype *host,
                                    float xmin, float xmax, float ymin, float ymax);
/* Vector plot: one input field of dim floats per "%c:s:zm" (dim 0: a dynamic array). */
VOK_API struct def_unittype *plot_vec(int dim, const char *spec, const char *opts, struct def_unittype *host,
                                      float ymin, float ymax);
/* Time series: one scalar input per plot, the last `window` values over time steps of `step`. */
VOK_API struct def_unittype *plot_series(int n, const char *spec, const char *opts, struct def_unittype *host,
                                         int window, float step, float ymin, float ymax);
/* 3-D view: inputs view cube centre and size (data coordinates), viewer
 * position and cube size (normalized coordinates), x, y, z tick marks
 * (number, start, separation), frame colour, camera (opening angle in
 * degrees, 0 a parallel view; the view turned up and counter-clockwise about
 * z by the other two, in degrees). "%F" draws the cube's frame. */
VOK_API struct def_unittype *plot3d_unit(const char *spec, const char *opts, struct def_unittype *host);
/* 3-D to 2-D transform: input 0 a point (x, y, z), then enable; output 0
 * its pixel position (x, y, lower left origin) in the plot3d window named,
 * through that window's view. Without the window the output stays. */
VOK_API struct def_unittype *trf3d_to_2d(const char *window, struct def_unittype *host);
/* Pointer input: inputs marker coordinates, marker type, mode (0 wait for a
 * button, 1 do not wait, -1 only mark), enable; outputs the pointer in the
 * window (pixels or data coordinates), on the screen, the three buttons. */
VOK_API struct def_unittype *mouse_xy(const char *window, const char *opts, struct def_unittype *host);
/* Text: inputs position, (colour, text, hot spot 0..8), enable. */
VOK_API struct def_unittype *draw_str(const char *window, const char *opts, struct def_unittype *host);
/* Pixel rectangle of dx x dy floats (draw_pix8: bytes): inputs SW corner,
 * pixels, zoom (0 disables). */
VOK_API struct def_unittype *draw_pix(const char *window, int dx, int dy, const char *opts, struct def_unittype *host);
VOK_API struct def_unittype *draw_pix8(const char *window, int dx, int dy, const char *opts, struct def_unittype *host);
/* n symbols: inputs the points (with "%C" tuples of point, colour, type,
 * size), without "%C" colour, type and size, then line width (0 disables). */
VOK_API struct def_unittype *draw_sym(const char *window, int n, const char *opts, struct def_unittype *host);
/* Filled polygon of |points| corners (0: a dynamic array): inputs origin,
 * corners, fill colour, rotation angle (degrees), scale (0 disables). */
VOK_API struct def_unittype *draw_area(int points, const char *window, const char *opts, struct def_unittype *host);
/* Mesh of u x v records of n values: inputs the data, the defaults (x
 * range, y range, colour, symbol, size), enable. `select` names the record
 * elements of x and y ("0 1"). */
VOK_API struct def_unittype *draw_mesh(const char *window, int u, int v, int n, const char *select,
                                       struct def_unittype *host);
/* Ellipses in the mode of the options ("%i" standard, "%0p".."%5p"). */
VOK_API struct def_unittype *draw_ellipse(const char *window, const char *opts, struct def_unittype *host);
/* Iso-contours of a dx x dy array on the rectangle xmin..ymax: inputs
 * array, levels, colours, rectangle, enable. With ops > 0 the unit runs its
 * ops operands for each segment (outputs start, end, normal) instead of drawing. */
VOK_API struct def_unittype *iso_contour(int ops, int dx, int dy, int levels, const char *window, const char *opts,
                                         float xmin, float xmax, float ymin, float ymax, struct def_unittype *host);
/* Iso-surface of a Dx x Dy x Dz array: inputs level, array, enable; for each
 * triangle the ops operands run with outputs vertices (9) and normal (3).
 * Without operands it fills its triangles (colour "%Nc", 1..7 for WRGBYMC)
 * in the 3-D view of the plot3d window made last. */
VOK_API struct def_unittype *iso_surface(int ops, int dx, int dy, int dz, const char *opts, void *unused,
                                         struct def_unittype *host);
/* Drawing into the window's front or back buffer from now on; mode (input 0)
 * as vok_draw_to_back_buffer. */
VOK_API struct def_unittype *use_frontbuffer(const char *window, int mode, struct def_unittype *host);
VOK_API struct def_unittype *use_backbuffer(const char *window, int mode, struct def_unittype *host);
/* Clears the window when input 0 equals pin 0 of the last input (initially value). */
VOK_API struct def_unittype *clear_window(const char *window, float value, struct def_unittype *host);
/* Writes the window as EPS: inputs file name, box width and height in cm (0
 * keeps the aspect), enable. */
VOK_API struct def_unittype *window_to_eps(const char *window, const char *file, const char *opts,
                                           struct def_unittype *host, float width_cm, float height_cm);

/* The window the last graphics unit opened, VOK_NO_WINDOW when none. */
VOK_API int vok_last_graphics_window(void);

#ifdef __cplusplus
}
#endif
#endif /* VOK_GRAPHICS_H */
