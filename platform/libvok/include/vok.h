/* vok.h: the public interface of the runtime layer libvok.
 * Plain C records and functions; the editor and every plug-in read the records
 * directly. Sections by subject; each further module keeps its section in a
 * header of its own, included at the end. */
#ifndef VOK_H
#define VOK_H

/* The module sections (core first). */
#if __has_include("vok_core.h")
#include "vok_core.h"
#endif
#if __has_include("vok_kinds.h")
#include "vok_kinds.h"
#endif
#if __has_include("vok_dialog.h")
#include "vok_dialog.h"
#endif
#if __has_include("vok_window.h")
#include "vok_window.h"
#endif
#if __has_include("vok_graphics.h")
#include "vok_graphics.h"
#endif
#if __has_include("vok_prog.h")
#include "vok_prog.h"
#endif

#endif /* VOK_H */
