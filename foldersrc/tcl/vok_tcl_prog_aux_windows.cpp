// The Tk windows of a Tcl unit: named drawing areas for the runtime, walks
// over the window tree, the modal wait and the window-status block.
#include "vok_tcl_prog_aux.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tcl_words.h"

using tclprog::EvalWords;
using tclprog::ListElements;
using tclprog::ResultOf;

namespace {

// Reaches windows in two ways: by Tcl commands run in the interpreter of gpVar, and by Tk handles
// looked up from path names. A path list is split at white space and each tree walked parent
// first, with a callback that acts on one window and can end the walk. Without a live main window
// the walks do nothing. Event handlers can run while gpVar is in use, so the modal wait keeps its
// own copy of the record and puts it back.
Tcl_Interp *Interp() { return gpVar ? gpVar->interp : nullptr; }

// The main window of the current interpreter; null once "." was destroyed.
Tk_Window MainWindow()
{
    Tcl_Interp *interp = Interp();
    return interp && !Tcl_InterpDeleted(interp) ? Tk_MainWindow(interp) : nullptr;
}

// Tk_NameToWindow leaves an error text in the interpreter for an unknown path. The reset drops it,
// along with whatever result was there before the call.
Tk_Window WindowOf(const std::string &path)
{
    Tk_Window main = MainWindow();
    if (!main) return nullptr;
    Tk_Window w = Tk_NameToWindow(Interp(), path.c_str(), main);
    Tcl_ResetResult(Interp());
    return w;
}

// Runs of white space give no empty entries: " .a  .b" yields ".a" and ".b". Null yields an empty
// list.
std::vector<std::string> SplitPaths(const char *paths)
{
    std::vector<std::string> out;
    std::string cur;
    for (const char *p = paths ? paths : ""; *p; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::vector<std::string> Children(const std::string &path)
{
    Tcl_Interp *interp = Interp();
    if (!interp || !MainWindow()) return {};
    return ListElements(ResultOf(interp, {"winfo", "children", path}));
}

// Each window of the trees, a window before its children; fn answers false
// to stop the walk.
template <class F>
bool Walk(const std::vector<std::string> &paths, F &fn)
{
    for (const std::string &p : paths) {
        if (!fn(p)) return false;
        // The children are listed only after fn has handled the parent, so the walk sees the tree
        // as fn left it. A false result passes up through every level.
        if (!Walk(Children(p), fn)) return false;
    }
    return true;
}

template <class F>
void WalkTrees(const char *paths, F fn)
{
    if (!MainWindow()) return;
    Walk(SplitPaths(paths), fn);
}

// "." needs its own test because its class is the application's, not "Toplevel".
bool IsTopLevel(Tcl_Interp *interp, const std::string &path)
{
    return path == "." || ResultOf(interp, {"winfo", "class", path}) == "Toplevel";
}

// named_area path=[:|::]name width height
int NamedArea(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4) return TCL_ERROR;
    const char *eq = std::strchr(argv[1], '=');
    if (!eq) return TCL_ERROR;
    const std::string path(argv[1], static_cast<size_t>(eq - argv[1]));
    const char *name = eq + 1;
    int kind = 1;
    // ".f=view" gives kind 1, ".f=:view" kind 2 and ".f=::view" kind 3, each with the name "view".
    // Kind 1 takes the colour-map visual, the other two the RGB one.
    if (name[0] == ':') {
        kind = name[1] == ':' ? 3 : 2;
        name += kind == 3 ? 2 : 1;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (EvalWords(interp, {"frame", path, "-width", std::to_string(width), "-height", std::to_string(height),
                           "-relief", "sunken", "-borderwidth", "1"}) != TCL_OK)
        return TCL_ERROR;
    Tk_Window main = Tk_MainWindow(interp);
    if (!main) return TCL_ERROR;
    Tk_MakeWindowExist(main);
    Tk_Window frame = Tk_NameToWindow(interp, path.c_str(), main);
    if (!frame) return TCL_ERROR;
    Visual *visual = kind == 1 ? vok_XCMapVisual() : vok_XRGBVisual();
    const int depth = kind == 1 ? vok_XCMap_depth() : vok_XRGB_depth();
    const Colormap colormap = kind == 1 ? vok_XCMap_colormap() : vok_XRGB_colormap();
    // Tk accepts a new visual only while the frame has no X window, so this must come before
    // Tk_MakeWindowExist(frame). A failure is reported, but the area is still created, with the
    // visual it already has.
    if (!visual || !Tk_SetWindowVisual(frame, visual, depth, colormap)) {
        if (kind == 2)
            vok_error("unable to set RGB visual for named area \"%s\"! (widget \"%s\")!\n", name, path.c_str());
        else
            vok_error("unable to set RGB 3d visual for named area \"%s\"! (widget \"%s\")!\n", name, path.c_str());
    }
    Tk_MakeWindowExist(frame);
    tcl_do_initialization_events();
    GC gc = Tk_GetGC(frame, 0, nullptr);
    // Tk_WindowId is None until the X window exists, hence the creation above.
    vok_import_subwindow(kind, Tk_WindowId(frame), gc, width, height, name, static_cast<unitptr>(data));
    // The frame command left its path as the result; named_area returns an empty one.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Tcl calls this from C code, through which no C++ exception may pass, so the body runs inside the
// guard.
int NamedAreaCmd(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    return zel_plugin_guard("named_area", TCL_ERROR, [&] { return NamedArea(data, interp, argc, argv); });
}

// A window of "." is shown; pending idle work (the mapping of new windows)
// is done first.
bool AnyWindowShown()
{
    if (!MainWindow()) return false;
    while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
    }
    return exists_mapped_window(".") != 0;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" {

// The unit travels as client data and comes back in NamedArea. There is no delete procedure, so
// Tcl never frees it and it must outlive the command.
void tcl_add_named_area_command(unitptr unit)
{
    if (Tcl_Interp *interp = Interp())
        Tcl_CreateCommand(interp, "named_area", NamedAreaCmd, static_cast<ClientData>(unit), nullptr);
}

void tcl_enable_backingstore(const char *paths)
{
    WalkTrees(paths, [](const std::string &p) {
        if (Tk_Window w = WindowOf(p)) {
            XSetWindowAttributes a{};
            a.backing_store = Always;
            // Tk remembers the attribute for a window not yet created and applies it on creation.
            Tk_ChangeWindowAttributes(w, CWBackingStore, &a);
        }
        return true;
    });
}

void tcl_map_with_children(const char *paths, int map)
{
    WalkTrees(paths, [map](const std::string &p) {
        if (Tk_Window w = WindowOf(p)) {
            if (map)
                Tk_MapWindow(w);
            else
                Tk_UnmapWindow(w);
        }
        return true;
    });
}

int exists_mapped_window(const char *paths)
{
    bool found = false;
    WalkTrees(paths, [&found](const std::string &p) {
        Tk_Window w = WindowOf(p);
        // This is the window's own mapped flag: a mapped child counts even when its parent is
        // unmapped.
        if (w && Tk_IsMapped(w)) found = true;
        return !found;
    });
    return found ? 1 : 0;
}

void tcl_do_initialization_events(void)
{
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
}

void try_main_event_loop(void)
{
    tcl_prog_t *r = gpVar;
    if (!r) return;
    if (exists_mapped_window(".")) {
        // Clears an exit left from earlier, which would otherwise end this wait at once.
        giExit = 0;
        Tcl_ResetResult(r->interp);
        // Esc or exit ends the wait; so does the last window vanishing,
        // since nothing would be left to press Esc in.
        while (!giExit) {
            // Blocks until something happens, so waiting does not spin.
            Tcl_DoOneEvent(TCL_ALL_EVENTS);
            // A handler may have left gpVar on another record, and AnyWindowShown looks at the
            // windows of gpVar.
            gpVar = r;
            if (!giExit && !AnyWindowShown()) break;
        }
        giExit = 0;
    }
    gpVar = r;
    // Runs even when there was no wait, as for a script that shows no window.
    tcl_enable_backingstore(".");
    tcl_do_initialization_events();
    gpVar = r;
}

void tcl_save_window_status(FILE *fp, const char *paths)
{
    Tcl_Interp *interp = Interp();
    if (!fp || !interp) return;
    WalkTrees(paths, [fp, interp](const std::string &p) {
        // A path with white space could not be read back as one word.
        bool plain = true;
        for (char c : p) plain = plain && !std::isspace(static_cast<unsigned char>(c));
        // Only top-level windows are written, one line each, such as ".top 300x200+10+20 normal".
        // Inner windows are walked too, since a top level may lie below them.
        if (plain && IsTopLevel(interp, p)) {
            std::fprintf(fp, "\n%s", p.c_str());
            std::fprintf(fp, " %s", ResultOf(interp, {"winfo", "geometry", p}, "1x1+0+0").c_str());
            std::fprintf(fp, " %s", ResultOf(interp, {"wm", "state", p}, "normal").c_str());
        }
        return true;
    });
}

void tcl_load_window_status(FILE *fp, const char *paths)
{
    (void)paths;  // the entries name their windows
    Tcl_Interp *interp = Interp();
    if (!fp) return;
    for (;;) {
        char path[400], geometry[100], state[100];
        if (std::fscanf(fp, "%399s", path) != 1 || std::strcmp(path, "__END__") == 0) break;
        if (std::fscanf(fp, "%99s", geometry) != 1 || std::fscanf(fp, "%99s", state) != 1) break;
        vok_shift_by_corner_distance(geometry);
        // Without an interpreter the entries are still read, so that fp ends up behind the
        // "__END__" marker.
        if (!interp) continue;
        // An entry may name a window the script no longer creates.
        if (ResultOf(interp, {"winfo", "exists", path}, "0") == "0") continue;
        if (!IsTopLevel(interp, path)) continue;
        // "300x200+10+20" gives 300, 200, 10 and 20. A y of -5 is written back as "+-5", which Tk
        // takes as 5 pixels above the top edge; a plain "-5" would count from the bottom.
        int w, h, x, y;
        // Sizes and places an X window can take.
        if (std::sscanf(geometry, "%ix%i%i%i", &w, &h, &x, &y) == 4 && InRange(w, 1, 32767) &&
            InRange(h, 1, 32767) && InRange(x, -32768, 32767) && InRange(y, -32768, 32767))
            EvalWords(interp, {"wm", "geometry", path,
                               std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                                   std::to_string(y)});
        // The move is done before a state change can withdraw the window.
        while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
        }
        // Any other state, such as "zoomed", gives null and leaves the window's state alone.
        const char *command = std::strcmp(state, "withdrawn") == 0 ? "withdraw"
                              : std::strcmp(state, "normal") == 0  ? "deiconify"
                              : std::strcmp(state, "iconic") == 0  ? "iconify"
                                                                   : nullptr;
        if (command && EvalWords(interp, {"wm", command, path}) != TCL_OK)
            vok_error("could not set status %s for window %s\n", state, path);
    }
}

}  // extern "C"
