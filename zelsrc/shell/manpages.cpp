/*
 * Finds the manual page of an icon type and shows it in the browser or as text in the window slot
 * ZEL_WDW_CLIPBOARD. ManPageForIcon and ZelManPage look for a file with ZelFindFile and, when the
 * HTML viewer is in use, try HTML before text; for types of folder directories the page is taken
 * from the circuit file. Text pages pass through ZelSetManPage, which ends the previous page,
 * since there is one current page at a time, and runs the new one. The query functions remember an
 * icon for a later help request.
 */
#include "shell/manpages.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/windows.h"
#include "folders/folder_menu.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/startup.h"
#include "shell/window_placement.h"

char gacViewerCmdTemplate[200] = "firefox";
unitptr guCurrentManPage = nullptr;
int giPreserveCurrentManPage = 0;
int giCurrentManPageHeight = 0;

namespace {

const char kFilePageFormat[] = "%2.3^%n %n %c%l`Ok %>Ctrl-G for Find %n";
const char kEmbeddedPageFormat[] = "%2.3^%n %n %c%l`Ok";

std::string g_last_page;  // the path of the last text page shown
// Set and cleared together with the folder slot below; a null icon means that no query is active.
unitptr g_icon_for_query = nullptr;
int g_folder_for_query = -1;

std::string expand(const std::string& s) {
  char* e = vok_expand_file_name(nullptr, s.c_str());
  std::string r = e ? e : s;
  std::free(e);
  return r;
}

// -30 serves until a page has been removed and its height measured.
int height_for_next() { return giCurrentManPageHeight ? giCurrentManPageHeight : -30; }

void set_blocking(unitptr w, float mode) {
  // The mode goes into the second-last input field, so a page with fewer than two inputs is left
  // alone.
  if (!w || w->ninp < 2) return;
  vok_field* f = w->inp[w->ninp - 2];
  if (f && f->npins > 0 && f->pins[0]->val) *static_cast<float*>(f->pins[0]->val) = mode;
}

float ok_value(unitptr w) {
  if (!w || w->nout < 1 || !w->out[0] || w->out[0]->npins < 1 || !w->out[0]->pins[0]->val) return 0;
  return *static_cast<float*>(w->out[0]->pins[0]->val);
}

// The page ends: a preserved one is closed, another removed (its text
// height kept for the next); the second slot is left without a window.
void end_current_page() {
  unitptr page = guCurrentManPage;
  // Cleared first, so that guCurrentManPage no longer points at a unit about to be removed.
  guCurrentManPage = nullptr;
  IconWindow& slot = gasIconWdw[ZEL_WDW_CLIPBOARD];
  if (page && !is_not_unit(page)) {
    if (giPreserveCurrentManPage) {
      ctrl_unit(W_CLOSE, page);
    } else {
      // The height must be read before remove_unit destroys the page; 0 or less is not kept.
      int h = vok_height_of_text_widget(page);
      if (h > 0) giCurrentManPageHeight = h;
      remove_unit(page);
    }
  }
  if (slot.shown == page) {
    slot.visible = 0;
    slot.shown = nullptr;
    slot.id = VOK_NO_WINDOW;
  }
}

void warp_to_ok(unitptr w) {
  if (vok_get_warping(4)) vok_warp_pointer_to_button("Ok", w);
}

}  // namespace

void ZelSetHTMLViewer(const char* program) {
  std::snprintf(gacViewerCmdTemplate, sizeof gacViewerCmdTemplate, "%s", program && *program ? program : "firefox");
}

int ZelDisplayHTMLManPage(const char* file) {
  if (!file || !*file || !gacViewerCmdTemplate[0]) return 0;
  // The browser runs on its own: a child starts it and ends, and is reaped
  // here; a pipe closed on exec tells whether the start succeeded.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  if (child == 0) {
    ::close(fds[0]);
    // The second fork detaches the browser: the middle child ends at once and is reaped by the
    // editor, and the system adopts the browser, so the editor never has to wait for it.
    pid_t browser = ::fork();
    if (browser == 0) {
      ::setsid();
      char* argv[] = {gacViewerCmdTemplate, const_cast<char*>(file), nullptr};
      ::execvp(argv[0], argv);
      // Reached only when execvp failed. errno is saved before write can change it, and _exit
      // skips the exit handlers inherited from the editor.
      int e = errno;
      ssize_t ignored = ::write(fds[1], &e, sizeof e);
      (void)ignored;
      _exit(127);
    }
    ::close(fds[1]);
    _exit(browser < 0 ? 1 : 0);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int e = 0;
  ssize_t n;
  // A started browser closes its pipe end through O_CLOEXEC, so read returns 0; a failed exec
  // delivers the errno bytes and n is positive. The read could not reach its end if the editor
  // still held its own write end open.
  while ((n = ::read(fds[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
  if (!started) std::fprintf(stderr, "zel: unable to start the browser \"%s\"\n", gacViewerCmdTemplate);
  return started ? 1 : 0;
}

int ZelDisplayNroffManPage(const char* file, const char* title) {
  if (!file || !*file) return 0;
  FILE* fp = std::fopen(file, "r");
  if (!fp) return 0;
  int x = giZelLeftMargin, y = -1;
  unitptr cur = guCurrentManPage;
  // The new page goes where the old one is, so the geometry is read before ZelSetManPage ends that
  // page. With cy 200, ch 400 and giVokScreenDy 1000, y becomes 200 + 400 - 1000 = -400.
  int cur_id = cur && !is_not_unit(cur) ? ctrl_unit(W_GETWID, cur) : VOK_NO_WINDOW;
  if (cur_id >= 0) {
    int cx = 0, cy = 0, cw = 0, ch = 0;
    vok_get_geometry(cur_id, &cx, &cy, &cw, &ch);
    x = cx;
    y = cy + ch - giVokScreenDy;
  }
  std::string spec = zel::Format("%s %d %d 10 10", title ? title : "Manpage:", x, y);
  if (gasIconWdw[ZEL_WDW_MENU].id >= 0) vok_winset(gasIconWdw[ZEL_WDW_MENU].id);
  unitptr w = view_file(fp, spec.c_str(), height_for_next(), kFilePageFormat);
  std::fclose(fp);
  if (!w) return 0;
  vok_sleep(0.1);
  g_last_page = file;
  ZelSetManPage(w, 0);
  warp_to_ok(w);
  return 1;
}

void ZelSetManPage(unitptr window, int preserve) {
  // Must run before the flag is replaced below, because the old page's preserve value decides
  // whether that page is closed or removed.
  end_current_page();
  if (!window) return;
  guCurrentManPage = window;
  giPreserveCurrentManPage = preserve;
  ctrl_unit(W_OPEN, window);
  IconWindow& slot = gasIconWdw[ZEL_WDW_CLIPBOARD];
  slot.shown = window;
  slot.visible = 1;
  slot.id = ctrl_unit(W_GETWID, window);
  ZelExecManPage();
}

void ZelExecManPage() {
  unitptr page = guCurrentManPage;
  if (!page || is_not_unit(page) || !gasIconWdw[ZEL_WDW_CLIPBOARD].visible) return;
  set_blocking(page, 3.0f);
  vok_register_window2(page);
  int prev = vok_winget();
  if (gasIconWdw[ZEL_WDW_MENU].id >= 0) vok_winset(gasIconWdw[ZEL_WDW_MENU].id);
  exec_unit(page);
  if (prev != VOK_NO_WINDOW) vok_winset(prev);
  // A nonzero value on the first output pin ends the page; a missing pin reads as 0 and keeps it.
  if (ok_value(page) != 0) end_current_page();
}

char* ZelFindFile(const char* name, const char* suffix, const char* path_list, const char* subdir) {
  if (!name || !path_list) return nullptr;
  const std::string list = path_list;
  const std::string suf = suffix ? suffix : "";
  const bool sub = subdir && *subdir;
  size_t a = 0;
  for (;;) {
    size_t b = list.find(':', a);
    std::string entry = list.substr(a, b == std::string::npos ? std::string::npos : b - a);
    // Expanded before the test for a relative entry, since a variable may hold an absolute path.
    if (entry.find('$') != std::string::npos) entry = expand(entry);
    std::string cand;
    if (!entry.empty() && entry[0] != '~' && entry[0] != '/') {
      if (entry.back() == '/') entry.pop_back();
      // Entry "pkg/" with name "sum", suffix ".3" and subdir "man/cat3" gives
      // gacZelHome/pkg/man/cat3/sum.3.
      cand = sub ? zel::Format("%s/%s/%s/%s%s", gacZelHome, entry.c_str(), subdir, name, suf.c_str())
                 : zel::Format("%s/%s/%s%s", gacZelHome, entry.c_str(), name, suf.c_str());
    } else {
      cand = sub ? zel::Format("%s/%s/%s%s", entry.c_str(), subdir, name, suf.c_str())
                 : zel::Format("%s/%s%s", entry.c_str(), name, suf.c_str());
    }
    // Longer candidates are passed over, and the search goes on with the next entry.
    if (cand.size() < 500) {
      cand = expand(cand);
      if (FILE* fp = std::fopen(cand.c_str(), "r")) {
        std::fclose(fp);
        return VokStrDup(cand.c_str());
      }
    }
    if (b == std::string::npos) return nullptr;
    a = b + 1;
  }
}

void ZelManPage(const char* name) {
  if (!name || !*name) {
    vok_warning(" no filename available! \n");
    return;
  }
  if (ZelUseHTMLViewer()) {
    char* f = ZelFindFile(name, ".html", ".", "man/html3");
    int done = f && ZelDisplayHTMLManPage(f);
    std::free(f);
    if (done) return;
  }
  char* f = ZelFindFile(name, ".3", ".", "man/cat3");
  if (f) ZelDisplayNroffManPage(f, "Manpage:");
  std::free(f);
}

int ManPageForIcon(const char* topic, unitptr icon, int slot) {
  IconRecord* r = ZelIconRecord(icon);
  if (!r || !r->def) return 0;
  if (r->def->fun1) {
    // The icon's own page name takes precedence over that of its type.
    const char* man = r->manpage ? r->manpage : r->def->manpage;
    if (!man || !*man) return 0;
    // Page "sum" with topic "gain" is looked up as "sum:gain".
    std::string page = topic && *topic ? zel::Format("%s:%s", man, topic) : std::string(man);
    if (page.size() >= 500) page.resize(499);
    const char* pkg = ZelPackagePathOfFolder(slot);
    std::string path = pkg && *pkg ? pkg : ".";
    if (ZelUseHTMLViewer()) {
      char* f = ZelFindFile(page.c_str(), ".html", path.c_str(), "man/html3");
      int done = f && ZelDisplayHTMLManPage(f);
      std::free(f);
      if (done) return 1;
    }
    char* f = ZelFindFile(page.c_str(), ".3", path.c_str(), "man/cat3");
    // There is no text page for the topic alone, so the whole page is taken, with the topic set as
    // the initial token before it is shown.
    if (!f && topic && *topic) {
      vok_set_initial_token(topic, 1);
      f = ZelFindFile(man, ".3", path.c_str(), "man/cat3");
    }
    if (!f || !ZelDisplayNroffManPage(f, "Manpage:"))
      AlertBox(zel::Format(" sorry - unable to read man page %%n %s %%n", zel::EscapeForFormat(man).c_str()).c_str());
    std::free(f);
    // Returned even after the alert: 1 does not tell that a page appeared.
    return 1;
  }
  // A type of a folder directory: its page is embedded in its circuit file.
  const char* name = getIconNameByDef(r->def);
  const char* folder = ZelPathOfFolder(slot);
  if (!name || !folder) return 0;
  std::string dir = zel::Format("%s/%s/", folder, "circuits");
  char version[64] = "";
  char* file = vok_find_file_version(dir.c_str(), name, ".VOK:.VOK.gz", version);
  FILE* fp = file ? ZelOpenFile((dir + file).c_str(), nullptr, "rgz") : nullptr;
  std::free(file);
  if (!fp) {
    error_msg(1, "zel", 0,
              zel::Format("cannot read definition for icon %s!\n(loadable folder, file %s.VOK)\n", name, name).c_str());
    return 0;
  }
  char* text = ZelRetrieveManpage(fp);
  if (text) {
    std::string spec = zel::Format("ManPage: %d -1 10 10", giZelLeftMargin);
    unitptr w = view_text(text, spec.c_str(), height_for_next(), kEmbeddedPageFormat);
    // The text is in memory by now, so the file is closed before ZelSetManPage runs the page.
    ZelCloseFile(fp, "rgz");
    if (w) {
      ZelSetManPage(w, 0);
      warp_to_ok(w);
    }
    std::free(text);
  } else {
    ZelCloseFile(fp, "rgz");
    AlertBox(zel::Format(" sorry - no man page for %s %%n", zel::EscapeForFormat(name).c_str()).c_str());
  }
  return 0;
}

void ZelQueryFunction(const char* topic) {
  if (!g_icon_for_query) return;
  // Showing a page can change the current window, so the one current at the request is set again
  // afterwards.
  int prev = vok_winget();
  ManPageForIcon(topic, g_icon_for_query, g_folder_for_query);
  if (prev != VOK_NO_WINDOW) vok_winset(prev);
}

void ZelEnableQueryFunction(unitptr icon) {
  int slot = -1;
  // When no prototype is found, the query function is switched off below.
  g_icon_for_query = icon ? FindPrototypeOfIcon(icon, &slot) : nullptr;
  g_folder_for_query = slot;
  vok_set_query_function(g_icon_for_query ? ZelQueryFunction : nullptr);
}

void ZelDisableQueryFunction() {
  g_icon_for_query = nullptr;
  g_folder_for_query = -1;
  vok_set_query_function(nullptr);
}
