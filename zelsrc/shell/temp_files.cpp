/*
 * Opens temporary files under /tmp through vok_tmpfile, and closes and deletes them again. A
 * counter set by the test hook makes the next opens fail before a file is created.
 */
#include "shell/temp_files.h"

#include <climits>
#include <unistd.h>

#include "zel_plugin.h"

namespace {
int g_failures = 0;
}  // namespace

void ZelFailNextTempFiles(int n) { g_failures = n > 0 ? n : 0; }

FILE* ZelOpenTempFile(std::string* path) {
  if (g_failures > 0) {
    --g_failures;
    if (path) path->clear();
    return nullptr;
  }
  char name[PATH_MAX] = {};
  FILE* fp = vok_tmpfile("/tmp", "zel", name);
  if (path) *path = fp ? name : "";
  return fp;
}

void ZelCloseTempFile(FILE* fp, const std::string& path) {
  if (fp) std::fclose(fp);
  if (!path.empty()) ::unlink(path.c_str());
}
