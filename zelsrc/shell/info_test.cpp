/*
 * Keeps the outcome of a test run as one line at a fixed offset of a log, and shows information
 * pages as HTML or text. ZelInitTestMessage has to run first, because TestMessage does nothing
 * without the open stream. A stage's "Fatal" line is written before its work starts, so a stage
 * that never returns leaves its own name as the result.
 */
#include "shell/info_test.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "canvas/windows.h"
#include "model/icons.h"
#include "model/modify.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/load.h"
#include "shell/manpages.h"
#include "shell/startup.h"
#include "zel_plugin.h"

char* gpcTestOutput = nullptr;
char* gpcTestFile = nullptr;
FILE* fpTestLog = nullptr;
long giPosInTestFile = 0;

void ZelInitTestMessage(const char* path) {
  if (!path || !*path) return;
  std::free(gpcTestOutput);
  std::free(gpcTestFile);
  gpcTestOutput = VokStrDup(path);
  gpcTestFile = VokStrDup(path);
  // Append mode creates a missing file and keeps the lines of earlier runs. The stream is then
  // reopened with "r+", because an append stream writes at the end whatever fseek says, and the
  // line could not be overwritten.
  FILE* fp = std::fopen(path, "a");
  if (!fp) {
    std::fprintf(stderr, "Cannot write test output file \"%s\"\n", path);
    std::exit(3);
  }
  std::fseek(fp, 0, SEEK_END);
  giPosInTestFile = std::ftell(fp);
  std::fclose(fp);
  fpTestLog = std::fopen(path, "r+");
  if (!fpTestLog) {
    std::fprintf(stderr, "Cannot read test output file \"%s\"\n", path);
    std::exit(3);
  }
  TestMessage(0);
}

int ZelTestMode() { return gpcTestOutput && *gpcTestOutput ? 1 : 0; }

void TestMessage(int kind) {
  if (!fpTestLog) return;
  // Each message goes back to the same offset. The text before the name is 23 characters wide in
  // each case while the counts have at most two digits, so a new line covers the old one exactly.
  std::fseek(fpTestLog, giPosInTestFile, SEEK_SET);
  const char* name = gpcTestFile ? gpcTestFile : "";
  switch (kind) {
    case 0: std::fprintf(fpTestLog, "- Fatal Folder Load -- %s\n", name); break;
    case 1: std::fprintf(fpTestLog, "- Fatal Circuit Load - %s\n", name); break;
    case 3: std::fprintf(fpTestLog, "- Fatal Remake1 ------ %s\n", name); break;
    case 4: std::fprintf(fpTestLog, "- Fatal Remake2 ------ %s\n", name); break;
    case 5: std::fprintf(fpTestLog, "- Fatal Clear -------- %s\n", name); break;
    // Kind 2, sent after a circuit is read, also ends here and reports the counters as they stand
    // at that moment.
    default: {
      const int e = ERRORS_FOUND, w = WARNINGS_FOUND;
      if (e && w) std::fprintf(fpTestLog, "- Errors: %2d [+ %2d W]- %s\n", e, w, name);
      else if (e) std::fprintf(fpTestLog, "- Errors: %2d --------- %s\n", e, name);
      else if (w) std::fprintf(fpTestLog, "- Warnings: %2d ------- %s\n", w, name);
      else std::fprintf(fpTestLog, "- Ok ----------------- %s\n", name);
    }
  }
  // The line is on disk before the next stage, which may not return.
  std::fflush(fpTestLog);
}

namespace {

// Rebuilds the displayed circuit's root from its user dialog (a plain one
// is made for a root without).
void remake_root() {
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  // Only a displayed root is rebuilt; with an inner icon or nothing in the Circuit window the
  // remake does nothing.
  if (!shown || shown != guRootIcon) return;
  IconRecord* r = ZelIconRecord(shown);
  if (!r) return;
  if (!r->user_dialog) r->user_dialog = makeQueryWdw("dummy", "remake  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0);
  // A rebuilt root takes the old one's place as root and displayed icon.
  ZelModifyIcon(shown);
}

}  // namespace

void ZelDoAllTests() {
  const bool log = ZelTestMode();
  if (log) TestMessage(3);
  remake_root();
  if (log) TestMessage(4);
  remake_root();
  if (log) TestMessage(5);
  ZelCmdClear(1);
  if (log) TestMessage(-1);
}

namespace {

bool shown_as_text(const char* file) { return file && *file && ZelDisplayNroffManPage(file, "Info:"); }

// A page name as the browser gets it: an absolute one unchanged, any other
// joined to the working directory.
bool shown_as_html(const char* name) {
  while (name && *name == ' ') ++name;
  if (!name || !*name) return false;
  if (*name == '/') return ZelDisplayHTMLManPage(name) != 0;
  char cwd[1001];
  // Without a working directory a relative name cannot be made absolute; false lets the caller try
  // the text file.
  if (!::getcwd(cwd, sizeof cwd)) return false;
  return ZelDisplayHTMLManPage((std::string(cwd) + "/" + name).c_str()) != 0;
}

bool ends_in_html(const char* name) {
  size_t n = name ? std::strlen(name) : 0;
  // At least one character must precede the suffix: "a.html" (6 characters) passes, ".html" (5)
  // does not. The length test also keeps the pointer inside the string.
  return n > 5 && std::strcmp(name + n - 5, ".html") == 0;
}

}  // namespace

void ZelCmdInfo(unitptr) {
  if (gpcInfoHTMLFile && *gpcInfoHTMLFile && ZelUseHTMLViewer() && ZelDisplayHTMLManPage(gpcInfoHTMLFile)) return;
  if (shown_as_text(gpcInfoTextFile)) return;
  AlertBox("   No info available %n    ");
}

void ZelCmdShowInfo(const char* text_file, const char* html_file) {
  if ((!html_file || !*html_file) && ends_in_html(text_file)) {
    html_file = text_file;
    text_file = nullptr;
  }
  if (!ZelUseHTMLViewer()) {
    shown_as_text(text_file);
    return;
  }
  if (html_file && *html_file && shown_as_html(html_file)) return;
  if (text_file && *text_file) {
    // With no HTML page shown so far, a text file "x" is first tried as the page "x.html" and only
    // then shown as text.
    if (shown_as_html((std::string(text_file) + ".html").c_str())) return;
    shown_as_text(text_file);
  }
}
