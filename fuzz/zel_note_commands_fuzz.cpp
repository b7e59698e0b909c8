// The command-note parser on arbitrary titles: the list it makes keeps its
// limits, runs (with the editor's commands left as the canvas's no-ops) and
// is freed; the same title as a manual, naming and HTML text.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/annotations.h"
#include "canvas/canvas_hooks.h"
#include "canvas/note_commands.h"
#include "canvas/windows.h"
#include "folders/html_text.h"
#include "model/icons.h"
#include "shell/circuits.h"

namespace {

void quiet(const char*) {}

unitptr host_icon() {
  static bool ready = false;
  if (!ready) {
    ready = true;
    vok_set_batchmode(1);
    vok_init();
    ZelResetWindowTable();
    ZelMakeRootIcons();
    set_vok_errorhandler(quiet, nullptr);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();  // PRINTF
    // The commands themselves are the shell's: here they only count.
    gZelCanvasHooks.load_circuit = [](const char*, int mode) {
      if (mode < 1 || mode > 10) std::abort();
    };
    gZelCanvasHooks.run_steps = [](int) {};
    gZelCanvasHooks.step_icon = [](unitptr) {};
    gZelCanvasHooks.define_example_dir = [] {};
  }
  return icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(guRootIcon)), guRootIcon);
}

void check_list(const std::string& title) {
  size_t lines = 0, newlines = 0;
  for (char c : title) newlines += c == '\n';
  for (char*** l = gpppcZelAnnotationCommand; l && *l; ++l, ++lines) {
    size_t words = 0;
    for (char** w = *l; *w; ++w, ++words) {
      size_t n = std::strlen(*w);
      if (n == 0 || n > 500) std::abort();
      for (const char* p = *w; *p; ++p)
        if (*p == '\n' || (std::isspace(static_cast<unsigned char>(*p)))) std::abort();
    }
    if (words > 100) std::abort();
  }
  if (lines > newlines + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string title(reinterpret_cast<const char*>(data), size);
  title = title.c_str();  // a title ends at its first NUL
  unitptr icon = host_icon();
  char* titles[1] = {const_cast<char*>(title.c_str())};
  ParseAnnotationCommands(0, 1, titles);
  check_list(title);
  ZelDoAnnotationCommands();
  if (gpppcZelAnnotationCommand) std::abort();

  unitptr unit = annotation_unit(icon);
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  ZelAppendNote(rec, 10, 10, 0, title.c_str(), title.c_str());
  ZelAppendNote(rec, 20, 20, 0, ("NAME: " + title).c_str(), "");
  ZelAppendNote(rec, 30, 30, 0, ("MANPAGE" + title).c_str(), title.c_str());
  ctrl_unit(C_BEGIN_RUN, unit);
  if (const char* id = ZelIconManpageDefinesIdent(icon))
    for (const char* p = id; *p; ++p)
      if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') std::abort();
  char* html = ZelStrToHTMLStr(title.c_str(), 1);
  if (!html) std::abort();
  for (const char* p = std::strchr(html, '<'); p; p = std::strchr(p + 1, '<'))
    if (std::strncmp(p, "<br>", 4) != 0) std::abort();  // every other '<' is escaped
  std::free(html);
  RemoveUnit(icon);
  return 0;
}
