#include "shell/info_test.h"

#include <cstdlib>
#include <cstring>

#include "canvas/windows.h"
#include "model/icons.h"
#include "model/modify.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/load.h"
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
  std::fseek(fpTestLog, giPosInTestFile, SEEK_SET);
  const char* name = gpcTestFile ? gpcTestFile : "";
  switch (kind) {
    case 0: std::fprintf(fpTestLog, "- Fatal Folder Load -- %s\n", name); break;
    case 1: std::fprintf(fpTestLog, "- Fatal Circuit Load - %s\n", name); break;
    case 3: std::fprintf(fpTestLog, "- Fatal Remake1 ------ %s\n", name); break;
    case 4: std::fprintf(fpTestLog, "- Fatal Remake2 ------ %s\n", name); break;
    case 5: std::fprintf(fpTestLog, "- Fatal Clear -------- %s\n", name); break;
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
