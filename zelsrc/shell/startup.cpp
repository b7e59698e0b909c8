// Start-up: the two option passes, the informational options, the
// environment and file-name substitutions, the runtime, the editor's windows
// and dialogs, and the hand-over to the main loop.
#include "shell/startup.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/icon_boxes.h"
#include "canvas/titles.h"
#include "canvas/windows.h"
#include "canvas/wire_window.h"
#include "folders/folder_menu.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "shell/folder_menu.h"
#include "shell/commands.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "shell/dialogs.h"
#include "shell/errors.h"
#include "shell/exit.h"
#include "shell/info_test.h"
#include "shell/keys.h"
#include "shell/options.h"
#include "shell/window_placement.h"

extern char** environ;

// Starting values only: ZelStartUp replaces giDoHide and giEmbedMode from the options, giPrefAdapt
// from -DoAdapt and giPrefTrace from -TraceOn.
int giDoHide = 0;
int giEmbedMode = 0;
int giPrefSteps = 10;
int giPrefAdapt = 1;
int giPrefTrace = 0;
unitptr guMenue = nullptr;
char* gpcZelAlternateHomePath = nullptr;
// 0 loads the newest version, 1 the exact one, 2 the closest. The numbers match the order of the
// version choices in kZelLoadFormat, because ZelStartUp copies this value straight into that
// button.
int giLoadWhichVersion = 0;
int giIgnoreData = 0;
int giModuleWdwOn = 1;
int giCircuitWdwOn = 1;
int giWireEditWdwOn = 1;
int giHTMLViewer = 0;
// Filled by work_out_home, without a trailing slash and cut to 255 characters.
char gacZelHome[256] = "";
int giContainerLabelColor = 11;
// The dialog pointers stay null until ZelStartUp makes them near its end, and remain null when a
// dialog can't be made, so they are tested before use.
unitptr guPrefs = nullptr;
unitptr guQueryLoadFile = nullptr;
unitptr guQuerySaveFile = nullptr;
unitptr guQueryCodeFile = nullptr;
unitptr guQueryPrintFile = nullptr;
unitptr guDefaultDefWdw = nullptr;

// ZelStartUp writes value pins 0, 1 and 2 of this dialog from giIgnoreData, giTraceLoading and
// giLoadWhichVersion. They belong to the first three buttons here (data, loading messages,
// version), so a change in the order of the fields must be carried over to those writes.
const char* const kZelLoadFormat =
    " Load file from directory: %n %1'%78:-32:2:1A%2^%n Filter with : %2'%{*.VOK*%}%66t %n Loading mode: "
    "%0:1:0:16b%lcircuit~&~data|only~circuit %0:1b%lsilent~loading|verbose~loading "
    "%0:2b%lnewest~version|exact~version|closest~version %n Selected file: %n %80:1:65t %n "
    "%[%0:1:0:10d%l`Cancel %d%l`Ok%]%H";
const char* const kZelSaveFormat =
    " Save to file: %n %80:1:65t %n %[%0:1:1:25b%l`Entire~Circuit %b%l`Displayed~Subcircuit%] "
    "%0:1:1:10b%l`Gzip%n %0:2:2:25b%lSame~*.VOK-circuit~`file|Separate~*.vok~`file|No~`file for data.      "
    "%[%0:1:0:10d%l`Cancel %d%l`Ok%]%n %0l%n Use circuit name for quick save:                    "
    "%0:1:0:10d%l`Save%n %80:1:65t%H";

const char* const kZelControlFormat =
    " Issue control operation: %n%[   %0:1:0:12d%l`INIT %d%lRESE`T %d%lI_`ZERO%n   %d%lI_R`ND %d%lI_NOR "
    "%d%lI_USER %n   %d%lI_OPEN %d%lI_CLOSE %n Window controls: %n   %d%lW_`REDRAW %d%lW_C`LEAR %d%lW_O`PEN "
    "%n   %d%lW_CLO`SE %d%lW_PENUP %d%lW_PENDOWN %n   %d%lW_`XRESCL %d%lW_`YRESCL %d%l`W_RESCL %n Further "
    "special modes: %n   %d%lW_RESTORE %d%lW_NOEDIT %d%lW_EDIT %n   %d%lT_GETPINS %d%lT_SETPINS %]%n Send "
    "ctrl-mode # %i %d%lSend_it %n Targets: %n%[   %b%lSelctdUnit %0:1:1b%lCircuitWdw %b%lAllUnits%n   %]     "
    "        %d%l`Ok %H ";
namespace {

const char* const kPrefsFormat =
    " Set Preferences: %n Circuit    :     #0         #1         #2         #3         #4 %n Run # Steps: %1i "
    "%1i %1i %1i %1i %n Do adapt?  : %b%lNo|Adapt %b%lNo|Adapt %b%lNo|Adapt %b%lNo|Adapt %b%lNo|Adapt %n The "
    "following settings are shared among all circuits: %n Modes      : %b%l`HideOnRun %b%l`Trace~Off|`Trace~On "
    "%0:1:0:15b%l[unused] %n              %0:1:1:10b%lCon`firm major delete's %n              "
    "%0:1:0b%lN`o|All`ow user-interrupt in loops (No=faster) %n              "
    "%0:2:0:21b%l`Show~nothing|`Show~info|`Show~data when on connector%n Src Code to: %40t %n Grid snap  : "
    "%5i %n %R%l`Ok%H";
const char* const kExitFormat = "  Quit Zel: Are you sure? %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char* const kCodeFormat =
    " Write source code to file: %n %60t %n Use source template file: %n %60t %n Use make template file: %n "
    "%60t %n %1'%[%0:1:0:31b%lMake~main()~program|Make~linkable~*.o~file %n Parameter values via %n "
    "%0:1:0:15b%lDeclaration %0:1:0:15b%largv[]-array %0:1:1:15b%lPreprocessor%] %n "
    "%1'%1:0:0:15b%lsep.~*.h-file|no~*.h-file %[%d%l`Cancel %d%l`Ok%]%H ";
const char* const kPrintFormat =
    " Print circuit diagram as eps-postscript file: %n %60t %n Scale icon width to   %0.1:30:1f cm %n "
    "Bounding box: width = %0:100:0f cm  Height = %0:100:0f cm  %n Alignment in bounding box is    "
    "%0:1:1:15b%llower~left|centered %n %[%d%l`Preview %d%l`Cancel %d%l`Ok%]%H ";

// Empty means no colour was given; the getters then answer "normal".
std::string g_cmd_label_color, g_folder_label_color;
std::string g_browser = "firefox";

// Tells whether an option word was typed at all. ZelStartUp needs this for "-x", where a value of
// 0 alone can't be told from a missing option.
bool has_word(int argc, char** argv, const char* w) {
  for (int k = 1; k < argc; ++k)
    if (argv[k] && std::strcmp(argv[k], w) == 0) return true;
  return false;
}

std::string unquoted(const char* s) {
  // A null text becomes the empty string. Only a leading quote triggers the stripping: "red" in
  // quotes gives red. A lone quote is empty after the erase, and the second test keeps pop_back
  // away from an empty string, which would be undefined.
  std::string t = s ? s : "";
  if (!t.empty() && t[0] == '"') {
    t.erase(0, 1);
    if (!t.empty()) t.pop_back();
  }
  return t;
}

// Starts a program in the background with one argument (no shell).
void spawn_with_argument(const std::string& prog, const std::string& arg) {
  pid_t pid;
  char* av[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  // posix_spawnp looks the program up in PATH and returns the error number instead of setting
  // errno. The argument reaches the program as one word, so blanks in a file name need no quoting.
  if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, av, environ) != 0)
    std::fprintf(stderr, "unable to start \"%s\"\n", prog.c_str());
}

// The home directory from -ZelHome and $ZELHOME.
void work_out_home(const char* option) {
  const char* env = std::getenv("ZELHOME");
  std::string home;
  // No option: $ZELHOME decides, and with neither the blank option itself is expanded.
  if (isBlankField(option)) {
    char* e = vok_expand_file_name(nullptr, env ? env : option);
    home = e;
    std::free(e);
  } else if (env) {
    // Both are given: $ZELHOME is defined first so that the option may itself be written in terms
    // of it. The option wins; the expanded values are compared, so two spellings of one directory
    // that expand alike give no warning.
    vok_define_filename_substitution("$ZELHOME", env);
    char* e = vok_expand_file_name(nullptr, option);
    home = e;
    std::free(e);
    char* ee = vok_expand_file_name(nullptr, env);
    if (std::strcmp(ee, home.c_str()) != 0)
      std::fprintf(stderr, "Warning: -ZelHome=\"%s\" differs from $ZELHOME=\"%s\"\n   [value of $ZELHOME ignored]\a\n",
                   option, env);
    std::free(ee);
  } else {
    char* e = vok_expand_file_name(nullptr, option);
    home = e;
    std::free(e);
  }
  std::snprintf(gacZelHome, sizeof gacZelHome, "%s", home.c_str());
  // The slash goes before the value is published, so that names built as $ZELHOME/... don't get
  // two. This definition replaces the provisional one made from the environment above.
  ZelRemoveTrailingChar(gacZelHome, '/');
  vok_define_filename_substitution("$ZELHOME", gacZelHome);
  // A home that still contains "$ZEL" after expansion would make the substitution refer to itself,
  // so it isn't defined then. The test also catches a leftover "$ZELHOME".
  if (!std::strstr(gacZelHome, "$ZEL")) vok_define_filename_substitution("$ZEL", gacZelHome);
  if (!std::getenv("ARCH")) vok_define_filename_substitution("$ARCH", "linux");
  ZelSetFolderHome(gacZelHome);
}

unitptr make_dialog(const char* spec, const char* fmt) {
  // A null result is reported and also handed on to the caller, which is why restore_dialog_states
  // and ZelStartUp check the pointers.
  unitptr u = E_input_window(__LINE__, __FILE__, 0, spec, fmt, ROOT);
  if (!u) vok_error("zel: dialog \"%s\" could not be made\n", spec);
  return u;
}

unitptr make_enter_dialog(const char* fmt) {
  int x = 115;
  // Leaves eleven text lines between the top of the dialog and the bottom of the screen. The cast
  // cuts the line height to whole pixels before the multiplication: font height 13.5 gives 17, so
  // a screen 1000 high gives y = 813. The width is 65 characters, 520 pixels for a font 8 wide.
  int y = giVokScreenDy - 11 * static_cast<int>(gfVokCurrentFontDy + 4.0f);
  int w = static_cast<int>(65.0f * gfVokCurrentFontDx);
  std::string spec = zel::Format("Enter: %d %d %d %d ", x, y, w, findWdwHeight(fmt));
  return make_dialog(spec.c_str(), fmt);
}

// The saved states of five dialogs; 0 when they match, else 3 (the exit code).
int restore_dialog_states() {
  FILE* fp = std::fopen(".zel_exitstatus", "r");
  // A missing file is the normal first run and counts as a match.
  if (!fp) return 0;
  // The dialogs are read one after another from the same stream, so this order has to agree with
  // the order in which they were saved.
  unitptr dialogs[5] = {guPrefs, guQueryLoadFile, guQuerySaveFile, guQueryCodeFile, guQueryPrintFile};
  // Cleared so that errors from earlier start-up steps aren't taken for a mismatch of the saved
  // file.
  ERRORS_FOUND = 0;
  WARNINGS_FOUND = 0;
  for (int k = 0; k < 5; ++k) {
    if (dialogs[k]) load_unit(fp, dialogs[k]);
    // The load dialog (index 1) gets the directory of this run in place of the saved one. $PWD is
    // preferred to getcwd because it can keep the path as the user typed it, symbolic links
    // included; when neither is available the restored text stays.
    if (k == 1 && dialogs[k]) {
      std::string dir;
      const char* pwd = std::getenv("PWD");
      char cwd[201];
      if (pwd) dir = pwd;
      else if (getcwd(cwd, sizeof cwd)) dir = cwd;
      if (!dir.empty()) {
        dir += "/";
        vok_input_wdw_strcpy(dialogs[k], 1, dir.c_str());
      }
    }
    // Checked after each dialog, since once one has failed to match, the rest of the stream can't
    // be relied on. The remaining dialogs are left unread and the 3 ends the program through
    // ZelStartUp.
    if (ERRORS_FOUND || WARNINGS_FOUND) {
      std::fclose(fp);
      std::fprintf(stderr,
                   "%c************** Version mismatch! ****************\n remove old .zel_exitstatus file and "
                   "start again!\n**************************************************\n",
                   7);
      return 3;
    }
  }
  std::fclose(fp);
  return 0;
}

// The standard input FIFO "~/.vokplugin/:netscape".
void look_for_fifo(char* name) {
  if (std::strcmp(name, ":netscape") != 0) return;
  char* path = vok_expand_file_name(nullptr, "~/.vokplugin/:netscape");
  // Other names return above unchanged. This one is replaced by its expanded path in the caller's
  // buffer, which must hold 512 bytes; ZelStartUp passes the text of the "-i" option, so the main
  // loop later sees the full path.
  std::snprintf(name, 512, "%s", path);
  // With O_NONBLOCK the open succeeds at once even if no writer is there; a blocking open would
  // hang the start-up until one came.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK);
  if (fd >= 0) {
    char buf[4096];
    // Throws away whatever earlier writers left in the FIFO. The loop ends when read gives 0 (no
    // writer) or -1 (writer present, nothing waiting).
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
  } else {
    // The text is used as a dialog format, so percent signs in the path are escaped, and the
    // doubled "%%n" leaves Format as "%n", a line break in the dialog.
    std::string text = zel::Format(" Required Zel input FIFO \"%s\" %%n does not yet exist! Create one ?%%n",
                                   zel::EscapeForFormat(path).c_str());
    unitptr box = ChooseBox(text.c_str());
    if (box) {
      if (QueryLoop(box) != 0) {
        // The result of mkdir is ignored because the directory may exist already; a real problem
        // shows up in mkfifo, which is reported. Both modes admit the user alone.
        char* dir = vok_expand_file_name(nullptr, "~/.vokplugin");
        ::mkdir(dir, 0700);
        std::free(dir);
        if (::mkfifo(path, 0600) != 0) std::perror(path);
        ::sleep(1);
      }
      remove_unit(box);
    }
  }
  std::free(path);
}

void start_server(const char* name) {
  if (!name || !*name) return;
  // Name and circuit root are stored before dlopen, so code that runs while the library is being
  // loaded can read them already.
  __gpcVokServerName = VokStrDup(name);
  __gpuVokServerRoot = &guCircuitRoot;
  void* h = dlopen("vokserver.so", RTLD_LAZY | RTLD_GLOBAL);
  // Two sources of error text: a library that was loaded leaves its message in
  // __gpcVokServerError, one that wasn't is explained by dlerror. The handle is never closed, so
  // the library stays in memory for the whole run.
  const char* err = h ? __gpcVokServerError : dlerror();
  if (err && *err) vok_warning("unable to start server thread!\n %s \ntrying to continue without...\n", err);
  vok_enable_server_mode();
}

void report_environment() {
  if (const char* v = std::getenv("VOKPATH")) {
    std::fprintf(stderr, "locating circuit and data files via\n");
    std::fprintf(stderr, "   $VOKPATH             = %s\n", v);
  } else {
    std::fprintf(stderr, "warning: no $VOKPATH defined\n");
  }
  // $LD_LIBRARY_PATH is consulted only if $VOK_LD_LIBRARY_PATH is absent. A variable that is set
  // but empty counts as defined here.
  if (const char* v = std::getenv("VOK_LD_LIBRARY_PATH")) {
    std::fprintf(stderr, "locating folders and #import libraries via\n");
    std::fprintf(stderr, "   $VOK_LD_LIBRARY_PATH = %s\n", v);
  } else if (const char* l = std::getenv("LD_LIBRARY_PATH")) {
    std::fprintf(stderr, "locating folders and #import libraries via\n");
    std::fprintf(stderr, "   $LD_LIBRARY_PATH     = %s\n", l);
  } else {
    std::fprintf(stderr, "Warning: both $VOK_LD_LIBRARY_PATH and $LD_LIBRARY_PATH undefined!\n");
  }
}

// Opens the editor windows 0 to 3 and gives each its unit.
void open_editor_windows(int hidden) {
  for (int k = 0; k < 4; ++k) {
    IconWindow& w = gasIconWdw[k];
    if (!hidden) vok_color(w.color);
    if (w.visible) {
      // The new window takes the background that is current when it opens, so the window's own
      // colour is set for that moment and the former one is put back afterwards.
      int saved = 0;
      vok_get_background(&saved);
      vok_set_background(w.color);
      if (!hidden) {
        // The scale factors apply to the size alone, not to the position: a circuit window 710
        // wide with -CircuitScaleX 0.5 opens 355 wide at the same place.
        w.id = vok_open_window(w.x, w.y, static_cast<int>(w.w * gfZelXScale), static_cast<int>(w.h * gfZelYScale),
                               w.title);
        vok_color(w.color);
        vok_clear();
      } else {
        w.id = -1;
      }
      vok_set_background(saved);
      // A hidden run clears the flag, so later tests of visible, such as the one for the busy
      // cursor, treat the window as closed.
      w.visible = hidden ? 0 : 1;
    } else {
      w.id = VOK_NO_WINDOW;
    }
    // The circuit window shows the root icon that ZelMakeRootIcons made, so that call has to come
    // earlier. Modules and Wire start with an icon around an empty unit, which the code after the
    // loops replaces when it can.
    if (k == ZEL_WDW_CIRCUIT) {
      w.shown = guRootIcon;
      ZelGlobalVarIcon(guRootIcon);
    } else if (k == ZEL_WDW_MODULES || k == ZEL_WDW_WIRE) {
      w.shown = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guIconRoot);
    }
  }
  // Negative ids belong to hidden windows and have nothing to resize.
  for (int k = 0; k < 4; ++k)
    if (gasIconWdw[k].id >= 0) vok_set_resize_notify_method(gasIconWdw[k].id, ZelResizeNotify);
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelSetBusyCursor();

  // The Wire window's box: 250 input and 250 output fields of one pin each.
  std::vector<int> dims(251, 1);
  // Element 0 is the number of fields and the 250 elements after it are their sizes, all 1. The
  // same array describes inputs and outputs.
  dims[0] = 250;
  unitptr box = void_unit1(dims.data(), dims.data(), ROOT);
  if (box) {
    box->exec = vok_exec_void_unit;
    // The new icon is made under the placeholder that the window shows so far and then takes its
    // place. If the box or its icon can't be made, the placeholder stays.
    unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, box, gasIconWdw[ZEL_WDW_WIRE].shown);
    if (icon) {
      icon->adapt = adapt_wire_box;
      gasIconWdw[ZEL_WDW_WIRE].shown = icon;
    }
  }
  // The Modules window begins with the first folder; without folders it keeps its placeholder
  // icon.
  if (NUMICONFOLDERS > 0) {
    gasIconWdw[ZEL_WDW_MODULES].shown = ZelIconBoxOfFolder(0);
    gasIconWdw[ZEL_WDW_MODULES].title = gasFolders[0].name;
  }
  guDefaultDefWdw = makeQueryWdw("default", "no entries %H %d", 0);
  if (!hidden) {
    if (gasIconWdw[ZEL_WDW_MODULES].visible && gasIconWdw[ZEL_WDW_MODULES].id >= 0)
      vok_winset(gasIconWdw[ZEL_WDW_MODULES].id);
    for (int k = 0; k < 4; ++k) ZelRedrawIconWdw(&gasIconWdw[k]);
  }
  ZelSetNormalCursor();
}

}  // namespace

unitptr ZelMakeEnterDialog(const char* fmt) { return make_enter_dialog(fmt); }

int ZelNewGui() { return giModuleWdwOn == 0 ? 1 : 0; }
int ZelEmbedMode() { return giEmbedMode; }
int ZelExactVersion() { return giLoadWhichVersion == 1 ? 1 : 0; }
int ZelClosestVersion() { return giLoadWhichVersion == 2 ? 1 : 0; }
int ZelUseHTMLViewer() { return giHTMLViewer; }
void ZelSetLabelColors(const char* command, const char* folder) {
  g_cmd_label_color = command ? command : "";
  g_folder_label_color = folder ? folder : "";
}
const char* ZelCmdLabelColor() { return g_cmd_label_color.empty() ? "normal" : g_cmd_label_color.c_str(); }
const char* ZelFolderLabelColor() {
  return g_folder_label_color.empty() ? "normal" : g_folder_label_color.c_str();
}
int ZelContainerLabelColor() { return giContainerLabelColor; }
const char* ZelBrowser() { return g_browser.c_str(); }

namespace {
// Static because args->vars points here and the main loop reads it after ZelStartUp has returned.
// Slot 0 is the file name, slots 1 to 20 the values of "@0=" to "@19=".
char* g_vars[21];

// The option values live for the whole run (the loop reads their texts).
ZelStartup& startup_state() {
  static ZelStartup st;
  return st;
}
}  // namespace

int ZelPrefHide() { return giPrefHide; }

int ZelStartUp(int argc, char** argv, ZelLoopArgs* args) {
  ZelStartup& st = startup_state();
  ZelReadOptions(argc, argv, &st);
  // The cases up to "-V" answer and leave before the runtime or a display is touched, so they also
  // work on a terminal without X. They return an exit code of 0 or more, whereas -1 at the end
  // means go on.
  if (st.init_missing) {
    std::fprintf(stderr, "Error: Unable to open init file %s\n", st.init_file.c_str());
    return 3;
  }
  if (st.help_values) {
    std::printf("\nValues are:\n%s\n\n", st.summary.c_str());
    std::fflush(stdout);
    return 0;
  }
  if (st.help) return 0;
  ZelOptionValues& o = st.opt;

  COMPRESS_ON = 0;
  gpsCurrentIconWdw = nullptr;
  if (o.flag("-netscape")) std::printf("The option \"-netscape\" is obsolete. Use \"-showHTML\" instead.\n");
  giHTMLViewer = o.flag("-showHTML") || o.flag("-netscape");
  // An option left empty would give spawn_with_argument no program to start.
  if (!*o.s("-browser")) o.set_text("-browser", "firefox");
  g_browser = o.s("-browser");
  if (o.flag("-m")) {
    char* page = vok_expand_file_name(nullptr, o.s("-HtmlManPage"));
    spawn_with_argument(g_browser, page);
    std::free(page);
    return 0;
  }
  if (o.flag("-V")) {
    // The first four characters of the version text are skipped; the length test keeps the pointer
    // inside a shorter string.
    const char* v = gpcVokVersion && std::strlen(gpcVokVersion) >= 4 ? gpcVokVersion + 4 : "";
    std::fprintf(stderr, "VERSIONS:\n%s\n%s\n", "ZEL " ZEL_VERSION_TEXT, v);
    std::fprintf(stderr, "compiled with:  AUXMALLOC    no\n");
    std::fprintf(stderr, "compiled with:  VOK_THREADS  yes\n");
    return 0;
  }
  vok_register_argv(argc, argv);
  giEmbedMode = o.flag("-embed");
  if (o.flag("-silent")) vok_set_verbose(0);
  // "-embed" implies hiding. "-Hide" goes further than "-hide": it also keeps the command menu
  // closed further down.
  giDoHide = o.flag("-hide") || o.flag("-embed") || o.flag("-Hide");
  std::fprintf(stderr, "%s: initializing from file %s\n", argc > 0 ? argv[0] : "zel", st.init_file.c_str());

  int steps = o.i("-x");
  int all_tests = 0;
  if (giEmbedMode) {
    // Embedded runs draw off screen. They never count as batch, so they still open the X
    // connection below.
    vok_offscreen_windows(1);
  } else if (has_word(argc, argv, "-x") && steps == 0) {
    steps = 1;
    all_tests = 1;
  }

  static const struct {
    int slot;
    const char* option;
  } colours[] = {{10, "-WindowBackground"}, {11, "-TextColor"},        {12, "-ButtonInactive"},
                 {14, "-TextArea"},         {15, "-ButtonActive"},     {18, "-InactiveHighlight"},
                 {19, "-ActiveHighlight"},  {16, "-BrightRim"},        {17, "-DarkRim"},
                 {13, "-CircuitBackground"}};
  // The unquoted text is stored back into the option so that later readers get the plain name. An
  // empty value leaves the runtime's own colour in that slot.
  for (const auto& c : colours) {
    std::string v = unquoted(o.s(c.option));
    o.set_text(c.option, v.c_str());
    if (!v.empty()) vok_set_widget_color(c.slot, v.c_str());
  }
  ZelSetLabelColors(unquoted(o.s("-CmdLabelColor")).c_str(), unquoted(o.s("-FolderLabelColor")).c_str());
  if (*o.s("-HOME")) gpcZelAlternateHomePath = VokStrDup(o.s("-HOME"));

  int font = o.i("-Font");
  if (font < 0) font = -font;
  giVokWidgetFont = font;
  // When both options are given, "-closestversion" wins over "-exactversion".
  giLoadWhichVersion = o.flag("-closestversion") ? 2 : o.flag("-exactversion") ? 1 : 0;
  giIgnoreData = o.flag("-ignoredata");
  giTraceLoading = o.flag("-TL");
  gfZelXScale = o.f("-CircuitScaleX");
  gfZelYScale = o.f("-CircuitScaleY");
  // One bit for each kind of pointer warping. Together they make 15, the mask with which a batch
  // run switches off all four later on; a new bit has to be added there too.
  const struct {
    const char* option;
    int bit;
  } warps[] = {{"-WarpWindow", 1}, {"-WarpPointer", 2}, {"-WarpDialogs", 4}, {"-WarpModify", 8}};
  for (const auto& w : warps) {
    if (o.i(w.option)) vok_add_warping(w.bit);
    else vok_del_warping(w.bit);
  }

  ZelResetWindowTable();
  giModuleWdwOn = o.i("-ModuleWdwOn");
  IconWindow& mod = gasIconWdw[ZEL_WDW_MODULES];
  IconWindow& cir = gasIconWdw[ZEL_WDW_CIRCUIT];
  IconWindow& wir = gasIconWdw[ZEL_WDW_WIRE];
  mod.x = o.i("-ModuleWdwXll");
  mod.y = o.i("-ModuleWdwYll");
  mod.visible = giModuleWdwOn != 0;
  // Without the Modules window the circuit window moves into its place and grows from 710 to 1000.
  if (!giModuleWdwOn) {
    cir.x = mod.x;
    cir.y = mod.y;
    cir.w = 1000;
  } else {
    cir.x = o.i("-CircuitWdwXll");
    cir.y = o.i("-CircuitWdwYll");
    cir.w = 710;
  }
  giCircuitWdwOn = o.i("-CircuitWdwOn");
  cir.visible = giCircuitWdwOn != 0;
  wir.x = o.i("-WireEditWdwXll");
  wir.y = o.i("-WireEditWdwYll");
  giWireEditWdwOn = o.i("-WireEditWdwOn");
  wir.visible = giWireEditWdwOn != 0;
  giPrefAdapt = o.i("-DoAdapt");
  giPrefTrace = o.i("-TraceOn");
  if (o.flag("-compactgui")) ZelEnableCompactMenu();
  else ZelDisableCompactMenu();

  // The font: the first known one from the option downwards.
  {
    // A height of 0 marks an unknown font. If 9 and 8 are unknown and 7 is known, the loop stops
    // at 7. If none is known, font ends at -1: the widgets get font 0 and the vok_font call below
    // is skipped.
    float dx = 0, dy = 0;
    get_font_size(&dx, &dy, font);
    if (dy == 0) {
      std::fprintf(stderr, "nothing known about font #%d - trying smaller..!\n", font);
      int f = font - 1;
      for (; f >= 0; --f) {
        get_font_size(&dx, &dy, f);
        if (dy > 0) break;
      }
      font = f;
      if (f >= 0) std::fprintf(stderr, "using font #%d instead!\n", f);
      giVokWidgetFont = font < 0 ? 0 : font;
    }
  }
  ZelInitTestMessage(o.s("-test"));
  // Test mode overrides whatever "-x" asked for, so it must come after steps is read and before
  // batch is worked out from it.
  if (ZelTestMode()) {
    steps = 1;
    all_tests = 1;
  }

  vok_define_filename_substitution("$LOAD_DIR", ".");
  work_out_home(o.s("-ZelHome"));
  ZelDefineDefaultExampleDir();
  vok_init();
  ZelSetTVALPointer();
  ZelSetSRCLINEPointer();
  vok_set_zel_varfinder(ZelFindVariable);

  int hidden = giDoHide;
  // Batch needs both hiding and at least one step: "-hide -x 3" runs without a display, while
  // "-hide" alone still connects to X and fails without one.
  int batch = hidden && steps >= 1 && !giEmbedMode;
  vok_set_batchmode(batch);
  if (batch) {
    vok_noblock_stdin();
    vok_del_warping(15);
  } else {
    vok_init_X11();
    if (!vok_X11_is_open()) {
      // Without a display the editor would wait for events that never come.
      const char* d = std::getenv("DISPLAY");
      std::fprintf(stderr, "zel: unable to open the display \"%s\" (batch runs need -hide and -x)\n", d ? d : "");
      return 1;
    }
  }

  ZelMakeRootIcons();
  ZelInitializeCompiledFolders();
  // Batch runs report on standard error and read the answer from standard input.
  if (!giEmbedMode) {
    ZelInitErrorReporting();
    set_vok_errorhandler(ErrorPrinter, ErrorHandler);
  }
  ZelAddFoldersFromFile(nullptr, ".:~", o.s("-f"), 1);
  if (font >= 0) vok_font(font);
  // Made after the folders have been loaded, since the next lines set the menu's button for the
  // current folder.
  guMenue = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, ZelCompactMenu() ? gacZelShortCommands : gacZelCommands);
  gasIconWdw[ZEL_WDW_MENU].shown = guMenue;
  ZelSetButtonForFolder(1, giCurrentFolder, ZEL_MENU_COMMANDS, guMenue);

  if (!batch && !giEmbedMode && !o.flag("-Hide")) {
    if (guMenue) {
      ctrl_unit(W_OPEN, guMenue);
      gasIconWdw[ZEL_WDW_MENU].id = ctrl_unit(W_GETWID, guMenue);
      gasIconWdw[ZEL_WDW_MENU].visible = 1;
    }
    ZelRegisterManpages(gacZelHome);
    ZelRegisterExamples(gacZelHome);
    // A colour id above 999 isn't accepted as a label colour and falls back to 11.
    int c = vok_colorname_to_id(o.s("-ContainerLabelColor"));
    giContainerLabelColor = c <= 999 ? c : 11;
  } else {
    gasIconWdw[ZEL_WDW_MENU].id = -1;
    gasIconWdw[ZEL_WDW_MENU].visible = 0;
  }
  ZelRemoveHiddenIcons();
  for (int k = 0; k < NUMICONFOLDERS; ++k) ZelArrangeIcons(ZelIconBoxOfFolder(k));
  ZelInitFontHalfWid();
  // Reads the geometry of the command menu to find the left margin for unit windows, so the menu's
  // id and visible flag must be final by now.
  ZelInitializeWindowPlacement();

  // All five dialogs that restore_dialog_states fills have to exist before it is called; the
  // control and exit dialogs aren't part of the saved state.
  guPrefs = make_dialog("Prefs 115 -35 498 240 ", kPrefsFormat);
  unitptr control = make_dialog("Control 115 -35 290 400 ", kZelControlFormat);
  unitptr exit_dialog = make_dialog("Exit 120 600 50 77 ", kExitFormat);
  ZelCreateF1_Window();
  ZelCreateHideWindow();
  guQueryLoadFile = make_enter_dialog(kZelLoadFormat);
  guQuerySaveFile = make_enter_dialog(kZelSaveFormat);
  guQueryCodeFile = make_enter_dialog(kCodeFormat);
  guQueryPrintFile = make_enter_dialog(kPrintFormat);
  bool saved_state = ::access(".zel_exitstatus", R_OK) == 0;
  int rc = restore_dialog_states();
  if (rc) return rc;
  // Without a saved file the preferences keep the values that came from the options.
  if (saved_state) ZelReadPrefs();
  if (saved_state && guMenue)
    if (float* v = ZelValuePin(guMenue, 0, ZEL_CMD_HIDE)) {
      *v = static_cast<float>(giDoHide);
      vok_set_widgets(guMenue, -1);
    }
  // Written after the restore on purpose: the options of this run take precedence over the loading
  // choices saved by the last one. With "-closestversion" pin 2 becomes 2, the third choice of the
  // button.
  if (guQueryLoadFile) {
    if (float* v = ZelValuePin(guQueryLoadFile, 0, 0)) *v = static_cast<float>(giIgnoreData);
    if (float* v = ZelValuePin(guQueryLoadFile, 0, 1)) *v = static_cast<float>(giTraceLoading);
    if (float* v = ZelValuePin(guQueryLoadFile, 0, 2)) *v = static_cast<float>(giLoadWhichVersion);
    vok_set_widgets(guQueryLoadFile, -1);
  }
  report_environment();
  open_editor_windows(hidden);
  vok_focus_follows_pointer();  // the menu took the keyboard focus when it opened

  set_vok_inputfilter(zel_input_filter);
  char* name = o.holders[static_cast<size_t>(ZelOptionValues::index_of("-i"))].text;
  // Recovery replaces any file name given with "-i". The name is therefore never empty with "-r",
  // and load_mode below comes out as 16.
  if (o.flag("-r")) std::snprintf(name, 512, "%s", "ZELRECOVER");
  zel_signal_handler(1);
  set_vok_inputfilter(zel_input_filter);
  ZelSetCurrentCircuit(ZelGetCurrentCircuit());
  // Has to wait until the display is ready, because it may put up a question box.
  look_for_fifo(name);
  vok_set_expose_event_handler(ZelExposeEventHandler);
  start_server(o.s("-server"));

  g_vars[0] = name;
  for (int n = 0; n < 20; ++n) {
    char opt[8];
    std::snprintf(opt, sizeof opt, "@%d=", n);
    // Shifted by one to leave slot 0 to the file name: "@3=" lands in g_vars[4]. The option table
    // must contain all twenty names, as the index is used without a check.
    g_vars[n + 1] = o.holders[static_cast<size_t>(ZelOptionValues::index_of(opt))].text;
  }
  args->vars = g_vars;
  ZelSetLoadRequest(g_vars);
  ZelInstallCommands(ZEL_INSTALL_FILE);
  args->control = control;
  args->exit_dialog = exit_dialog;
  args->steps = steps;
  args->all_tests = all_tests;
  // These pointers lead into the static option values of startup_state, so they stay valid during
  // the main loop.
  args->gensrc = o.s("-gensrc");
  args->src_template = o.s("-SrcTemplate");
  args->mak_template = o.s("-MakTemplate");
  args->adapt = o.flag("-a");
  // 0 loads nothing, 1 loads the named file, 16 recovers.
  args->load_mode = !*name ? 0 : o.flag("-r") ? 16 : 1;
  return -1;
}

void zel_main(int argc, char** argv) {
  ZelLoopArgs a{};
  int rc = ZelStartUp(argc, argv, &a);
  // 0 ends an informational option, 1 a missing display, 3 a missing init file or saved dialogs
  // that don't match.
  if (rc >= 0) {
    std::fflush(stdout);
    std::exit(rc);
  }
  zel_main_loop(a.vars, a.control, a.exit_dialog, a.steps, a.all_tests, a.gensrc, a.src_template, a.mak_template,
                a.adapt, a.load_mode);
}
